/*
 * Feeds generated and tool-made archives through the update archive functions and compares the
 * outcome with the exact rule message. The outcome helpers turn an UpdateFormatError into its text
 * and a pass into an empty string, so the table tests can list accepted and refused input side by
 * side. Tests move from zip rules and limits to tar decoding, payload validation and extraction to
 * disk. Some tests run bsdtar, zip and gzip from the search path and fail when these cannot be
 * started.
 */
#include "app/updates/update_archive.h"

#include <atomic>
#include <climits>
#include <thread>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_archives.h"

namespace qorv {
namespace {

using test::TestEntry;
using test::TestFormat;
using Kind = TestEntry::Kind;

// The rule's message, or "" when the archive passes.
QString zipOutcome(const std::vector<TestEntry> &entries, const QString &platform) {
    // Only UpdateFormatError becomes a message. Another exception type leaves the helper and
    // GoogleTest reports it as a failure, so it cannot pass for a refusal.
    try {
        decodeUpdateZip(test::writeArchive(TestFormat::zip, entries), platform);
        return {};
    } catch (const UpdateFormatError &e) {
        return QString::fromUtf8(e.what());
    }
}

// Takes finished bytes, so a tar made or altered outside the test writer goes through the same
// check as the overload below, which packs its entries first.
QString tarOutcome(const QByteArray &bytes) {
    try {
        decodeLinuxUpdate(bytes);
        return {};
    } catch (const UpdateFormatError &e) {
        return QString::fromUtf8(e.what());
    }
}

QString tarOutcome(const std::vector<TestEntry> &entries) { return tarOutcome(test::writeArchive(TestFormat::tarGz, entries)); }

// One row of the zip table: an empty expected text means that the archive must be accepted, and
// what labels the row in a failure.
struct Case {
    const char *what;
    std::vector<TestEntry> entries;
    const char *platform;
    const char *expected;
};

TEST(UpdateZipRules, HostileAndBorderlineEntries) {
    // Several rows come in pairs that differ in platform: "a" beside "A" and a trailing dot are
    // refused on windows and accepted inside QORV.app on macos. An exact repeat is reported as a
    // ZIP entry, while names that become equal only after normalising are reported as a path. In
    // the row through a link to dot, the text QORV.app/Contents/L/d with ../../x seems to stay at
    // QORV.app/x, but L is Contents itself, so on disk the target would be x beside the app.
    const std::vector<Case> cases{
        {"case twins on windows", {TestEntry::file("a"), TestEntry::file("A")}, "windows", "Duplicate archive path"},
        {"case twins on macos", {TestEntry::file("QORV.app/a"), TestEntry::file("QORV.app/A")}, "macos", ""},
        {"stored twice", {TestEntry::file("QORV.app/a"), TestEntry::file("QORV.app/a")}, "macos", "Duplicate ZIP entry"},
        {"same after normalising", {TestEntry::file("QORV.app/a"), TestEntry::file("QORV.app//./a")}, "macos",
         "Duplicate archive path"},
        {"dot", {TestEntry::folder("./")}, "windows", "Duplicate archive path"},
        {"backslash dot-dot", {TestEntry::file("a\\..\\b")}, "windows", "Unsafe archive path"},
        {"parent", {TestEntry::file("../evil")}, "windows", "Unsafe archive path"},
        {"absolute", {TestEntry::file("/etc/evil")}, "windows", "Unsafe archive path"},
        {"drive", {TestEntry::file("C:evil")}, "windows", "Unsafe archive path"},
        {"trailing dot", {TestEntry::file("a.")}, "windows", "Unsafe archive path"},
        {"trailing blank", {TestEntry::file("dir /a")}, "windows", "Unsafe archive path"},
        {"trailing dot elsewhere", {TestEntry::file("QORV.app/a.")}, "macos", ""},
        {"line feed", {TestEntry::file("a\nb")}, "windows", "Invalid update path"},
        {"foreign top level", {TestEntry::file("QORV.app/a"), TestEntry::file("Other.app/a")}, "macos",
         "Expected top-level QORV.app"},
        {"symlink on windows", {TestEntry::link("a", "b")}, "windows", "Unsafe archive symlink"},
        {"top-level symlink", {TestEntry::link("QORV.app", "x")}, "macos", "Unsafe archive symlink"},
        {"symlink in __MACOSX", {TestEntry::link("__MACOSX/l", "x")}, "macos", "Unsafe archive symlink"},
        {"absolute target", {TestEntry::link("QORV.app/l", "/etc")}, "macos", "Unsafe archive symlink"},
        {"escaping target", {TestEntry::link("QORV.app/Contents/l", "../../x")}, "macos", "Symlink escapes app"},
        {"escaping root", {TestEntry::link("QORV.app/l", "../../../x")}, "macos", "Symlink escapes app"},
        {"framework link",
         {TestEntry::file("QORV.app/Contents/Frameworks/Q.framework/Versions/A/Q"),
          TestEntry::link("QORV.app/Contents/Frameworks/Q.framework/Q", "Versions/A/Q")},
         "macos", ""},
        {"through a link to dot",
         {TestEntry::link("QORV.app/Contents/L", "."), TestEntry::link("QORV.app/Contents/L/d", "../../x")}, "macos",
         "Unsafe archive symlink"},
        {"file under a link", {TestEntry::link("QORV.app/L", "Contents"), TestEntry::file("QORV.app/L/x")}, "macos",
         "Unsafe archive symlink"},
    };
    for (const Case &c : cases) {
        std::vector<TestEntry> entries = c.entries;
        // The conversion to std::string makes GoogleTest print readable text when a row differs.
        EXPECT_EQ(zipOutcome(entries, QString::fromLatin1(c.platform)).toStdString(), c.expected) << c.what;
    }
    EXPECT_EQ(zipOutcome({}, "windows"), "Empty update ZIP");
    // The entry itself is harmless, so the refusal comes from the platform name alone.
    EXPECT_EQ(zipOutcome({TestEntry::file("a")}, "plan9"), "Unsupported update archive");
}

TEST(UpdateArchiveRules, SizeTotalAndEntryCountLimits) {
    UpdateArchive archive;
    // Built by hand, since the validator looks at declared sizes and needs no real data. The sizes
    // add up to exactly the limit, which still passes; raising the second from 1 to 2 goes one
    // byte over.
    archive.entries = {{"usr/a", kMaxExpandedUpdateBytes - 1}, {"usr/b", 1}};
    EXPECT_NO_THROW(validateUpdateArchive(archive, "linux"));
    archive.entries[1].size = 2;
    // EXPECT_THROW checks only the type, so the inner handler compares the message and throws
    // again. Without the second throw the outer check would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                validateUpdateArchive(archive, "linux");
            } catch (const UpdateFormatError &e) {
                EXPECT_STREQ(e.what(), "Expanded update too large");
                throw;
            }
        },
        UpdateFormatError);

    UpdateArchive many;
    // Numbered names avoid the duplicate rule and zero sizes avoid the total limit, so the count
    // alone decides: exactly kMaxUpdateEntries pass and one more is refused.
    for (int i = 0; i < kMaxUpdateEntries; ++i) many.entries.push_back({"usr/" + QString::number(i), 0});
    EXPECT_NO_THROW(validateUpdateArchive(many, "windows"));
    many.entries.push_back({"usr/last", 0});
    EXPECT_THROW(validateUpdateArchive(many, "windows"), UpdateFormatError);
}

