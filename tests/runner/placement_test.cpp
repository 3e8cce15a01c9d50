/*
 * Checks the geometry that puts the popup beside the tray icon, the placement reply sent to the
 * app, the work area left by X11 panels, and the conversion between logical and physical pixels.
 * Tables with worked-out results cover the named situations, and a random run checks the bounds
 * that must hold for other inputs. PhysRect lists left, top, right and bottom, with right and
 * bottom just outside the area, while a Placement lists a position and a size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "runner/placement.h"
#include "runner/x11_work_area.h"

using namespace qorv::runner;
using qorv::engine::EncodableValue;

namespace {

// 1920 x 1080 at 100 %, taskbar 40 px high at the bottom.
constexpr PhysRect kWork{0, 0, 1920, 1040};

// The result points into the map, so the map must outlive its use; a temporary reply lasts until
// the end of the full expression.
const EncodableValue *at(const qorv::engine::EncodableMap &map, const char *key) { return map.find(std::string(key)); }

struct Case {
    const char *name;
    // Filled by position: scale, work area, icon, requested height, current height, then
    // optionally the minimum height and the panel's side. Reordering the fields of PlacementInput
    // would change what the rows mean.
    PlacementInput in;
    // x, y, width, height, and whether the popup is anchored to an icon.
    Placement expected;
};

}  // namespace

// The width is 340 and the margin 8 with an icon or 12 without, each times the scale and rounded
// up. For the first row the icon's centre is 1512, so x is 1512 - 170 = 1342 and y is 1040 - 400 -
// 8 = 632. Where the bounds conflict, the left and top ones win: in a work area 200 wide the right
// bound would be 200 - 8 - 340 = -148, so x stays at 8.
TEST(PlaceNearTray, EveryTaskbarEdgeAndTheUnanchoredCorner) {
    // At 125 % the width of 425 is odd; the half pixel goes to the left, giving 4015 - 213 = 3802.
    const Case cases[] = {
        {"bottom taskbar: centred on the icon, 8 px above the work area's bottom",
         {1.0, kWork, PhysRect{1500, 1048, 1524, 1072}, 400, 264},
         {1512 - 170, 1040 - 400 - 8, 340, 400, true}},
        {"top taskbar: 8 px below the work area's top",
         {1.0, PhysRect{0, 40, 1920, 1080}, PhysRect{1500, 8, 1524, 32}, 400, 264},
         {1342, 48, 340, 400, true}},
        {"left taskbar: top aligned with the icon, 8 px from the taskbar",
         {1.0, PhysRect{48, 0, 1920, 1080}, PhysRect{12, 900, 36, 924}, 100, 264},
         {56, 900, 340, 100, true}},
        {"right taskbar", {1.0, PhysRect{0, 0, 1872, 1080}, PhysRect{1884, 300, 1908, 324}, 200, 264},
         {1872 - 8 - 340, 300, 340, 200, true}},
        {"no icon: bottom-right corner with 12 px", {1.0, kWork, std::nullopt, 300, 264},
         {1920 - 12 - 340, 1040 - 300 - 12, 340, 300, false}},
        {"no request keeps the current height", {1.0, kWork, std::nullopt, 0, 264},
         {1920 - 12 - 340, 1040 - 264 - 12, 340, 264, false}},
        {"150 %: width 510, margin 12 anchored", {1.5, kWork, PhysRect{1500, 1048, 1524, 1072}, 450, 396},
         {1512 - 255, 1040 - 450 - 12, 510, 450, true}},
        {"150 %: margin 18 not anchored", {1.5, kWork, std::nullopt, 450, 396},
         {1920 - 18 - 510, 1040 - 450 - 18, 510, 450, false}},
        {"a request taller than the work area is cut", {1.0, kWork, PhysRect{1500, 1048, 1524, 1072}, 5000, 264},
         {1342, 8, 340, 1040 - 16, true}},
        {"a work area smaller than the margins gives 1", {1.0, PhysRect{0, 0, 1920, 10}, std::nullopt, 300, 264},
         {1920 - 12 - 340, 12, 340, 1, false}},
        {"icon at the right corner: kept inside", {1.0, kWork, PhysRect{1900, 1048, 1920, 1072}, 300, 264},
         {1920 - 8 - 340, 1040 - 300 - 8, 340, 300, true}},
        {"icon at the left corner", {1.0, kWork, PhysRect{0, 1048, 20, 1072}, 300, 264}, {8, 732, 340, 300, true}},
        {"work area narrower than the popup: the left bound wins",
         {1.0, PhysRect{0, 0, 200, 1040}, PhysRect{100, 1048, 124, 1072}, 300, 264}, {8, 732, 340, 300, true}},
        {"second screen to the right at 125 %", {1.25, PhysRect{1920, 0, 4320, 1350}, PhysRect{4000, 1360, 4030, 1390}, 500, 330},
         {4015 - 213, 1350 - 500 - 10, 425, 500, true}},
        {"a tiny request is placed for the window's minimum height",
         {1.5, kWork, std::nullopt, 1, 396, 120}, {1920 - 18 - 510, 1040 - 120 - 18, 510, 120, false}},
        {"no icon rectangle, panel at the top: hangs from the top-right",
         {1.0, PhysRect{0, 24, 1920, 1080}, std::nullopt, 300, 264, 0, PanelSide::Top},
         {1920 - 12 - 340, 24 + 12, 340, 300, false}},
        {"no icon rectangle, panel on the left: bottom-left",
         {1.0, PhysRect{48, 0, 1920, 1080}, std::nullopt, 300, 264, 0, PanelSide::Left},
         {48 + 12, 1080 - 300 - 12, 340, 300, false}},
        {"an icon rectangle wins over the panel's side",
         {1.0, PhysRect{0, 40, 1920, 1080}, PhysRect{1500, 8, 1524, 32}, 400, 264, 0, PanelSide::Left},
         {1342, 48, 340, 400, true}},
        {"the minimum also holds below a top taskbar's icon",
         {1.0, PhysRect{0, 40, 1920, 1080}, PhysRect{1500, 8, 1524, 32}, 1, 264, 80}, {1342, 48, 340, 80, true}},
    };
    for (const Case &c : cases) EXPECT_EQ(placeNearTray(c.in), c.expected) << c.name;
}

// A 1280 x 800 screen with a 28 px tray at each edge, once reserving its space (the work area
// leaves it out) and once not (the work area is the whole screen, the icon lies inside it), and in
// the bottom-left corner. Beside a reserved tray the popup keeps to the work area; beside an icon
// inside the work area it sits 8 px from the icon on the side with room, never over it.
TEST(PlaceNearTray, ATrayWithOrWithoutStrutsAtEveryEdgeNeverHidesItsIcon) {
    constexpr PhysRect screen{0, 0, 1280, 800};
    // Each icon is 24 px square and 2 px from its screen edge, so it fits inside the 28 px tray.
    const PhysRect bottomIcon{600, 774, 624, 798}, topIcon{600, 2, 624, 26};
    const PhysRect leftIcon{2, 600, 26, 624}, rightIcon{1254, 100, 1278, 124};
    // Touches neither edge but is near both; the popup goes above it, as for an icon in the lower
    // half.
    const PhysRect cornerIcon{4, 774, 28, 798};
    // Hides the file's other Case inside this test. The scale comes last with a default, so only
    // the 150 % row has to give it.
    struct Case {
        const char *name;
        PhysRect workArea;
        PhysRect icon;
        int requested;
        Placement expected;
        double scale = 1.0;
    } cases[] = {
        {"bottom, reserved", {0, 0, 1280, 772}, bottomIcon, 400, {612 - 170, 772 - 8 - 400, 340, 400, true}},
        {"bottom, not reserved: above the icon", screen, bottomIcon, 400, {612 - 170, 774 - 8 - 400, 340, 400, true}},
        {"top, reserved", {0, 28, 1280, 800}, topIcon, 400, {442, 36, 340, 400, true}},
        {"top, not reserved: below the icon", screen, topIcon, 400, {442, 26 + 8, 340, 400, true}},
        {"left, reserved", {28, 0, 1280, 800}, leftIcon, 150, {36, 600, 340, 150, true}},
        {"left, not reserved, lower half: above the icon", screen, leftIcon, 150, {8, 600 - 8 - 150, 340, 150, true}},
        {"right, reserved", {0, 0, 1252, 800}, rightIcon, 300, {1252 - 8 - 340, 100, 340, 300, true}},
        {"right, not reserved, upper half: below the icon", screen, rightIcon, 300,
         {1280 - 8 - 340, 124 + 8, 340, 300, true}},
        {"bottom-left corner, not reserved (the demo's tray)", screen, cornerIcon, 500, {8, 774 - 8 - 500, 340, 500, true}},
        {"taller than the room above the icon: cut to it, still clear of the icon", screen, cornerIcon, 790,
         {8, 8, 340, 774 - 8 - 8, true}},
        {"taller than the room below the icon: cut to it", screen, topIcon, 5000, {442, 34, 340, 800 - 8 - 34, true}},
        {"150 %: 12 px from the icon", {0, 0, 1920, 1200}, PhysRect{900, 1161, 936, 1197}, 600,
         {918 - 255, 1161 - 12 - 600, 510, 600, true}, 1.5},
    };
    // The icon's half of the work area decides the side. The left icon's centre, 612, is below the
    // middle at 400, so the popup goes above: 600 - 8 - 150 = 442. The right icon's centre, 112,
    // is above it, so the popup starts at 124 + 8 = 132. Room is what lies between icon and screen
    // edge less two margins: 774 - 16 = 758 for the corner icon, which cuts a request of 790.
    for (const Case &c : cases) {
        // Set by name, leaving the minimum height and panel side at their defaults.
        PlacementInput in;
        in.workArea = c.workArea;
        in.trayIcon = c.icon;
        in.requestedHeight = c.requested;
        in.currentHeight = 264;
        in.scale = c.scale;
        const Placement p = placeNearTray(in);
        EXPECT_EQ(p, c.expected) << c.name;
        // Right and bottom are exclusive, so rectangles that merely touch count as apart.
        const bool apart = p.x + p.width <= c.icon.left || p.x >= c.icon.right || p.y + p.height <= c.icon.top ||
                           p.y >= c.icon.bottom;
        EXPECT_TRUE(apart) << c.name << ": the popup covers the icon";
    }

    // The app is told what it may fill: beside an icon inside the work area, the side with room,
    // and the edge the popup hangs from.
    const auto above = placementReply(1.0, screen, cornerIcon);
    EXPECT_EQ(*at(above, "edge"), EncodableValue("bottom"));
    EXPECT_EQ(*at(above, "y"), EncodableValue(0.0));
    // The space ends 8 px above the icon's top at 774, and a further 24 is taken off: 742.
    EXPECT_EQ(*at(above, "height"), EncodableValue(774.0 - 8 - 24));
    const auto below = placementReply(1.0, screen, topIcon);
    EXPECT_EQ(*at(below, "edge"), EncodableValue("top"));
    // Here the space starts below the icon, at 26 + 8, instead of at the top of the screen.
    EXPECT_EQ(*at(below, "y"), EncodableValue(34.0));
    EXPECT_EQ(*at(below, "height"), EncodableValue(800.0 - 34 - 24));
}

TEST(X11WorkArea, PanelsStrutsAreTakenFromTheScreensTheyReachInto) {
    // Start and end are both included in the span, so 0 to 1919 covers a screen 1920 wide.
    const auto bottomPanel = [](long height, long fromX, long toX) {
        Strut s;
        s.bottom = height, s.bottomStartX = fromX, s.bottomEndX = toX;
        return s;
    };
    const auto topPanel = [](long height, long fromX, long toX) {
        Strut s;
        s.top = height, s.topStartX = fromX, s.topEndX = toX;
        return s;
    };
    const PhysRect one{0, 0, 1920, 1080};
    // Two screens side by side share a root 3840 wide; the stacked pair below shares one 2160
    // high.
    const PhysRect left{0, 0, 1920, 1080}, right{1920, 0, 3840, 1080};
    const PhysRect upper{0, 0, 1920, 1080}, lower{0, 1080, 1920, 2160};
    struct Case {
        const char *name;
        PhysRect screen;
        // Struts are measured from the root's edges, not the screen's. In the stacked rows a 30 px
        // bottom strut covers 2130 to 2160, which cuts the lower screen and does not reach the
        // upper one, ending at 1080.
        int rootWidth, rootHeight;
        std::vector<Strut> struts;
        PhysRect expected;
    } cases[] = {
        {"no panel", one, 1920, 1080, {}, one},
        {"a 24 px panel at the bottom", one, 1920, 1080, {bottomPanel(24, 0, 1919)}, {0, 0, 1920, 1056}},
        {"a 24 px panel at the top", one, 1920, 1080, {topPanel(24, 0, 1919)}, {0, 24, 1920, 1080}},
        {"a panel only as wide as its icons still reserves its height", one, 1920, 1080,
         {bottomPanel(30, 1700, 1919)}, {0, 0, 1920, 1050}},
        {"two panels, the taller one counts", one, 1920, 1080, {bottomPanel(24, 0, 1919), bottomPanel(40, 0, 1919)},
         {0, 0, 1920, 1040}},
        {"a plain strut on the left", one, 1920, 1080, {fullEdgeStrut(48, 0, 0, 0, 1920, 1080)}, {48, 0, 1920, 1080}},
        {"side by side: the panel under the right screen leaves the left one", left, 3840, 1080,
         {bottomPanel(24, 1920, 3839)}, left},
        {"side by side: the right screen loses it", right, 3840, 1080, {bottomPanel(24, 1920, 3839)},
         {1920, 0, 3840, 1056}},
        {"stacked: a bottom panel of the root is the lower screen's", upper, 1920, 2160, {bottomPanel(30, 0, 1919)},
         upper},
        {"stacked: the lower screen", lower, 1920, 2160, {bottomPanel(30, 0, 1919)}, {0, 1080, 1920, 2130}},
        {"a strut taller than the screen leaves an empty area, not a negative one", one, 1920, 1080,
         {bottomPanel(5000, 0, 1919)}, {0, 0, 1920, 0}},
    };
    // The 5000 px strut would put the bottom at 1080 - 5000 = -3920; it is held at the screen's
    // top instead, giving height 0.
    for (const Case &c : cases)
        EXPECT_EQ(subtractStruts(c.screen, c.rootWidth, c.rootHeight, c.struts), c.expected) << c.name;

    // The side is found by comparing the work area with its screen: the edge that moved inwards
    // holds the panel.
    EXPECT_EQ(panelSide(one, {0, 24, 1920, 1080}), PanelSide::Top);
    EXPECT_EQ(panelSide(one, {0, 0, 1920, 1056}), PanelSide::Bottom);
    EXPECT_EQ(panelSide(one, {0, 24, 1920, 1056}), PanelSide::Bottom) << "a bottom panel first";
    EXPECT_EQ(panelSide(one, {48, 0, 1920, 1080}), PanelSide::Left);
    EXPECT_EQ(panelSide(one, {0, 0, 1872, 1080}), PanelSide::Right);
    // With no edge moved, the bottom is the fallback.
    EXPECT_EQ(panelSide(one, one), PanelSide::Bottom);
}

// Checks rules rather than exact results. The seed is fixed, but the standard leaves the
// distribution's algorithm open, so another standard library may draw other cases.
TEST(PlaceNearTray, WidthHeightAndBoundsHoldForRandomInputs) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-3000, 3000), size(0, 2500), pick(0, 3);
    const double scales[] = {1.0, 1.25, 1.5, 1.75, 2.0, 3.0};
    for (int i = 0; i < 5000; ++i) {
        PlacementInput in;
        // Even cases use indices 0 to 3 and odd ones 2 to 5, so the largest index is the last of
        // the six scales.
        in.scale = scales[pick(rng) + (i % 2) * 2];
        const int l = coord(rng), t = coord(rng);
        // A size of 0 is possible, so empty work areas are covered too.
        in.workArea = {l, t, l + size(rng), t + size(rng)};
        if (pick(rng) != 0) {
            const int x = coord(rng), y = coord(rng);
            in.trayIcon = PhysRect{x, y, x + 24, y + 24};
        }
        // Ranges from -200 to 2300, which includes zero and negative requests.
        in.requestedHeight = size(rng) - 200;
        in.currentHeight = size(rng);
        const Placement p = placeNearTray(in);
        // The same margin rule as in the tables, worked out again here: an icon at 125 % gives 8 *
        // 1.25 = 10.
        const int m = static_cast<int>(std::ceil((in.trayIcon ? 8 : 12) * in.scale));
        if (in.trayIcon) {
            // An icon inside the work area with room on its side is never covered.
            const PhysRect &icon = *in.trayIcon, &wa = in.workArea;
            // True for a partial overlap as well, not just for an icon wholly within the area.
            const bool inside = icon.bottom > wa.top && icon.top < wa.bottom && icon.right > wa.left && icon.left < wa.right;
            // Compares the sums of the edges, which are twice the centres, so no half pixel is
            // lost to integer division.
            const bool above = icon.top + icon.bottom > wa.top + wa.bottom;
            const int room = above ? icon.top - wa.top - 2 * m : wa.bottom - icon.bottom - 2 * m;
            // With less than 1 px of room even the smallest popup cannot clear the icon and keep
            // both margins, so nothing is demanded.
            if (inside && room >= 1) {
                ASSERT_TRUE(p.y + p.height <= icon.top || p.y >= icon.bottom) << "popup over the icon in case " << i;
            }
        }
        // Negative when the work area is lower than two margins; the height must then be exactly
        // 1.
        const int avail = in.workArea.height() - 2 * m;
        ASSERT_EQ(p.width, static_cast<int>(std::ceil(340 * in.scale)));
        ASSERT_GE(p.height, 1);
        ASSERT_LE(p.height, std::max(1, avail));
        // The margins can hold on all four sides only if the popup fits between them; otherwise it
        // may run past the right or bottom.
        if (in.workArea.width() - 2 * m >= p.width && avail >= p.height) {
            ASSERT_GE(p.x, in.workArea.left + m);
            ASSERT_LE(p.x + p.width, in.workArea.right - m);
            ASSERT_GE(p.y, in.workArea.top + m);
            ASSERT_LE(p.y + p.height, in.workArea.bottom - m);
        }
    }
}

TEST(PlacementReply, EightEntriesAt100And150Percent) {
    const auto reply = placementReply(1.0, kWork, PhysRect{1500, 1048, 1524, 1072});
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(*at(reply, "edge"), EncodableValue("bottom"));
    EXPECT_EQ(*at(reply, "anchored"), EncodableValue(true));
    EXPECT_EQ(*at(reply, "positionKnown"), EncodableValue(true));
    EXPECT_EQ(*at(reply, "scale"), EncodableValue(1.0));
    EXPECT_EQ(*at(reply, "x"), EncodableValue(0.0));
    EXPECT_EQ(*at(reply, "y"), EncodableValue(0.0));
    EXPECT_EQ(*at(reply, "width"), EncodableValue(1920.0));
    // 1040 less 24. This icon is outside the work area, so it takes nothing off.
    EXPECT_EQ(*at(reply, "height"), EncodableValue(1016.0));

    const auto scaled = placementReply(1.5, kWork, std::nullopt);
    EXPECT_EQ(*at(scaled, "edge"), EncodableValue("bottom"));
    EXPECT_EQ(*at(scaled, "anchored"), EncodableValue(false));
    EXPECT_EQ(*at(scaled, "width"), EncodableValue(1280.0));
    // 1040 / 1.5 = 693.333, then less 24: the deduction is in logical pixels and is not scaled.
    EXPECT_NEAR(*at(scaled, "height")->getIf<double>(), 669.333, 0.001);

    // A side or top taskbar reads "top".
    EXPECT_EQ(*at(placementReply(1.0, PhysRect{48, 0, 1920, 1080}, PhysRect{12, 900, 36, 924}), "edge"),
              EncodableValue("top"));
    // The popup hangs down from a top taskbar, so its top edge is the fixed one.
    EXPECT_EQ(*at(placementReply(1.0, PhysRect{0, 40, 1920, 1080}, PhysRect{1500, 8, 1524, 32}), "edge"),
              EncodableValue("top"));
}

TEST(ScreenCoordinates, ScaleAroundEachScreensOriginSoTwoScreensWithDifferentRatiosMeet) {
    // Left screen 1920 x 1080 at 100 %; right screen 2560 x 1440 physical at 200 % = 1280 x 720 logical,
    // whose logical origin is where the left one ends.
    const QPoint right(1920, 0);
    // Only the distance from the screen's origin is scaled: the left edge stays at 1920, and the
    // right becomes 1920 + 1280 * 2 = 4480. Scaling around zero would move the left edge to 3840.
    EXPECT_EQ(toPhysical(QRect(1920, 0, 1280, 680), right, 2.0), (PhysRect{1920, 0, 4480, 1360}));
    EXPECT_EQ(toLogical(PhysRect{1920, 0, 4480, 1360}, right, 2.0), QRect(1920, 0, 1280, 680));
    // The popup at 150 % created at (10, 10, 340 x 264) is (15, 15, 510 x 396) physical.
    EXPECT_EQ(toPhysical(QRect(10, 10, 340, 264), QPoint(0, 0), 1.5), (PhysRect{15, 15, 525, 411}));
    EXPECT_EQ(toPhysical(QRect(0, 0, 340, 264), QPoint(0, 0), 1.25), (PhysRect{0, 0, 425, 330}));
    // A placement made on the right screen comes back inside it.
    PlacementInput in{2.0, toPhysical(QRect(1920, 0, 1280, 680), right, 2.0), std::nullopt, 600, 0};
    // At 200 % the width is 680 and the margin 24, so x is 4480 - 24 - 680 = 3776 and y is 1360 -
    // 600 - 24 = 736.
    const Placement p = placeNearTray(in);
    // toLogical takes edges, so the size is first added to the position. Going back, x is 1920 +
    // (3776 - 1920) / 2 = 2848 and y is 368.
    const QRect logical = toLogical({p.x, p.y, p.x + p.width, p.y + p.height}, right, 2.0);
    EXPECT_EQ(logical, QRect(1920 + 1280 - 12 - 340, 680 - 300 - 12, 340, 300));
}
