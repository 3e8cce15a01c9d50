#pragma once
// Who the client is towards the service: the install id (made once, kept in the secure store,
// sent as "X-QORV-Install") and the user agent ("QORVClient/<version> (<device>)", sent as
// "user-agent"). The install id is never logged.
#include <functional>
#include <optional>

#include <QString>
#include <QVariantMap>

#include <qorv/settings.h>

#include "app/connection/service/client_secure_storage.h"
#include "base/async.h"

namespace qorv {

// The stored install id; an empty text counts as none. Never creates one. Store errors pass.
Task<std::optional<QString>> storedInstallId(ClientSecureStorage storage = ClientSecureStorage::shared());

// The stored install id, or a new one (8 secure random bytes as unpadded base64url, 11
// characters) written under "install-id" and returned. Concurrent first calls on one store share
// one creation. A failed read or write fails the call.
Task<QString> installId(ClientSecureStorage storage = ClientSecureStorage::shared());

// "QORVClient/<version>" and, when the device description is not empty, " (<description>)".
// Each part is cleaned: anything outside printable ASCII and ";", "(", ")" become spaces, runs of
// white space one space, both ends trimmed; none counts as empty.
QString userAgentOf(const QString &os, const std::optional<QString> &osVersion = std::nullopt,
                    const std::optional<QString> &model = std::nullopt,
                    const QString &version = QString::fromLatin1(settings::kVersion));

// "Android", "iOS", "macOS", "Windows", "Linux" for the platform names android, ios, macos,
// windows, linux; any other name unchanged.
QString platformDisplayName(const QString &platform);
// The display name of the platform this build runs on.
QString runningPlatformDisplayName();

// Asks the core for "deviceInfo" (a new core client per call) and gives its reply map; raises on
// any failure. Text members are QStrings.
using DeviceInfoQuery = std::function<Task<QVariantMap>()>;
// Installed once at start-up by the core client's owner, before the first clientUserAgent().
void setDeviceInfoQuery(DeviceInfoQuery query);

// Memoised for the process: the first call builds it from "deviceInfo" (its "os", "osVersion" and
// "model"), and every later call gets the same pending or finished result. A failing query, a
// missing or empty "os", or no query installed gives userAgentOf(running platform). Never fails.
Task<QString> clientUserAgent();

// Test builds: forget the memoised user agent.
void resetClientUserAgentForTests();

}  // namespace qorv
