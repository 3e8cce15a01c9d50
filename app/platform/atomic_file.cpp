#include "atomic_file.h"

#include <QFile>

namespace qorv {

std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists()) return std::nullopt;
        throw FileError("file could not be read");
    }
    const qint64 size = file.size();
    if (size < 0 || size > maxBytes) throw FileError("file could not be read");
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n < 0) throw FileError("file could not be read");
        if (n == 0) break;  // shorter than it was a moment ago
        got += n;
    }
    bytes.truncate(got);
    // A file that grew meanwhile is read on, still bounded by maxBytes.
    char probe[4096];
    for (;;) {
        const qint64 n = file.read(probe, sizeof probe);
        if (n < 0) throw FileError("file could not be read");
        if (n == 0) break;
        if (bytes.size() + n > maxBytes) throw FileError("file could not be read");
        bytes.append(probe, n);
    }
    return bytes;
}

}  // namespace qorv