TEST(LinuxPayloadDecoding, EntryTypesAndPaths) {
    // The last row passes with just install.sh and a folder, because decoding checks entry types
    // and paths but not completeness; a missing file is found later by validateLinuxPayload. A tar
    // without entries is refused already here.
    const std::vector<std::pair<std::vector<TestEntry>, const char *>> cases{
        {{{"../evil", {}, Kind::symlink, "/etc"}}, "Unsupported tar entry"},  // before the path rules
        {{TestEntry::file("usr/a"), {"usr/b", {}, Kind::hardlink, "usr/a"}}, "Unsupported tar entry"},
        {{{"usr/fifo", {}, Kind::fifo}}, "Unsupported tar entry"},
        {{{"usr/tty", {}, Kind::device}}, "Unsupported tar entry"},
        {{TestEntry::file("usr/a"), TestEntry::file("usr/a")}, "Duplicate tar entry"},
        {{TestEntry::file("usr/../../evil")}, "Unsafe archive path"},
        {{TestEntry::file("etc/passwd")}, "Unexpected Linux payload"},
        {{}, "Unsupported tar entry"},
        {{TestEntry::file("install.sh"), TestEntry::folder("usr")}, ""},
    };
    for (const auto &[entries, expected] : cases) {
        // The first entry's name labels the row, and the empty row needs its own label because
        // entries[0] would not exist.
        EXPECT_EQ(tarOutcome(entries), QString::fromLatin1(expected)) << (entries.empty() ? "empty" : entries[0].name.toStdString());
    }
    // One file of exactly the limit is still accepted, the counterpart to the two-entry case in
    // the next test.
    EXPECT_EQ(tarOutcome({{"usr/x", {}, Kind::file, {}, kMaxExpandedUpdateBytes}}), "");
}

