/*
 * Builds update archives in memory with libarchive for use by tests, as zip or as gzip-compressed
 * tar. Entries may be ordinary files and folders, but also links, a fifo, a device or a huge run
 * of zeros. A ready-made Linux payload combines a version file, a service file and stub ELF
 * binaries into such an entry list.
 */
#include "test_archives.h"

#include <memory>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

namespace qorv::test {

QByteArray writeArchive(TestFormat format, const std::vector<TestEntry> &entries) {
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
    if (format == TestFormat::zip) {
        archive_write_set_format_zip(a.get());
        // A last block size of 1 means no padding, so the zip ends with its own directory.
        archive_write_set_bytes_in_last_block(a.get(), 1);
    } else {
        archive_write_add_filter_gzip(a.get());
        archive_write_set_filter_option(a.get(), "gzip", "compression-level", "1");
        archive_write_set_format_pax_restricted(a.get());
    }
    // Big enough for a bomb's compressed form.
    std::size_t room = 1024 * 1024;
    // The buffer cannot grow, so its size is estimated first. Zeros count for 1/256 of their
    // length: 1 GiB of them adds 4 MiB, well above what deflate needs at roughly 1000 to 1.
    for (const TestEntry &e : entries) room += static_cast<std::size_t>(e.data.size()) + 1024 + static_cast<std::size_t>(e.zeros / 256);
    std::vector<char> buffer(room);
    size_t used = 0;
    if (archive_write_open_memory(a.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error("archive_write_open_memory");
    for (const TestEntry &e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        const QByteArray name = e.name.toUtf8();
        archive_entry_set_pathname(entry.get(), name.constData());
        archive_entry_set_perm(entry.get(), 0644);
        const QByteArray target = e.target.toUtf8();
        switch (e.kind) {
        case TestEntry::Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size goes into the header before any data, so it must match what is written
            // below. A nonzero zeros count takes precedence over data.
            archive_entry_set_size(entry.get(), e.zeros ? e.zeros : e.data.size());
            break;
        case TestEntry::Kind::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case TestEntry::Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), target.constData());
            break;
        case TestEntry::Kind::hardlink:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), target.constData());
            // A hard link only names its target, so it has size 0 and no data follows.
            archive_entry_set_size(entry.get(), 0);
            break;
        case TestEntry::Kind::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        case TestEntry::Kind::device:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            archive_entry_set_rdev(entry.get(), 0x0103);
            break;
        }
        // Warnings are not ARCHIVE_OK either, so an entry that libarchive would store only with
        // changes also throws.
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(a.get()));
        if (e.kind == TestEntry::Kind::file) {
            if (e.zeros) {
                // One block of 1 MiB is written repeatedly, which keeps memory use flat: 2.5 MiB
                // of zeros takes two full writes and one of half a MiB.
                const std::vector<char> zeros(1024 * 1024, 0);
                for (std::int64_t left = e.zeros; left > 0;) {
                    const auto n = static_cast<size_t>(std::min<std::int64_t>(left, zeros.size()));
                    archive_write_data(a.get(), zeros.data(), n);
                    left -= static_cast<std::int64_t>(n);
                }
            } else if (!e.data.isEmpty()) {
                archive_write_data(a.get(), e.data.constData(), static_cast<size_t>(e.data.size()));
            }
        }
    }
    // Closing flushes the compressor and writes the end of the archive. The count in used is final
    // only after this, so the copy below has to come later.
    if (archive_write_close(a.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a.get()));
    return QByteArray(buffer.data(), static_cast<qsizetype>(used));
}

// Fills in just the start of a 64-byte ELF header, marked 64-bit and little-endian, then adds 100
// filler bytes. The machine number sits at offsets 18 and 19, low byte first: 183 is stored as
// 0xb7, 0x00. The remaining fields stay zero, so the result can be identified but not run.
QByteArray elfBinary(int machine) {
    QByteArray elf(64, '\0');
    elf[0] = 0x7f;
    elf[1] = 'E';
    elf[2] = 'L';
    elf[3] = 'F';
    elf[4] = 2;
    elf[5] = 1;
    elf[18] = static_cast<char>(machine & 0xff);
    elf[19] = static_cast<char>(machine >> 8);
    return elf + QByteArray(100, 'b');
}

std::vector<TestEntry> linuxPayload(const QString &version, std::int64_t build, const QByteArray &installSh,
                                    int machine) {
    // Only "usr" has a folder entry, so whoever unpacks this must create the deeper folders
    // itself. Version "1.2" with build 61 gives the line "1.2+61", and both binaries carry the
    // same machine number.
    return {
        TestEntry::file("install.sh", installSh),
        TestEntry::folder("usr"),
        TestEntry::file("usr/lib/qorv/release-version.txt", (version + u'+' + QString::number(build) + u'\n').toUtf8()),
        TestEntry::file("usr/lib/qorv/client/qorv_client", elfBinary(machine)),
        TestEntry::file("usr/lib/qorv/qorv-client-daemon", elfBinary(machine)),
        TestEntry::file("usr/lib/systemd/system/qorv-client-daemon.service",
                        "[Service]\nExecStart=/usr/lib/qorv/qorv-client-daemon\n"),
    };
}

}  // namespace qorv::test
