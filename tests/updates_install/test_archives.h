#pragma once
// Archives written at test time with libarchive's writer, hostile entries included.
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace qorv::test {

struct TestEntry {
    enum class Kind { file, folder, symlink, hardlink, fifo, device };
    QString name;
    QByteArray data;
    Kind kind = Kind::file;
    QString target;  // link target
    // Zero bytes of this many, streamed (a bomb), instead of data.
    std::int64_t zeros = 0;

    static TestEntry file(QString name, QByteArray data = "x") { return {std::move(name), std::move(data)}; }
    static TestEntry folder(QString name) { return {std::move(name), {}, Kind::folder}; }
    static TestEntry link(QString name, QString target) { return {std::move(name), {}, Kind::symlink, std::move(target)}; }
};

enum class TestFormat { zip, tarGz };

QByteArray writeArchive(TestFormat format, const std::vector<TestEntry> &entries);

// A minimal 64-bit little-endian ELF header for the machine (62 amd64, 183 arm64).
QByteArray elfBinary(int machine);

// A Linux payload that passes every rule; install.sh as given.
std::vector<TestEntry> linuxPayload(const QString &version, std::int64_t build, const QByteArray &installSh,
                                    int machine = 62);

}  // namespace qorv::test
