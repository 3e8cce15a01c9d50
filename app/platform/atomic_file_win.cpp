/*
 * Provides the file operations on Windows. Replacement is handed to replaceFileContents, whose
 * false becomes a FileError, while appending goes through QFile and then its Win32 handle.
 */
#include "atomic_file.h"

#include "app/platform/atomic_replace_win.h"

#include <io.h>
#include <windows.h>

#include <QDir>
#include <QFile>

namespace qorv {

void writeFileAtomically(const QString &path, const QByteArray &bytes, const AtomicWriteOptions &options) {
    if (!replaceFileContents(QDir::toNativeSeparators(path).toStdWString(),
                             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                             options.beforeRename))
        throw FileError("file could not be written");
}

void appendFileDurably(const QString &path, qint64 keepBytes, const QByteArray &bytes) {
    // ReadWrite creates a missing file but keeps existing contents; WriteOnly alone would empty
    // the file.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) throw FileError("file could not be written");
    bool ok = keepBytes >= 0 && keepBytes <= file.size();
    ok = ok && (file.size() == keepBytes || file.resize(keepBytes));
    ok = ok && file.seek(keepBytes) && file.write(bytes) == bytes.size() && file.flush();
    if (ok) {
        // QFile::flush only hands Qt's buffer to the system; FlushFileBuffers on the underlying
        // handle gets the bytes to disk.
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
        ok = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
    }
    file.close();
    if (!ok) throw FileError("file could not be written");
}

void ensureFolder(const QString &path) {
    if (QDir(path).exists()) return;
    if (!QDir().mkpath(path)) throw FileError("folder could not be created");
}

}  // namespace qorv
