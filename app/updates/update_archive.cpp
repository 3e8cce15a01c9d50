#include "update_archive.h"

#include <memory>
#include <unordered_set>

#include <archive.h>
#include <archive_entry.h>

#include <climits>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace qorv {

namespace {

struct ReadDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;
using Writer = std::unique_ptr<archive, WriteDeleter>;

enum class Format { zip, tarGz };

// Only a clean result or a warning counts: ARCHIVE_RETRY ("Damaged tar archive") leaves a cleared
// entry behind and is as much a decoding failure as ARCHIVE_FAILED or ARCHIVE_FATAL.
bool usable(int status) { return status == ARCHIVE_OK || status == ARCHIVE_WARN; }

// libarchive walks a name of this length or more by changing directory.
#ifdef PATH_MAX
constexpr qsizetype kLongestDiskPath = PATH_MAX;
#else
constexpr qsizetype kLongestDiskPath = 4096;  // Linux's: only Linux payloads are extracted
#endif

Reader openReader(QByteArrayView bytes, Format format) {
    Reader a(archive_read_new());
    if (!a) failUpdateFormat("Unsupported update archive");
    if (format == Format::zip) {
        // The central directory, as the platforms' own extractors read it.
        archive_read_support_format_zip_seekable(a.get());
    } else {
        archive_read_support_filter_gzip(a.get());
        archive_read_support_format_tar(a.get());
    }
    if (archive_read_open_memory(a.get(), bytes.data(), static_cast<std::size_t>(bytes.size())) != ARCHIVE_OK)
        failUpdateFormat("Unsupported update archive");
    return a;
}

QString entryName(archive_entry *entry) {
    if (const char *utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry)) return QString::fromUtf8(raw);
    return {};
}

// The Linux payload files whose contents the checks read, and how much of each they need.
constexpr qsizetype kHeadBytes = 64 * 1024;
bool keepsHead(const QString &normalised) {
    static const QStringList names{
        QStringLiteral("install.sh"), QStringLiteral("usr/lib/qorv/release-version.txt"),
        QStringLiteral("usr/lib/qorv/client/qorv_client"), QStringLiteral("usr/lib/qorv/qorv-client-daemon"),
        QStringLiteral("usr/lib/systemd/system/qorv-client-daemon.service")};
    return names.contains(normalised);
}

QString normalisedOrEmpty(const QString &name) {
    try {
        return normaliseArchivePath(QString(name).replace(u'\\', u'/'));
    } catch (const UpdateFormatError &) {
        return {};
    }
}

// Reads every entry's data and counts what the decompressor really produces: a header may claim
// a few bytes for gigabytes of data.
UpdateArchive readEntries(QByteArrayView bytes, Format format, const char *duplicateMessage) {
    UpdateArchive result;
    // A ZIP of nothing is only its end record, which libarchive does not take for an archive.
    if (format == Format::zip && bytes.size() == 22 && bytes.startsWith("PK\x05\x06")) return result;
    Reader a = openReader(bytes, format);
    std::unordered_set<QString> seen;
    std::int64_t total = 0;
    archive_entry *entry = nullptr;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (!usable(status)) failUpdateFormat("Unsupported update archive");
        if (static_cast<int>(result.entries.size()) >= kMaxUpdateEntries) failUpdateFormat("Unsupported update archive");
        UpdateArchiveEntry e;
        e.name = entryName(entry);
        if (!seen.insert(e.name).second) failUpdateFormat(duplicateMessage);
        const char *link = archive_entry_symlink(entry);
        const char *hard = archive_entry_hardlink(entry);
        const auto type = archive_entry_filetype(entry);
        e.isHardLink = hard != nullptr;
        if (link) e.linkTarget = QString::fromUtf8(link);
        e.isFile = type == AE_IFREG && !e.isHardLink;
        if (format == Format::tarGz) {
            // Only regular files and folders: links, devices and FIFOs have no place in the package.
            if (!(e.isFile && !link) && !(type == AE_IFDIR && !hard && !link)) failUpdateFormat("Unsupported tar entry");
        } else if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
            failUpdateFormat("Unsupported update archive");
        }
        const bool keep = format == Format::tarGz && e.isFile && keepsHead(normalisedOrEmpty(e.name));
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) failUpdateFormat("Unsupported update archive");
            total += n;
            e.size += n;
            if (total > kMaxExpandedUpdateBytes) failUpdateFormat("Expanded update too large");
            if (keep && e.head.size() < kHeadBytes)
                e.head.append(buffer.data(), std::min<qsizetype>(n, kHeadBytes - e.head.size()));
        }
        result.entries.push_back(std::move(e));
    }
    return result;
}

