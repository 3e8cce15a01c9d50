#include "desktop_install.h"

#include <csignal>
#include <unordered_set>

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "app/updates/handoff_scripts.h"
#include "base/clock.h"
#include "base/digest.h"
#include "base/log.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qorv {

namespace {

constexpr char kLinuxClient[] = "/usr/lib/qorv/client/qorv_client";
constexpr std::chrono::milliseconds kPoll{100};
constexpr int kWindowsPolls = 600;

// Literal text for coroutine bodies, where GCC 12 cannot keep QStringLiteral's array.
QString text(const char *latin1) { return QString::fromLatin1(latin1); }

InstallSystem &pick(InstallSystem *system) { return system ? *system : InstallSystem::standard(); }

// The run step: a tool that does not end with 0 stops the attempt.
Task<QByteArray> runChecked(InstallSystem &system, QString program, QStringList arguments) {
    const ProcessResult result = co_await system.run(std::move(program), std::move(arguments));
    if (result.exitCode != 0) throw UpdatePreparationError();
    QByteArray output = result.output;
    co_return output;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

// A marker the script wrote: a regular file, not followed through a link.
bool isMarker(const QString &path) {
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink() && !info.isJunction();
#else
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

// Work running on a pool thread: the awaiting coroutine awaits finished(running), then takes the
// value or has what the work raised raised again on its own thread. The work gets values and
// paths only and touches no object of the UI thread: reading, hashing, decoding and extracting a
// release take seconds that the UI thread must not wait through. (Started from plain functions, which
// keep capturing lambdas out of the coroutine bodies, where GCC 12 is unreliable with them.)
template <typename T>
struct WorkerJob {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    QFuture<void> running;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

    T take() {
        if (outcome->error) std::rethrow_exception(outcome->error);
        return std::move(*outcome->value);
    }
};

// Resumes through the UI thread's event loop when the work has ended, also when it ended before the
// wait began, so what was posted to that loop meanwhile runs first. The awaiting coroutine goes on
// inside the watcher's signal, so the watcher is deleted later, not with this frame.
Task<> finished(QFuture<void> running) {
    auto *watcher = new QFutureWatcher<void>();
    auto ended = qCoro(watcher, &QFutureWatcherBase::finished);
    watcher->setFuture(running);
    co_await std::move(ended);
    watcher->deleteLater();
}

template <typename T, typename Work>
WorkerJob<T> startOnWorker(Work work) {
    WorkerJob<T> job;
    job.running = QtConcurrent::run(QThreadPool::globalInstance(), [work = std::move(work), outcome = job.outcome]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    return job;
}

// Only the folder the download created: its own name, not any ancestor's, carries the prefix.
bool isOwnDownloadFolder(const QString &folder) { return QFileInfo(folder).fileName().startsWith(u"qorv-update-"); }

// After Expand-Archive: nothing but the validated entries, and no reparse point to write through.
bool payloadMatches(const QString &payload, const UpdateArchive &archive) {
    std::unordered_set<QString> expected;
    for (const UpdateArchiveEntry &entry : archive.entries)
        expected.insert(normaliseArchivePath(QString(entry.name).replace(u'\\', u'/')).toLower());
    QDirIterator it(payload, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || info.isJunction() || info.isShortcut()) return false;
        const QString relative = QDir(payload).relativeFilePath(info.absoluteFilePath()).toLower();
        if (info.isFile() && !expected.count(relative)) return false;
    }
    return true;
}

// (argument lists are built outside the coroutines: GCC 12 fails on braced literals in co_await)
QStringList expandArguments(const QString &workFolder, const QString &payload) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
            powershellExpandCommand(QDir::toNativeSeparators(workFolder + QStringLiteral("/update.zip")),
                                    QDir::toNativeSeparators(payload))};
}

QStringList windowsScriptArguments(const QString &script) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-File"), QDir::toNativeSeparators(script)};
}

