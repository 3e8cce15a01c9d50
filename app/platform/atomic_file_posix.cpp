/*
 * Writes files through raw POSIX descriptors and returns once their bytes are synced. A
 * replacement is built in a temporary file and renamed over the target, while an append edits the
 * file in place, so a failed append can leave it cut or partly extended. Both hold the descriptor
 * in Fd, share writeAll, and sync the folder last, after the file's own bytes.
 */
#include "atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qorv {
namespace {

// The destructor covers exits by exception. The writers close by hand to see the result, then set
// fd to -1, since a second close could hit a reused number.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// write may take fewer bytes than asked: if it takes 4 of 10, the loop goes on with 6 from offset
// 4.
bool writeAll(int fd, const char *data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void syncFolder(const QByteArray &folder) {
    Fd dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);  // best effort: makes the rename itself durable
}

}  // namespace

void writeFileAtomically(const QString &path, const QByteArray &bytes, const AtomicWriteOptions &options) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // A leftover from an interrupted write is discarded, never reused with its old mode.
    ::unlink(temp.constData());
    const mode_t mode = options.ownerOnly ? 0600 : 0644;
    // O_EXCL makes this fail if the name has reappeared since the unlink.
    Fd file{::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (file.fd < 0) throw FileError("file could not be written");
    bool ok = ::fchmod(file.fd, mode) == 0;  // the umask may have taken bits away
    ok = ok && writeAll(file.fd, bytes.constData(), bytes.size());
    ok = ok && ::fsync(file.fd) == 0;
    // The close stands left of && so that it runs even after a failed step.
    ok = ::close(file.fd) == 0 && ok;
    file.fd = -1;
    if (!ok) {
        ::unlink(temp.constData());
        throw FileError("file could not be written");
    }
    if (options.beforeRename) {
        try {
            options.beforeRename();
        } catch (...) {
            ::unlink(temp.constData());
            throw;
        }
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        throw FileError("file could not be written");
    }
    syncFolder(folder);
}

void appendFileDurably(const QString &path, qint64 keepBytes, const QByteArray &bytes) {
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    Fd file{::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0 && errno == ENOENT) {
        file.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        created = file.fd >= 0 && ::fchmod(file.fd, 0600) == 0;
        if (!created) throw FileError("file could not be written");
    }
    if (file.fd < 0) throw FileError("file could not be written");
    struct stat st {};
    // A keepBytes past the end is refused, as writing there would leave a gap of zeros; a new file
    // accepts only 0. With 100 bytes and keepBytes 80, the last 20 are cut and writing starts at
    // 80.
    bool ok = ::fstat(file.fd, &st) == 0 && keepBytes >= 0 && keepBytes <= st.st_size;
    ok = ok && (st.st_size == keepBytes || ::ftruncate(file.fd, keepBytes) == 0);
    ok = ok && ::lseek(file.fd, keepBytes, SEEK_SET) == keepBytes;
    ok = ok && writeAll(file.fd, bytes.constData(), bytes.size());
    // fdatasync also covers the new length; the folder entry of a new file needs its own sync.
    ok = ok && ::fdatasync(file.fd) == 0;
    ok = ::close(file.fd) == 0 && ok;
    file.fd = -1;
    if (!ok) throw FileError("file could not be written");
    if (created) syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
}

// mkpath also makes missing parents, but only the last folder gets 0700; an existing one keeps its
// mode.
void ensureFolder(const QString &path) {
    QDir dir(path);
    if (dir.exists()) return;
    if (!QDir().mkpath(path)) throw FileError("folder could not be created");
    ::chmod(QFile::encodeName(path).constData(), 0700);
}

}  // namespace qorv