bool hasControl(const QString &text) {
    for (QChar c : text) {
        if (c == u'\0' || c == u'\r' || c == u'\n') return true;
    }
    return false;
}

const UpdateArchiveEntry &payloadFile(const std::unordered_map<QString, const UpdateArchiveEntry *> &byName,
                                      const char *name) {
    const auto it = byName.find(QString::fromLatin1(name));
    if (it == byName.end() || !it->second->isFile || !it->second->linkTarget.isEmpty())
        failUpdateFormat("Missing Linux update file");
    return *it->second;
}

std::uint64_t le(QByteArrayView b, qsizetype at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The names of the ZIP's central directory, which Expand-Archive and ditto extract by, while
// libarchive reports the local headers' names: an archive whose two lists differ is refused.
QStringList centralDirectoryNames(QByteArrayView b) {
    const qsizetype floor = std::max<qsizetype>(0, b.size() - 22 - 65535);
    qsizetype end = -1;
    for (qsizetype at = b.size() - 22; at >= floor; --at) {
        if (b.sliced(at, 4) == QByteArrayView("PK\x05\x06")) {
            end = at;
            break;
        }
    }
    if (end < 0) failUpdateFormat("Unsupported update archive");
    std::uint64_t count = le(b, end + 10, 2);
    std::uint64_t offset = le(b, end + 16, 4);
    if (count == 0xffff || offset == 0xffffffff) {
        // ZIP64: the locator sits right before the end record.
        if (end < 20 || b.sliced(end - 20, 4) != QByteArrayView("PK\x06\x07")) failUpdateFormat("Unsupported update archive");
        const std::uint64_t record = le(b, end - 20 + 8, 8);
        if (record > static_cast<std::uint64_t>(b.size()) - 56 || b.sliced(static_cast<qsizetype>(record), 4) != QByteArrayView("PK\x06\x06"))
            failUpdateFormat("Unsupported update archive");
        count = le(b, static_cast<qsizetype>(record) + 32, 8);
        offset = le(b, static_cast<qsizetype>(record) + 48, 8);
    }
    if (count > static_cast<std::uint64_t>(kMaxUpdateEntries)) failUpdateFormat("Unsupported update archive");
    QStringList names;
    auto at = static_cast<std::uint64_t>(offset);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at > static_cast<std::uint64_t>(b.size()) || static_cast<std::uint64_t>(b.size()) - at < 46 ||
            b.sliced(static_cast<qsizetype>(at), 4) != QByteArrayView("PK\x01\x02"))
            failUpdateFormat("Unsupported update archive");
        const auto p = static_cast<qsizetype>(at);
        const std::uint64_t nameLength = le(b, p + 28, 2);
        const std::uint64_t rest = nameLength + le(b, p + 30, 2) + le(b, p + 32, 2);
        if (static_cast<std::uint64_t>(b.size()) - at - 46 < rest) failUpdateFormat("Unsupported update archive");
        names << QString::fromUtf8(b.sliced(p + 46, static_cast<qsizetype>(nameLength))).replace(u'\\', u'/');
        at += 46 + rest;
    }
    return names;
}

}  // namespace

QString normaliseArchivePath(const QString &name) {
    QStringList out;
    for (const QString &segment : name.split(u'/')) {
        if (segment.isEmpty() || segment == u".") continue;
        if (segment == u"..") {
            if (out.isEmpty()) failUpdateFormat("Archive path escapes root");
            out.removeLast();
            continue;
        }
        out.append(segment);
    }
    return out.join(u'/');
}

