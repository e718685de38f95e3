// The meter's connection to the PipeWire daemon: finds the default sink at start-up, captures its
// monitor, and keeps at it: when the sink goes it waits for a sink of the same name, when the
// daemon goes it connects again with a growing pause. Lives on the control thread
// (control_loop.h): every call with the loop's lock held.
#pragma once

#include <pipewire/core.h>
#include <pipewire/extensions/metadata.h>
#include <pipewire/node.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/pipewire/control_loop.h"
#include "audio/pipewire/monitor_capture.h"
#include "audio/pipewire/slice_ring.h"

namespace audio::pipewire {

class GraphSession {
public:
    enum class Phase { Searching, Capturing, Failed };

    GraphSession(ControlLoop& loop, pw_context* context, std::string remote, DialWaker& waker);
    ~GraphSession();
    GraphSession(const GraphSession&) = delete;
    GraphSession& operator=(const GraphSession&) = delete;

    // Connects and looks for the default sink; the control thread signals the loop once the
    // phase leaves Searching.
    void begin();
    Phase phase() const { return phase_; }
    // Once Capturing: the ring the slices come through, sized for the sink's channels.
    SliceRing* ring() const { return ring_.get(); }
    // Any thread: the graph's cycle as last seen, in ns.
    std::uint64_t cycleNs() const { return cycleNs_.load(); }

private:
    static const pw_core_events& coreEvents();
    static const pw_registry_events& registryEvents();
    static const pw_metadata_events& metadataEvents();
    static const pw_node_events& nodeEvents();
    static void onCoreDone(void* self, std::uint32_t id, int seq);
    static void onCoreError(void* self, std::uint32_t id, int seq, int res, const char* message);
    static void onGlobal(void* self, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static void onGlobalRemove(void* self, std::uint32_t id);
    static int onMetadataProperty(void* self, std::uint32_t subject, const char* key, const char* type,
                                  const char* value);
    static void onNodeInfo(void* self, const pw_node_info* info);
    static void onRetry(void* self, std::uint64_t expirations);

    bool connect();
    void bindSink(std::uint32_t id);
    void startCapture();
    void dropSink();
    void disconnect();
    void fail();
    // Runs the retry in `ms` from now (connect again, or capture again).
    void retryIn(unsigned ms);
    // The same after a pause that doubles at each failure, up to a few seconds.
    void retryLater();

    ControlLoop& loop_;
    pw_context* context_;
    std::string remote_;
    DialWaker& waker_;
    Phase phase_ = Phase::Searching;

    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    pw_registry* registry_ = nullptr;
    spa_hook registryListener_{};
    pw_metadata* metadata_ = nullptr;
    spa_hook metadataListener_{};
    pw_node* sinkNode_ = nullptr;
    spa_hook sinkListener_{};
    std::unique_ptr<MonitorCapture> capture_;

    int syncSeq_ = -1;
    int syncRounds_ = 0;
    std::string sinkName_;                          // the sink chosen at start-up
    std::uint32_t sinkId_ = 0;                      // its node, while bound
    std::vector<std::uint32_t> positions_;          // its channels, as its node said last
    std::map<std::uint32_t, std::string> sinks_;    // every Audio/Sink node: id to name
    std::unique_ptr<SliceRing> ring_;
    std::atomic<std::uint64_t> cycleNs_{0};
    spa_source* retry_ = nullptr;
    bool lost_ = false;  // the daemon went away; the connection is still to be taken down
    unsigned nextPauseMs_ = 0;
};

}  // namespace audio::pipewire
