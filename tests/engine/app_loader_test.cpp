/*
 * Loads application libraries by name from the data folder beside the executable and checks both
 * outcomes: a running app that answers over a method channel, or an AppLoadError whose kind tells
 * what went wrong. loadKind() turns such an error into a value that can be compared. The last test
 * loads no library; it joins the engine's two messengers and checks what shutdown does to a call
 * still waiting for its answer.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/run_task.h"

using namespace qorv;
using namespace qorv::engine;

namespace {

// If the load succeeds, ADD_FAILURE has already failed the test; the EntryFailed returned then is
// a kind that no test here expects.
AppLoadError::Kind loadKind(const QString &name) {
    try {
        AppLoader::load(name);
    } catch (const AppLoadError &e) {
        return e.kind();
    }
    ADD_FAILURE() << "loaded " << name.toStdString();
    return AppLoadError::Kind::EntryFailed;
}

}  // namespace

TEST(AppLoader, RunsTheAppFromTheDataFolderWithTheEngineContext) {
    EXPECT_EQ(AppLoader::libraryPath("app"),
              QCoreApplication::applicationDirPath() + "/data/" + AppLoader::libraryFileName("app"));
    Engine engine({"--flag", "wert"});
    engine.runApp("engine_test_app");
    ASSERT_TRUE(engine.view()->rootView());
    EXPECT_EQ(engine.view()->rootView()->objectName(), "engineTestRoot");

    MethodChannel native(engine.messenger(), "engine_test/app");
    EXPECT_EQ(test::runTask(native.invokeMethod("ping")), EncodableValue("pong"));
    EXPECT_EQ(test::runTask(native.invokeMethod("arguments")), EncodableValue(EncodableList{"--flag", "wert"}));
    ASSERT_TRUE(test::waitUntil([&] { return engine.frames().frameCount() >= 1; }));
}

TEST(AppLoader, MissingOrBrokenLibrariesAreClearErrors) {
    EXPECT_EQ(loadKind("engine_test_absent"), AppLoadError::Kind::MissingLibrary);
    EXPECT_EQ(loadKind("engine_test_noentry"), AppLoadError::Kind::MissingEntry);
    EXPECT_EQ(loadKind("../engine_test_app"), AppLoadError::Kind::MissingLibrary);

    // The text file is written where the loader looks, so it is found and then cannot be opened as
    // a library. That separates LoadFailed from MissingLibrary.
    const QString garbage = AppLoader::libraryPath("engine_test_garbage");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    EXPECT_EQ(loadKind("engine_test_garbage"), AppLoadError::Kind::LoadFailed);
    QFile::remove(garbage);

    try {
        Engine().runApp("engine_test_absent");
        ADD_FAILURE();
    } catch (const AppLoadError &e) {
        EXPECT_STREQ(e.what(), "application library not found");
    }
}

TEST(AppLoader, ALibraryPlantedInTheWorkingDirectoryIsNotLoaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = AppLoader::libraryFileName("engine_test_planted");
    ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
    ASSERT_TRUE(QFile::copy(ENGINE_TEST_PLANTED_FILE, dir.filePath(name)));
    // The copy above covers a search by bare file name, this one a data folder taken relative to
    // the working directory.
    ASSERT_TRUE(QFile::copy(ENGINE_TEST_PLANTED_FILE, dir.filePath("data/" + name)));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Kept in a variable so that the process-wide working directory is restored before the result
    // is checked.
    const auto kind = loadKind("engine_test_planted");
    QDir::setCurrent(previous);
    EXPECT_EQ(kind, AppLoadError::Kind::MissingLibrary);
    EXPECT_EQ(std::getenv("QORV_ENGINE_TEST_PLANTED"), nullptr);  // not even opened
}

TEST(Engine, ShutdownFailsTheAppsOutstandingCallsAndDropsPlugins) {
    Engine engine;
    MethodChannel runner(engine.messenger(), "vexil.client/desktop");
    std::optional<MethodResult> held;
    // Storing the result object without answering leaves the call open when shutdown() runs.
    runner.setMethodCallHandler([&](MethodCall, MethodResult r) { held = std::move(r); });
    MethodChannel app(engine.appMessenger(), "vexil.client/desktop");
    auto call = SharedFuture<EncodableValue>::fromTask(app.invokeMethod("resize"));
    ASSERT_TRUE(test::waitUntil([&] { return held.has_value(); }));
    engine.shutdown();
    ASSERT_TRUE(test::waitUntil([&] { return call.isReady(); }));
    EXPECT_THROW(call.get(), MissingPluginError);
}
