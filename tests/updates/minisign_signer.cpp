/*
 * Drives the minisign program as a child process and exchanges keys, data and signatures with it
 * through files in the signer's temporary folder. The constructor makes the key pair that sign
 * later uses from the same folder, and failure shows as valid() being false or as an empty array.
 * The last two functions only edit finished signature text.
 */
#include "minisign_signer.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

namespace qorv::test {

namespace {

bool run(const QStringList &args, const QString &workDir) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("minisign"));
    if (program.isEmpty()) return false;
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    // Ends the program's standard input, so it cannot sit waiting there for an answer.
    p.closeWriteChannel();
    return p.waitForFinished(30'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

MinisignSigner::MinisignSigner() {
    if (!dir_.isValid()) return;
    // -W makes a key without a password, so signing needs no prompt.
    valid_ = run({"-G", "-W", "-p", "t.pub", "-s", "t.key"}, dir_.path());
    if (valid_) publicKey_ = QString::fromUtf8(readAll(dir_.filePath("t.pub")));
}

QByteArray MinisignSigner::sign(const QByteArray &data, const QString &trustedComment, bool legacy) const {
    QFile f(dir_.filePath("data"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) return {};
    f.close();
    // The file names are reused by each call, so an earlier signature is removed before it could
    // be read as the new one.
    QFile::remove(dir_.filePath("data.sig"));
    QStringList args{"-S", "-s", "t.key", "-m", "data", "-x", "data.sig", "-t", trustedComment};
    if (legacy) args << "-l";
    if (!run(args, dir_.path())) return {};
    return readAll(dir_.filePath("data.sig"));
}

const MinisignSigner &sharedSigner() {
    static const MinisignSigner signer;
    return signer;
}

QByteArray replaceSignatureLine(const QByteArray &signature, int line, const QByteArray &text) {
    QList<QByteArray> lines = signature.split('\n');
    lines[line] = text;
    return lines.join('\n');
}

QByteArray flipSignatureByte(const QByteArray &signature, int line, int byteIndex) {
    QByteArray raw = QByteArray::fromBase64(signature.split('\n').at(line));
    // Flipping the lowest bit always changes the byte and keeps the length, so the line still
    // decodes to the same size.
    raw[byteIndex] = static_cast<char>(raw[byteIndex] ^ 0x01);
    return replaceSignatureLine(signature, line, raw.toBase64());
}

}  // namespace qorv::test
