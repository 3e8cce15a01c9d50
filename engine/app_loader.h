#pragma once
// Loading the application library. It is found only in the folder "data" next to the program
// (QCoreApplication::applicationDirPath() + "/data/"), by absolute path: never through the working
// directory or the loader's search path. Its entry point is
//
//     QORV_APP_ENTRY(context) { ... }
//
// i.e. extern "C" void QorvAppMain(qorv::engine::EngineContext *context). The entry installs the root
// view, starts its work as a task and returns at once; it never blocks.
#include <stdexcept>

#include <QString>
#include <QStringList>

#include "engine/binary_messenger.h"
#include "engine/plugin_registrar_c.h"

namespace qorv::engine {

class ViewHost;
class FrameScheduler;

// What the application gets. Valid until the engine shuts down; copy what is kept.
struct EngineContext {
    BinaryMessenger messenger;         // the app end
    ViewHost *view = nullptr;          // setRootView() here
    FrameScheduler *frames = nullptr;  // post-frame callbacks
    QStringList arguments;             // the program's arguments after its name
};

using AppEntryFn = void (*)(EngineContext *context);
inline constexpr const char *kAppEntrySymbol = "QorvAppMain";

class AppLoadError : public std::runtime_error {
public:
    enum class Kind { MissingLibrary, LoadFailed, MissingEntry, EntryFailed };
    AppLoadError(Kind kind, QString path);
    Kind kind() const { return kind_; }
    const QString &path() const { return path_; }

private:
    Kind kind_;
    QString path_;
};

class AppLoader {
public:
    // "app" -> the platform's file name for the library target of that name (libapp.so, app.dll).
    static QString libraryFileName(const QString &baseName);
    // <program folder>/data/<file name>; empty without an application object.
    static QString libraryPath(const QString &baseName = QStringLiteral("app"));
    // Loads the library and resolves its entry; throws AppLoadError. The library stays loaded for
    // the life of the process (its code may still run in queued tasks and coroutines).
    static AppEntryFn load(const QString &baseName = QStringLiteral("app"));
};

}  // namespace qorv::engine

#define QORV_APP_ENTRY(context) \
    extern "C" QORV_PLUGIN_EXPORT void QorvAppMain(::qorv::engine::EngineContext *context)
