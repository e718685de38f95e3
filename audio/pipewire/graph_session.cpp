#include "audio/pipewire/graph_session.h"

#include <pipewire/keys.h>
#include <pipewire/loop.h>
#include <pipewire/properties.h>
#include <pipewire/type.h>
#include <spa/debug/types.h>
#include <spa/param/audio/type-info.h>
#include <spa/utils/dict.h>
#include <spa/utils/json.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "audio/pipewire/sink_channels.h"

namespace audio::pipewire {
namespace {

// The slices of two seconds at 100 a second, and then some: enough for a reading thread that
// stalls for a second, or a dial asleep while a cycle of 8192 frames comes in.
constexpr std::size_t kRingSlices = 512;
// The pause before connecting again after the daemon went away grows to this.
constexpr unsigned kLongestPauseMs = 5000;

// The sink name in the default metadata's value: {"name":"..."}.
std::string nameInJson(const char* value) {
    if (!value) return {};
    spa_json it[2];
    spa_json_init(&it[0], value, std::strlen(value));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) return {};
    char key[64];
    while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
        if (std::strcmp(key, "name") == 0) {
            char name[512];
            return spa_json_get_string(&it[1], name, sizeof name) > 0 ? std::string(name) : std::string();
        }
        const char* skipped = nullptr;
        if (spa_json_next(&it[1], &skipped) <= 0) break;
    }
    return {};
}

}  // namespace

const pw_core_events& GraphSession::coreEvents() {
    static const pw_core_events events = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = &GraphSession::onCoreDone;
        e.error = &GraphSession::onCoreError;
        return e;
    }();
    return events;
}

const pw_registry_events& GraphSession::registryEvents() {
    static const pw_registry_events events = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &GraphSession::onGlobal;
        e.global_remove = &GraphSession::onGlobalRemove;
        return e;
    }();
    return events;
}

const pw_metadata_events& GraphSession::metadataEvents() {
    static const pw_metadata_events events = [] {
        pw_metadata_events e{};
        e.version = PW_VERSION_METADATA_EVENTS;
        e.property = &GraphSession::onMetadataProperty;
        return e;
    }();
    return events;
}

const pw_node_events& GraphSession::nodeEvents() {
    static const pw_node_events events = [] {
        pw_node_events e{};
        e.version = PW_VERSION_NODE_EVENTS;
        e.info = &GraphSession::onNodeInfo;
        return e;
    }();
    return events;
}

GraphSession::GraphSession(ControlLoop& loop, pw_context* context, std::string remote, DialWaker& waker)
    : loop_(loop), context_(context), remote_(std::move(remote)), waker_(waker) {
    retry_ = pw_loop_add_timer(loop_.loop(), &GraphSession::onRetry, this);
}

GraphSession::~GraphSession() {
    disconnect();
    if (retry_) pw_loop_destroy_source(loop_.loop(), retry_);
}

void GraphSession::begin() {
    if (!connect()) fail();
}

