#pragma once
// A connected controller on the harness, and small builders of the core's answers.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/connection/controller/home_controller.h"
#include "app/connection/records/connection_records.h"
#include "app/connection/records/tun_config.h"
#include "base/async.h"
#include "engine/encodable_value.h"
#include "support/controller_fakes/controller_harness.h"

namespace qorv::test {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

// The stored link's and the cached profile's keys in the secure store.
inline const QString kLinkKey = QStringLiteral("subscription");
inline const QString kCacheKey = QStringLiteral("profile_cache_v2");

inline ControllerMessage msg(MessageKey key) { return ControllerMessage{key, std::nullopt}; }

inline std::string utf8(const QString &text) { return text.toStdString(); }

// Starts the task at once and keeps its outcome for later checks.
template <typename T>
SharedFuture<T> begin(Task<T> task) {
    return SharedFuture<T>::fromTask(std::move(task));
}

class SessionFixture : public ::testing::Test {
protected:
    ControllerHarness h;

    HomeControllerProbe p() { return h.probe(); }
    static QString link(int n = 0) { return ControllerHarness::link(n); }

    // The configuration the controller builds from a raw profile (no preferred country).
    static QString configSha(const QString &raw) { return profileSha256(buildTunConfig(raw)); }

    static EncodableMap runningMap(const QString &sessionId, const QString &configSha256,
                                   const std::optional<QString> &profileSha = std::nullopt) {
        EncodableMap map{{"state", "connected"}, {"sessionId", utf8(sessionId)}, {"configSha256", utf8(configSha256)}};
        if (profileSha) map.set("profileSha256", utf8(*profileSha));
        return map;
    }

    // A "refreshProfileState" answer by which the service owns the refresh of `raw`.
    EncodableMap serviceOwnedMap(const QString &raw, const QString &sessionId = QStringLiteral("svc-session"),
                                 const QString &url = ControllerHarness::link()) {
        return EncodableMap{{"accepted", true},
                            {"nativeOwned", true},
                            {"url", utf8(url)},
                            {"rawProfile", utf8(raw)},
                            {"configSha256", utf8(configSha(raw))},
                            {"profileSha256", utf8(profileSha256(raw))},
                            {"sessionId", utf8(sessionId)},
                            {"fetchedAtMs", std::int64_t(h.clock.nowMs() - 3'600'000)},
                            {"intervalHours", std::int32_t(12)},
                            {"preferredCountry", "DE"}};
    }

    // Stored link, started, connect pressed and "connected" accepted: an applied, confirmed
    // session on the app-owned refresh.
    void connectApplied() {
        h.storeLink();
        h.start();
        h.home().toggle();
        h.settle();
        ASSERT_EQ(p().phase(), Phase::connecting);
        ASSERT_TRUE(p().pending());
        ASSERT_TRUE(p().pending()->started());
        h.core->emitStatus("connected");
        h.settle();
        ASSERT_EQ(p().phase(), Phase::connected);
        ASSERT_TRUE(p().applied());
        ASSERT_FALSE(p().pending());
    }

    // Stored link, started in the background and connected while the tunnel service answers that
    // it owns the refresh of the fixture's profile.
    void connectServiceOwned() {
        h.storeLink();
        h.start();
        toBackground();
        h.core->reply("refreshProfileState", serviceOwnedMap(h.profiles->body));
        h.home().toggle();
        h.settle();
        h.core->emitStatus("connected");
        h.settle();
    }

    // The profile cache record of the default link with the fixture's profile, fetched then.
    void seedCache(std::int64_t fetchedAtMs, std::chrono::hours hours = 12h) {
        const QString body = h.profiles->body;
        h.store->set(QStringLiteral("profile_cache_v2"),
                     ProfileCacheRecord(ProfileCacheRecord::ownerOf(link()), body, wallTimeFromMs(fetchedAtMs), hours,
                                        configSha(body))
                         .encode());
    }

    // A tunnel that runs without this app having started it ("connected" with no pending).
    void attach() {
        h.core->emitStatus("connected");
        h.settle();
    }

    void toBackground() {
        h.lifecycle->set(AppLifecycleState::inactive);
        h.settle();
    }
    void toForeground() {
        h.lifecycle->set(AppLifecycleState::resumed);
        h.settle();
    }

    int storeOps(unsigned op, const QString &key) const {
        int n = 0;
        for (const auto &call : h.store->calls())
            if (call.op == op && call.key == key) ++n;
        return n;
    }
    // Index in the store's log of the first matching call, -1 when none.
    int storeIndex(unsigned op, const QString &key) const {
        const auto &calls = h.store->calls();
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].op == op && calls[i].key == key) return static_cast<int>(i);
        return -1;
    }
};

}  // namespace qorv::test
