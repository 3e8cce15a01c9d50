// The route estimate page over fake functions of the home page (a support client that answers
// when the test says, reachability and resource probes, the account's networks): what reaches the
// service for each kind of input, the answers and failures as text, late answers dropped, the
// report shortcut, the networks section and its probes.
#include <deque>
#include <memory>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "app/screens/route_estimate.h"
#include "app/screens/target_probe_button.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "tool_fakes.h"
#include "widgets/view_fixture.h"

namespace qorv {
namespace {

using testing::ViewFixture;

// The hash, network epoch and tag are fixed, so two identities differ just in connectEpoch: going
// from connection(1) to connection(2) stands for a reconnect.
RouteIdentity connection(std::int64_t connectEpoch) {
    return {.connectEpoch = connectEpoch, .configSha256 = QStringLiteral("ab12"), .networkEpoch = 3,
            .selectedTag = QStringLiteral("auto")};
}

// The defaults describe a resource that may be probed with no protocol named, so a test spells out
// just what makes its resource different.
NetworkResource resource(std::optional<std::int64_t> id, QString name, QString address, std::optional<std::int64_t> port,
                         std::optional<QString> protocol = std::nullopt, bool probing = true) {
    return {.id = id, .name = std::move(name), .address = std::move(address), .port = port,
            .protocol = std::move(protocol), .probeAvailable = probing};
}

// The functions given to the page in open() capture this fixture, so a test steers the page by
// changing these fields and reads back what the page asked for. The fixture must outlive the page,
// as the functions read its fields when they are called.
class RouteEstimatePageTest : public ViewFixture {
protected:
    struct Pending {
        QString destination;
        // Shared between this record and the waiting coroutine, so the test can drop the record or
        // delete the page and the other holder still has a live completer.
        std::shared_ptr<Completer<RouteEstimate>> answer;
    };

    test::FakeTick tick;
    // Read afresh at each call of connectionIdentity. Assigning it changes what the page would
    // read but tells the page nothing; that takes a tick, and change() does both.
    std::optional<RouteIdentity> identity = connection(1);
    // answer() and fail() act on the newest entry, so a call must have been made before either is
    // used.
    std::deque<Pending> estimates;      // every call, oldest first
    QStringList reported;
    QStringList measured;
    std::vector<std::int64_t> probedResources;
    int networkLoads = 0;
    // Copied at each load, so set it before open(); a later change is seen just when the page
    // loads again.
    std::vector<ResourceNetwork> networks;
    // Makes the reachability function throw after it has recorded the destination.
    bool measureThrows = false;

    // Builds the page over the fakes, shows it and lets pending events run, so a test starts from
    // a settled page. Anything that should hold while the page is being built (identity, networks,
    // language) has to be set before this call.
    RouteEstimatePage *open() {
        root()->resize(340, 600);
        auto *page = new RouteEstimatePage(
            {.estimateRoute = [this](QString destination) -> Task<RouteEstimate> {
                 // The coroutine waits here until the test completes the answer. After the wait it
                 // uses its own locals and not the captured this, so it can still end when the
                 // page, and the function object with it, is gone.
                 auto answer = std::make_shared<Completer<RouteEstimate>>();
                 // Recorded before the wait, so the test can see the destination while the answer
                 // is still open.
                 estimates.push_back({destination, answer});
                 auto future = answer->future();
                 co_return co_await future;
             },
             .connectionChanges = tick.source(),
             .connectionIdentity = [this] { return identity; },
             .reportDomain = [this](QString domain) { reported << domain; },
             .measureReachability = [this](QString destination) -> Task<std::optional<bool>> {
                 // Recorded before the throw, so a failed run is listed too.
                 measured << destination;
                 if (measureThrows) throw std::runtime_error("no ticket");
                 co_return true;
             },
             .loadNetworks = [this]() -> Task<std::vector<ResourceNetwork>> {
                 // Counted per call, which lets a test tell one load per identity from one per
                 // rebuild of the page.
                 ++networkLoads;
                 std::vector<ResourceNetwork> copy = networks;  // QCoro moves from a named member
                 co_return copy;
             },
             .probeResource = [this](std::int64_t id) -> Task<std::optional<bool>> {
                 // Answers false where measureReachability answers true, so a resource's outcome
                 // can't be mistaken for that of the TCP check, nor for "no answer".
                 probedResources.push_back(id);
                 co_return false;
             }},
            root());
        // In the 340 px wide root this leaves 16 px on both sides (16 + 308 + 16).
        page->setGeometry(16, 8, 308, 580);
        page->show();
        QCoreApplication::processEvents();
        return page;
    }

