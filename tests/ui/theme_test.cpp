// The palette's two sets against the table of the theme, its interpolation, the theme built from
// it, and the system-bar style.
#include <gtest/gtest.h>

#include "app/ui/theme.h"

using namespace qorv;

namespace {

// One row of expected values. The member pointer lets a single loop read the same field from both
// palettes, and the two colours are plain 0xRRGGBB without alpha.
struct ColourRow {
    const char *field;
    QColor Palette::*member;
    QRgb dark;
    QRgb light;
};

const ColourRow kTable[] = {
    {"background", &Palette::background, 0x111113, 0xFAFAFA}, {"surface", &Palette::surface, 0x1B1B1F, 0xFFFFFF},
    {"raised", &Palette::raised, 0x222226, 0xF3F3F6},         {"border", &Palette::border, 0x2E2E35, 0xE7E7EB},
    {"text", &Palette::text, 0xF5F5F7, 0x202026},             {"muted", &Palette::muted, 0xAAAAB5, 0x62626C},
    {"accent", &Palette::accent, 0xA6A0FF, 0x5750CF},         {"brand", &Palette::brand, 0x4F46E5, 0x4F46E5},
    {"onBrand", &Palette::onBrand, 0xFFFFFF, 0xFFFFFF},       {"success", &Palette::success, 0x74D4A1, 0x17784D},
    {"upload", &Palette::upload, 0xA6A0FF, 0x5750CF},         {"danger", &Palette::danger, 0xFF9CA2, 0xB2343E},
};

TEST(Palette, BothSetsHoldTheTableOfOpaqueColours) {
    for (const ColourRow &row : kTable) {
        SCOPED_TRACE(row.field);
        const QColor dark = Palette::dark().*row.member;
        const QColor light = Palette::light().*row.member;
        // QColor::rgb() puts 0xFF in the top byte, so 0xFF111113 is masked to 0x111113 before it
        // is compared. Alpha gets its own check below.
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, row.dark);
        EXPECT_EQ(light.rgb() & 0xFFFFFF, row.light);
        EXPECT_EQ(dark.alpha(), 255);
        EXPECT_EQ(light.alpha(), 255);
    }
}

TEST(Palette, LerpGivesTheEndpointsAndTheMidpoint) {
    const Palette &d = Palette::dark();
    const Palette &l = Palette::light();
    EXPECT_EQ(d.lerp(&l, 0.0), d);
    EXPECT_EQ(d.lerp(&l, 1.0), l);
    // Without a target there is nothing to blend towards, so the palette comes back unchanged
    // whatever the position is.
    EXPECT_EQ(d.lerp(nullptr, 0.7), d);
    // In the background below, blue starts at 0x13, not 0x11: (19 + 250) / 2 = 134.5 rounds to
    // 135, one above red and green.
    const Palette mid = d.lerp(&l, 0.5);
    // background: 0x11 → 0xFA, halfway 0x86 (133.5 rounds to 134).
    EXPECT_EQ(mid.background, QColor(134, 134, 135));
    // Brand has the same value in both sets, so no position between them may shift it.
    EXPECT_EQ(mid.brand, d.brand);
    EXPECT_EQ(mid.text, lerpColor(d.text, l.text, 0.5));
}

TEST(Theme, FontIsSegoeUiThenRobotoThenEveryScriptAndMetricsAsGiven) {
    const Theme t = buildTheme(Palette::light(), Brightness::light);
    // Only the first two places are fixed; the loop below asks merely that the script families are
    // somewhere in the list.
    EXPECT_EQ(t.fontFamilies.mid(0, 2), (QStringList{"Segoe UI", "Roboto"}));
    for (const char *family : {"Noto Sans", "Noto Sans Arabic", "Noto Sans Hebrew", "Noto Sans Devanagari",
                               "Noto Sans CJK SC", "Noto Sans CJK JP", "Noto Sans CJK KR"})
        EXPECT_TRUE(t.fontFamilies.contains(QString::fromLatin1(family))) << family;
    // A script's own font leads its list.
    EXPECT_EQ(t.font(13, 400, FontScript::devanagari).families().mid(0, 3),
              (QStringList{"Nirmala UI", "Noto Sans Devanagari UI", "Noto Sans Devanagari"}));
    EXPECT_EQ(t.palette, Palette::light());
    EXPECT_EQ(t.brightness, Brightness::light);
    EXPECT_EQ(t.textButton.minWidth, 48);
    EXPECT_EQ(t.iconButton.minHeight, 48);
    EXPECT_EQ(t.filledButton.radius, 7);
    EXPECT_EQ(t.outlinedButton.radius, 7);
    EXPECT_EQ(t.dialogRadius, 20);
    EXPECT_EQ(t.sheetTopRadius, 24);
    EXPECT_DOUBLE_EQ(t.pressedOverlayAlpha, 0.08);
    EXPECT_DOUBLE_EQ(t.overlayAlpha, 0.03);
    // With no script given, the font carries the theme's whole family list in its order, and a
    // fractional size makes no difference to that.
    EXPECT_EQ(t.font(13.5, 600).families(), t.fontFamilies);
}

TEST(Theme, SystemBarsUseIconsOfTheOppositeBrightness) {
    const SystemBarStyle dark = overlayFor(Brightness::dark);
    EXPECT_EQ(dark.statusBarBrightness, Brightness::dark);
    // statusBarBrightness follows the theme, while the icons take the other value so that they
    // stand out against the content behind the transparent bars.
    EXPECT_EQ(dark.statusBarIcons, Brightness::light);
    EXPECT_EQ(dark.navigationBarIcons, Brightness::light);
    EXPECT_TRUE(dark.statusBarTransparent && dark.navigationBarTransparent);
    // Contrast enforcement has to be off, as the platform could otherwise lay its own scrim behind
    // the transparent navigation bar.
    EXPECT_FALSE(dark.navigationBarContrastEnforced);
    EXPECT_EQ(overlayFor(Brightness::light).statusBarIcons, Brightness::dark);
}

}  // namespace
