#include "app/ui/platform_settings.h"

#include "app/ui/system_theme.h"

#include <optional>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace qorv {

namespace {

std::optional<QByteArray> env(const char *name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name).trimmed().toLower();
}

}  // namespace

Brightness readSystemBrightness() {
    if (auto v = env("QORV_BRIGHTNESS")) return *v == "dark" ? Brightness::dark : Brightness::light;
    if (auto light = systemAppsUseLightTheme()) return *light ? Brightness::light : Brightness::dark;
    // No colour-scheme hint in Qt 6.4: a dark window colour in the platform palette means a dark
    // system theme (this is what the Windows and GNOME platform themes hand to Qt).
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return Brightness::light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

bool readSystemReduceMotion() {
    if (auto v = env("QORV_REDUCE_MOTION")) return *v == "1" || *v == "true";
    if (auto enabled = systemAnimationsEnabled()) return !*enabled;
    return false;
}

double readSystemTextScale() {
    if (auto v = env("QORV_TEXT_SCALE")) {
        bool ok = false;
        const double scale = v->toDouble(&ok);
        if (ok && scale >= 0.5 && scale <= 4.0) return scale;
    }
    return 1.0;
}

PlatformSettings::PlatformSettings() {
    brightness_ = readSystemBrightness();
    reduceMotion_ = readSystemReduceMotion();
    textScale_ = readSystemTextScale();
    if (auto *app = QCoreApplication::instance()) app->installEventFilter(this);
    // A desktop that tells its theme asynchronously (the portal on Linux): read again when it does.
    followSystemTheme(this, [this] { refresh(); });
    // The system's settings may change while the popup is hidden: read them again on activation.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) refresh();
        });
    }
}

PlatformSettings &PlatformSettings::instance() {
    static auto *settings = new PlatformSettings;
    return *settings;
}

void PlatformSettings::setBrightness(Brightness b) {
    injected_ = true;
    if (b == brightness_) return;
    brightness_ = b;
    emit brightnessChanged();
}

void PlatformSettings::setReduceMotion(bool on) {
    injected_ = true;
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    emit reduceMotionChanged();
}

void PlatformSettings::setTextScale(double scale) {
    injected_ = true;
    if (scale == textScale_) return;
    textScale_ = scale;
    emit textScaleChanged();
}

void PlatformSettings::refresh() {
    if (injected_) return;
    const Brightness b = readSystemBrightness();
    if (b != brightness_) {
        brightness_ = b;
        emit brightnessChanged();
    }
    const bool reduce = readSystemReduceMotion();
    if (reduce != reduceMotion_) {
        reduceMotion_ = reduce;
        emit reduceMotionChanged();
    }
}

bool PlatformSettings::eventFilter(QObject *watched, QEvent *event) {
    // The platform theme announces a system palette change to the application object.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) refresh();
    return false;
}

}  // namespace qorv