Task<bool> installWindows(InstallSystem &system, QString workFolder, UpdateArchive archive, QString version) {
    const QString payload = workFolder + QStringLiteral("/payload");
    const QString powershell = system.powershellPath();
    const QStringList expand = expandArguments(workFolder, payload);
    co_await runChecked(system, powershell, expand);
    // (a named list: GCC 12 cannot keep a braced array in a coroutine frame)
    static const QStringList required{QStringLiteral("qorv_client.exe"), QStringLiteral("qorv-client-daemon.exe"),
                                      QStringLiteral("install-windows-service.ps1")};
    for (const QString &name : required) {
        if (!isMarker(payload + u'/' + name)) co_return false;
    }
    QFile release(payload + QStringLiteral("/release-version.txt"));
    if (!release.open(QIODevice::ReadOnly) || QString::fromUtf8(release.readAll()).trimmed() != version) co_return false;
    release.close();
    if (!payloadMatches(payload, archive)) co_return false;
    const QString script = workFolder + QStringLiteral("/update.ps1");
    if (!writeFile(script, windowsUpdateScript(system.ownPid(), QDir::toNativeSeparators(workFolder)).toUtf8()))
        co_return false;
    const QStringList scriptArguments = windowsScriptArguments(script);
    const std::optional<std::int64_t> pid = co_await system.startDetached(powershell, scriptArguments);
    if (!pid) co_return false;
    // The consent prompt may stay open for minutes: the limit counts only after the script ended.
    for (int pollsAfterExit = 0; pollsAfterExit < kWindowsPolls;) {
        if (isMarker(workFolder + QStringLiteral("/failed"))) co_return false;
        if (isMarker(workFolder + QStringLiteral("/ready"))) co_return true;
        if (!system.processAlive(*pid)) ++pollsAfterExit;
        co_await system.pause(kPoll);
    }
    co_return false;
}

Task<bool> installMac(InstallSystem &system, QString workFolder, std::int64_t build, QString version) {
    const QString payload = workFolder + text("/payload");
    // (named lists: GCC 12 cannot keep a braced list's array inside a co_await expression)
    const QStringList chmod{text("700"), workFolder};
    co_await runChecked(system, text("/bin/chmod"), chmod);
    const QStringList ditto{text("-x"), text("-k"), workFolder + text("/update.zip"), payload};
    co_await runChecked(system, text("/usr/bin/ditto"), ditto);
    const QString staged = payload + text("/QORV.app");
    const QStringList keys{text("CFBundleIdentifier"), text("CFBundleShortVersionString"), text("CFBundleVersion")};
    const QStringList values{text("vexil.client"), version, QString::number(build)};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QStringList print{text("-c"), text("Print :") + keys[i], staged + text("/Contents/Info.plist")};
        const QByteArray out = co_await runChecked(system, text("/usr/libexec/PlistBuddy"), print);
        if (QString::fromUtf8(out).trimmed() != values[i]) co_return false;
    }
    const QStringList verify{text("--verify"), text("--deep"), text("--strict"), staged};
    co_await runChecked(system, text("/usr/bin/codesign"), verify);
    const QString target = macUpdateTarget(system.executablePath(), system.tempFolder());
    const QString script = workFolder + text("/update.sh");
    if (!writeFile(script, macUpdateScript(build, workFolder, system.ownPid(), staged, target).toUtf8())) co_return false;
    const QStringList shell{script};
    const std::optional<std::int64_t> started = co_await system.startDetached(text("/bin/sh"), shell);
    co_return started.has_value();
}

enum class Outcome { refused, handedOff };

// The artifact as verified: the bytes that were hashed and their decoded archive.
struct VerifiedArtifact {
    bool matched = false;  // readable and the digest agrees
    QByteArray bytes;      // kept for the Linux extraction only
    UpdateArchive archive;
};

// Worker side of the common flow: read the artifact once, compare its digest, decode and check its
// archive, and for a ZIP stage the payload folder and the copy the platform's extractor reads.
VerifiedArtifact verifyAndStage(const QString &artifact, const QString &sha256, const QString &platform,
                                const QString &workFolder) {
    QFile file(artifact);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    file.close();
    if (QString::fromStdString(sha256Hex(bytes)) != sha256) return {};
    VerifiedArtifact verified;
    verified.matched = true;
    if (platform == u"linux") {
        verified.archive = decodeLinuxUpdate(bytes);
        verified.bytes = std::move(bytes);
        return verified;
    }
    verified.archive = decodeUpdateZip(bytes, platform);
    if (!QDir().mkdir(workFolder + QStringLiteral("/payload"))) throw UpdatePreparationError();
    // The verified bytes, not the file again: it could have changed since it was hashed.
    if (!writeFile(workFolder + QStringLiteral("/update.zip"), bytes)) throw UpdatePreparationError();
    return verified;
}

