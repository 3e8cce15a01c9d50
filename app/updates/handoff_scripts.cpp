/*
 * Builds the text of the scripts that finish an update after the client has ended, one set per
 * platform, and the quoting that puts paths into them. The installer in desktop_install.cpp writes
 * the text into the work folder and starts it detached. The builders check their arguments, quote
 * paths for the language that will read them, then let fillScriptTemplate replace the
 * placeholders. The Linux and Windows scripts report through marker files in the work folder,
 * which the client polls before it ends itself; the macOS script writes no marker and waits for
 * the client's process id to disappear.
 */
#include "handoff_scripts.h"

#include <QRegularExpression>

#include "app/updates/release_manifest.h"

namespace qorv {

namespace {

// Narrower than cleanUpdatePath: a tab passes here but is refused there.
bool hasLineBreakOrNul(const QString &text) {
    return text.contains(u'\0') || text.contains(u'\r') || text.contains(u'\n');
}

// The shell of the swap: runs under "set -eu"; its exit codes are the outer script's signals.
constexpr char kMacSwapTemplate[] = R"SWAP(set -eu
target=__TARGET__
staged=__STAGED__
build=__BUILD__
nonce=__NONCE__
daemon=Contents/Resources/install-macos-daemon.sh
ident() { /usr/libexec/PlistBuddy -c 'Print :CFBundleIdentifier' "$1/Contents/Info.plist" 2>/dev/null || true; }
bundle_build() { /usr/libexec/PlistBuddy -c 'Print :CFBundleVersion' "$1/Contents/Info.plist" 2>/dev/null || true; }
service=0
if [ -e /Library/LaunchDaemons/vexil.client.daemon.plist ] && [ -f "$staged/$daemon" ] && [ ! -L "$staged/$daemon" ]; then service=1; fi
if [ "$service" = 1 ] && [ "$(/usr/bin/id -u)" != 0 ]; then exit 1; fi
if [ -L "$target" ] || [ -L "$staged" ]; then exit 11; fi
[ "$(ident "$staged")" = vexil.client ] || exit 12
[ "$(bundle_build "$staged")" = "$build" ] || exit 13
if [ -e "$target" ] && [ "$(ident "$target")" != vexil.client ]; then exit 14; fi
new="$target.update-new-$nonce"
old="$target.update-old-$nonce"
lock="$target.update-lock"
mkdir "$lock" 2>/dev/null || exit 16
if [ -e "$new" ] || [ -L "$new" ] || [ -e "$old" ] || [ -L "$old" ]; then rmdir "$lock"; exit 15; fi
finish() {
  status=$?
  if [ "$status" != 0 ] && [ -e "$old" ]; then
    if [ -e "$target" ] || [ -L "$target" ]; then rm -rf -- "$target"; fi
    mv -- "$old" "$target"
  fi
  if [ -e "$new" ] || [ -L "$new" ]; then rm -rf -- "$new"; fi
  rmdir -- "$lock" 2>/dev/null || true
  exit "$status"
}
trap finish EXIT
/usr/bin/ditto "$staged" "$new"
[ "$(ident "$new")" = vexil.client ] || exit 12
[ "$(bundle_build "$new")" = "$build" ] || exit 13
if [ -e "$target" ]; then mv -- "$target" "$old"; fi
mv -- "$new" "$target"
[ "$(ident "$target")" = vexil.client ] || exit 14
if [ "$service" = 1 ]; then /bin/bash "$target/$daemon" "$target"; fi
rm -rf -- "$old"
legacy=/Applications/qorv_client.app
if [ "$target" = /Applications/QORV.app ] && [ -d "$legacy" ] && [ ! -L "$legacy" ] && [ "$(ident "$legacy")" = vexil.client ]; then rm -rf -- "$legacy"; fi
)SWAP";

// Waits about 120 seconds for the client to end (process id 0 skips this) and gives up with 20 if
// it is still running. The swap first runs as the current user. Its status 1, which it also
// returns on purpose when a daemon must be updated without root, may lead to a second run with
// administrator rights; 11 to 16 get no second try. After either result the work folder is deleted
// and the target opened, so the user gets an app back.
constexpr char kMacOuterTemplate[] = R"OUTER(#!/bin/sh
set -u
root=__ROOT__
target=__TARGET__
staged=__STAGED__
pid=__PID__
swap=__SWAP__
i=0
while [ "$i" -lt 120 ]; do
  if [ "$pid" = 0 ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 1
  i=$((i + 1))
done
if [ "$pid" != 0 ] && kill -0 "$pid" 2>/dev/null; then exit 20; fi
/bin/sh -c "$swap"
status=$?
if [ "$status" = 1 ]; then
  service=0
  if [ -e /Library/LaunchDaemons/vexil.client.daemon.plist ] && [ -f "$staged/Contents/Resources/install-macos-daemon.sh" ]; then service=1; fi
  parent=$(dirname -- "$target")
  if [ "$service" = 1 ] || [ ! -w "$parent" ] || [ ! -e "$target" ] || [ ! -w "$target" ]; then
    if /usr/bin/osascript -e __ADMIN__; then status=0; else status=1; fi
  fi
fi
rm -rf -- "$root"
/usr/bin/open "$target"
exit "$status"
)OUTER";

// With the ready marker present the client is started again and the work folder removed. Without
// it the folder must stay, because installLinuxPayload reads the exit status from "result" there.
// That file is written under another name and then moved, so the poll cannot see half a number.
constexpr char kLinuxTemplate[] = R"LINUX(#!/bin/sh
set -u
umask 077
root=__ROOT__
__COMMAND__ /bin/sh "$root/payload/install.sh" --gui-update __PID__ "$root/ready" >"$root/update.log" 2>&1
status=$?
if [ -f "$root/ready" ] && [ ! -L "$root/ready" ]; then
  if [ -x /usr/lib/qorv/client/qorv_client ]; then
    nohup /usr/lib/qorv/client/qorv_client </dev/null >/dev/null 2>&1 &
  fi
  rm -rf -- "$root"
else
  printf '%s\n' "$status" >"$root/result.tmp" && mv -f -- "$root/result.tmp" "$root/result"
fi
)LINUX";

