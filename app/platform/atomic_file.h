#pragma once
// Whole-file replacement that never leaves a half-written file behind: the bytes go to a
// temporary file beside the target, are flushed to disk, and then renamed over it. A crash at any
// point leaves either the old or the new contents.
#include <functional>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>

namespace qorv {

// Fixed texts: paths can hold the user's name.
class FileError : public std::runtime_error {
public:
    explicit FileError(const char *what) : std::runtime_error(what) {}
};

struct AtomicWriteOptions {
    // Owner read/write only (POSIX); Windows keeps the per-user folder's permissions.
    bool ownerOnly = true;
    // Test seam: runs after the temporary file is complete and flushed, before the rename. An
    // exception thrown here stops the write there, as a crash would.
    std::function<void()> beforeRename;
};

// Raises FileError("file could not be written").
void writeFileAtomically(const QString &path, const QByteArray &bytes, const AtomicWriteOptions &options = {});

// Appends `bytes` at offset `keepBytes` (the file is cut there first, dropping whatever followed,
// such as a torn record) and returns once they are on disk. A missing file is created owner-only
// (POSIX) and its folder entry made durable. Raises FileError("file could not be written").
void appendFileDurably(const QString &path, qint64 keepBytes, const QByteArray &bytes);

// The whole file, read into a buffer of its size; none when it does not exist. Raises
// FileError("file could not be read") on any other failure and for files larger than maxBytes
// (refused before anything of that size is allocated).
std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes);

// Creates the folder (owner-only when new). Raises FileError("folder could not be created").
void ensureFolder(const QString &path);

}  // namespace qorv
