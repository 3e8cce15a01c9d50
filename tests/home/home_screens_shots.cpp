// Screenshots of every home state for people to look at (never compared with stored images):
// loading, first run, idle, connecting with the slow notice, connected with traffic, an error,
// and the update gate; light and dark; en, de, ar (right to left), ja, ru, hi. The popup is cut
// to the height the surface measured, as the runner would size it. Written into
// <build>/screens/home.
#include <gtest/gtest.h>

#include <QDir>

#include "controller/controller_test_util.h"
#include "home_fixture.h"

using namespace qorv;
using namespace qorv::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kDir = QStringLiteral(QORV_SCREENS_DIR "/home");

void save(HomeFixture &f, const QString &name) {
    f.fitToSurface();
    QDir().mkpath(kDir);
    ASSERT_TRUE(f.root->grab().save(kDir + u'/' + name + u".png"_s)) << name.toStdString();
}

TEST(HomeScreens, EveryStateInEveryLanguage) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QString &lang : {u"en"_s, u"de"_s, u"ar"_s, u"ja"_s, u"ru"_s, u"hi"_s}) {
            const QString suffix = (b == Brightness::dark ? u"dark-"_s : u"light-"_s) + lang;
            {
                HomeFixture f(lang, b);
                f.h.store->delayOn(u"subscription"_s, StoreOps::any, 2500ms, 1);
                f.build();
                f.settle();
                save(f, u"loading-"_s + suffix);
                f.advance(2500ms);
                save(f, u"enrollment-"_s + suffix);
            }
            {
                HomeFixture f(lang, b);
                f.h.storeLink();
                f.start();
                save(f, u"idle-"_s + suffix);
                f.page->controller()->toggle();
                f.settle();
                f.advance(10s);
                save(f, u"connecting-slow-"_s + suffix);
                f.h.core->reply("runningSession", runningFor(*f.h.core));
                f.h.core->emitStatus("connected");
                f.settle();
                for (int i = 0; i < 12; ++i) {
                    f.h.core->emitStats(engine::EncodableMap{{"traffic", true},
                                                             {"up", 40000 + 9000 * (i % 4)},
                                                             {"down", 900000 + 250000 * (i % 5)}});
                    f.settle();
                    f.advance(1s);
                }
                save(f, u"connected-"_s + suffix);
                HomeControllerProbe p = f.probe();
                p.phase() = Phase::idle;
                p.errorMessage() = ControllerMessage{MessageKey::errorStatus, 503};
                p._repaint();
                f.settle();
                save(f, u"error-"_s + suffix);
            }
            {
                HomeFixture f(lang, b);
                MandatoryUpdate gate(f.h.clock);
                f.props.updateWatch = gate.app.get();
                f.start();
                gate.watch->checkNow();
                f.settle();
                save(f, u"update-gate-"_s + suffix);
            }
        }
    }
}

}  // namespace