// "ready" is written only once the elevated process exists; a declined prompt throws before that,
// leaving "failed" alone, and the folder stays for the polling client to read. After "ready" the
// client may already be gone, so a later failure starts it again and the script deletes the folder
// itself.
constexpr char kWindowsTemplate[] = R"PS($ErrorActionPreference = 'Stop'
$root = __ROOT__
$powershell = [System.IO.Path]::Combine([Environment]::SystemDirectory, 'WindowsPowerShell\v1.0\powershell.exe')
$installer = [System.IO.Path]::Combine($root, 'payload\install-windows-service.ps1')
$ready = [System.IO.Path]::Combine($root, 'ready')
$failed = [System.IO.Path]::Combine($root, 'failed')
$client = [System.IO.Path]::Combine([Environment]::GetFolderPath('ProgramFiles'), 'QORV\qorv_client.exe')
try {
  $installerArguments = '-NoProfile -ExecutionPolicy Bypass -File "' + $installer + '" -WaitForPid ' + '__PID__'
  $elevated = Start-Process -FilePath $powershell -Verb RunAs -PassThru -ArgumentList $installerArguments
  Set-Content -LiteralPath $ready -Value 'ready' -Encoding ASCII
  $elevated.WaitForExit()
  if ($elevated.ExitCode -ne 0) { throw 'Installer failed' }
  Start-Process -FilePath $client
} catch {
  if (Test-Path -LiteralPath $ready) {
    try { Start-Process -FilePath $client } catch { }
  }
  Set-Content -LiteralPath $failed -Value 'failed' -Encoding ASCII
} finally {
  if (Test-Path -LiteralPath $ready) {
    Remove-Item -LiteralPath $root -Recurse -Force -ErrorAction SilentlyContinue
  }
}
)PS";

}  // namespace

