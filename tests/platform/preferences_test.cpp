// Preferences in a JSON file: typed values, last call wins, tolerant reads, failed writes.
#include <gtest/gtest.h>

#include <cmath>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/platform/app_folder.h"
#include "app/platform/atomic_file.h"
#include "app/platform/json_file_preferences.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using test::runTask;

// Every test gets a fresh temporary directory, which QTemporaryDir deletes with its contents when
// the fixture goes. Calling open() again builds a second store over the same path, so what it
// returns has to come from the file and not from the first store's memory.
class PreferencesTest : public ::testing::Test {
protected:
    // The subfolder does not exist at first, so the first set() in a test also has to create it.
    QString path() const { return dir_.path() + QStringLiteral("/QORV Client/preferences.json"); }
    std::shared_ptr<JsonFilePreferences> open() const { return std::make_shared<JsonFilePreferences>(path()); }
    // Makes the folder itself, since a test may plant a file before any store has written one.
    void writeFile(const QByteArray &bytes) const {
        ensureFolder(QFileInfo(path()).absolutePath());
        writeFileAtomically(path(), bytes);
    }
    QTemporaryDir dir_;
};

TEST_F(PreferencesTest, TypedValuesSurviveAReopen) {
    auto prefs = open();
    runTask(prefs->set("theme_mode", QStringLiteral("dark")));
    runTask(prefs->set("qorv.update.seen", true));
    // Too large for 32 bits (the unsigned limit is 4'294'967'295), so a narrowing anywhere on the
    // way to the file and back would show.
    runTask(prefs->set("qorv.update.snoozeUntil", std::int64_t(1'700'000'000'123)));
    // A whole number on purpose: written as plain 2 it would come back as an integer, and both the
    // get() and the getInt() checks below would fail.
    runTask(prefs->set("scale", 2.0));
    runTask(prefs->set("desktopLocale", QString::fromUtf8("pt-BR \xc3\xa9")));

    auto reopened = open();
    EXPECT_EQ(runTask(reopened->getString("theme_mode")), QStringLiteral("dark"));
    EXPECT_EQ(runTask(reopened->getBool("qorv.update.seen")), true);
    EXPECT_EQ(runTask(reopened->getInt("qorv.update.snoozeUntil")), 1'700'000'000'123);
    EXPECT_EQ(runTask(reopened->get("scale")), PreferenceValue(2.0));  // a real stays a real
    EXPECT_EQ(runTask(reopened->getString("desktopLocale")), QString::fromUtf8("pt-BR \xc3\xa9"));
    // The typed readers give none for another type.
    EXPECT_EQ(runTask(reopened->getInt("theme_mode")), std::nullopt);
    EXPECT_EQ(runTask(reopened->getString("qorv.update.seen")), std::nullopt);
    EXPECT_EQ(runTask(reopened->getInt("scale")), std::nullopt);
    EXPECT_EQ(runTask(reopened->get("absent")), std::nullopt);

    runTask(reopened->remove("theme_mode"));
    // Removing a name that was never set has to complete without an exception.
    runTask(reopened->remove("absent"));
    EXPECT_EQ(runTask(open()->get("theme_mode")), std::nullopt);
}

TEST_F(PreferencesTest, TheLastCallWins) {
    auto prefs = open();
    std::vector<SharedFuture<>> calls;
    // No call is awaited before the next one is made, so the values "0" to "19", the removal and
    // the final "light" are all requested back to back.
    for (int i = 0; i < 20; ++i) calls.push_back(SharedFuture<>::fromTask(prefs->set("theme_mode", QString::number(i))));
    calls.push_back(SharedFuture<>::fromTask(prefs->remove("theme_mode")));
    calls.push_back(SharedFuture<>::fromTask(prefs->set("theme_mode", QStringLiteral("light"))));
    ASSERT_TRUE(test::waitUntil([&] { return calls.back().isReady(); }));
    EXPECT_EQ(runTask(prefs->getString("theme_mode")), QStringLiteral("light"));
    // The file must agree with memory: a write landing out of order could leave "19" or no entry
    // here.
    EXPECT_EQ(runTask(open()->getString("theme_mode")), QStringLiteral("light"));
}

TEST_F(PreferencesTest, MissingOrUnreadableFilesReadAsEmpty) {
    EXPECT_EQ(runTask(open()->get("theme_mode")), std::nullopt);
    // In turn: an object cut short, valid JSON that is not an object, and bytes that are not
    // UTF-8.
    for (const QByteArray &bad : {QByteArray("{\"theme_mode\":"), QByteArray("[1,2]"), QByteArray("\xff\xfe")}) {
        writeFile(bad);
        auto prefs = open();
        EXPECT_EQ(runTask(prefs->get("theme_mode")), std::nullopt);
        // A damaged file must not block later writes; the next set() replaces it with a readable
        // one.
        runTask(prefs->set("tvLocale", QStringLiteral("de")));
        EXPECT_EQ(runTask(open()->getString("tvLocale")), QStringLiteral("de"));
    }
    // Members of types the store does not hold are skipped, the others kept.
    writeFile("{\"a\":null,\"b\":[1],\"c\":\"kept\",\"d\":18446744073709551615}");
    auto prefs = open();
    EXPECT_EQ(runTask(prefs->get("a")), std::nullopt);
    EXPECT_EQ(runTask(prefs->get("b")), std::nullopt);
    // 18446744073709551615 is 2^64 - 1, beyond the signed 64-bit maximum of 9223372036854775807;
    // it must read as none, not wrap to -1.
    EXPECT_EQ(runTask(prefs->get("d")), std::nullopt);
    EXPECT_EQ(runTask(prefs->getString("c")), QStringLiteral("kept"));
}

TEST_F(PreferencesTest, BadValuesAndFailedWritesChangeNothing) {
    auto prefs = open();
    runTask(prefs->set("scale", 1.5));
    // JSON has no form for NaN or infinity, so both are refused and the earlier 1.5 stays.
    EXPECT_THROW(runTask(prefs->set("scale", std::nan(""))), std::invalid_argument);
    EXPECT_THROW(runTask(prefs->set("scale", INFINITY)), std::invalid_argument);
    EXPECT_EQ(runTask(prefs->get("scale")), PreferenceValue(1.5));

    // The file's folder is taken by a file: the write fails, the value stays.
    QFile blocker(dir_.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto blocked = std::make_shared<JsonFilePreferences>(dir_.path() + QStringLiteral("/blocked/preferences.json"));
    EXPECT_THROW(runTask(blocked->set("theme_mode", QStringLiteral("dark"))), FileError);
    // Asks the same instance whose write failed: "dark" must not linger in memory when it never
    // reached the disk.
    EXPECT_EQ(runTask(blocked->get("theme_mode")), std::nullopt);
}

TEST(ApplicationFolder, IsTheAppDataLocationOfTheCompanyAndProduct) {
    // Test mode points QStandardPaths away from the user's real folders. It is global to the
    // process, so it is switched off at the end; the checks between are EXPECT, which do not
    // return early and skip that.
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = applicationFolder();
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("QORV"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("QORV Client"));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/QORV/QORV Client"))) << folder.toStdString();
    // Must run while test mode is still on, as folder was computed under it.
    EXPECT_EQ(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
}  // namespace qorv