TEST(LinuxPayloadDecoding, CountsTheBytesReallyDecompressed) {
    // Two entries with honest headers that pass alone, over the total together: the reader stops
    // at the byte that passes it.
    const std::vector<TestEntry> bomb{{"usr/a", {}, Kind::file, {}, kMaxExpandedUpdateBytes / 2 + 1},
                                      {"usr/b", {}, Kind::file, {}, kMaxExpandedUpdateBytes / 2}};
    // With an even limit L the entries hold L/2 + 1 and L/2 bytes, together L + 1. An odd limit
    // would lose its remainder in the division and the sum would only equal L, so the sizes must
    // be adapted if the constant becomes odd.
    EXPECT_EQ(tarOutcome(bomb), "Expanded update too large");
}

// Runs decoding and then validation, so the message may come from either step. The arch argument
// is what the updater expects, not what the payload holds; build 61 and version 0.1.60 are fixed,
// and a test varies the payload against them.
QString payloadOutcome(const std::vector<TestEntry> &entries, const QString &arch = "amd64") {
    try {
        validateLinuxPayload(decodeLinuxUpdate(test::writeArchive(TestFormat::tarGz, entries)), arch, 61, "0.1.60");
        return {};
    } catch (const UpdateFormatError &e) {
        return QString::fromUtf8(e.what());
    }
}

TEST(LinuxPayloadRules, InstallerVersionBinariesAndUnit) {
    // Holds both things the installer rule looks for, the /bin/sh first line and the --gui-update
    // text. The two refused installers below each lack one of them.
    const QByteArray installer = "#!/bin/sh\n# --gui-update\n";
    EXPECT_EQ(payloadOutcome(test::linuxPayload("0.1.60", 61, installer)), "");
    EXPECT_EQ(payloadOutcome(test::linuxPayload("0.1.60", 61, installer), "arm64"), "Linux update architecture mismatch");
    EXPECT_EQ(payloadOutcome(test::linuxPayload("0.1.60", 61, installer, 183)), "Linux update architecture mismatch");
    EXPECT_EQ(payloadOutcome(test::linuxPayload("0.1.60", 61, installer), "riscv64"), "Linux update architecture mismatch");
    // The version text still matches here; the build number 62 against the expected 61 is enough
    // for a refusal.
    EXPECT_EQ(payloadOutcome(test::linuxPayload("0.1.60", 62, installer)), "Linux update version mismatch");
    EXPECT_EQ(payloadOutcome(test::linuxPayload("0.1.60", 61, "#!/bin/bash\n--gui-update")), "Unsupported Linux installer");
    EXPECT_EQ(payloadOutcome(test::linuxPayload("0.1.60", 61, "#!/bin/sh\necho\n")), "Unsupported Linux installer");
    auto missing = test::linuxPayload("0.1.60", 61, installer);
    // Relies on linuxPayload putting the service unit last, as does the replacement of back()
    // below. Index 3 further down likewise has to be one of the ELF files, so a new order in the
    // helper means changing these tests.
    missing.pop_back();
    EXPECT_EQ(payloadOutcome(missing), "Missing Linux update file");
    auto unit = test::linuxPayload("0.1.60", 61, installer);
    unit.back().data = "[Service]\nExecStart=/tmp/x\n";
    EXPECT_EQ(payloadOutcome(unit), "Unexpected Linux service");
    auto shortElf = test::linuxPayload("0.1.60", 61, installer);
    // A 64-bit ELF header is 64 bytes long and keeps the machine number at offset 18. A cut at 40
    // leaves that number intact, so the file is refused for being too short, not for a wrong
    // machine.
    shortElf[3].data.truncate(40);
    EXPECT_EQ(payloadOutcome(shortElf), "Linux update architecture mismatch");
}

