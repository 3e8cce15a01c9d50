// The desktop portal's colour scheme read over a private session bus (dbus-run-session, see
// CMakeLists.txt), from a stand-in portal that this test serves on a connection of its own: the
// value it answers, a portal that only knows the older Read, one that never answers, none at all,
// and the change signal; then the app's platform brightness, which follows it at start and on
// every change.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

#include <atomic>

#include "app/ui/platform_settings.h"
#include "app/ui/system_theme.h"
#include "base/desktop_color_scheme.h"
#include "support/run_task.h"

using namespace qorv;
using namespace std::chrono_literals;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// What the stand-in answers: a value to ReadOne, the same to Read (wrapped once more, as the
// older method does), or no answer at all. Set before the portal is registered.
class FakeSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant value = QVariant::fromValue(uint(1));
    bool knowsReadOne = true;
    bool answers = true;
    std::atomic<int> calls = 0;

public slots:
    QDBusVariant ReadOne(const QString &group, const QString &key) {
        ++calls;
        if (!knowsReadOne) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("no"));
            return {};
        }
        return answer(group, key, value);
    }
    QDBusVariant Read(const QString &group, const QString &key) {
        ++calls;
        return answer(group, key, QVariant::fromValue(QDBusVariant(value)));
    }

private:
    QDBusVariant answer(const QString &group, const QString &key, const QVariant &v) {
        if (!answers) {
            setDelayedReply(true);  // and never reply
            return {};
        }
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no"));
            return {};
        }
        return QDBusVariant(v);
    }
};

// The stand-in portal, on a connection of its own and answering from a thread of its own (so that
// a reader that blocks for its first answer gets one), for the length of a test.
struct Portal {
    QThread thread;
    FakeSettings settings;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    Portal() {
        thread.start();
        settings.moveToThread(&thread);
    }
    ~Portal() {
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
        thread.quit();
        thread.wait();
    }
    // Registered once the test has set what it answers.
    void open() {
        bus.registerObject(kPath, &settings, QDBusConnection::ExportAllSlots);
        bus.registerService(kService);
    }
    void changeTo(const QVariant &v, const QString &key = QStringLiteral("color-scheme")) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << key << QVariant::fromValue(QDBusVariant(v));
        bus.send(signal);
    }
};

QDBusConnection clientBus() { return QDBusConnection::sessionBus(); }

}  // namespace

// First in the process, as the runner's tray reader is: nothing else has made Qt's D-Bus types
// known yet.
TEST(DesktopColorScheme, TheChangeSignalIsFollowed) {
    Portal portal;
    portal.settings.value = QVariant::fromValue(uint(2));
    portal.open();
    DesktopColorScheme scheme(clientBus());
    int changes = 0;
    QObject::connect(&scheme, &DesktopColorScheme::changed, [&] { ++changes; });
    ASSERT_TRUE(qorv::test::waitUntil([&] { return scheme.settled(); }, 5s));
    EXPECT_EQ(scheme.prefersDark(), false);

    portal.changeTo(QVariant::fromValue(uint(7)), QStringLiteral("accent-color"));  // another key: nothing
    portal.changeTo(QVariant::fromValue(uint(1)));
    ASSERT_TRUE(qorv::test::waitUntil([&] { return scheme.prefersDark() == true; }, 5s));
    EXPECT_EQ(changes, 2);  // known as light, then dark
}

TEST(DesktopColorScheme, ThePortalsAnswerDecidesAndNoPreferenceIsUnknown) {
    ASSERT_TRUE(clientBus().isConnected()) << "runs under dbus-run-session";
    struct Case {
        const char *name;
        QVariant value;
        bool knowsReadOne;
        std::optional<bool> dark;
    } cases[] = {
        {"prefers dark", QVariant::fromValue(uint(1)), true, true},
        {"prefers light", QVariant::fromValue(uint(2)), true, false},
        {"no preference", QVariant::fromValue(uint(0)), true, std::nullopt},
        {"not a number", QVariant::fromValue(QStringLiteral("dark")), true, std::nullopt},
        {"an older portal: Read only", QVariant::fromValue(uint(1)), false, true},
    };
    for (const Case &c : cases) {
        Portal portal;
        portal.settings.value = c.value;
        portal.settings.knowsReadOne = c.knowsReadOne;
        portal.open();
        DesktopColorScheme scheme(clientBus());
        EXPECT_FALSE(scheme.settled()) << "asked without waiting";
        ASSERT_TRUE(qorv::test::waitUntil([&] { return scheme.settled(); }, 5s)) << c.name;
        EXPECT_EQ(scheme.prefersDark(), c.dark) << c.name;
        // Asked for the first answer at once: there when the constructor returns.
        DesktopColorScheme atOnce(clientBus(), kPortalAnswerLimit, nullptr, 2s);
        EXPECT_TRUE(atOnce.settled()) << c.name;
        EXPECT_EQ(atOnce.prefersDark(), c.dark) << c.name;
    }
}

TEST(DesktopColorScheme, NoPortalOrASilentOneLeavesItUnknown) {
    ASSERT_TRUE(clientBus().isConnected());
    {
        DesktopColorScheme scheme(clientBus());
        ASSERT_TRUE(qorv::test::waitUntil([&] { return scheme.settled(); }, 5s));
        EXPECT_EQ(scheme.prefersDark(), std::nullopt);
    }
    Portal portal;
    portal.settings.answers = false;
    portal.open();
    DesktopColorScheme scheme(clientBus(), 200ms);
    ASSERT_TRUE(qorv::test::waitUntil([&] { return scheme.settled(); }, 5s)) << "given up after the answer limit";
    EXPECT_EQ(scheme.prefersDark(), std::nullopt);
    EXPECT_EQ(portal.settings.calls, 1);
    // A first answer waited for and not given: asked again without blocking, and given up on then.
    DesktopColorScheme waited(clientBus(), 200ms, nullptr, 100ms);
    EXPECT_FALSE(waited.settled());
    ASSERT_TRUE(qorv::test::waitUntil([&] { return waited.settled(); }, 5s));
    EXPECT_EQ(waited.prefersDark(), std::nullopt);
    EXPECT_EQ(portal.settings.calls, 3);
}

// Last: the app's process-wide reader is made at first use and stays for the process.
TEST(SystemTheme, ThePlatformBrightnessFollowsTheDesktopAtStartAndOnChange) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("QORV_BRIGHTNESS"));
    Portal portal;
    portal.settings.value = QVariant::fromValue(uint(1));
    portal.open();
    EXPECT_EQ(systemAppsUseLightTheme(), false) << "known at the first question, before any frame";
    PlatformSettings &platform = PlatformSettings::instance();
    EXPECT_EQ(platform.brightness(), Brightness::dark);

    int told = 0;
    QObject::connect(&platform, &PlatformSettings::brightnessChanged, [&] { ++told; });
    portal.changeTo(QVariant::fromValue(uint(2)));
    ASSERT_TRUE(qorv::test::waitUntil([&] { return platform.brightness() == Brightness::light; }, 5s));
    portal.changeTo(QVariant::fromValue(uint(1)));
    ASSERT_TRUE(qorv::test::waitUntil([&] { return platform.brightness() == Brightness::dark; }, 5s));
    EXPECT_EQ(told, 2);
}

#include "system_theme_test.moc"