void validateUpdateArchive(const UpdateArchive &archive, const QString &platform) {
    const bool windows = platform == u"windows";
    const bool macos = platform == u"macos";
    const bool linux = platform == u"linux";
    if ((!windows && !macos && !linux) || archive.entries.size() > static_cast<std::size_t>(kMaxUpdateEntries))
        failUpdateFormat("Unsupported update archive");
    std::unordered_set<QString> seen;
    seen.reserve(archive.entries.size());
    std::unordered_set<QString> links;
    std::vector<QString> names;
    names.reserve(archive.entries.size());
    std::int64_t total = 0;
    for (const UpdateArchiveEntry &entry : archive.entries) {
        if (entry.name.isEmpty() || hasControl(entry.name)) failUpdateFormat("Invalid update path");
        const QString name = QString(entry.name).replace(u'\\', u'/');
        if (name.startsWith(u'/') || name.contains(u':')) failUpdateFormat("Unsafe archive path");
        const QStringList segments = name.split(u'/');
        for (const QString &segment : segments) {
            if (segment == u"..") failUpdateFormat("Unsafe archive path");
            // Windows drops a trailing dot or blank: "a." would land on "a".
            if (windows && segment != u"." && (segment.endsWith(u'.') || segment.endsWith(u' ')))
                failUpdateFormat("Unsafe archive path");
        }
        const QString normalised = normaliseArchivePath(name);
        if (normalised.isEmpty()) failUpdateFormat("Duplicate archive path");
        if (!seen.insert(windows ? normalised.toLower() : normalised).second) failUpdateFormat("Duplicate archive path");
        total += entry.size;
        if (total > kMaxExpandedUpdateBytes) failUpdateFormat("Expanded update too large");
        if (macos && normalised != u"QORV.app" && !normalised.startsWith(u"QORV.app/") && normalised != u"__MACOSX" &&
            !normalised.startsWith(u"__MACOSX/"))
            failUpdateFormat("Expected top-level QORV.app");
        if (linux && normalised != u"install.sh" && normalised != u"usr" && !normalised.startsWith(u"usr/"))
            failUpdateFormat("Unexpected Linux payload");
        if (!entry.linkTarget.isEmpty()) {
            if (!macos) failUpdateFormat("Unsafe archive symlink");
            const QString &target = entry.linkTarget;
            if (target.startsWith(u'/') || target.contains(u':') || normalised.startsWith(u"__MACOSX/"))
                failUpdateFormat("Unsafe archive symlink");
            const qsizetype slash = normalised.lastIndexOf(u'/');
            if (slash < 0) failUpdateFormat("Unsafe archive symlink");
            QString resolved;
            try {
                resolved = normaliseArchivePath(normalised.left(slash) + u'/' + target);
            } catch (const UpdateFormatError &) {
                failUpdateFormat("Symlink escapes app");
            }
            if (!resolved.startsWith(u"QORV.app/")) failUpdateFormat("Symlink escapes app");
            links.insert(normalised);
        }
        names.push_back(normalised);
    }
    // Nothing may be written through a link of the same archive, whichever comes first: a link to
    // "." one level down lets a later "../.." walk out of the bundle.
    if (!links.empty()) {
        for (const QString &name : names) {
            for (qsizetype slash = name.indexOf(u'/'); slash > 0; slash = name.indexOf(u'/', slash + 1)) {
                if (links.count(name.left(slash))) failUpdateFormat("Unsafe archive symlink");
            }
        }
    }
}

UpdateArchive decodeUpdateZip(QByteArrayView bytes, const QString &platform) {
    UpdateArchive archive = readEntries(bytes, Format::zip, "Duplicate ZIP entry");
    if (archive.entries.empty()) failUpdateFormat("Empty update ZIP");
    QStringList central = centralDirectoryNames(bytes);
    QStringList local;
    for (const UpdateArchiveEntry &entry : archive.entries) local << QString(entry.name).replace(u'\\', u'/');
    central.sort();
    local.sort();
    if (central != local) failUpdateFormat("Unsupported update archive");
    validateUpdateArchive(archive, platform);
    return archive;
}

UpdateArchive decodeLinuxUpdate(QByteArrayView bytes) {
    UpdateArchive archive = readEntries(bytes, Format::tarGz, "Duplicate tar entry");
    if (archive.entries.empty()) failUpdateFormat("Unsupported tar entry");
    validateUpdateArchive(archive, QStringLiteral("linux"));
    return archive;
}