// Returns the path unchanged or refuses it; nothing is repaired. A space (0x20) passes, a tab
// (0x09) does not.
QString cleanUpdatePath(const QString &text) {
    if (text.isEmpty()) failUpdateFormat("Invalid update path");
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) failUpdateFormat("Invalid update path");
    }
    return text;
}

// Inside single quotes a shell treats everything literally except the quote itself, so each one
// closes the string, adds a double-quoted apostrophe and reopens it: it's becomes 'it'"'"'s'.
QString shellQuote(const QString &text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\"'\"'")) + u'\'';
}

QString powershellQuote(const QString &text) {
    const QString clean = cleanUpdatePath(text);
    QString out = QStringLiteral("'");
    for (QChar c : clean) {
        out += c;
        const char16_t u = c.unicode();
        // PowerShell also accepts the typographic quotes U+2018 to U+201B as single quotes, so
        // they are doubled like the plain one: O'Neil becomes 'O''Neil'.
        if (u == 0x27 || (u >= 0x2018 && u <= 0x201b)) out += c;
    }
    return out + u'\'';
}

QString appleScriptQuote(const QString &text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            // The swap script spans many lines, so its line breaks are escaped rather than refused
            // like other control characters.
            out += QStringLiteral("\\n");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            failUpdateFormat("Invalid update path");
        } else {
            out += c;
        }
    }
    return out + u'"';
}

// Works in one pass over the template and never scans inserted values again, so a path that
// happens to contain __PID__ stays as it is. This matters for __SWAP__, whose value is itself a
// filled script.
QString fillScriptTemplate(const QString &templ, const QList<QPair<QString, QString>> &values) {
    static const QRegularExpression placeholder(QStringLiteral("__[A-Z]+__"));
    QString out;
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(templ); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(templ).mid(at, match.capturedStart() - at);
        const QString name = match.captured();
        bool known = false;
        for (const auto &[key, value] : values) {
            if (key == name) {
                out += value;
                known = true;
                break;
            }
        }
        // A name without a value stays in the text as written.
        if (!known) out += name;
        at = match.capturedEnd();
    }
    out += QStringView(templ).mid(at);
    return out;
}

QString powershellExpandCommand(const QString &zipPath, const QString &payloadPath) {
    return QStringLiteral("Expand-Archive -LiteralPath ") + powershellQuote(zipPath) +
           QStringLiteral(" -DestinationPath ") + powershellQuote(payloadPath) + QStringLiteral(" -Force");
}

QString windowsUpdateScript(std::int64_t processId, const QString &workFolder) {
    if (processId < 0) failUpdateFormat("Invalid update plan");
    // Windows PowerShell reads a script file without a byte order mark in the system's legacy code
    // page, which would garble a work folder with non-ASCII letters.
    return QChar(0xfeff) + fillScriptTemplate(QString::fromUtf8(kWindowsTemplate),
                                              {{QStringLiteral("__ROOT__"), powershellQuote(workFolder)},
                                               {QStringLiteral("__PID__"), QString::number(processId)}});
}

// Chooses the bundle to replace: /Users/me/Apps/QORV.app/Contents/MacOS/x gives
// /Users/me/Apps/QORV.app. An executable outside a bundle, or a bundle in a place that does not
// last, gives the fallback in /Applications.
QString macUpdateTarget(const QString &executablePath, const QString &tempFolder) {
    const QString fallback = QStringLiteral("/Applications/QORV.app");
    static const QRegularExpression bundle(QStringLiteral("^(.*\\.app)/Contents/MacOS/[^/]+$"));
    const auto match = bundle.match(executablePath);
    if (!match.hasMatch()) return fallback;
    const QString candidate = match.captured(1);
    if (candidate.isEmpty() || hasLineBreakOrNul(candidate)) failUpdateFormat("Invalid update path");
    QStringList transient{QStringLiteral("/Volumes/"), QStringLiteral("/tmp/"), QStringLiteral("/private/tmp/"),
                          QStringLiteral("/var/folders/"), QStringLiteral("/private/var/folders/")};
    QString temp = tempFolder;
    while (temp.size() > 1 && temp.endsWith(u'/')) temp.chop(1);
    // An empty folder would add the prefix "/", which matches every absolute path and would always
    // force the fallback.
    if (!temp.isEmpty() && temp != u"/") {
        transient << temp + u'/';
        // On macOS /tmp and /var are links into /private, and the executable path arrives with
        // links resolved, so both spellings are needed.
        if (!temp.startsWith(u"/private/")) transient << QStringLiteral("/private") + temp + u'/';
    }
    for (const QString &prefix : transient) {
        if (candidate.startsWith(prefix)) return fallback;
    }
    // A bundle with this name is not updated in place; the swap script removes the copy in
    // /Applications after installing QORV.app there.
    if (candidate.endsWith(u"/qorv_client.app")) return fallback;
    return candidate;
}

