/*
 * Supplies the colours and fonts that controls paint with. A palette is one of two fixed colour
 * sets or a blend of both, and buildTheme joins it with a brightness and the Latin font list,
 * leaving the sizes at the defaults of Theme. For text, the caller first finds a script, from a
 * language code or from the text itself, and passes it to Theme::font, which turns it into an
 * ordered family list. The functions change no shared state; the two palettes and the common font
 * chain are built once, at first use.
 */
#include "app/ui/theme.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// QColor::fromRgb ignores the top byte and makes the colour opaque, so six-digit values are enough
// here although their alpha byte is zero.
QColor hex(QRgb rgb) { return QColor::fromRgb(rgb); }

// The values fill the fields of Palette by position: the seventh is accent, the eighth brand. All
// fields have the same type, so a field added or moved in the struct shifts colours without a
// compile error; change both builders and lerp with it.
Palette makeDark() {
    return Palette{hex(0x111113), hex(0x1B1B1F), hex(0x222226), hex(0x2E2E35), hex(0xF5F5F7), hex(0xAAAAB5),
                   hex(0xA6A0FF), hex(0x4F46E5), hex(0xFFFFFF), hex(0x74D4A1), hex(0xA6A0FF), hex(0xFF9CA2)};
}

Palette makeLight() {
    return Palette{hex(0xFAFAFA), hex(0xFFFFFF), hex(0xF3F3F6), hex(0xE7E7EB), hex(0x202026), hex(0x62626C),
                   hex(0x5750CF), hex(0x4F46E5), hex(0xFFFFFF), hex(0x17784D), hex(0x5750CF), hex(0xB2343E)};
}

}  // namespace

// Built at the first call and kept until the process ends, so callers may hold the reference.
const Palette &Palette::dark() {
    static const Palette p = makeDark();
    return p;
}

const Palette &Palette::light() {
    static const Palette p = makeLight();
    return p;
}

QColor fillColor(const Palette &p, Fill fill) {
    switch (fill) {
    case Fill::background: return p.background;
    case Fill::surface: return p.surface;
    case Fill::raised: return p.raised;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new Fill is not handled.
    return p.background;
}

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Rounds to the nearest step instead of cutting off: red from 17 to 250 at t = 0.5 is 133.5
    // and becomes 134. At t = 0 and t = 1 the channels are exactly those of a and b.
    auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Blends field by field in declaration order. A null target gives an unchanged copy, whatever t
// is.
Palette Palette::lerp(const Palette *other, double t) const {
    if (!other) return *this;
    const Palette &o = *other;
    return Palette{lerpColor(background, o.background, t), lerpColor(surface, o.surface, t),
                   lerpColor(raised, o.raised, t),         lerpColor(border, o.border, t),
                   lerpColor(text, o.text, t),             lerpColor(muted, o.muted, t),
                   lerpColor(accent, o.accent, t),         lerpColor(brand, o.brand, t),
                   lerpColor(onBrand, o.onBrand, t),       lerpColor(success, o.success, t),
                   lerpColor(upload, o.upload, t),         lerpColor(danger, o.danger, t)};
}

// Compares the whole code, case included: "ar" gives arabic, while "ar-EG" or "AR" ends up as
// latin. "iw" is the older code for Hebrew.
FontScript fontScriptOfLanguage(QStringView code) {
    if (code == u"ar" || code == u"fa" || code == u"ur") return FontScript::arabic;
    if (code == u"he" || code == u"iw") return FontScript::hebrew;
    if (code == u"hi") return FontScript::devanagari;
    if (code == u"zh") return FontScript::chinese;
    if (code == u"ja") return FontScript::japanese;
    if (code == u"ko") return FontScript::korean;
    return FontScript::latin;
}

FontScript fontScriptOfText(QStringView text, FontScript fallback) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Letters beyond U+FFFF take two UTF-16 units, and neither half has a script of its own. A
        // valid pair is joined and its second unit skipped; a lone half stays as it is and matches
        // no case below.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::script(c)) {
        case QChar::Script_Arabic: return FontScript::arabic;
        case QChar::Script_Hebrew: return FontScript::hebrew;
        case QChar::Script_Devanagari: return FontScript::devanagari;
        case QChar::Script_Hangul: return FontScript::korean;
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana: return FontScript::japanese;
        // Han letters are shared by three languages, so they alone cannot tell which font is
        // wanted. With a Japanese or Korean fallback that one is kept; with latin or arabic, for
        // example, the answer is Chinese.
        case QChar::Script_Han:
            return fallback == FontScript::japanese || fallback == FontScript::korean ? fallback : FontScript::chinese;
        default: break;
        }
    }
    // Also the result for empty text and for text of digits, spaces and punctuation alone, which
    // belong to no single script.
    return fallback;
}