WorkerJob<VerifiedArtifact> startVerifyAndStage(QString artifact, QString sha256, QString platform, QString workFolder) {
    return startOnWorker<VerifiedArtifact>([artifact, sha256, platform, workFolder] {
        return verifyAndStage(artifact, sha256, platform, workFolder);
    });
}

// The worker holds the last reference to the bytes, so the artifact's memory is given back there.
WorkerJob<bool> startExtraction(QByteArray bytes, QString payload) {
    return startOnWorker<bool>([bytes = std::move(bytes), payload]() mutable {
        extractLinuxUpdate(bytes, payload);
        bytes = QByteArray();
        return true;
    });
}

WorkerJob<std::optional<std::int64_t>> startDetachedOnWorker(QString program, QStringList arguments) {
    return startOnWorker<std::optional<std::int64_t>>([program, arguments]() -> std::optional<std::int64_t> {
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QString(), &pid)) return std::nullopt;
        return pid;
    });
}

WorkerJob<bool> startRemoval(QString folder) {
    return startOnWorker<bool>([folder] { return QDir(folder).removeRecursively(); });
}

Task<Outcome> prepareAndHandOff(InstallSystem &system, QString artifact, std::int64_t build, QString sha256,
                                QString platform, QString version, QString workFolder) {
    WorkerJob<VerifiedArtifact> job = startVerifyAndStage(artifact, sha256, platform, workFolder);
    co_await finished(job.running);
    VerifiedArtifact verified = job.take();
    if (!verified.matched) co_return Outcome::refused;
    if (platform == u"linux") {
        const bool ok = co_await installLinuxPayload(std::move(verified.bytes), std::move(verified.archive), build,
                                                     system.ownPid(), workFolder, version, &system);
        co_return ok ? Outcome::handedOff : Outcome::refused;
    }
    bool ok = false;
    if (platform == u"macos") {
        ok = co_await installMac(system, workFolder, build, version);
    } else {
        ok = co_await installWindows(system, workFolder, std::move(verified.archive), version);
    }
    co_return ok ? Outcome::handedOff : Outcome::refused;
}

}  // namespace

QString InstallSystem::runningPlatform() { return currentUpdatePlatform(); }

Task<ProcessResult> InstallSystem::run(QString program, QStringList arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto coro = qCoro(process);
    ProcessResult result;
    const bool started = co_await coro.start(program, arguments);
    if (!started) co_return result;
    const bool finished = co_await coro.waitForFinished(processTimeout());
    if (!finished) {
        process.kill();
        co_await coro.waitForFinished(std::chrono::seconds(5));
        QORV_WARN() << "update tool timed out:" << program;
        co_return result;
    }
    result.output = process.readAllStandardOutput();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    co_return result;
}

Task<std::optional<std::int64_t>> InstallSystem::startDetached(QString program, QStringList arguments) {
    WorkerJob<std::optional<std::int64_t>> start = startDetachedOnWorker(std::move(program), std::move(arguments));
    co_await finished(start.running);
    co_return start.take();
}

bool InstallSystem::processAlive(std::int64_t pid) {
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
#else
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#endif
}

std::int64_t InstallSystem::ownPid() { return QCoreApplication::applicationPid(); }

