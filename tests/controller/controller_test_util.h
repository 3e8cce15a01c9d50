#pragma once
// Small helpers shared by the controller tests.
#include <optional>

#include <QString>

#include "app/connection/core_client/qorv_core_platform.h"
#include "app/connection/service/connection_report.h"
#include "app/connection/service/refresh_policy.h"
#include "engine/encodable_value.h"
#include "support/controller_fakes/controller_harness.h"

namespace qorv::test {

inline std::string utf8(const QString &s) { return s.toStdString(); }

// The core's running-session answer for the attempt whose "start" was the last one sent.
inline engine::EncodableMap runningFor(const FakeQorvCorePlatform &core, const char *state = "connected") {
    engine::EncodableMap map{{"state", state}};
    if (auto start = core.lastCall("start")) {
        if (auto id = start->text("sessionId")) map.set("sessionId", utf8(*id));
        if (auto config = start->text("config")) map.set("configSha256", utf8(profileSha256(*config)));
    }
    return map;
}

// A "refreshProfileState" reply that carries a profile the service saved for the link.
inline engine::EncodableMap savedReply(const QString &link, const QString &raw, std::int64_t fetchedAtMs,
                                       int hours = 12) {
    return engine::EncodableMap{{"savedOnly", true},
                                {"accepted", false},
                                {"nativeOwned", false},
                                {"revoked", false},
                                {"owner", utf8(ProfileCacheRecord::ownerOf(link))},
                                {"url", utf8(link)},
                                {"rawProfile", utf8(raw)},
                                {"profileSha256", utf8(profileSha256(raw))},
                                {"fetchedAtMs", fetchedAtMs},
                                {"intervalHours", hours}};
}

// The connection outcome stored for the link (the reporter stores before it sends).
inline std::optional<QString> storedReport(const ControllerHarness &h, const QString &link = ControllerHarness::link()) {
    return h.store->value(connectionReportKey(link));
}

// Starts with the default link stored, toggles and lets "connected" arrive: a connected home.
inline void connectHome(ControllerHarness &h) {
    if (!h.started()) {
        h.storeLink();
        h.start();
    }
    h.home().toggle();
    h.settle();
    h.core->reply("runningSession", runningFor(*h.core));
    h.core->emitStatus("connected");
    h.settle();
}

}  // namespace qorv::test
