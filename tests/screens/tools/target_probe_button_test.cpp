// The probe button: its three outcomes, the busy state, a failing probe, and deletion while a
// check runs (the late answer must not touch the deleted button).
#include <memory>
#include <optional>

#include <QTest>

#include "app/screens/target_probe_button.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "base/async.h"
#include "widgets/view_fixture.h"

namespace qorv {
namespace {

using testing::ViewFixture;

// A probe whose answer the test gives when it likes; counts the calls.
struct ManualProbe {
    // Each call of the probe puts a new completer here, so it belongs to the newest check and is
    // null until the first one starts. A test must start a check before it completes this.
    std::shared_ptr<Completer<std::optional<bool>>> pending;
    int calls = 0;
    // The closure points back at this struct, which therefore has to outlive each start of a
    // check. Captures live in the closure and not in the coroutine's frame, so nothing after the
    // co_await may read `this`: by then the closure may be gone with the button.
    TargetProbeButton::Probe fn() {
        return [this]() -> Task<std::optional<bool>> {
            ++calls;
            pending = std::make_shared<Completer<std::optional<bool>>>();
            auto future = pending->future();
            co_return co_await future;
        };
    }
};

class TargetProbeButtonTest : public ViewFixture {
protected:
    // The button is a child of root(), so a test that does not delete it leaves that to the root.
    TargetProbeButton *make(TargetProbeButton::Probe probe) {
        auto *b = new TargetProbeButton(QStringLiteral("Test TCP on port 443"), std::move(probe), root());
        b->setGeometry(10, 10, 300, 90);
        b->show();
        return b;
    }
    static PaintedButton *buttonOf(TargetProbeButton *b) {
        return b->findChild<PaintedButton *>(QStringLiteral("target-probe-button"));
    }
    static Label *outcomeOf(TargetProbeButton *b) { return b->findChild<Label *>(QStringLiteral("target-probe-outcome")); }
    static QWidget *busyOf(TargetProbeButton *b) { return b->findChild<QWidget *>(QStringLiteral("target-probe-progress")); }
};

TEST_F(TargetProbeButtonTest, ShowsEachOutcomeAfterTheCheck) {
    struct Case {
        const char *name;
        // No value means that the check gave no answer, which is a different outcome from `false`.
        std::optional<bool> answer;
        QString text;
    };
    const Case cases[] = {
        {"reachable", true, QStringLiteral("Check succeeded")},
        {"not reachable", false, QStringLiteral("Check failed")},
        {"no answer", std::nullopt, QStringLiteral("Couldn’t run the check. Try again.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh probe each round keeps the count of calls at 1 for the check below.
        ManualProbe probe;
        TargetProbeButton *b = make(probe.fn());
        EXPECT_FALSE(outcomeOf(b)->isVisible());
        EXPECT_FALSE(busyOf(b)->isVisible());

        QTest::mouseClick(buttonOf(b), Qt::LeftButton);
        EXPECT_TRUE(b->running());
        EXPECT_FALSE(buttonOf(b)->isEnabled());
        EXPECT_TRUE(busyOf(b)->isVisible());
        // Pressing again while it runs starts nothing.
        b->run();
        EXPECT_EQ(probe.calls, 1);

        // No event loop turn follows, so the answer has to reach the button within this call.
        probe.pending->complete(c.answer);
        EXPECT_FALSE(b->running());
        EXPECT_TRUE(b->done());
        EXPECT_EQ(b->result(), c.answer);
        EXPECT_TRUE(buttonOf(b)->isEnabled());
        EXPECT_FALSE(busyOf(b)->isVisible());
        EXPECT_TRUE(outcomeOf(b)->isVisible());
        EXPECT_EQ(outcomeOf(b)->text(), c.text);
        // The outcome is announced: its text is its accessible name.
        EXPECT_EQ(outcomeOf(b)->accessibleName(), c.text);
        // The case name becomes part of a file name: "no answer" is saved as
        // target_probe_no_answer.
        screenshot(b, QStringLiteral("target_probe_") + QString::fromLatin1(c.name).replace(u' ', u'_'));
        // The button goes before this round's probe, which its closure points at.
        delete b;
    }
}

TEST_F(TargetProbeButtonTest, AFailingProbeShowsTheCheckCouldNotRun) {
    TargetProbeButton *b = make([]() -> Task<std::optional<bool>> {
        // The unreachable co_return makes the lambda a coroutine, so the exception travels through
        // the task instead of leaving a plain call.
        throw std::runtime_error("no route");
        co_return true;
    });
    b->run();
    // A thrown error still counts as a finished check, with the same empty result as a probe
    // without an answer.
    EXPECT_TRUE(b->done());
    EXPECT_EQ(b->result(), std::nullopt);
    EXPECT_EQ(outcomeOf(b)->text(), QStringLiteral("Couldn’t run the check. Try again."));
}

TEST_F(TargetProbeButtonTest, ASecondCheckForgetsTheOldOutcomeWhileItRuns) {
    ManualProbe probe;
    TargetProbeButton *b = make(probe.fn());
    b->run();
    probe.pending->complete(true);
    b->run();
    EXPECT_TRUE(b->running());
    EXPECT_EQ(b->result(), std::nullopt);
    EXPECT_FALSE(outcomeOf(b)->isVisible());
    // This is the second check's completer; the first was replaced when run() called the probe
    // again.
    probe.pending->complete(false);
    EXPECT_EQ(outcomeOf(b)->text(), QStringLiteral("Check failed"));
}

TEST_F(TargetProbeButtonTest, DeletedWhileTheCheckRunsTheLateAnswerIsDropped) {
    ManualProbe probe;
    TargetProbeButton *b = make(probe.fn());
    b->run();
    delete b;
    // The completer is still alive here because the probe holds it, not the button.
    probe.pending->complete(true);  // resumes the check's coroutine with the button gone
    SUCCEED();
}

TEST_F(TargetProbeButtonTest, TextsFollowTheLanguage) {
    ManualProbe probe;
    TargetProbeButton *b = make(probe.fn());
    b->run();
    probe.pending->complete(true);
    setLanguage("de");
    QEvent change(QEvent::LanguageChange);  // as the root view sends it
    // sendEvent delivers before it returns. The outcome was set in English, so the button must
    // form its text again from the stored result.
    QCoreApplication::sendEvent(root(), &change);
    EXPECT_EQ(outcomeOf(b)->text(), QStringLiteral("Prüfung erfolgreich"));
}

}  // namespace
}  // namespace qorv
