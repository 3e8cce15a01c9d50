#pragma once
// Installing a verified release on the desktop: the digest is checked again, every archive entry
// validated, the payload prepared and a hand-off script started that installs after the client
// has ended; once it has taken over the client deletes its download folder and ends itself.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/updates/release_download.h"
#include "app/updates/update_archive.h"
#include "base/async.h"

namespace qorv {

// A preparation step that could not be carried out (a tool failed or could not run).
class UpdatePreparationError : public std::runtime_error {
public:
    UpdatePreparationError() : std::runtime_error("Update preparation failed") {}
};

struct ProcessResult {
    int exitCode = -1;  // -1: did not start, crashed or timed out
    QByteArray output;
};

// What the installer asks of the machine; tests replace single members.
class InstallSystem {
public:
    virtual ~InstallSystem() = default;
    // "windows", "macos" or "linux" for the running OS.
    virtual QString runningPlatform();
    // Waits for the program (at most ten minutes, then it is killed and the run fails).
    virtual Task<ProcessResult> run(QString program, QStringList arguments);
    // The started process's id, or none. Started from a pool thread: the start waits until the
    // program has been executed, two process creations that a busy machine makes slow.
    virtual Task<std::optional<std::int64_t>> startDetached(QString program, QStringList arguments);
    virtual bool processAlive(std::int64_t pid);
    virtual std::int64_t ownPid();
    // The running executable, links resolved.
    virtual QString executablePath();
    virtual bool exists(QString path);
    virtual QString tempFolder();
    virtual QStringList elevationCandidates();
    // powershell.exe by absolute path (from the system folder), never looked up through PATH.
    virtual QString powershellPath();
    // Deletes the folder with its contents (on a pool thread); false when something stayed.
    virtual Task<bool> removeFolder(QString path);
    virtual Task<> pause(std::chrono::milliseconds delay);
    // Ends the client in order (tray icon removed, event loop left) with the code.
    virtual void terminate(int code);
    virtual std::chrono::milliseconds processTimeout() { return std::chrono::minutes(10); }

    static InstallSystem &standard();
};

// False when refused or the hand-off did not start; on a hand-off the client deletes its download
// folder (a failure is only logged) and ends (terminate(0)), and true is returned to a caller that
// is still running. The artifact is read, hashed, decoded and extracted on a pool thread. Raises LinuxManualInstallRequired, an
// UpdateFormatError of the archive rules or UpdatePreparationError, after removing the work folder.
Task<bool> installDesktopArchive(QString artifact, std::int64_t build, QString sha256, QString platform,
                                 QString version, InstallSystem *system = nullptr);

// True once the payload's installer has taken over; raises LinuxManualInstallRequired.
Task<bool> installLinuxPayload(QByteArray bytes, UpdateArchive archive, std::int64_t build, std::int64_t pid,
                               QString workFolder, QString version, InstallSystem *system = nullptr);

// installDesktopArchive with the offer's build, digest, platform and version.
DesktopInstallFn desktopInstaller(InstallSystem *system = nullptr);

}  // namespace qorv
