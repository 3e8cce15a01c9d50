/*
 * Produces the two values by which the client identifies itself: an install id from the secure
 * store and a user agent from the device description. Callers that arrive while either is still
 * being made await one SharedFuture instead of starting the work twice. The install id's future is
 * dropped once it is ready, so later calls read the store again, while the user agent's future is
 * kept for the process. The device query therefore has to be installed before the first
 * clientUserAgent(), whose result then stays fixed until the test reset.
 */
#include "app/connection/service/client_identity.h"

#include <map>

#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#include "app/connection/records/storage_keys.h"
#include "base/base64url.h"
#include "base/random.h"

namespace qorv {
namespace {

// 64 bits at 6 bits per character fill ten characters and leave 4 bits for an eleventh, hence the
// id's length of 11.
constexpr std::size_t kInstallIdBytes = 8;

// Creations in flight, per store; joined by concurrent first calls.
std::map<const SecureStore *, SharedFuture<QString>> &pendingInstallIds() {
    // Never freed, so a creation that finishes while the process exits still finds a live map to
    // erase its entry from.
    static auto *pending = new std::map<const SecureStore *, SharedFuture<QString>>();
    return *pending;
}

// The id is returned only after its write succeeded: a failed write raises, and no caller gets an
// id the store did not take. An empty stored text reads as none and is replaced.
Task<QString> readOrCreateInstallId(ClientSecureStorage storage) {
    if (auto stored = co_await storedInstallId(storage)) co_return *stored;
    const QString created = QString::fromStdString(base64UrlNoPad(secureRandomBytes(kInstallIdBytes)));
    co_await storage.write(QString::fromLatin1(secure_keys::kInstallId), created);
    co_return created;
}

// Semicolons and parentheses structure the user agent and a line break could end the header, so
// they become spaces first; the second pass closes the gaps this leaves. "Tab (8;Pro)" turns into
// "Tab  8 Pro " and ends as "Tab 8 Pro".
QString cleanPart(const std::optional<QString> &part) {
    if (!part) return {};
    static const QRegularExpression unsafe(QStringLiteral("[^\\x20-\\x7E]|[;()]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString text = *part;
    text.replace(unsafe, QStringLiteral(" "));
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

DeviceInfoQuery &deviceInfoQuery() {
    static auto *query = new DeviceInfoQuery();
    return *query;
}

SharedFuture<QString> &userAgentMemo() {
    static auto *memo = new SharedFuture<QString>();
    return *memo;
}

// No conversion takes place: a member of another type, such as a number, counts as absent.
std::optional<QString> textMember(const QVariantMap &map, const char *key) {
    const auto it = map.find(QString::fromLatin1(key));
    if (it == map.end() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

// Without a usable "os" the version and model are dropped too, and the name compiled in for the
// platform stands alone. The query is this coroutine's own copy, so installing another one while
// it waits changes nothing here.
Task<QString> buildUserAgent(DeviceInfoQuery query) {
    if (query) {
        try {
            const QVariantMap info = co_await query();
            const auto os = textMember(info, "os");
            if (os && !os->isEmpty()) co_return userAgentOf(*os, textMember(info, "osVersion"), textMember(info, "model"));
        } catch (...) {
            // Only the version and the model are lost.
        }
    }
    co_return userAgentOf(runningPlatformDisplayName());
}

}  // namespace

Task<std::optional<QString>> storedInstallId(ClientSecureStorage storage) {
    auto stored = co_await storage.read(QString::fromLatin1(secure_keys::kInstallId));
    if (stored && !stored->isEmpty()) co_return stored;
    co_return std::nullopt;
}

Task<QString> installId(ClientSecureStorage storage) {
    // The address serves only as a map key and is not dereferenced; copies of the storage object
    // over one store meet in the same entry.
    const SecureStore *key = storage.store().get();
    auto &pending = pendingInstallIds();
    SharedFuture<QString> future;
    if (const auto it = pending.find(key); it != pending.end()) {
        future = it->second;
    } else {
        future = SharedFuture<QString>::fromTask(readOrCreateInstallId(storage));
        // A task that is already finished needs no entry. The entry is made before onReady so that
        // the erasing callback cannot run ahead of it and leave a stale future behind.
        if (!future.isReady()) {
            pending[key] = future;
            future.onReady([key] { pendingInstallIds().erase(key); });
        }
    }
    co_return co_await future;
}

// "Windows", "11" and "X1" give the system part "Windows 11" and the description "Windows 11; X1".
// An empty part drops out together with its separator.
QString userAgentOf(const QString &os, const std::optional<QString> &osVersion, const std::optional<QString> &model,
                    const QString &version) {
    QStringList system;
    for (const QString &part : {cleanPart(os), cleanPart(osVersion)}) {
        if (!part.isEmpty()) system << part;
    }
    QStringList description;
    if (!system.isEmpty()) description << system.join(QLatin1Char(' '));
    if (const QString m = cleanPart(model); !m.isEmpty()) description << m;
    QString agent = QStringLiteral("QORVClient/") + version;
    if (!description.isEmpty()) agent += QStringLiteral(" (") + description.join(QStringLiteral("; ")) + QLatin1Char(')');
    return agent;
}

QString platformDisplayName(const QString &platform) {
    static const std::map<QString, QString> names = {
        {QStringLiteral("android"), QStringLiteral("Android")}, {QStringLiteral("ios"), QStringLiteral("iOS")},
        {QStringLiteral("macos"), QStringLiteral("macOS")},     {QStringLiteral("windows"), QStringLiteral("Windows")},
        {QStringLiteral("linux"), QStringLiteral("Linux")},
    };
    const auto it = names.find(platform);
    return it == names.end() ? platform : it->second;
}

// Android is tested ahead of Linux because Qt defines Q_OS_LINUX there as well.
QString runningPlatformDisplayName() {
#if defined(Q_OS_ANDROID)
    return platformDisplayName(QStringLiteral("android"));
#elif defined(Q_OS_IOS)
    return platformDisplayName(QStringLiteral("ios"));
#elif defined(Q_OS_MACOS)
    return platformDisplayName(QStringLiteral("macos"));
#elif defined(Q_OS_WIN)
    return platformDisplayName(QStringLiteral("windows"));
#elif defined(Q_OS_LINUX)
    return platformDisplayName(QStringLiteral("linux"));
#else
    return QSysInfo::kernelType();
#endif
}

void setDeviceInfoQuery(DeviceInfoQuery query) { deviceInfoQuery() = std::move(query); }

Task<QString> clientUserAgent() {
    auto &memo = userAgentMemo();
    if (!memo.valid()) memo = SharedFuture<QString>::fromTask(buildUserAgent(deviceInfoQuery()));
    // Awaits a copy, since the memo may be reset while this call is suspended.
    const SharedFuture<QString> future = memo;
    co_return co_await future;
}

void resetClientUserAgentForTests() { userAgentMemo() = SharedFuture<QString>(); }

}  // namespace qorv