void validateLinuxPayload(const UpdateArchive &archive, const QString &architecture, std::int64_t build,
                          const QString &version) {
    // Normalised names are unique after the archive rules; "./install.sh" is "install.sh".
    std::unordered_map<QString, const UpdateArchiveEntry *> byName;
    for (const UpdateArchiveEntry &entry : archive.entries) byName.emplace(normalisedOrEmpty(entry.name), &entry);

    const QString installer = QString::fromUtf8(payloadFile(byName, "install.sh").head);
    if (!installer.startsWith(u"#!/bin/sh\n") || !installer.contains(u"--gui-update"))
        failUpdateFormat("Unsupported Linux installer");
    const QString release = QString::fromUtf8(payloadFile(byName, "usr/lib/qorv/release-version.txt").head).trimmed();
    if (release != version + u'+' + QString::number(build)) failUpdateFormat("Linux update version mismatch");
    const int machine = architecture == u"amd64" ? 62 : architecture == u"arm64" ? 183 : -1;
    for (const char *binary : {"usr/lib/qorv/client/qorv_client", "usr/lib/qorv/qorv-client-daemon"}) {
        const UpdateArchiveEntry &file = payloadFile(byName, binary);
        const QByteArray &h = file.head;
        const bool elf = file.size >= 64 && h.size() >= 64 && h.startsWith("\x7f" "ELF") && h[4] == 2 && h[5] == 1;
        const int found = elf ? (static_cast<unsigned char>(h[18]) | static_cast<unsigned char>(h[19]) << 8) : -2;
        if (found != machine) failUpdateFormat("Linux update architecture mismatch");
    }
    const QString unit =
        QString::fromUtf8(payloadFile(byName, "usr/lib/systemd/system/qorv-client-daemon.service").head);
    if (!unit.contains(u"ExecStart=/usr/lib/qorv/qorv-client-daemon")) failUpdateFormat("Unexpected Linux service");
}

void extractLinuxUpdate(QByteArrayView bytes, const QString &folder) {
    Reader a = openReader(bytes, Format::tarGz);
    Writer out(archive_write_disk_new());
    if (!out) failUpdateFormat("Update preparation failed");
    // Permission bits are kept (the installer needs its executables) but never setuid/setgid; no
    // owner, ACLs, flags or extended attributes; nothing through links or "..". Every entry is
    // written by its absolute name under the folder: the working directory is the whole process's
    // (the plug-in's threads and the worker that extracts share it), so it is never changed.
    // (Refusing absolute names as well would refuse every one of ours; the relative part is
    // normalised and checked below.)
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    // The link check walks every segment of the name, the folder's own included: a folder reached
    // through a link (a temporary folder under a linked home) is named by its real path.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir() || !root.startsWith(u'/')) failUpdateFormat("Update preparation failed");
    std::int64_t total = 0;
    std::vector<char> buffer(64 * 1024);
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (!usable(status)) failUpdateFormat("Unsupported update archive");
        const auto type = archive_entry_filetype(entry);
        if (archive_entry_symlink(entry) || archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            failUpdateFormat("Unsupported tar entry");
        const QString name = normalisedOrEmpty(entryName(entry));
        if (name.isEmpty() || name.contains(u'\\')) failUpdateFormat("Unsafe archive path");
        const QByteArray target = QFile::encodeName(root + u'/' + name);
        // (no package has such a name)
        if (target.size() >= kLongestDiskPath) failUpdateFormat("Unsafe archive path");
        archive_entry_set_pathname(entry, target.constData());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (!usable(archive_write_header(out.get(), entry))) failUpdateFormat("Update preparation failed");
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) failUpdateFormat("Unsupported update archive");
            total += n;
            if (total > kMaxExpandedUpdateBytes) failUpdateFormat("Expanded update too large");
            if (type == AE_IFREG && archive_write_data(out.get(), buffer.data(), static_cast<std::size_t>(n)) != n)
                failUpdateFormat("Update preparation failed");
        }
        if (!usable(archive_write_finish_entry(out.get()))) failUpdateFormat("Update preparation failed");
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK) failUpdateFormat("Update preparation failed");
}

}  // namespace qorv
