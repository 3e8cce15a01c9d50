// The application library as the program runs it: loaded by the engine from data/ next to the
// test program, its entry starting the app, the root view installed in the engine's view and the
// home page reached, with a stand-in core on the core channel and a stored dark theme.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/run_task.h"

using namespace qorv;
using namespace Qt::StringLiterals;

namespace {

TEST(AppThroughTheEngine, LoadsFromDataAndReachesTheHomePageInTheStoredTheme) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The per-user folder is under XDG_DATA_HOME: a fresh one, holding only the theme preference.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString folder = data.path() + u"/QORV/QORV Client"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile prefs(folder + u"/preferences.json"_s);
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"theme_mode":"dark"})");
    prefs.close();

    engine::Engine engine;
    // A core that answers every call with none; the home controller listens to its status.
    engine::MethodChannel core(engine.messenger(), "qorv_core");
    core.setMethodCallHandler([](engine::MethodCall, engine::MethodResult result) { result.success(); });
    int statusListens = 0;
    engine::MethodChannel status(engine.messenger(), "qorv_core/status");
    status.setMethodCallHandler([&](engine::MethodCall, engine::MethodResult result) {
        ++statusListens;
        result.success();
    });
    engine::MethodChannel stats(engine.messenger(), "qorv_core/stats");
    stats.setMethodCallHandler([](engine::MethodCall, engine::MethodResult result) { result.success(); });

    // The runner's channel of links forwarded by later starts: the app listens to it.
    std::vector<std::string> linkCalls;
    engine::MethodChannel links(engine.messenger(), "vexil.client/links");
    links.setMethodCallHandler([&](engine::MethodCall call, engine::MethodResult result) {
        linkCalls.push_back(call.method);
        result.success();
    });

    engine.view()->resize(340, 480);
    engine.view()->show();
    engine.runApp();
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget *root = engine.view()->rootView();
        return root && root->findChild<QWidget *>(u"home-enrollment"_s);
    }));
    QWidget *root = engine.view()->rootView();
    EXPECT_EQ(root->objectName(), u"qorv-app"_s);
    EXPECT_TRUE(root->findChild<QWidget *>(u"home-page"_s));
    EXPECT_TRUE(root->findChild<QWidget *>(u"noAccess"_s));
    EXPECT_GT(statusListens, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !linkCalls.empty(); }));
    EXPECT_EQ(linkCalls.front(), "listen");
    const QImage shot = engine.view()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, shot.height() - 3).rgb() & 0xFFFFFF, 0x111113u);
}

}  // namespace
