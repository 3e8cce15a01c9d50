/*
 * Finds the application library in the fixed data folder, loads it and hands back its entry
 * function without calling it. load() checks the name, builds the path through libraryPath(), then
 * loads and resolves, turning each failed step into an AppLoadError with its own kind.
 */
#include "app_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include "base/log.h"

#ifndef QORV_SHARED_LIBRARY_PREFIX
// Must be a string literal, since QStringLiteral works on it at compile time.
#define QORV_SHARED_LIBRARY_PREFIX "lib"
#endif
#ifndef QORV_SHARED_LIBRARY_SUFFIX
#define QORV_SHARED_LIBRARY_SUFFIX ".so"
#endif

namespace qorv::engine {
namespace {

const char *text(AppLoadError::Kind kind) {
    switch (kind) {
    case AppLoadError::Kind::MissingLibrary:
        return "application library not found";
    case AppLoadError::Kind::LoadFailed:
        return "application library could not be loaded";
    case AppLoadError::Kind::MissingEntry:
        return "application entry point not found";
    case AppLoadError::Kind::EntryFailed:
        return "application entry point failed";
    }
    return "application library could not be loaded";
}

}  // namespace

AppLoadError::AppLoadError(Kind kind, QString path)
    : std::runtime_error(text(kind)), kind_(kind), path_(std::move(path)) {}

QString AppLoader::libraryFileName(const QString &baseName) {
    return QStringLiteral(QORV_SHARED_LIBRARY_PREFIX) + baseName + QStringLiteral(QORV_SHARED_LIBRARY_SUFFIX);
}

QString AppLoader::libraryPath(const QString &baseName) {
    if (!QCoreApplication::instance()) return {};
    const QString dir = QCoreApplication::applicationDirPath();
    // A relative folder would make the result depend on the working directory, so it counts as no
    // folder.
    if (dir.isEmpty() || !QFileInfo(dir).isAbsolute()) return {};
    return dir + QStringLiteral("/data/") + libraryFileName(baseName);
}

AppEntryFn AppLoader::load(const QString &baseName) {
    // A plain file name only: the folder is fixed.
    if (baseName.isEmpty() || baseName.contains(u'/') || baseName.contains(u'\\') || baseName.startsWith(u'.'))
        throw AppLoadError(AppLoadError::Kind::MissingLibrary, {});
    const QString path = libraryPath(baseName);
    // Checked before loading so that an absent file is told apart from one that is there but does
    // not load; a folder of that name counts as absent.
    if (path.isEmpty() || !QFileInfo(path).isFile()) throw AppLoadError(AppLoadError::Kind::MissingLibrary, path);

    QLibrary library(path);
    if (!library.load()) {
        // The loader's own text goes only to the log; the exception carries the kind and the path.
        QORV_WARN() << "loading the application library failed:" << library.errorString();
        throw AppLoadError(AppLoadError::Kind::LoadFailed, path);
    }
    auto entry = reinterpret_cast<AppEntryFn>(library.resolve(kAppEntrySymbol));
    // Never unloaded, not even here: its static initialisers have run and may have left state behind.
    if (!entry) throw AppLoadError(AppLoadError::Kind::MissingEntry, path);
    return entry;  // ~QLibrary does not unload
}

}  // namespace qorv::engine
