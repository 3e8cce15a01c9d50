/*
 * Runs the television home page in a test against a controller whose core is scripted. start()
 * comes first: it prepares the harness, then builds the root and the page on top of it.
 * connected() reads the root's clock, so it needs start() before it; it walks the controller into
 * a running session and ends by calling stats(), which can be called again for new traffic
 * figures.
 */
#pragma once
// The home page's TV body over the home controller with faked collaborators, on a TV root, with
// pairing on the loopback address.
#include <memory>

#include "app/connection/controller/home_controller.h"
#include "app/surfaces/tv/tv_home.h"
#include "controller/controller_test_util.h"
#include "support/controller_fakes/controller_harness.h"
#include "tv_test_support.h"

namespace qorv::test {

// Without an address only the finder comes back empty; the bind address stays on loopback either
// way.
inline TvPairingOptions loopbackPairing(Clock *clock, bool withAddress = true) {
    TvPairingOptions o;
    o.addressFinder = [withAddress]() -> std::optional<QString> {
        if (!withAddress) return std::nullopt;
        return QStringLiteral("127.0.0.1");
    };
    o.bindAddress = QHostAddress(QHostAddress::LocalHost);
    o.clock = clock;
    return o;
}

struct TvHomeFixture {
    ControllerHarness h;
    // Declared after the harness and so destroyed before it: the page is given a pointer to the
    // harness's controller.
    std::unique_ptr<TvRoot> tv;
    TvHome *home = nullptr;
    int settingsOpened = 0;

    void start(bool withLink, QSize size = QSize(1920, 1080), const QString &lang = QStringLiteral("en"),
               Brightness b = Brightness::dark) {
        if (withLink) h.storeLink();
        h.scriptDefaults();
        h.start();
        tv = std::make_unique<TvRoot>(size, lang, b);
        TvHomeActions actions;
        // Captures this, so the fixture must not be moved or copied once started.
        actions.openSettings = [this]() -> Task<> {
            ++settingsOpened;
            co_return;
        };
        actions.openDetails = []() -> Task<> { co_return; };
        actions.pairing = loopbackPairing(&tv->clock);
        home = tv->show(new TvHome(&h.home(), actions, tv->root.get()));
    }
    // Connects through the core as the switch does, then one statistics event with traffic and
    // a measured selected path.
    void connected() {
        h.home().toggle();
        h.settle();
        h.core->reply("runningSession", runningFor(*h.core));
        h.core->emitStatus("connected");
        h.settle();
        auto p = h.probe();
        p.exitInfo() = ExitInfo{QStringLiteral("203.0.113.7")};
        // 3,725,000 ms before the test clock's present time makes a session of 1 h 2 min 5 s.
        p.connectedAt() = WallTime(std::chrono::milliseconds(tv->clock.nowMs() - 3'725'000));
        stats(180'000, 2'400'000);
    }
    void stats(int up, int down) {
        const engine::EncodableMap path{{"tag", "proxy"}, {"type", "vless"}, {"delay", 42}, {"checkedAt", 1}};
        h.core->emitStats(engine::EncodableMap{{"traffic", true},
                                               {"up", up},
                                               {"down", down},
                                               {"selected", "proxy"},
                                               {"paths", engine::EncodableList{path}}});
        h.settle();
        TvRoot::pump();
    }
};

}  // namespace qorv::test
