// Release archive bytes, read as the ZIP of every desktop platform and as the Linux tar.gz: only
// UpdateFormatError may leave the decoders, and an accepted archive keeps the rules it was held to.
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "app/updates/handoff_scripts.h"
#include "app/updates/update_archive.h"

using namespace qorv;

namespace {

// Takes the platform because two rules depend on it: whether names differing only in case collide,
// and whether an entry may carry a link target. Each failed rule aborts, so a decoder that accepts
// too much shows up as a crash.
void checkAccepted(const UpdateArchive &archive, const QString &platform) {
    if (archive.entries.empty() || archive.entries.size() > static_cast<std::size_t>(kMaxUpdateEntries)) std::abort();
    std::int64_t total = 0;
    std::unordered_set<QString> seen;
    for (const UpdateArchiveEntry &e : archive.entries) {
        // Backslashes turn into slashes before normalising, so a\b and a/b count as the same name
        // in the duplicate test below.
        const QString name = normaliseArchivePath(QString(e.name).replace(u'\\', u'/'));
        if (name.isEmpty() || name.startsWith(u'/') || name.contains(u':') || name.split(u'/').contains(u".."))
            std::abort();
        // Readme and README are one name on Windows, so the second insert fails there; for the
        // other platforms they stay two entries.
        if (!seen.insert(platform == u"windows" ? name.toLower() : name).second) std::abort();
        if (!e.linkTarget.isEmpty() && platform != u"macos") std::abort();
        total += e.size;
    }
    if (total > kMaxExpandedUpdateBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const char *platform : {"windows", "macos", "linux"}) {
        try {
            // The try sits inside the loop, so a refusal for one platform still lets the same
            // bytes be read for the next.
            checkAccepted(decodeUpdateZip(bytes, QString::fromLatin1(platform)), QString::fromLatin1(platform));
        } catch (const UpdateFormatError &) {
        }
    }
    try {
        const UpdateArchive payload = decodeLinuxUpdate(bytes);
        checkAccepted(payload, QStringLiteral("linux"));
        for (const UpdateArchiveEntry &e : payload.entries) {
            if (!e.isFile && !e.linkTarget.isEmpty()) std::abort();
        }
        validateLinuxPayload(payload, QStringLiteral("amd64"), 61, QStringLiteral("0.1.60"));
    } catch (const UpdateFormatError &) {
    }
    // The text as a path in every script: refused, or quoted.
    const QString text = QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 512)));
    const QString slash = QStringLiteral("/");
    try {
        // The added slash makes the Linux and macOS paths absolute even for an empty text, which
        // becomes "/". Windows gets the text unchanged, possibly empty.
        linuxUpdateScript(42, {}, slash + text);
        windowsUpdateScript(42, text);
        macUpdateScript(61, slash + text, 42, slash + text + QStringLiteral("/QORV.app"),
                        slash + text + QStringLiteral(".app"));
    } catch (const UpdateFormatError &) {
    }
    return 0;
}
