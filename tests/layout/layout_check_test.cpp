// The layout check on small trees with one known fault each, and on one without.
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "layout_check.h"
#include "ui/ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// Feeds the layout check small widget trees and asks which kinds of fault come back. Each case
// builds a Tree, whose page sits inside a UiHarness window, adds widgets by hand or through the
// column layout, and calls faultsOf on the harness root. That call pumps the harness first, so
// that pending layout and show events are handled before the check reads geometry. Only the kind
// of each fault is kept, not the widget or the detail. Widgets placed by hand need show(), since
// hidden ones are not checked.
std::vector<LayoutFault> faultsOf(QWidget *root) {
    UiHarness::pump();
    std::vector<LayoutFault> out;
    for (const LayoutFinding &f : checkLayout(root)) out.push_back(f.fault);
    return out;
}

bool has(const std::vector<LayoutFault> &faults, LayoutFault f) { return std::find(faults.begin(), faults.end(), f) != faults.end(); }

TEST(LayoutCheckRules, ContrastFollowsWcag) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // Grey 0x77 has a luminance of about 0.184, so the ratio is 1.05 / 0.234 = 4.48, just short of
    // the 4.5 that small text needs.
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_EQ(requiredContrast(13, 400), 4.5);
    EXPECT_EQ(requiredContrast(18, 400), 3.0);
    EXPECT_EQ(requiredContrast(14, 700), 3.0);
    // Weight 600 is below QFont::Bold, which is 700, so 14 px does not count as large here.
    EXPECT_EQ(requiredContrast(14, 600), 4.5);
}

// A page filled with the theme's background, holding what the case adds.
struct Tree {
    // Must stay the first member: the page is created as a child of h.home. Parents own the page
    // and the column, so neither is deleted here.
    UiHarness h;
    QWidget *page = new QWidget(h.home);
    QVBoxLayout *column = new QVBoxLayout(page);
    Tree() {
        QPalette fill;
        fill.setColor(QPalette::Window, h.ui->palette().background);
        h.root->setPalette(fill);
        // Makes the root paint its background, so the check records a real fill under the texts.
        h.root->setAutoFillBackground(true);
        page->setGeometry(0, 0, 340, 480);
        page->show();
    }
};

TEST(LayoutCheckRules, SoundTreeHasNoFindings) {
    Tree t;
    t.column->addWidget(new Label({.text = u"Two words"_s}));
    t.column->addWidget(new FilledButton({.label = u"Connect"_s}));
    t.column->addStretch();
    EXPECT_TRUE(faultsOf(t.h.root.get()).empty());
}

TEST(LayoutCheckRules, WrappedLabelCutToOneLine) {
    Tree t;
    auto *label = new Label({.text = u"A sentence long enough to wrap onto a second and third line here"_s}, t.page);
    // Far too low for the wrapped text, so both ways of noticing it apply: the height the label
    // asks for, and lines painted below its rectangle.
    label->setGeometry(10, 10, 120, 18);
    label->show();
    const auto faults = faultsOf(t.h.root.get());
    EXPECT_TRUE(has(faults, LayoutFault::cutLines));
    EXPECT_TRUE(has(faults, LayoutFault::clippedText));
}

TEST(LayoutCheckRules, PaintedTextElidedOrDrawnOutside) {
    Tree t;
    auto *button = new FilledButton({.label = u"Einstellungen speichern und schließen"_s}, t.page);
    button->setGeometry(10, 10, 90, 40);
    button->show();
    EXPECT_TRUE(has(faultsOf(t.h.root.get()), LayoutFault::elidedText));
    // An ellipsis of the text's own is no cut.
    button->setProps({.label = u"Checking…"_s});
    button->setGeometry(10, 10, 200, 40);
    EXPECT_FALSE(has(faultsOf(t.h.root.get()), LayoutFault::elidedText));
}

TEST(LayoutCheckRules, ZeroHeightBoxWithVisibleContent) {
    Tree t;
    auto *box = new QWidget;
    (new QVBoxLayout(box))->addWidget(new Label({.text = u"Request 12"_s}));
    // The box has no height, but its label still counts as visible, which is the combination the
    // check looks for.
    box->setFixedHeight(0);
    t.column->addWidget(box);
    t.column->addStretch();
    EXPECT_TRUE(has(faultsOf(t.h.root.get()), LayoutFault::zeroSize));
}

TEST(LayoutCheckRules, OverlappingSiblingsButNotAToast) {
    Tree t;
    auto *a = new OutlinedButton({.label = u"A"_s}, t.page);
    auto *b = new OutlinedButton({.label = u"B"_s}, t.page);
    a->setGeometry(10, 10, 100, 40);
    // The two buttons share x 60 to 110 and y 20 to 50, an overlap of 50 by 30 px.
    b->setGeometry(60, 20, 100, 40);
    a->show();
    b->show();
    EXPECT_TRUE(has(faultsOf(t.h.root.get()), LayoutFault::overlap));
    // The geometry stays the same; the object name alone turns the button into an overlay.
    b->setObjectName(u"toast"_s);
    EXPECT_FALSE(has(faultsOf(t.h.root.get()), LayoutFault::overlap));
}

TEST(LayoutCheckRules, LowContrastTextAgainstThePaintedBackground) {
    Tree t;
    auto *label = new Label({.text = u"Faint"_s, .pixelSize = 13}, t.page);
    label->setGeometry(10, 10, 200, 24);
    label->setColor(t.h.ui->palette().background.lighter(130));
    label->show();
    EXPECT_TRUE(has(faultsOf(t.h.root.get()), LayoutFault::contrast));
    // White on the dark page reads.
    label->setColor(QColor(Qt::white));
    EXPECT_FALSE(has(faultsOf(t.h.root.get()), LayoutFault::contrast));
    // The label above is readable by now, so a contrast fault here could come only from the
    // disabled button.
    auto *disabled = new FilledButton({.label = u"Send"_s}, t.page);
    disabled->setGeometry(10, 60, 200, 40);
    disabled->setEnabled(false);
    disabled->show();
    EXPECT_FALSE(has(faultsOf(t.h.root.get()), LayoutFault::contrast));  // inactive controls are exempt
}

}  // namespace
