#include "atomic_file.h"

#include "app/platform/atomic_replace_win.h"

#include <QDir>
#include <QFile>

namespace qorv {

void writeFileAtomically(const QString &path, const QByteArray &bytes, const AtomicWriteOptions &options) {
    if (!replaceFileContents(QDir::toNativeSeparators(path).toStdWString(),
                             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                             options.beforeRename))
        throw FileError("file could not be written");
}

std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists()) return std::nullopt;
        throw FileError("file could not be read");
    }
    if (file.size() > maxBytes) throw FileError("file could not be read");
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes) throw FileError("file could not be read");
    return bytes;
}

void ensureFolder(const QString &path) {
    if (QDir(path).exists()) return;
    if (!QDir().mkpath(path)) throw FileError("folder could not be created");
}

}  // namespace qorv