bool GraphSession::connect() {
    pw_properties* props = remote_.empty() ? nullptr : pw_properties_new(PW_KEY_REMOTE_NAME, remote_.c_str(), nullptr);
    core_ = pw_context_connect(context_, props, 0);
    if (!core_) return false;
    pw_core_add_listener(core_, &coreListener_, &coreEvents(), this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (!registry_) return false;
    pw_registry_add_listener(registry_, &registryListener_, &registryEvents(), this);
    syncRounds_ = 0;
    syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
    return true;
}

void GraphSession::disconnect() {
    dropSink();
    if (metadata_) {
        spa_hook_remove(&metadataListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
        metadata_ = nullptr;
    }
    if (registry_) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        registry_ = nullptr;
    }
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    sinks_.clear();
}

void GraphSession::dropSink() {
    capture_.reset();
    if (sinkNode_) {
        spa_hook_remove(&sinkListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(sinkNode_));
        sinkNode_ = nullptr;
    }
    sinkId_ = 0;
}

void GraphSession::fail() {
    // Called from the core's own events, where the core cannot go: the meter that gave up takes it
    // down with the session.
    if (phase_ != Phase::Searching) return;
    phase_ = Phase::Failed;
    loop_.signal();
}

void GraphSession::retryIn(unsigned ms) {
    timespec value{};
    value.tv_sec = ms / 1000;
    value.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000L + 1;  // never all zero: that disarms
    pw_loop_update_timer(loop_.loop(), retry_, &value, nullptr, false);
}

void GraphSession::onRetry(void* self, std::uint64_t) {
    auto* session = static_cast<GraphSession*>(self);
    if (session->phase_ != Phase::Capturing) return;
    if (session->lost_) {
        session->lost_ = false;
        session->disconnect();
    }
    if (!session->core_) {
        // The daemon went away: connect again; the sink is found by its name as it comes back.
        if (!session->connect()) {
            session->disconnect();
            session->retryLater();
        }
        return;
    }
    if (session->capture_ && session->capture_->ended() && session->sinkNode_) {
        // The stream ended while its sink is still there (a link refused): capture it again.
        session->capture_.reset();
        session->startCapture();
    }
}

void GraphSession::retryLater() {
    nextPauseMs_ = std::min(kLongestPauseMs, std::max(500u, nextPauseMs_ * 2));
    retryIn(nextPauseMs_);
}

void GraphSession::onCoreDone(void* self, std::uint32_t id, int seq) {
    auto* session = static_cast<GraphSession*>(self);
    if (id != PW_ID_CORE || seq != session->syncSeq_) return;
    // The first round brings every global (and binds the default metadata); the second, what the
    // metadata holds. After that, a sink still unknown is not there.
    if (++session->syncRounds_ < 2) {
        session->syncSeq_ = pw_core_sync(session->core_, PW_ID_CORE, session->syncSeq_);
        return;
    }
    if (session->phase_ == Phase::Searching && !session->sinkNode_) session->fail();
}

void GraphSession::onCoreError(void* self, std::uint32_t id, int, int res, const char*) {
    auto* session = static_cast<GraphSession*>(self);
    if (id != PW_ID_CORE || res != -EPIPE) return;
    if (session->phase_ == Phase::Searching) {
        session->fail();
        return;
    }
    // The daemon went away. Nothing of that connection can go inside its core's own callback: the
    // retry takes it down, then connects again.
    session->lost_ = true;
    session->retryIn(0);
}

void GraphSession::onGlobal(void* self, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                            const spa_dict* props) {
    auto* session = static_cast<GraphSession*>(self);
    if (!props) return;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        const char* name = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
        if (name && std::strcmp(name, "default") == 0 && session->sinkName_.empty() && !session->metadata_) {
            session->metadata_ = static_cast<pw_metadata*>(
                pw_registry_bind(session->registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
            if (session->metadata_) {
                pw_metadata_add_listener(session->metadata_, &session->metadataListener_, &metadataEvents(), session);
            }
        }
        return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
    const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
    if (!mediaClass || !name || std::strcmp(mediaClass, "Audio/Sink") != 0) return;
    session->sinks_[id] = name;
    if (!session->sinkNode_ && session->sinkName_ == name) session->bindSink(id);
}

void GraphSession::onGlobalRemove(void* self, std::uint32_t id) {
    auto* session = static_cast<GraphSession*>(self);
    session->sinks_.erase(id);
    // The sink went: the needles fall to rest, and the meter waits for it to come back.
    if (session->sinkNode_ && id == session->sinkId_) session->dropSink();
}

int GraphSession::onMetadataProperty(void* self, std::uint32_t subject, const char* key, const char*,
                                     const char* value) {
    auto* session = static_cast<GraphSession*>(self);
    // Only the default at start-up counts: the meter stays on that sink.
    if (subject != PW_ID_CORE || !key || std::strcmp(key, "default.audio.sink") != 0 ||
        !session->sinkName_.empty()) {
        return 0;
    }
    session->sinkName_ = nameInJson(value);
    for (const auto& [id, name] : session->sinks_) {
        if (name == session->sinkName_) {
            session->bindSink(id);
            break;
        }
    }
    return 0;
}

void GraphSession::bindSink(std::uint32_t id) {
    sinkNode_ = static_cast<pw_node*>(pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
    if (!sinkNode_) return;
    sinkId_ = id;
    pw_node_add_listener(sinkNode_, &sinkListener_, &nodeEvents(), this);
}

void GraphSession::onNodeInfo(void* self, const pw_node_info* info) {
    auto* session = static_cast<GraphSession*>(self);
    if (!info || session->capture_) return;
    const spa_dict* props = info->props;
    session->positions_ = sinkChannels(props ? spa_dict_lookup(props, "audio.channels") : nullptr,
                                       props ? spa_dict_lookup(props, "audio.position") : nullptr);
    session->startCapture();
}

void GraphSession::startCapture() {
    CaptureTarget target;
    target.sinkName = sinkName_;
    target.sinkNodeId = sinkId_;
    target.positions = positions_;
    // The ring is made once, for the channels of the sink as it was at start-up; a sink that
    // comes back with other channels is read in as many of them as the ring has.
    if (!ring_) ring_ = std::make_unique<SliceRing>(kRingSlices, target.positions.size());
    capture_ = std::make_unique<MonitorCapture>(core_, std::move(target), *ring_, waker_, cycleNs_,
                                                [this] { retryLater(); });
    if (!capture_->connect()) {
        capture_.reset();
        if (phase_ == Phase::Searching) fail();
        else retryLater();
        return;
    }
    nextPauseMs_ = 0;
    if (phase_ == Phase::Searching) {
        phase_ = Phase::Capturing;
        loop_.signal();
    }
}

}  // namespace audio::pipewire
