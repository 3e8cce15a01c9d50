// qorv_client: one runner per machine, hosting the engine in the tray popup until the app quits.
// Order: console, single-instance lock (a second start hands over its arguments and exits 0),
// display, application object, data folder and plug-in next to the program, the hidden popup
// (which loads the app), the event loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>
#include <QThreadPool>

#include "base/log.h"
#include "engine/app_loader.h"
#include "runner/arguments.h"
#include "runner/instance_server.h"
#include "runner/native_window.h"
#include "runner/show_inbox.h"
#include "runner/single_instance.h"
#include "runner/tray_popup_window.h"

using namespace qorv::runner;

namespace {

constexpr const char *kCorePluginLibrary = "qorv_core_plugin";
constexpr const char *kCorePluginExport = "QorvCorePluginCApiRegisterWithRegistrar";

// glibc gives each thread that allocates its own malloc arena, up to eight per core, and keeps it
// for the life of the process. The runner's threads are Qt's, GLib's and D-Bus's helpers, the
// plug-in's short-lived workers and the pool the raster engine splits large fills over: a dozen
// arenas of mostly free pages for threads that allocate little and seldom at the same time. Two
// arenas shared by all threads hold the same allocations in less memory. A limit the user set in
// the environment is left alone.
void limitMallocArenas() {
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX")) return;
    if (const char *tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "arena_max")) return;
    mallopt(M_ARENA_MAX, 2);
#endif
}

// The shared thread pool (the raster engine's parallel fills, background jobs) keeps an idle
// thread 30 s; painting at start-up wakes all of them at once and then rarely again. Idle threads
// end after a few seconds instead, and the pool starts new ones when there is work again.
constexpr int kPoolThreadExpiryMs = 3000;

int fail(const QString &message) {
    std::fprintf(stderr, "qorv_client: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    // The arguments are copied first and their links wiped from the process's argument memory, which
    // other users can read: from here on only this copy holds them.
    const std::vector<std::string> arguments = commandLineArgumentsUtf8(argc, argv);
    hideLinkArguments(argc, argv);

    // Before any thread exists, so that none has taken an arena of its own.
    limitMallocArenas();
    native::prepareConsole();

    SingleInstance instance;
    switch (instance.acquire()) {
    case SingleInstance::Result::Failed:
        std::fprintf(stderr, "qorv_client: the single-instance lock cannot be taken: %s\n", instance.error().c_str());
        return 1;
    case SingleInstance::Result::Secondary: {
        // Another runner is there: it shows its popup and takes our links. Nothing else is made.
        const ShowResult shown = SingleInstance::sendShow(arguments);
        if (shown == ShowResult::Delivered) return 0;
        std::fprintf(stderr, "qorv_client: %s\n", showFailureText(shown));
        QORV_WARN() << "second start:" << showFailureText(shown);
        return 1;
    }
    case SingleInstance::Result::Primary:
        break;
    }

    native::initComApartment();

    if (const char *problem = native::prepareDisplay(); *problem) {
        std::fprintf(stderr, "qorv_client: %s\n", problem);
        return 1;
    }

    QApplication app(argc, argv);
    setApplicationIdentity();
    // Hiding the popup is not quitting; only the app's "quitApp" ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    QThreadPool::globalInstance()->setExpiryTimeout(kPoolThreadExpiryMs);

    // Later starts are answered from a thread of their own: they wait one second for the answer,
    // and this thread is busy loading the plug-in, the app and the window for longer than that on a
    // slow machine. What they hand over waits in the inbox until the window has loaded the app.
    ShowInbox inbox;
    QThread instanceThread;
    instanceThread.setObjectName(QStringLiteral("qorv-instance"));
    auto *server = new InstanceServer(inbox);
    server->moveToThread(&instanceThread);
    QObject::connect(&instanceThread, &QThread::finished, server, &QObject::deleteLater);
    instanceThread.start();
    const std::intptr_t descriptor = instance.takeServerDescriptor();
    const QString serverName = QString::fromStdString(SingleInstance::serverName());
    QMetaObject::invokeMethod(server, [server, descriptor, serverName] { server->listen(descriptor, serverName); });
    // Stopped on every way out, after the window (declared below) is gone.
    struct StopThread {
        QThread &thread;
        ~StopThread() {
            thread.quit();
            thread.wait();
        }
    } stopInstanceThread{instanceThread};

    // Everything is found next to the program, never through the working directory.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString dataDir = programDir + QStringLiteral("/data");
    if (!QFileInfo(dataDir).isDir()) return fail(QStringLiteral("the data folder is missing: ") + dataDir);

    const QString pluginPath = programDir + u'/' + qorv::engine::AppLoader::libraryFileName(QLatin1String(kCorePluginLibrary));
    QLibrary plugin(pluginPath);
    if (!plugin.load()) return fail(QStringLiteral("the core plug-in cannot be loaded: ") + plugin.errorString());
    auto registerCorePlugin = reinterpret_cast<QorvPluginRegisterFn>(plugin.resolve(kCorePluginExport));
    if (!registerCorePlugin) return fail(QStringLiteral("the core plug-in has no registration export: ") + pluginPath);

    TrayPopupWindow::Options options;
    for (const std::string &a : arguments) options.arguments.push_back(QString::fromStdString(a));
    options.registerCorePlugin = registerCorePlugin;
    options.inbox = &inbox;
    TrayPopupWindow window(std::move(options));
    if (!window.createTopLevelWindow(QStringLiteral("QORV"), QPoint(10, 10), QSize(kPopupWidth, 264)))
        return fail(QStringLiteral("the window cannot be created: ") + window.error());
    window.setQuitOnDestroy(true);

    QApplication::exec();
    native::releaseComApartment();
    return 0;
}
