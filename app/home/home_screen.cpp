/*
 * Turns a connection phase and an optional error into display values; nothing here keeps state
 * between calls. homeStatus picks the texts and flags of the switch and status line, while
 * ambientColors tints the palette's background with an accent for the gradient. The two weigh an
 * error differently: it replaces the status words only when idle, but recolours the background in
 * every phase.
 */
#include "app/home/home_screen.h"

#include <algorithm>

#include "app/widgets/presentation.h"

namespace qorv {

HomeStatus homeStatus(const L10n &t, Phase phase, const std::optional<QString> &errorText, bool reconnecting,
                      bool connectSlow) {
    HomeStatus s;
    s.error = errorText.has_value();
    switch (phase) {
    case Phase::idle:
        s.statusText = s.error ? t.statusError() : t.statusIdle();
        s.actionText = s.error ? t.retry() : t.connect();
        s.stateKey = s.error ? QStringLiteral("error") : QStringLiteral("idle");
        s.idleReady = !s.error;
        break;
    case Phase::connecting:
        s.statusText = reconnecting ? t.statusReconnecting() : t.statusConnecting();
        s.actionText = reconnecting ? t.disconnect() : t.cancel();
        s.stateKey = reconnecting ? QStringLiteral("reconnecting") : QStringLiteral("connecting");
        s.pending = true;
        break;
    case Phase::connected:
        s.statusText = t.statusConnected();
        s.actionText = t.disconnect();
        s.stateKey = QStringLiteral("connected");
        s.connected = true;
        break;
    case Phase::disconnecting:
        // A reconnect keeps the same status text, action and state key here as in the connecting
        // phase, so passing from one phase to the other shows no change. The switch then stays
        // enabled, unlike in a plain disconnect.
        s.statusText = reconnecting ? t.statusReconnecting() : t.statusDisconnecting();
        s.actionText = t.disconnect();  // what the switch does once it can be pressed again
        s.stateKey = reconnecting ? QStringLiteral("reconnecting") : QStringLiteral("disconnecting");
        s.pending = reconnecting;
        s.switchEnabled = reconnecting;
        break;
    }
    // An error outranks the slow-connect hint and is shown in any phase, even while the status
    // text still reads as connecting.
    if (errorText) s.notice = errorText;
    else if (connectSlow) s.notice = t.connectSlow();
    s.switchLabel = switchAccessibleLabel(t, s.statusText, s.actionText);
    return s;
}

std::map<QString, QString> statusTextsByKey(const L10n &t) {
    return {{QStringLiteral("idle"), t.statusIdle()},
            {QStringLiteral("connecting"), t.statusConnecting()},
            {QStringLiteral("connected"), t.statusConnected()},
            {QStringLiteral("reconnecting"), t.statusReconnecting()},
            {QStringLiteral("disconnecting"), t.statusDisconnecting()},
            {QStringLiteral("error"), t.statusError()}};
}

namespace {

QColor over(const QColor &top, double alpha, const QColor &base) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    // The result keeps the base's own alpha; the clamped weight only mixes the colour channels.
    return QColor::fromRgbF(float(top.redF() * alpha + base.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + base.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + base.blueF() * (1 - alpha)), base.alphaF());
}

}  // namespace

AmbientColors ambientColors(const Palette &palette, Brightness brightness, Phase phase, bool error) {
    const bool dark = brightness == Brightness::dark;
    const bool connected = phase == Phase::connected;
    QColor b;
    if (error) b = dark ? QColor(201, 89, 105) : QColor(207, 101, 112);
    else if (connected) b = dark ? QColor(79, 186, 145) : QColor(75, 168, 125);
    else b = dark ? QColor(121, 101, 217) : QColor(140, 123, 219);
    // Connecting is tested before the error, so a connecting phase with an error has the error's
    // hue at the connecting strength. In dark mode, connecting without an error gives the inner
    // stop 0.35 × 0.8075, about 0.28, and the middle stop 0.12 × 0.8075, about 0.10.
    const double m = phase == Phase::connecting ? 0.8075 : (error ? 0.68 : 0.7225);
    double a1;
    if (error) a1 = dark ? 0.33 : 0.43;
    else if (connected) a1 = dark ? 0.38 : 0.48;
    else a1 = dark ? 0.35 : 0.45;
    const double a2 = connected && !error ? (dark ? 0.13 : 0.18) : (dark ? 0.12 : 0.17);
    return {over(b, a1 * m, palette.background), over(b, a2 * m, palette.background), palette.background};
}

AmbientColors lerpAmbient(const AmbientColors &a, const AmbientColors &b, double t) {
    return {lerpColor(a.inner, b.inner, t), lerpColor(a.middle, b.middle, t), lerpColor(a.outer, b.outer, t)};
}

// Scales below 1 do not shrink the slot: 0.8 gives 44, 1.5 gives 54.
double noticeSlotHeight(double textScale) { return 20 * std::max(textScale, 1.0) + 24; }

}  // namespace qorv
