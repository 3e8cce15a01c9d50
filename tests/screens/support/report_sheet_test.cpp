// The report sheet offscreen with a scripted submit function: what the choice carries, when
// nothing is sent, and what true and false answers do to the sheet.
#include <gtest/gtest.h>

#include <variant>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app/screens/report_sheet.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "app/widgets/panel.h"
#include "support/run_task.h"
#include "ui/ui_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// Opens the sheet in its panel as soon as it is built. Each submit records its choice and then
// waits on a new completer, so the test can look at the busy sheet before it answers. The submit
// lambda holds this, so the harness has to stay where it was built.
struct SheetHarness {
    UiHarness ui;
    std::vector<ReportChoice> choices;
    // Null until the first submit and replaced by each later one, so answerWith() needs a send
    // before it and answers the latest.
    std::shared_ptr<Completer<bool>> answer;
    // Ready once the panel's task has ended; the tests read it as "the sheet has closed".
    SharedFuture<std::optional<std::monostate>> closed;

    explicit SheetHarness(ReportSheet::Props props = {}) {
        // Replaces any submitAction passed in the props, so a test scripts only the other fields.
        props.submitAction = [this](ReportChoice choice) -> Task<bool> {
            choices.push_back(choice);
            answer = std::make_shared<Completer<bool>>();
            auto wait = answer->future();
            co_return co_await wait;
        };
        auto build = [props](ClientPanelState &panel) -> QWidget * { return new ReportSheet(props, &panel); };
        closed = SharedFuture<std::optional<std::monostate>>::fromTask(
            showClientPanel<std::monostate>(ui.home, build, u"Report a problem"_s));
        UiHarness::pump();
    }
    ReportSheet *sheet() { return ui.root->findChild<ReportSheet *>(); }
    template <typename T = QWidget>
    T *find(const QString &key) {
        return ui.root->findChild<T *>(key);
    }
    void click(const QString &key) {
        QTest::mouseClick(find(key), Qt::LeftButton);
        UiHarness::pump();
    }
    void answerWith(bool value) {
        answer->complete(value);
        UiHarness::pump();
    }
};

// With no category chosen the domain controls are hidden and the plain diagnostics note shows;
// choosing "domain" swaps them, and is enough to enable Send even with the domain field still
// empty.
TEST(ReportSheet, ShowsTheControlsOfTheChosenCategory) {
    SheetHarness h;
    EXPECT_EQ(h.find<Label>(u"report-heading"_s)->text(), u"What happened?"_s);
    for (const QString &c : reportCategories()) EXPECT_TRUE(h.find(u"category-"_s + c)) << c.toStdString();
    // No category yet: Send waits.
    EXPECT_FALSE(h.find(u"report-send"_s)->isEnabled());
    EXPECT_FALSE(h.find(u"report-domain"_s)->isVisible());
    EXPECT_TRUE(h.find(u"report-diagnostics-note"_s)->isVisible());
    h.click(u"category-domain"_s);
    EXPECT_TRUE(h.find(u"report-send"_s)->isEnabled());
    EXPECT_TRUE(h.find(u"report-domain"_s)->isVisible());
    EXPECT_EQ(h.find(u"report-domain"_s)->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(h.find(u"report-domain-diagnostics"_s)->isVisible());
    EXPECT_FALSE(h.find(u"report-diagnostics-note"_s)->isVisible());
    // A category the sheet doesn't know still gets a label, that of "other things", rather than
    // its raw key.
    EXPECT_EQ(categoryLabel(UiContext::of(h.sheet()).l10n(), u"nonsense"_s), u"Something else"_s);
}

// A screen reader's default action on each control is a click: the chip's category is taken
// (the domain field shows, Send is enabled), the check box is ticked, Send sends.
TEST(ReportSheet, EachControlsAccessibleActionDoesWhatAClickDoes) {
    SheetHarness h;
    // Runs the first action a control offers to assistive tools. The ASSERTs leave only this
    // lambda, so after a failure in here the test goes on with its next line.
    auto act = [&](const QString &key) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(h.find(key));
        ASSERT_TRUE(node && node->actionInterface()) << key.toStdString();
        const QStringList names = node->actionInterface()->actionNames();
        ASSERT_FALSE(names.isEmpty()) << key.toStdString();
        node->actionInterface()->doAction(names.first());
        UiHarness::pump();
    };
    act(u"category-slow"_s);
    EXPECT_TRUE(h.find(u"report-send"_s)->isEnabled());
    act(u"category-domain"_s);
    EXPECT_TRUE(h.find(u"report-domain"_s)->isVisible());
    // The chips exclude each other: taking "domain" has to release "slow".
    EXPECT_FALSE(h.find<QAbstractButton>(u"category-slow"_s)->isChecked());
    // The chosen chip stays chosen, as a click on it leaves it.
    act(u"category-domain"_s);
    EXPECT_TRUE(h.find<QAbstractButton>(u"category-domain"_s)->isChecked());
    EXPECT_TRUE(h.find(u"report-domain"_s)->isVisible());
    act(u"report-domain-diagnostics"_s);
    // The field needs a valid host before Send, or the sheet would show its error and record no
    // choice.
    QTest::keyClicks(h.find(u"report-domain"_s), u"example.com"_s);
    act(u"report-send"_s);
    ASSERT_EQ(h.choices.size(), 1u);
    EXPECT_EQ(h.choices[0].category, u"domain"_s);
    EXPECT_TRUE(h.choices[0].includeDiagnostics);
}