QString macUpdateScript(std::int64_t build, const QString &workFolder, std::int64_t processId,
                        const QString &stagedBundle, const QString &target) {
    if (processId < 0 || build < 1 || !target.endsWith(u".app")) failUpdateFormat("Invalid update plan");
    // Checked here because appleScriptQuote would escape a line break in a path instead of
    // refusing it.
    for (const QString *path : {&stagedBundle, &target, &workFolder}) cleanUpdatePath(*path);
    // The last folder name becomes the nonce: /tmp/qorv-installer-Ab12Cd stages the new bundle as
    // QORV.app.update-new-qorv-installer-Ab12Cd beside the target, so the final step is a rename
    // within one folder.
    const QStringList segments = workFolder.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty()) failUpdateFormat("Invalid update path");
    const QString swap = fillScriptTemplate(QString::fromUtf8(kMacSwapTemplate),
                                            {{QStringLiteral("__TARGET__"), shellQuote(target)},
                                             {QStringLiteral("__STAGED__"), shellQuote(stagedBundle)},
                                             {QStringLiteral("__BUILD__"), shellQuote(QString::number(build))},
                                             {QStringLiteral("__NONCE__"), shellQuote(segments.last())}});
    // The layers are quoted in the reverse of the order in which they are read: for the shell that
    // "do shell script" starts, then as an AppleScript string, and last, when __ADMIN__ is filled,
    // for the outer script's shell.
    const QString admin = QStringLiteral("do shell script ") +
                          appleScriptQuote(QStringLiteral("/bin/sh -c ") + shellQuote(swap)) +
                          QStringLiteral(" with administrator privileges");
    return fillScriptTemplate(QString::fromUtf8(kMacOuterTemplate),
                              {{QStringLiteral("__ROOT__"), shellQuote(workFolder)},
                               {QStringLiteral("__TARGET__"), shellQuote(target)},
                               {QStringLiteral("__STAGED__"), shellQuote(stagedBundle)},
                               {QStringLiteral("__PID__"), QString::number(processId)},
                               {QStringLiteral("__SWAP__"), shellQuote(swap)},
                               {QStringLiteral("__ADMIN__"), shellQuote(admin)}});
}

// An empty word list is valid: the installer then runs directly, as when the user is already root.
// Otherwise the line starts with the elevation tool, such as '/usr/bin/pkexec' /bin/sh.
QString linuxUpdateScript(std::int64_t processId, const QStringList &commandWords, const QString &workFolder) {
    const auto absoluteClean = [](const QString &text) { return text.startsWith(u'/') && !hasLineBreakOrNul(text); };
    if (!absoluteClean(workFolder) || processId <= 1) throw UpdateFormatError("Invalid Linux handoff");
    QStringList quoted;
    for (const QString &word : commandWords) {
        // Absolute words keep the elevation tool from being looked up through PATH.
        if (!absoluteClean(word)) throw UpdateFormatError("Invalid Linux handoff");
        quoted << shellQuote(word);
    }
    return fillScriptTemplate(QString::fromUtf8(kLinuxTemplate),
                              {{QStringLiteral("__ROOT__"), shellQuote(workFolder)},
                               {QStringLiteral("__PID__"), QString::number(processId)},
                               {QStringLiteral("__COMMAND__"), quoted.join(u' ')}});
}

}  // namespace qorv
