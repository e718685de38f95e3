// libpulse, opened when the PulseAudio path is first taken rather than at the program's start: on
// PipeWire the meter reads through PipeWire's own API, and libpulse with the sound-file and codec
// libraries it pulls in would stay mapped for nothing (about 1 MB resident).
#pragma once

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

namespace audio::pulse {

// Every libpulse function the level source calls.
#define ONDRAVELT_PULSE_FUNCTIONS(F) \
    F(pa_context_connect) \
    F(pa_context_disconnect) \
    F(pa_context_get_server_info) \
    F(pa_context_get_sink_info_by_index) \
    F(pa_context_get_sink_info_by_name) \
    F(pa_context_get_state) \
    F(pa_context_new) \
    F(pa_context_rttime_new) \
    F(pa_context_rttime_restart) \
    F(pa_context_set_state_callback) \
    F(pa_context_set_subscribe_callback) \
    F(pa_context_subscribe) \
    F(pa_context_suspend_sink_by_index) \
    F(pa_context_unref) \
    F(pa_frame_size) \
    F(pa_gettimeofday) \
    F(pa_mainloop_free) \
    F(pa_mainloop_get_api) \
    F(pa_mainloop_iterate) \
    F(pa_mainloop_new) \
    F(pa_mainloop_set_poll_func) \
    F(pa_mainloop_wakeup) \
    F(pa_operation_cancel) \
    F(pa_operation_get_state) \
    F(pa_operation_unref) \
    F(pa_proplist_free) \
    F(pa_proplist_new) \
    F(pa_proplist_sets) \
    F(pa_rtclock_now) \
    F(pa_stream_connect_record) \
    F(pa_stream_disconnect) \
    F(pa_stream_drop) \
    F(pa_stream_get_state) \
    F(pa_stream_get_time) \
    F(pa_stream_new_with_proplist) \
    F(pa_stream_peek) \
    F(pa_stream_readable_size) \
    F(pa_stream_set_read_callback) \
    F(pa_stream_set_state_callback) \
    F(pa_stream_unref) \
    F(pa_timeval_add)

struct PulseLibrary {
#define ONDRAVELT_PULSE_POINTER(name) decltype(&::name) name = nullptr;
    ONDRAVELT_PULSE_FUNCTIONS(ONDRAVELT_PULSE_POINTER)
#undef ONDRAVELT_PULSE_POINTER
};

// Any thread: the library, opened on the first call; null when libpulse.so.0 or one of the
// functions above is missing. It stays open for the program's life.
const PulseLibrary* openPulseLibrary();

// Once openPulseLibrary() has given a library.
inline const PulseLibrary& libpulse() { return *openPulseLibrary(); }

}  // namespace audio::pulse