// The three inputs fail in different ways: a space inside the host, a single label without a dot,
// and nothing at all.
TEST(ReportSheet, InvalidDomainsSendNothingAndAnEditClearsTheMessage) {
    for (const QString &typed : {u"exa mple.com"_s, u"localhost"_s, u""_s}) {
        // The empty case passes no initial domain, so there the click below is what chooses the
        // category; for the other two it lands on a chip that is already chosen.
        SheetHarness h({.initialDomain = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed)});
        h.click(u"category-domain"_s);
        h.click(u"report-send"_s);
        EXPECT_TRUE(h.choices.empty()) << typed.toStdString();
        EXPECT_TRUE(h.sheet()->domainInvalid());
        EXPECT_TRUE(h.find(u"report-domain-error"_s)->isVisible());
        // One more letter makes none of the three inputs valid, so the message has to go because
        // of the edit itself, not because the domain passes a new check.
        QTest::keyClick(h.find(u"report-domain"_s), Qt::Key_A);
        UiHarness::pump();
        EXPECT_FALSE(h.find(u"report-domain-error"_s)->isVisible());
    }
}

TEST(ReportSheet, ADomainReportSendsTheLowerCaseHostAndTheCommentWithoutLinks) {
    SheetHarness h({.initialDomain = u"HTTPS://Mail.Example.COM/inbox?x=1"_s});
    EXPECT_EQ(h.sheet()->category(), u"domain"_s);
    // One link with a scheme and one bare host with a path: each becomes a single "…", and the
    // words between them stay.
    h.find<QPlainTextEdit>(u"report-text"_s)->setPlainText(u"fails at https://mail.example.com/login and app.example.org/x"_s);
    h.find<QCheckBox>(u"report-domain-diagnostics"_s)->setChecked(true);
    h.click(u"report-send"_s);
    ASSERT_EQ(h.choices.size(), 1u);
    EXPECT_EQ(h.choices[0].domain, u"mail.example.com"_s);
    EXPECT_EQ(h.choices[0].text, u"fails at … and …"_s);
    EXPECT_TRUE(h.choices[0].includeDiagnostics);
    // Busy: the controls wait for the answer and a second press sends nothing.
    EXPECT_FALSE(h.find(u"report-send"_s)->isEnabled());
    EXPECT_FALSE(h.find(u"category-slow"_s)->isEnabled());
    // Calls click() on the button itself instead of sending a mouse event, so the guard against a
    // double send is tried at the button too.
    h.sheet()->findChild<PaintedButton *>(u"report-send"_s)->click();
    EXPECT_EQ(h.choices.size(), 1u);
    h.answerWith(true);
    ASSERT_TRUE(h.closed.isReady());
}

// Links are cut from the comment only in domain reports. Under another category the text goes out
// unchanged, markup included, and the domain is nullopt rather than an empty string.
TEST(ReportSheet, FalseKeepsTheSheetWithItsTextAndACommentWithoutDomainGoesAsTyped) {
    SheetHarness h({.initialCategory = u"cannot_connect"_s});
    EXPECT_EQ(h.sheet()->category(), u"cannot_connect"_s);
    const QString typed = u"see https://example.com/x <b>bold</b>"_s;
    h.find<QPlainTextEdit>(u"report-text"_s)->setPlainText(typed);
    h.click(u"report-send"_s);
    ASSERT_EQ(h.choices.size(), 1u);
    EXPECT_EQ(h.choices[0].text, typed);
    EXPECT_EQ(h.choices[0].domain, std::nullopt);
    // After false the sheet has to be usable again: still open, Send enabled and the typed text in
    // place, so the user can retry without typing it again.
    h.answerWith(false);
    EXPECT_FALSE(h.closed.isReady());
    EXPECT_TRUE(h.find(u"report-send"_s)->isEnabled());
    EXPECT_EQ(h.find<QPlainTextEdit>(u"report-text"_s)->toPlainText(), typed);
    // A throwing submit function counts as false.
    h.click(u"report-send"_s);
    // The second click made a new completer, so this fails the second send. The exception comes
    // out of the co_await in submitAction and reaches the sheet as a throwing task.
    h.answer->fail(std::make_exception_ptr(std::runtime_error("boom")));
    UiHarness::pump();
    EXPECT_FALSE(h.closed.isReady());
    EXPECT_FALSE(h.sheet()->busy());
}

