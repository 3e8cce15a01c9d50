#pragma once
// A layout check over a widget tree (never over pixels): every visible widget paints itself once
// into a recording device that keeps the texts it draws (text, font, colour, box) and the fills
// under them, and the tree is read for
//   - text that does not fit its widget (drawn outside the widget's rectangle: cut lines or
//     clipped runs; a wrapping Label whose lines need more height than it has; an ellipsis the
//     text itself does not have),
//   - a visible widget of zero width or height that has visible children,
//   - two visible sibling controls that overlap (overlays such as toasts and dialogs excepted),
//   - text whose colour against what is painted behind it has a contrast ratio under WCAG 2.1
//     AA's 4.5:1 (3:1 for text of 18 px or more, or 14 px bold and more).
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

namespace qorv::test {

enum class LayoutFault { clippedText, cutLines, elidedText, zeroSize, overlap, contrast };
QString faultName(LayoutFault fault);

struct LayoutFinding {
    LayoutFault fault;
    QString widget;  // a readable path: named ancestors, the class, the text
    QString detail;
};

struct LayoutCounts {
    int widgets = 0;
    int texts = 0;
};

// Checks the window that holds `root` (painting order and backgrounds come from the window).
std::vector<LayoutFinding> checkLayout(QWidget *root, LayoutCounts *counts = nullptr);

// WCAG 2.1 relative luminance and contrast ratio of two opaque colours.
double relativeLuminance(const QColor &c);
double contrastRatio(const QColor &a, const QColor &b);
// The AA minimum for text of this pixel size and weight.
double requiredContrast(double pixelSize, int weight);

}  // namespace qorv::test

namespace qorv::test {

// The sizes a television's controls are read and aimed at from a distance: every control the
// remote can stop at below `scope` (and shown): list rows at least 64 px high, filled and outlined
// buttons 52, every other control 48 high and 48 wide, and every text it paints (a text field:
// its font) at least 18 px. One line per control that falls short.
QStringList checkTvControlSizes(QWidget *scope);

}  // namespace qorv::test
