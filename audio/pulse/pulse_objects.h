// Owners of the PulseAudio client objects the level source holds, and the order they go in.
//
// Lifetimes: the mainloop outlives the context, the context outlives the stream, and an operation
// never outlives its context. Everything is released only once no thread runs the mainloop any
// more (see mainloop_turns.h), so no callback can run on a half-released object: the owners below
// clear an object's callbacks before they let go of it.
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>

#include "audio/pulse/pulse_library.h"

namespace audio::pulse {

struct MainloopDeleter {
    void operator()(pa_mainloop* loop) const { libpulse().pa_mainloop_free(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        libpulse().pa_context_set_state_callback(context, nullptr, nullptr);
        libpulse().pa_context_set_subscribe_callback(context, nullptr, nullptr);
        libpulse().pa_context_disconnect(context);
        libpulse().pa_context_unref(context);
    }
};
struct StreamDeleter {
    void operator()(pa_stream* stream) const {
        libpulse().pa_stream_set_state_callback(stream, nullptr, nullptr);
        libpulse().pa_stream_set_read_callback(stream, nullptr, nullptr);
        libpulse().pa_stream_disconnect(stream);
        libpulse().pa_stream_unref(stream);
    }
};
// An operation that is still running when its owner goes is cancelled, so its callback never
// sees the object that asked for it gone.
struct OperationDeleter {
    void operator()(pa_operation* op) const {
        if (libpulse().pa_operation_get_state(op) == PA_OPERATION_RUNNING) libpulse().pa_operation_cancel(op);
        libpulse().pa_operation_unref(op);
    }
};

using MainloopPtr = std::unique_ptr<pa_mainloop, MainloopDeleter>;
using ContextPtr = std::unique_ptr<pa_context, ContextDeleter>;
using StreamPtr = std::unique_ptr<pa_stream, StreamDeleter>;
using OperationPtr = std::unique_ptr<pa_operation, OperationDeleter>;

}  // namespace audio::pulse
