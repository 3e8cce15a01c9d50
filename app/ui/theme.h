#pragma once
// The shared look: the two colour sets of the palette, the theme derived from one, and the
// system-bar style. Colours are read by field name when a control paints, so a palette change
// (the 350 ms cross-fade of the root view) is nothing more than a repaint.
#include <QColor>
#include <QFont>
#include <QStringList>

namespace qorv {

enum class Brightness { light, dark };

struct Palette {
    QColor background;
    QColor surface;
    QColor raised;
    QColor border;
    QColor text;
    QColor muted;
    QColor accent;
    QColor brand;
    QColor onBrand;
    QColor success;
    QColor upload;
    QColor danger;

    static const Palette &dark();
    static const Palette &light();
    static const Palette &forBrightness(Brightness b) { return b == Brightness::dark ? dark() : light(); }

    // Every colour interpolated towards `other` at t (0 … 1, clamped); no other: this one.
    Palette lerp(const Palette *other, double t) const;

    bool operator==(const Palette &) const = default;
};

// The fills of surfaces, by palette field.
enum class Fill { background, surface, raised };
QColor fillColor(const Palette &palette, Fill fill);

// Linear interpolation of each channel (alpha included), rounded.
QColor lerpColor(const QColor &a, const QColor &b, double t);
// `c` at the given alpha (0 … 1).
QColor withAlpha(QColor c, double alpha);

// The scripts of the 20 languages, by the fonts that draw them. Every font list holds an installed
// font for each of them (Noto on Linux), with the text's own script first: that font's metrics
// then set the line, so no script sits above the others' baseline, and the text shaper is never
// handed a font without the script's tables.
enum class FontScript { latin, arabic, hebrew, devanagari, chinese, japanese, korean };
// The script of a language code ("ar", "hi", …); latin for anything else.
FontScript fontScriptOfLanguage(QStringView languageCode);
// The script of the text's first letter outside Latin, Cyrillic and Greek; `fallback` when it has
// none (Han letters follow the fallback when it is Japanese or Korean).
FontScript fontScriptOfText(QStringView text, FontScript fallback);
// The family list for a script: its own fonts, then "Segoe UI", "Roboto" and the other scripts' fonts.
QStringList fontFamiliesFor(FontScript script);

// Button metrics and colours of one kind of standard control.
struct ButtonStyle {
    int minWidth = 0;
    int minHeight = 0;
    int radius = 0;
};

// What buildTheme derives from a palette. Sizes are logical pixels.
struct Theme {
    Palette palette;
    Brightness brightness = Brightness::dark;
    QStringList fontFamilies;  // "Segoe UI", "Roboto", then a font of every other script

    double pressedOverlayAlpha = 0.08;  // accent over text and icon buttons while pressed
    double overlayAlpha = 0.03;         // … in every other state
    double focusAlpha = 0.10;           // the focus colour (accent)
    int focusBorderWidth = 2;           // accent border of a focused text or icon button
    ButtonStyle textButton{48, 48, 7};
    ButtonStyle iconButton{48, 48, 0};
    ButtonStyle filledButton{0, 0, 7};
    ButtonStyle outlinedButton{0, 0, 7};
    int chipRadius = 10;
    int dialogRadius = 20;
    int sheetTopRadius = 24;
    int toastRadius = 14;
    int toastElevation = 4;

    // The theme's font at a pixel size and weight for a script, the text scale applied by the caller.
    QFont font(double pixelSize, int weight = 400, FontScript script = FontScript::latin) const;
};

Theme buildTheme(const Palette &palette, Brightness brightness);

// The system-bar style for a brightness (mobile platforms only; kept as a value).
struct SystemBarStyle {
    bool statusBarTransparent = true;
    bool navigationBarTransparent = true;
    Brightness statusBarBrightness = Brightness::dark;
    Brightness statusBarIcons = Brightness::light;
    Brightness navigationBarIcons = Brightness::light;
    bool navigationBarContrastEnforced = false;
    bool operator==(const SystemBarStyle &) const = default;
};

SystemBarStyle overlayFor(Brightness brightness);

}  // namespace qorv