QString InstallSystem::executablePath() {
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

bool InstallSystem::exists(QString path) { return QFileInfo::exists(path); }

QString InstallSystem::tempFolder() { return QDir::tempPath(); }

QStringList InstallSystem::elevationCandidates() {
    return {QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/bin/pkexec")};
}

QString InstallSystem::powershellPath() {
#ifdef Q_OS_WIN
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return QString::fromWCharArray(folder, static_cast<int>(length)) +
               QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe");
#endif
    return QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

Task<bool> InstallSystem::removeFolder(QString path) {
    WorkerJob<bool> removal = startRemoval(std::move(path));
    co_await finished(removal.running);
    co_return removal.take();
}

Task<> InstallSystem::pause(std::chrono::milliseconds delay) { return Clock::system().sleep(delay); }

void InstallSystem::terminate(int code) { QCoreApplication::exit(code); }

InstallSystem &InstallSystem::standard() {
    static InstallSystem system;
    return system;
}

Task<bool> installLinuxPayload(QByteArray bytes, UpdateArchive archive, std::int64_t build, std::int64_t pid,
                               QString workFolder, QString version, InstallSystem *chosen) {
    InstallSystem &system = pick(chosen);
    if (system.executablePath() != QLatin1String(kLinuxClient)) throw LinuxManualInstallRequired();
    const QStringList idArguments{text("-u")};
    const ProcessResult id = co_await system.run(text("/usr/bin/id"), idArguments);
    if (id.exitCode != 0) co_return false;
    QStringList command;
    if (QString::fromUtf8(id.output).trimmed() != u"0") {
        for (const QString &candidate : system.elevationCandidates()) {
            if (system.exists(candidate)) {
                command << candidate;
                break;
            }
        }
        if (command.isEmpty()) throw LinuxManualInstallRequired();
    }
    const QStringList unameArguments{text("-m")};
    const ProcessResult uname = co_await system.run(text("/usr/bin/uname"), unameArguments);
    const QString machine = QString::fromUtf8(uname.output).trimmed();
    const QString architecture = machine == u"x86_64" ? text("amd64")
                                 : machine == u"aarch64" ? text("arm64")
                                                         : QString();
    validateLinuxPayload(archive, architecture, build, version);
    const QStringList chmodArguments{text("700"), workFolder};
    const ProcessResult chmod = co_await system.run(text("/bin/chmod"), chmodArguments);
    if (chmod.exitCode != 0) co_return false;
    const QString payload = workFolder + text("/payload");
    if (!QDir().mkdir(payload)) throw UpdatePreparationError();
    // (the artifact's bytes go with it: the wait for the installer may last as long as its
    // elevation prompt)
    WorkerJob<bool> extraction = startExtraction(std::move(bytes), payload);
    co_await finished(extraction.running);
    extraction.take();
    const QString script = workFolder + text("/update.sh");
    if (!writeFile(script, linuxUpdateScript(pid, command, workFolder).toUtf8())) throw UpdatePreparationError();
    const QStringList shell{script};
    const std::optional<std::int64_t> scriptPid = co_await system.startDetached(text("/bin/sh"), shell);
    if (!scriptPid) co_return false;
    const QString ready = workFolder + text("/ready");
    const QString result = workFolder + text("/result");
    // No limit while the script lives (the elevation dialog waits for the user); once it has
    // gone without a marker, nobody will write one.
    for (bool last = false;;) {
        if (isMarker(ready)) co_return true;
        QFile file(result);
        if (file.open(QIODevice::ReadOnly)) {
            bool number = false;
            const int status = QString::fromUtf8(file.readAll()).trimmed().toInt(&number);
            if (number) {
                if (status == 126 || status == 127) throw LinuxManualInstallRequired();
                co_return false;
            }
        }
        if (last) co_return false;
        if (!system.processAlive(*scriptPid)) last = true;  // one more look: it may have just written
        else co_await system.pause(kPoll);
    }
}

Task<bool> installDesktopArchive(QString artifact, std::int64_t build, QString sha256, QString platform,
                                 QString version, InstallSystem *chosen) {
    InstallSystem &system = pick(chosen);
    if (platform != system.runningPlatform()) co_return false;
    QTemporaryDir created(system.tempFolder() + text("/qorv-installer-XXXXXX"));
    if (!created.isValid()) co_return false;
    created.setAutoRemove(false);
    const QString workFolder = created.path();
    Outcome outcome = Outcome::refused;
    std::exception_ptr error;
    try {
        outcome = co_await prepareAndHandOff(system, artifact, build, sha256, platform, version, workFolder);
    } catch (...) {
        error = std::current_exception();
    }
    if (error || outcome == Outcome::refused) {
        QDir(workFolder).removeRecursively();
        if (error) std::rethrow_exception(error);
        co_return false;
    }
    // From here the work folder belongs to the script, and the installer waits for this process to
    // end: a download folder that will not go is left behind and logged, never a reason to stay.
    const QString downloadFolder = QFileInfo(artifact).absolutePath();
    bool removed = true;
    if (isOwnDownloadFolder(downloadFolder)) removed = co_await system.removeFolder(downloadFolder);
    if (!removed) QORV_WARN() << "update: the download folder could not be deleted:" << downloadFolder;
    system.terminate(0);
    co_return true;
}

Task<bool> installDesktopRelease(QString artifactPath, UpdateOffer offer) {
    return installDesktopArchive(std::move(artifactPath), offer.build, offer.sha256, offer.platform, offer.version);
}

DesktopInstallFn desktopInstaller(InstallSystem *system) {
    return [system](QString artifact, UpdateOffer offer) -> Task<bool> {
        return installDesktopArchive(std::move(artifact), offer.build, offer.sha256, offer.platform, offer.version,
                                     system);
    };
}

}  // namespace qorv