TEST(ReportSheet, TheCommentGrowsWithItsWrappedLinesFromTwoToFive) {
    SheetHarness h({.initialCategory = u"other"_s});
    auto *field = h.find<QPlainTextEdit>(u"report-text"_s);
    // The height of n lines, as n short paragraphs give it.
    const auto heightOf = [&](int lines) {
        QStringList paragraphs;
        for (int i = 0; i < lines; ++i) paragraphs << u"a"_s;
        field->setPlainText(paragraphs.join(u'\n'));
        UiHarness::pump();
        return field->height();
    };
    // One line already gets the height of two, the lower bound; eight lines below get the height
    // of five, the upper one.
    const int two = heightOf(1);
    EXPECT_EQ(heightOf(2), two);
    const int three = heightOf(3);
    const int five = heightOf(5);
    // Without these two checks a field of constant height would pass every equality in this test.
    ASSERT_GT(three, two);
    ASSERT_GT(five, three);
    EXPECT_EQ(heightOf(8), five);

    // One paragraph that wraps: a words' run a little over two lines, then a pasted 2,000 characters.
    QString words;
    while (QFontMetrics(field->font()).horizontalAdvance(words) < field->viewport()->width() * 2.3) words += u"word "_s;
    // The loop stops at the first run of words at least 2.3 viewport widths long, which wraps into
    // three lines; the trailing space is trimmed off so that it can't count.
    field->setPlainText(words.trimmed());
    UiHarness::pump();
    // Counts the lines after wrapping. The text is one paragraph, so a height taken from the
    // number of paragraphs would stay at two lines.
    EXPECT_EQ(field->document()->lineCount(), 3);
    EXPECT_EQ(field->height(), three) << "three wrapped lines of one paragraph";
    // 12 characters times 167 is 2,004, cut to 2,000: the longest comment the field takes, so the
    // length limit doesn't alter it.
    field->setPlainText(QString(u"pasted text "_s).repeated(167).left(2000));
    UiHarness::pump();
    EXPECT_EQ(field->height(), five);
    // Shorter again: back to two.
    field->setPlainText(u"short"_s);
    UiHarness::pump();
    EXPECT_EQ(field->height(), two);
}

TEST(ReportSheet, TheCommentStopsAtTwoThousandUnitsWithoutSplittingAPair) {
    // One character on screen but two UTF-16 units, and size() counts units. After 1,999 letters
    // it would fill units 2,000 and 2,001, so it is dropped whole and 1,999 remain; after 1,998 it
    // just fits and only the "b" goes.
    const QString pair = u"😀"_s;
    struct Case {
        QString text;
        qsizetype expected;
    } cases[] = {
        {QString(2000, u'a'), 2000},
        {QString(2001, u'a'), 2000},
        {QString(1999, u'a') + pair, 1999},  // the pair would straddle the limit
        {QString(1998, u'a') + pair + u"b"_s, 2000},
    };
    for (const Case &c : cases) EXPECT_EQ(cutToLength(c.text, 2000).size(), c.expected);
    SheetHarness h({.initialCategory = u"other"_s});
    auto *field = h.find<QPlainTextEdit>(u"report-text"_s);
    // The field applies the same cut to text set from code. The result is a prefix: the unit left
    // free by the dropped pair isn't filled with the "t" of "tail".
    field->setPlainText(QString(1999, u'a') + pair + u"tail"_s);
    EXPECT_EQ(field->toPlainText().size(), 1999);
}

}  // namespace

namespace {

// The nodes of the tree under `node` that report the focus.
void collectFocused(QAccessibleInterface *node, QList<QObject *> &out) {
    // Both the query for the root and child() can give null, so the check sits here once for the
    // two callers.
    if (!node) return;
    // Adds to the list and never clears it, so each walk needs a fresh one.
    if (node->state().focused) out << node->object();
    for (int i = 0; i < node->childCount(); ++i) collectFocused(node->child(i), out);
}

}  // namespace

// A screen reader hears of one focused node: the field, not also the box its focus is handed on by.
TEST(ReportSheet, WhileAFieldHasTheFocusNoOtherNodeReportsIt) {
    SheetHarness h;
    // The domain field is hidden until its category is chosen, and a hidden widget can't take the
    // focus.
    h.click(u"category-domain"_s);
    for (const QString &key : {u"report-text"_s, u"report-domain"_s}) {
        QWidget *field = h.find(key);
        field->setFocus(Qt::TabFocusReason);
        UiHarness::pump();
        // Makes sure the focus really arrived, so that a wrong list below points to the accessible
        // tree and not to a failed focus change.
        ASSERT_TRUE(field->hasFocus()) << key.toStdString();
        QList<QObject *> focused;
        collectFocused(QAccessible::queryAccessibleInterface(h.ui.root.get()), focused);
        // Compares the whole list: a second focused node fails it just as a missing one does.
        EXPECT_EQ(focused, QList<QObject *>{field}) << key.toStdString();
    }
}
