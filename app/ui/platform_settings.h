#pragma once
// What the platform says about presentation that Qt 6.4 does not expose: whether the system
// theme is dark, whether the user asked for reduced motion, and the text scale. One process-wide
// source (per-OS reading in platform_settings.cpp); tests install their own values with set().
//
// Environment overrides, for screenshots and manual checks: QORV_BRIGHTNESS=light|dark,
// QORV_REDUCE_MOTION=1, QORV_TEXT_SCALE=<number>.
#include <QObject>

#include "app/ui/theme.h"

namespace qorv {

class PlatformSettings : public QObject {
    Q_OBJECT
public:
    static PlatformSettings &instance();

    Brightness brightness() const { return brightness_; }
    bool reduceMotion() const { return reduceMotion_; }
    double textScale() const { return textScale_; }

    // Injected values (tests) or values the platform reported; each setter tells only on change.
    void setBrightness(Brightness b);
    void setReduceMotion(bool on);
    void setTextScale(double scale);

    // Reads the platform again (on a system settings change).
    void refresh();

signals:
    void brightnessChanged();
    void reduceMotionChanged();
    void textScaleChanged();

private:
    PlatformSettings();
    bool eventFilter(QObject *watched, QEvent *event) override;

    Brightness brightness_ = Brightness::light;
    bool reduceMotion_ = false;
    double textScale_ = 1.0;
    bool injected_ = false;
};

// The system's brightness as the platform reports it, with the palette-lightness heuristic where
// nothing better exists.
Brightness readSystemBrightness();
bool readSystemReduceMotion();
double readSystemTextScale();

}  // namespace qorv