// Files and folders on disk, for the real tools to pack.
void writeTree(const QString &root, const std::vector<TestEntry> &entries) {
    // Handles plain files and folders only: any kind other than folder is written as a regular
    // file from its data, and link targets and the zeros count are ignored.
    QDir().mkpath(root);
    for (const auto &e : entries) {
        const QString path = root + u'/' + e.name;
        if (e.kind == Kind::folder) {
            QDir().mkpath(path);
            continue;
        }
        // Creates the parent first, so entries may come in any order and need no folder entries of
        // their own.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A failed ASSERT leaves only this function, which therefore has to return void; the
        // calling test goes on with an incomplete tree.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(e.data);
    }
}

// A file that cannot be opened reads as empty, so callers compare the content or size, or assert
// that it is not empty.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Archives made by the real tools: the "./" names of `tar -C dir ./…` and zip's stored links.
TEST(UpdateArchiveTools, BsdtarAndZipOutputs) {
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    writeTree(src, test::linuxPayload("0.1.60", 61, "#!/bin/sh\n# --gui-update\n"));
    const QString tarball = dir.path() + "/p.tar.gz";
    // QProcess::execute returns a negative number when the program cannot start or crashes, so
    // comparing with 0 also catches a missing bsdtar.
    ASSERT_EQ(QProcess::execute("bsdtar", {"-czf", tarball, "-C", src, "./install.sh", "./usr"}), 0);
    QFile t(tarball);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const UpdateArchive payload = decodeLinuxUpdate(t.readAll());
    // Decoding keeps names as stored, "./" included. The validation after it must therefore match
    // its required files with that prefix present.
    EXPECT_TRUE(payload.entries.front().name.startsWith("./"));
    EXPECT_NO_THROW(validateLinuxPayload(payload, "amd64", 61, "0.1.60"));

    const QString app = dir.path() + "/mac/QORV.app/Contents";
    QDir().mkpath(app + "/MacOS");
    QFile exe(app + "/MacOS/qorv");
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write("x");
    // Closing flushes the buffered byte to disk before zip reads the file.
    exe.close();
    // The target is stored as this relative text and resolves from the link's own folder,
    // Contents. The loop below looks for the same text in linkTarget.
    ASSERT_TRUE(QFile::link("MacOS/qorv", app + "/current"));
    const QString zip = dir.path() + "/mac.zip";
    QProcess zipper;
    // zip records names relative to its working directory, so it has to run in the parent of
    // QORV.app to make that the top level. The option -y stores the link itself instead of the
    // file it points to.
    zipper.setWorkingDirectory(dir.path() + "/mac");
    zipper.start("zip", {"-q", "-r", "-y", zip, "QORV.app"});
    ASSERT_TRUE(zipper.waitForFinished());
    ASSERT_EQ(zipper.exitCode(), 0);
    QFile z(zip);
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    const QByteArray bytes = z.readAll();
    const UpdateArchive mac = decodeUpdateZip(bytes, "macos");
    bool sawLink = false;
    for (const auto &e : mac.entries) sawLink |= e.linkTarget == "MacOS/qorv";
    EXPECT_TRUE(sawLink);
    EXPECT_THROW(decodeUpdateZip(bytes, "windows"), UpdateFormatError) << "links only on macos";
}

TEST(LinuxPayloadExtraction, WritesOnlyInsideWithoutSpecialBits) {
    QTemporaryDir dir;
    auto entries = test::linuxPayload("0.1.60", 61, "#!/bin/sh\n# --gui-update\n");
    // The "./" prefix must vanish on disk: the file is read back below from usr/lib/qorv/extra.
    entries.push_back(TestEntry::file("./usr/lib/qorv/extra", "e"));
    QByteArray bytes = test::writeArchive(TestFormat::tarGz, entries);
    const QString cwd = QDir::currentPath();
    extractLinuxUpdate(bytes, dir.path());
    EXPECT_EQ(QDir::currentPath(), cwd);
    QFile f(dir.path() + "/usr/lib/qorv/extra");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "e");
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/install.sh"));

    QTemporaryDir other;
    EXPECT_THROW(extractLinuxUpdate(test::writeArchive(TestFormat::tarGz, {{"usr/l", {}, Kind::symlink, "/etc"}}),
                                    other.path()),
                 UpdateFormatError);
    // isSymLink looks at the link itself, where exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(other.path() + "/usr/l").isSymLink());
}

