#pragma once
// The release archives as the installers see them: the ZIP of Windows and macOS and the
// gzip-compressed tar of Linux, read from memory with libarchive, every entry checked against the
// path, size, duplicate and link rules before anything is written. Coroutine-free (fuzzed).
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "app/updates/release_manifest.h"

namespace qorv {

inline constexpr std::int64_t kMaxExpandedUpdateBytes = 1'572'864'000;
inline constexpr int kMaxUpdateEntries = 30'000;

struct UpdateArchiveEntry {
    QString name;        // as stored
    std::int64_t size = 0;  // bytes actually decompressed, never the header's claim
    QString linkTarget;  // symbolic links only
    bool isFile = false;
    bool isHardLink = false;
    QByteArray head;     // the first bytes of the Linux payload files the checks read
};

struct UpdateArchive {
    std::vector<UpdateArchiveEntry> entries;
};

// Split at "/", drop empty and "." segments, ".." removes the segment before it. Raises
// "Archive path escapes root" for a ".." with nothing before it.
QString normaliseArchivePath(const QString &name);

// Raises UpdateFormatError with the rule's message.
void validateUpdateArchive(const UpdateArchive &archive, const QString &platform);
UpdateArchive decodeUpdateZip(QByteArrayView bytes, const QString &platform);
UpdateArchive decodeLinuxUpdate(QByteArrayView bytes);
// architecture: "amd64" or "arm64" (any other word fails every executable).
void validateLinuxPayload(const UpdateArchive &archive, const QString &architecture, std::int64_t build,
                          const QString &version);

// Writes the validated Linux payload into folder (which must exist): only regular files and
// folders, under their normalised names, never outside folder, permission bits without
// setuid/setgid/sticky, no owner, ACLs or extended attributes; the byte total is counted again.
void extractLinuxUpdate(QByteArrayView bytes, const QString &folder);

}  // namespace qorv
