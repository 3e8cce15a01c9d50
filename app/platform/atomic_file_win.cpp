#include "atomic_file.h"

#include <io.h>
#include <windows.h>

#include <QDir>
#include <QFile>

namespace qorv {

void writeFileAtomically(const QString &path, const QByteArray &bytes, const AtomicWriteOptions &options) {
    const QString temp = path + QStringLiteral(".tmp");
    QFile::remove(temp);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw FileError("file could not be written");
    bool ok = file.write(bytes) == bytes.size() && file.flush();
    if (ok) {
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
        ok = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
    }
    file.close();
    if (!ok) {
        QFile::remove(temp);
        throw FileError("file could not be written");
    }
    if (options.beforeRename) {
        try {
            options.beforeRename();
        } catch (...) {
            QFile::remove(temp);
            throw;
        }
    }
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(temp).utf16()),
                     reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        QFile::remove(temp);
        throw FileError("file could not be written");
    }
}

void appendFileDurably(const QString &path, qint64 keepBytes, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) throw FileError("file could not be written");
    bool ok = keepBytes >= 0 && keepBytes <= file.size();
    ok = ok && (file.size() == keepBytes || file.resize(keepBytes));
    ok = ok && file.seek(keepBytes) && file.write(bytes) == bytes.size() && file.flush();
    if (ok) {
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