// Extraction counterpart of tarOutcome: an empty text means that the payload was written to the
// folder, and other exception types pass through.
QString extractOutcome(const QByteArray &bytes, const QString &folder) {
    try {
        extractLinuxUpdate(bytes, folder);
        return {};
    } catch (const UpdateFormatError &e) {
        return QString::fromUtf8(e.what());
    }
}

// The working directory belongs to the whole process (the plug-in's threads, the worker that
// extracts): another thread watching it during an extraction never sees it move.
TEST(LinuxPayloadExtraction, TheWorkingDirectoryNeverMoves) {
    QTemporaryDir dir;
    auto entries = test::linuxPayload("0.1.60", 61, "#!/bin/sh\n# --gui-update\n");
    // 300 files of 16384 bytes, about 4.9 MB, keep the extraction busy long enough for the watcher
    // to take many readings.
    for (int i = 0; i < 300; ++i) entries.push_back(TestEntry::file("usr/share/f" + QString::number(i), QByteArray(16384, 'f')));
    const QByteArray bytes = test::writeArchive(TestFormat::tarGz, entries);
    char buffer[PATH_MAX];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    const std::string before = buffer;
    std::atomic<bool> done{false};
    std::atomic<int> moved{0};
    std::thread watcher([&] {
        char seen[PATH_MAX];
        while (!done) {
            // A failing getcwd counts as a move too, since the directory could then not be
            // confirmed.
            if (!::getcwd(seen, sizeof seen) || before != seen) ++moved;
        }
    });
    // The helper catches a refusal, so control reaches the join below. An exception that left the
    // test while the thread was still joinable would end the whole process in std::terminate.
    const QString outcome = extractOutcome(bytes, dir.path());
    done = true;
    watcher.join();
    EXPECT_EQ(outcome.toStdString(), "");
    EXPECT_EQ(moved, 0);
    // Checks the last entry in the archive, so an extraction that stopped early cannot count as a
    // quiet working directory.
    EXPECT_EQ(readAll(dir.path() + "/usr/share/f299").size(), 16384);
}

TEST(LinuxPayloadExtraction, HostileEntriesAndFoldersStayRefused) {
    struct Hostile {
        const char *what;
        std::vector<TestEntry> entries;
        const char *expected;
        const char *outside;  // must not appear next to the payload folder
    };
    // 4 + 17 × 250 + 16 separators gives 4270 characters, above the 4096 of PATH_MAX on Linux.
    // Each part stays below the usual limit of 255 for one name, so it is the whole path that is
    // too long.
    const QString longName = "usr/" + QStringList(17, QString(250, u'n')).join(u'/');
    // The name usr/linked/x breaks no path rule; it fails only at extraction, because usr/linked
    // already exists on disk as a link to the outside folder. That is why its message differs from
    // those of the decoding rules.
    const std::vector<Hostile> cases{
        {"link", {{"usr/l", {}, Kind::symlink, "../outside"}}, "Unsupported tar entry", "payload/usr/l"},
        {"parent", {TestEntry::file("usr/../../outside/x")}, "Unsafe archive path", "outside/x"},
        {"through a link on disk", {TestEntry::file("usr/linked/x")}, "Update preparation failed", "outside/x"},
        {"longer than a path", {TestEntry::file(longName)}, "Unsafe archive path", nullptr},
        {"absolute", {TestEntry::file("/outside/x")}, "", "outside/x"},
    };
    for (const Hostile &c : cases) {
        // Each row gets a new folder, so a file left by one row cannot affect the next.
        QTemporaryDir dir;
        const QString payload = dir.path() + "/payload";
        QDir().mkpath(payload + "/usr");
        QDir().mkpath(dir.path() + "/outside");
        ASSERT_TRUE(QFile::link(dir.path() + "/outside", payload + "/usr/linked"));
        EXPECT_EQ(extractOutcome(test::writeArchive(TestFormat::tarGz, c.entries), payload).toStdString(), c.expected) << c.what;
        if (c.outside) {
            EXPECT_FALSE(QFileInfo::exists(dir.path() + '/' + c.outside)) << c.what;
        }
    }
    // An absolute name lands under the folder; a folder reached through a link is written to.
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/real");
    ASSERT_TRUE(QFile::link(dir.path() + "/real", dir.path() + "/via"));
    // The link here is the destination folder itself, which is followed, unlike usr/linked below
    // the destination in the table above.
    EXPECT_EQ(extractOutcome(test::writeArchive(TestFormat::tarGz, {TestEntry::file("/outside/x", "a")}), dir.path() + "/via"), "");
    EXPECT_EQ(readAll(dir.path() + "/real/outside/x"), "a");
}

