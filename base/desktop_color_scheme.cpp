/*
 * Asks the desktop portal for its colour scheme over D-Bus, then follows the portal's change
 * signal. The constructor subscribes first and asks second, either blocking for a short while or
 * through a pending call. Replies pass through settle and signals through onSettingChanged. Both
 * decode with darkFromColorScheme and end in take, which stores the preference and emits only when
 * it differs.
 */
#include "base/desktop_color_scheme.h"

#include <QFileInfo>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace qorv {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

}  // namespace

// Each pass strips one wrapper, four at most. A QDBusVariant holding a QDBusVariant holding uint 1
// loses two layers, leaves the loop on the third pass and gives true.
std::optional<bool> darkFromColorScheme(const QVariant &value) {
    QVariant v = value;
    for (int depth = 0; depth < 4; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>())
            v = qvariant_cast<QDBusVariant>(v).variant();
        else if (v.metaType() == QMetaType::fromType<QDBusArgument>())
            v = qvariant_cast<QDBusArgument>(v).asVariant();
        else
            break;
    }
    // The type must be exactly uint: toUInt would also convert a string "1" or a signed 1, and
    // those count as unknown here.
    if (v.metaType() != QMetaType::fromType<uint>()) return std::nullopt;
    const uint scheme = v.toUInt();
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

bool sessionBusPresent() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The empty check matters: without it an unset variable would make this look for "/bus" at the
    // file system root.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, std::chrono::milliseconds answerLimit, QObject *parent,
                                       std::chrono::milliseconds waitFirst)
    : QObject(parent), bus_(std::move(bus)), answerLimit_(answerLimit) {
    if (!bus_.isConnected()) {
        // With no connection nothing can ever answer, so the object counts as settled at once and
        // the preference stays unknown.
        settled_ = true;
        return;
    }
    // The slot's argument type is looked up by name: until something has made Qt's D-Bus types
    // known (the first reader of a process), the connection would fail and no change be heard.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the first question, so a change made while the answer is on its way is
    // still heard.
    bus_.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (waitFirst.count() > 0) {
        // Blocks on the bus alone (no event loop) for at most waitFirst, twice with an older portal.
        const auto ask = [&](const QString &method) {
            return bus_.call(question(method), QDBus::Block, static_cast<int>(waitFirst.count()));
        };
        QDBusMessage reply = ask(QStringLiteral("ReadOne"));
        if (isUnknownMethod(reply)) reply = ask(QStringLiteral("Read"));
        // No answer in time (a portal still being started): it may come later.
        if (!(reply.type() == QDBusMessage::ErrorMessage &&
              reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))) {
            // Any other error, such as an unknown service, also settles here, since waiting longer
            // would not help. Nobody can be connected to changed() during construction, so the
            // caller reads prefersDark() afterwards.
            settle(reply);
            return;
        }
    }
    read(QStringLiteral("ReadOne"));
}

QDBusMessage DesktopColorScheme::question(const QString &method) const {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
    call << kAppearance << kColorScheme;
    return call;
}

void DesktopColorScheme::read(const QString &method) {
    // The watcher is a child of this object, so destroying the object also drops a call still in
    // flight and its handler never runs on a dead pointer.
    auto *watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(question(method), static_cast<int>(answerLimit_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        // Deferred, because this runs inside the watcher's own signal; the reply is still read
        // from it below.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // The check on the method limits this to one fallback: a portal that knows neither method
        // settles on the second error.
        if (isUnknownMethod(reply) && method == QLatin1String("ReadOne")) {
            read(QStringLiteral("Read"));
            return;
        }
        settle(reply);
    });
}

// Portals before version 2 know only Read, which wraps the value once more.
bool DesktopColorScheme::isUnknownMethod(const QDBusMessage &reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

// An error or an empty reply settles the question but leaves dark_ alone, so a value already
// brought by the signal survives. The flag is set first, so that handlers of changed() see
// settled() as true.
void DesktopColorScheme::settle(const QDBusMessage &reply) {
    settled_ = true;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        take(darkFromColorScheme(reply.arguments().front()));
}

void DesktopColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    // The portal sends this signal for its other settings too.
    if (group != kAppearance || key != kColorScheme) return;
    take(darkFromColorScheme(value.variant()));
}

void DesktopColorScheme::take(std::optional<bool> dark) {
    // Unknown is a value of its own here: going from dark to "no preference" turns true into none
    // and is announced.
    if (dark == dark_) return;
    dark_ = dark;
    emit changed();
}

}  // namespace qorv
