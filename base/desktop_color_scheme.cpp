#include "runner/desktop_color_scheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace qorv::runner {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

}  // namespace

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
    if (v.metaType() != QMetaType::fromType<uint>()) return std::nullopt;
    const uint scheme = v.toUInt();
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, std::chrono::milliseconds answerLimit, QObject *parent)
    : QObject(parent), bus_(std::move(bus)), answerLimit_(answerLimit) {
    if (!bus_.isConnected()) {
        settled_ = true;
        return;
    }
    bus_.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void DesktopColorScheme::read(const QString &method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
    call << kAppearance << kColorScheme;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, static_cast<int>(answerLimit_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Portals before version 2 know only Read, which wraps the value once more.
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") &&
            method == QLatin1String("ReadOne")) {
            read(QStringLiteral("Read"));
            return;
        }
        settled_ = true;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(darkFromColorScheme(reply.arguments().front()));
    });
}

void DesktopColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    if (group != kAppearance || key != kColorScheme) return;
    take(darkFromColorScheme(value.variant()));
}

void DesktopColorScheme::take(std::optional<bool> dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit changed();
}

}  // namespace qorv::runner