// A tar whose second header's checksum is wrong: libarchive answers ARCHIVE_RETRY ("Damaged tar
// archive"), which is a decoding failure when the payload is read and when it is extracted.
TEST(LinuxPayloadDecoding, ADamagedTarIsRefusedAsSuch) {
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    writeTree(src, test::linuxPayload("0.1.60", 61, "#!/bin/sh\n# --gui-update\n"));
    const QString tar = dir.path() + "/p.tar";
    // Packed without compression so that single header blocks can be found and changed; gzip
    // follows after the change.
    ASSERT_EQ(QProcess::execute("bsdtar", {"--format", "ustar", "-cf", tar, "-C", src, "install.sh", "usr"}), 0);
    QByteArray bytes = readAll(tar);
    int headers = 0;
    // Tar data is laid out in 512-byte blocks, and a ustar header has its magic at offset 257 and
    // its checksum at 148. The counter rises only on blocks with the magic: the first header makes
    // it 1 and is skipped, the second makes it 2 and is changed. Zero digits cannot match, because
    // the sum over a header with a name and magic is above zero.
    for (qsizetype at = 0; at + 512 <= bytes.size(); at += 512) {
        if (bytes.mid(at + 257, 5) != "ustar" || ++headers < 2) continue;
        bytes.replace(at + 148, 6, "000000");
        break;
    }
    // Shows that a second header was found and changed; otherwise an intact tar would be tested.
    ASSERT_EQ(headers, 2);
    QFile damaged(tar);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(bytes);
    damaged.close();
    // gzip replaces p.tar with p.tar.gz, which is why the result is read under the longer name.
    ASSERT_EQ(QProcess::execute("gzip", {"-n", "-f", tar}), 0);
    const QByteArray gz = readAll(tar + ".gz");
    // readAll gives an empty array on failure, and a refusal of that would say nothing about the
    // damaged header.
    ASSERT_FALSE(gz.isEmpty());

    EXPECT_EQ(tarOutcome(gz).toStdString(), "Unsupported update archive");
    QTemporaryDir out;
    EXPECT_EQ(extractOutcome(gz, out.path()).toStdString(), "Unsupported update archive");
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Expand-Archive and ditto extract by the central directory; libarchive reports the local names.
TEST(UpdateZipRules, CentralAndLocalNamesMustAgree) {
    QByteArray zip = test::writeArchive(TestFormat::zip, {TestEntry::file("QORV.app/abcd")});
    // The untouched archive must pass first, so that the later refusal can come only from the
    // changed name.
    ASSERT_NO_THROW(decodeUpdateZip(zip, "macos"));
    // The central directory follows the local headers and data in a ZIP, so the last occurrence of
    // the name is the central one and the first is the local one.
    const qsizetype central = zip.lastIndexOf("QORV.app/abcd");
    ASSERT_GT(central, zip.indexOf("QORV.app/abcd"));
    // Both names are 13 bytes long, so the stored name length and all offsets stay valid and only
    // the name differs.
    zip.replace(central, 13, "QORV.app/../x");
    EXPECT_EQ(zipOutcome({}, "macos"), "Empty update ZIP");
    // zipOutcome packs its own entries and cannot take changed bytes, hence the direct call.
    // ADD_FAILURE is needed because an accepted archive would otherwise end the test without a
    // failed check.
    try {
        decodeUpdateZip(zip, "macos");
        ADD_FAILURE() << "accepted";
    } catch (const UpdateFormatError &e) {
        EXPECT_STREQ(e.what(), "Unsupported update archive");
    }
}

}  // namespace
}  // namespace qorv