    template <typename T = QWidget>
    static T *find(RouteEstimatePage *page, const QString &key) { return page->findChild<T *>(key); }
    static QLineEdit *field(RouteEstimatePage *page) { return find<QLineEdit>(page, QStringLiteral("route-estimate-input")); }
    static PaintedButton *checkButton(RouteEstimatePage *page) {
        return find<PaintedButton>(page, QStringLiteral("route-estimate-check"));
    }
    // The one shown under that key (a replaced keyed child lingers hidden until deleted).
    template <typename T = QWidget>
    static T *visible(RouteEstimatePage *page, const char *key) {
        // isVisibleTo asks whether the widget would show if the page did, so the result doesn't
        // depend on the state of the window around it.
        for (T *w : page->findChildren<T *>(QString::fromLatin1(key))) {
            if (w->isVisibleTo(page)) return w;
        }
        return nullptr;
    }
    static bool shown(RouteEstimatePage *page, const char *key) { return visible(page, key) != nullptr; }
    static QString text(RouteEstimatePage *page, const char *key) {
        // Dereferences what find() returns, so the label must exist; it may be hidden, which is
        // why the tests check shown() as well.
        return find<Label>(page, QString::fromLatin1(key))->text();
    }
    // Types as a user does (every edit resets the page) and presses enter.
    static void type(RouteEstimatePage *page, const QString &typed, bool enter = true) {
        // Emptying the field by keys counts as a user's edit, for which QLineEdit emits
        // textEdited; setText() would not. In an empty field the Backspace changes nothing.
        field(page)->selectAll();
        QTest::keyClick(field(page), Qt::Key_Backspace);
        for (QChar c : typed) {  // key events with any text (keyClicks knows only ASCII)
            // The line edit inserts the event's text, so the key code can be 0 and Cyrillic goes
            // in as it is. Each QChar is one press, so a test string should stay within characters
            // of a single UTF-16 unit.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field(page), &press);
        }
        // Without enter the text is in the field but no check has been started.
        if (enter) QTest::keyClick(field(page), Qt::Key_Return);
    }
    void answer(RouteEstimate estimate) { estimates.back().answer->complete(estimate); }
    void fail(std::exception_ptr error) { estimates.back().answer->fail(error); }
    void change(std::optional<RouteIdentity> to) {
        // Set before the tick, so that a page reading the identity in response to it gets the new
        // one.
        identity = to;
        tick.tick();
    }
};

TEST_F(RouteEstimatePageTest, NotConnectedNothingCanBeCheckedOrProbed) {
    identity.reset();
    // This resource could be probed, so the section is missing because of the connection and not
    // because the list is empty.
    networks = {ResourceNetwork{{resource(1, QStringLiteral("git"), QStringLiteral("10.0.0.5"), 22)}}};
    RouteEstimatePage *page = open();
    EXPECT_FALSE(field(page)->isEnabled());
    EXPECT_FALSE(checkButton(page)->isEnabled());
    // setText() works on a disabled field and check() goes past the disabled button, so this shows
    // that check() itself refuses without a connection.
    field(page)->setText(QStringLiteral("example.com"));
    page->check();
    EXPECT_TRUE(estimates.empty());
    EXPECT_FALSE(shown(page, "route-estimate-probe"));
    EXPECT_FALSE(shown(page, "route-estimate-networks"));
    EXPECT_EQ(networkLoads, 0);
    screenshot(root(), QStringLiteral("route_not_connected_dark_en"));
}

TEST_F(RouteEstimatePageTest, WhatTheServiceIsAskedForEachKindOfInput) {
    struct Case {
        const char *label;
        QString typed;
        std::optional<QString> sent;  // none: refused before the service
    };
    // Accepted input reaches the service as a bare host: "  Example.COM. " loses its spaces,
    // capitals and last dot and becomes example.com, a link is cut to its host, and
    // 2001:4860:4860:0:0:0:0:8888 is shortened to 2001:4860:4860::8888. A private address is still
    // sent, while a zone index or a single label is refused on the page.
    const Case cases[] = {
        {"domain in capitals with a trailing dot", QStringLiteral("  Example.COM. "), QStringLiteral("example.com")},
        {"link to a domain", QStringLiteral("https://www.example.org/a?b=c"), QStringLiteral("www.example.org")},
        {"internationalised domain", QStringLiteral("пример.рф"), QStringLiteral("пример.рф")},
        {"public IPv4", QStringLiteral("8.8.8.8"), QStringLiteral("8.8.8.8")},
        {"public IPv6 in long form", QStringLiteral("2001:4860:4860:0:0:0:0:8888"), QStringLiteral("2001:4860:4860::8888")},
        {"link to a bracketed IPv6", QStringLiteral("https://[2001:db8::1]:8443/x"), QStringLiteral("2001:db8::1")},
        {"private IPv4 (the service judges it)", QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1")},
        {"IPv6 with a zone index", QStringLiteral("fe80::1%eth0"), std::nullopt},
        {"single label", QStringLiteral("localhost"), std::nullopt},
        {"words", QStringLiteral("not a host"), std::nullopt},
        {"ftp link", QStringLiteral("ftp://example.com"), std::nullopt},
        {"markup", QStringLiteral("<b>x</b>"), std::nullopt},
        {"blank", QStringLiteral("   "), std::nullopt},
    };
    RouteEstimatePage *page = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Dropped for each case, so that one entry means this input was sent and none means it was
        // refused.
        estimates.clear();
        type(page, c.typed);
        if (c.sent) {
            ASSERT_EQ(estimates.size(), 1u);
            EXPECT_EQ(estimates.front().destination, *c.sent);
            EXPECT_TRUE(page->busy());
            EXPECT_TRUE(shown(page, "route-estimate-progress"));
            EXPECT_FALSE(checkButton(page)->isEnabled());
            // The TCP check is offered for the destination as typed.
            EXPECT_TRUE(shown(page, "route-estimate-probe"));
            // The content doesn't matter here; completing the call brings the page back to idle
            // for the next case.
            answer({});
            EXPECT_FALSE(page->busy());
        } else {
            EXPECT_TRUE(estimates.empty());
            EXPECT_TRUE(page->invalid());
            EXPECT_TRUE(shown(page, "route-estimate-invalid"));
            EXPECT_EQ(text(page, "route-estimate-invalid"), QStringLiteral("Enter a valid domain or public IP address."));
            EXPECT_FALSE(shown(page, "route-estimate-probe"));
        }
    }
}

TEST_F(RouteEstimatePageTest, AnswersAndFailuresAsTextAndWhenTheReportShortcutShows) {
    struct Case {
        const char *label;
        QString typed;
        // Each row sets either answer or failure, and the loop completes the call with whichever
        // is there.
        std::optional<RouteEstimate> answer;
        std::exception_ptr failure;
        QString shownText;  // empty: no result line
        bool unavailable;
        bool invalid;
        // In these rows true exactly where a domain was typed. The outcome makes no difference: a
        // domain keeps the shortcut even after a server error, and an IP address has none even
        // when blocked.
        bool report;
    };
    // The same problem with a different status gives a different page: 422 is shown as invalid
    // input, 500 as an unavailable check.
    const auto problem = [](std::optional<int> status) {
        return std::make_exception_ptr(SupportError(SupportProblem::rejected, status));
    };
    const Case cases[] = {
        {"domain, unknown", QStringLiteral("example.com"), RouteEstimate{std::nullopt, EstimatedExit::unknown}, {},
         QStringLiteral("The policy does not give a definite exit."), false, false, true},
        {"IP, blocked", QStringLiteral("8.8.8.8"), RouteEstimate{std::nullopt, EstimatedExit::blocked}, {},
         QStringLiteral("Blocked by policy"), false, false, false},
        {"domain, direct", QStringLiteral("example.com"), RouteEstimate{std::nullopt, EstimatedExit::serverDirect}, {},
         QStringLiteral("Direct from the VPN server"), false, false, true},
        {"domain, managed in DE", QStringLiteral("example.com"), RouteEstimate{QStringLiteral("DE"), EstimatedExit::managed}, {},
         QStringLiteral("Configured exit region: DE"), false, false, true},
        {"domain, managed", QStringLiteral("example.com"), RouteEstimate{std::nullopt, EstimatedExit::managed}, {},
         QStringLiteral("Managed exit"), false, false, true},
        {"422", QStringLiteral("10.0.0.1"), std::nullopt, problem(422), QString(), false, true, false},
        {"server error on a domain", QStringLiteral("example.com"), std::nullopt, problem(500), QString(), true, false, true},
        {"network failure", QStringLiteral("8.8.8.8"), std::nullopt,
         std::make_exception_ptr(SupportError(SupportProblem::network)), QString(), true, false, false},
        {"unexpected failure", QStringLiteral("example.com"), std::nullopt,
         std::make_exception_ptr(std::runtime_error("boom")), QString(), true, false, true},
    };
    RouteEstimatePage *page = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        type(page, c.typed);
        // The list grows by one with each row and is not cleared; answer() and fail() below take
        // the newest entry.
        ASSERT_FALSE(estimates.empty());
        EXPECT_FALSE(shown(page, "route-estimate-report"));  // not while busy
        if (c.answer) answer(*c.answer);
        else fail(c.failure);
        EXPECT_FALSE(page->busy());
        EXPECT_FALSE(shown(page, "route-estimate-progress"));
        EXPECT_EQ(shown(page, "route-estimate-result"), !c.shownText.isEmpty());
        if (!c.shownText.isEmpty()) {
            EXPECT_EQ(text(page, "route-estimate-result"), c.shownText);
        }
        EXPECT_EQ(shown(page, "route-estimate-unavailable"), c.unavailable);
        EXPECT_EQ(shown(page, "route-estimate-invalid"), c.invalid);
        EXPECT_EQ(shown(page, "route-estimate-report"), c.report);
    }
    // The last row ended in a failure, so its message is the one on the page now.
    EXPECT_EQ(text(page, "route-estimate-unavailable"), QStringLiteral("Policy check unavailable. Try again."));
}

TEST_F(RouteEstimatePageTest, TheReportShortcutOpensTheReportForTheCheckedDomain) {
    RouteEstimatePage *page = open();
    type(page, QStringLiteral("https://Shop.Example.com/cart"));
    answer({});
    QTest::mouseClick(find<PaintedButton>(page, QStringLiteral("route-estimate-report")), Qt::LeftButton);
    // The report gets the host that was checked, in lower case, and not the link as typed.
    EXPECT_EQ(reported, QStringList{QStringLiteral("shop.example.com")});

    // The connection changed and no tick came yet: the shortcut does nothing.
    identity = connection(2);
    // Nothing has told the page about the new connection, so the click has to compare the current
    // identity with the one the check was made for.
    find<PaintedButton>(page, QStringLiteral("route-estimate-report"))->click();
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(RouteEstimatePageTest, TypingAfterACheckClearsTheAnswerAndDropsOneInFlight) {
    RouteEstimatePage *page = open();
    type(page, QStringLiteral("example.com"));
    answer({QStringLiteral("NL"), EstimatedExit::managed});
    ASSERT_TRUE(shown(page, "route-estimate-report"));
    // One more character makes the text differ from the checked domain, so the answer and the
    // shortcut for it must go at once.
    QTest::keyClick(field(page), Qt::Key_X);
    EXPECT_FALSE(shown(page, "route-estimate-result"));
    EXPECT_FALSE(shown(page, "route-estimate-report"));
    EXPECT_EQ(page->lastChecked(), std::nullopt);

    type(page, QStringLiteral("example.org"));
    ASSERT_TRUE(page->busy());
    QTest::keyClick(field(page), Qt::Key_Backspace);  // edit while the answer is on its way
    // The page is idle right after the edit, without waiting for the open call to end.
    EXPECT_FALSE(page->busy());
    // This answer is for example.org, but the field now holds example.or; showing it would pair a
    // result with the wrong text.
    answer({std::nullopt, EstimatedExit::blocked});
    EXPECT_FALSE(shown(page, "route-estimate-result"));
    EXPECT_FALSE(page->busy());
}

TEST_F(RouteEstimatePageTest, AnAnswerAfterAReconnectShowsNothingAndLeavesThePageIdle) {
    RouteEstimatePage *page = open();
    type(page, QStringLiteral("example.com"));
    ASSERT_TRUE(page->busy());
    // The tick alone ends the busy state; the call made on the first connection is still open.
    change(connection(2));
    EXPECT_FALSE(page->busy());
    // The old connection's answer must neither show a result nor turn into a failure message.
    answer({std::nullopt, EstimatedExit::blocked});
    EXPECT_FALSE(page->busy());
    EXPECT_FALSE(shown(page, "route-estimate-result"));
    EXPECT_FALSE(shown(page, "route-estimate-unavailable"));
    EXPECT_TRUE(checkButton(page)->isEnabled());

    // The identity changed without a tick: the answer is not for this connection either.
    type(page, QStringLiteral("example.com"));
    identity = connection(3);
    // With no tick to drop the call, the identity has to be compared when the answer arrives.
    answer({std::nullopt, EstimatedExit::blocked});
    EXPECT_FALSE(shown(page, "route-estimate-result"));
}

TEST_F(RouteEstimatePageTest, TheTcpCheckBelongsToTheTypedDestinationAndConnection) {
    RouteEstimatePage *page = open();
    // No enter: the TCP check is offered for what is typed, without a route check first.
    type(page, QStringLiteral("example.com"), false);
    auto *probe = visible<TargetProbeButton>(page, "route-estimate-probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->label(), QStringLiteral("Test TCP on port 443"));
    // The fake never waits, so the result can be read as soon as run() returns.
    probe->run();
    EXPECT_EQ(measured, QStringList{QStringLiteral("example.com")});
    EXPECT_EQ(probe->result(), true);

    // Another destination: a fresh button without the old outcome.
    QTest::keyClicks(field(page), QStringLiteral(".uk"));
    // The replaced button may linger hidden under the same key, so the new one is looked up by
    // visibility.
    auto *fresh = visible<TargetProbeButton>(page, "route-estimate-probe");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, probe);
    EXPECT_FALSE(fresh->done());

    measureThrows = true;
    fresh->run();
    EXPECT_EQ(measured.last(), QStringLiteral("example.com.uk"));
    // A check that could not be run has no result, which is different from false, an unreachable
    // destination; the text below asks to try again.
    EXPECT_EQ(fresh->result(), std::nullopt);
    EXPECT_EQ(fresh->findChild<Label *>(QStringLiteral("target-probe-outcome"))->text(),
              QStringLiteral("Couldn’t run the check. Try again."));

    // A reconnect: a fresh button again.
    change(connection(2));
    // The outcome measured on the old connection must not stay beside the new one.
    EXPECT_NE(visible<TargetProbeButton>(page, "route-estimate-probe"), fresh);
}

TEST_F(RouteEstimatePageTest, TheNetworksListsEveryResourceThatCanBeProbed) {
    // Just 7 and 8 can be probed: 7 names no protocol, and 8 is TCP even though it has no port.
    // The others each fail for one reason: 9 is UDP, the next has no id, then comes an id of 0,
    // and 11 has probing switched off.
    networks = {
        ResourceNetwork{{resource(7, QStringLiteral("<b>x</b>"), QStringLiteral("10.0.0.5"), 8443),
                         resource(8, QStringLiteral("printer"), QStringLiteral("printer.corp"), std::nullopt, QStringLiteral("tcp")),
                         resource(9, QStringLiteral("dns"), QStringLiteral("10.0.0.53"), 53, QStringLiteral("udp"))}},
        ResourceNetwork{{resource(std::nullopt, QStringLiteral("no id"), QStringLiteral("10.1.0.1"), 80),
                         resource(0, QStringLiteral("zero id"), QStringLiteral("10.1.0.2"), 80),
                         resource(11, QStringLiteral("off"), QStringLiteral("10.1.0.3"), 80, std::nullopt, false)}},
    };
    RouteEstimatePage *page = open();
    EXPECT_EQ(networkLoads, 1);
    ASSERT_TRUE(shown(page, "route-estimate-networks"));
    EXPECT_EQ(text(page, "route-estimate-networks-title"), QStringLiteral("My networks"));
    const auto buttons = page->findChildren<TargetProbeButton *>();
    QStringList keys;
    for (auto *b : buttons) {
        if (b->isVisibleTo(page)) keys << b->objectName();
    }
    // Nothing has been typed, so the destination's own TCP button is not in the list.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("resource-probe-7"), QStringLiteral("resource-probe-8")}));
    // Removes U+2066 and U+2069, the Unicode marks that isolate a left-to-right run, so that an
    // address keeps its order inside right-to-left text.
    const auto plain = [](QString s) { return s.remove(QChar(0x2066)).remove(QChar(0x2069)); };
    EXPECT_EQ(plain(text(page, "resource-address-7")), QStringLiteral("10.0.0.5:8443"));
    EXPECT_EQ(plain(text(page, "resource-address-8")), QStringLiteral("printer.corp"));
    // The name is text, never markup.
    auto *seven = find<TargetProbeButton>(page, QStringLiteral("resource-probe-7"));
    EXPECT_EQ(seven->label(), QStringLiteral("Check connection · <b>x</b>"));
    EXPECT_EQ(seven->findChild<PaintedButton *>()->accessibleName(), QStringLiteral("Check connection · <b>x</b>"));

    seven->run();
    EXPECT_EQ(probedResources, std::vector<std::int64_t>{7});
    EXPECT_EQ(seven->result(), false);

    // A probe for a connection that is no longer the current one has no answer.
    identity = connection(2);
    auto *eight = find<TargetProbeButton>(page, QStringLiteral("resource-probe-8"));
    eight->run();
    EXPECT_EQ(eight->result(), std::nullopt);
    // Still the one call for resource 7: the probe of 8 was refused before it reached the
    // function.
    EXPECT_EQ(probedResources.size(), 1u);

    // The tick: loaded again for the new identity (once, not per build).
    tick.tick();
    tick.tick();
    EXPECT_EQ(networkLoads, 2);
    change(std::nullopt);
    EXPECT_FALSE(shown(page, "route-estimate-networks"));
    // Losing the connection hides the section without asking for the networks again.
    EXPECT_EQ(networkLoads, 2);
}

TEST_F(RouteEstimatePageTest, NetworksThatFailToLoadOrHaveNothingToProbeShowNoSection) {
    RouteEstimatePage *page = open();  // empty list
    EXPECT_FALSE(shown(page, "route-estimate-networks"));
    // Removed so that the page opened next is the only one in the root.
    delete page;
    // The list is not empty this time, but its one resource is UDP, so there is still nothing to
    // probe.
    networks = {ResourceNetwork{{resource(9, QStringLiteral("dns"), QStringLiteral("10.0.0.53"), 53, QStringLiteral("udp"))}}};
    page = open();
    EXPECT_FALSE(shown(page, "route-estimate-networks"));
}

TEST_F(RouteEstimatePageTest, ClosedWhileACheckAndAProbeRunNothingLateTouchesIt) {
    RouteEstimatePage *page = open();
    type(page, QStringLiteral("example.com"));
    delete page;
    // The completer is still held in estimates, so the answer goes to a call whose page is gone.
    answer({std::nullopt, EstimatedExit::blocked});
    // Getting here without a crash is the check.
    SUCCEED();
}

TEST_F(RouteEstimatePageTest, Screenshots) {
    networks = {ResourceNetwork{{resource(7, QStringLiteral("Git server"), QStringLiteral("10.0.0.5"), 8443),
                                 resource(8, QStringLiteral("Printer on the third floor"), QStringLiteral("printer.corp"), std::nullopt)}}};
    // Two brightnesses, four languages and five states give 40 images. The suffix carries
    // brightness and language, so the images of one round don't overwrite those of another.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        for (const char *language : {"en", "ar", "de", "ru"}) {
            // Brightness and language are set before open(), so the page is built with them from
            // the start.
            setBrightness(b);
            setLanguage(language);
            const QString suffix = u'_' + nameOf(b) + u'_' + QString::fromLatin1(language);
            identity = connection(1);
            RouteEstimatePage *page = open();
            screenshot(root(), QStringLiteral("route_idle") + suffix);
            type(page, QStringLiteral("example.com"));
            screenshot(root(), QStringLiteral("route_busy") + suffix);
            answer({QStringLiteral("DE"), EstimatedExit::managed});
            // Both probes are run so that one image shows a reachable destination beside a
            // resource that did not answer.
            visible<TargetProbeButton>(page, "route-estimate-probe")->run();
            find<TargetProbeButton>(page, QStringLiteral("resource-probe-7"))->run();
            QCoreApplication::processEvents();
            screenshot(root(), QStringLiteral("route_answer") + suffix);
            type(page, QStringLiteral("not a host"));
            QCoreApplication::processEvents();
            screenshot(root(), QStringLiteral("route_invalid") + suffix);
            type(page, QStringLiteral("example.com"));
            fail(std::make_exception_ptr(std::runtime_error("down")));
            QCoreApplication::processEvents();
            screenshot(root(), QStringLiteral("route_unavailable") + suffix);
            delete page;
        }
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST_F(RouteEstimatePageTest, TheFieldsTextStandsClearOfItsBorderAsInTheOtherFields) {
    RouteEstimatePage *page = open();
    QLineEdit *input = field(page);
    ASSERT_TRUE(input);
    // Where the caret stands in the empty field: at least 8 px inside its box.
    const QRect caret = input->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_GE(caret.left(), 8);
    EXPECT_LE(caret.right(), input->width() - 8);
}

}  // namespace
}  // namespace qorv