QStringList fontFamiliesFor(FontScript script) {
    // The Windows fonts come first where a script needs its own; absent fonts are skipped.
    QStringList own;
    switch (script) {
    case FontScript::latin: break;
    // The UI cuts of Noto keep Latin-like line heights; the plain cuts are their fallback.
    case FontScript::arabic:
        own = {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans Arabic UI"), QStringLiteral("Noto Sans Arabic")};
        break;
    case FontScript::hebrew: own = {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans Hebrew")}; break;
    case FontScript::devanagari:
        own = {QStringLiteral("Nirmala UI"), QStringLiteral("Noto Sans Devanagari UI"),
               QStringLiteral("Noto Sans Devanagari")};
        break;
    case FontScript::chinese: own = {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC")}; break;
    case FontScript::japanese: own = {QStringLiteral("Yu Gothic UI"), QStringLiteral("Noto Sans CJK JP")}; break;
    case FontScript::korean: own = {QStringLiteral("Malgun Gothic"), QStringLiteral("Noto Sans CJK KR")}; break;
    }
    static const QStringList chain = {
        QStringLiteral("Segoe UI"),         QStringLiteral("Roboto"),
        QStringLiteral("Noto Sans"),        QStringLiteral("Noto Sans Arabic UI"),
        QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Sans Hebrew"),
        QStringLiteral("Noto Sans Devanagari UI"), QStringLiteral("Noto Sans Devanagari"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
        QStringLiteral("Noto Sans CJK KR")};
    QStringList families = own;
    // Appends the common chain without repeating a family. Japanese starts with "Yu Gothic UI" and
    // "Noto Sans CJK JP", then "Segoe UI" and "Roboto" follow, and the chain's own "Noto Sans CJK
    // JP" is left out. For latin the list is simply the chain.
    for (const QString &family : chain)
        if (!families.contains(family)) families.push_back(family);
    return families;
}

QFont Theme::font(double pixelSize, int weight, FontScript script) const {
    QFont f;
    // Latin uses the list stored in the theme, so a changed fontFamilies applies to it; the other
    // scripts build their list anew on each call.
    f.setFamilies(script == FontScript::latin ? fontFamilies : fontFamiliesFor(script));
    // Points at the 96 dpi logical resolution are pixels: fractional sizes (12.5, 13.5) stay exact.
    f.setPointSizeF(std::max(1.0, pixelSize) * 0.75);
    // Qt 6 weights use the same scale as the int (400 is normal), but setWeight takes the enum,
    // hence the cast.
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

Theme buildTheme(const Palette &palette, Brightness brightness) {
    Theme theme;
    theme.palette = palette;
    theme.brightness = brightness;
    theme.fontFamilies = fontFamiliesFor(FontScript::latin);
    return theme;
}

SystemBarStyle overlayFor(Brightness brightness) {
    SystemBarStyle style;
    style.statusBarBrightness = brightness;
    // Icons contrast with the bar behind them: a dark bar gets light icons.
    const Brightness opposite = brightness == Brightness::dark ? Brightness::light : Brightness::dark;
    style.statusBarIcons = opposite;
    style.navigationBarIcons = opposite;
    return style;
}

}  // namespace qorv
