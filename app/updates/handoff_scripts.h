#pragma once
// The texts of the hand-off scripts that install a release after the client has ended, and the
// quoting of every path and value put into them. Portable: the Windows and macOS texts are
// produced (and tested) on every platform. Coroutine-free.
#include <cstdint>

#include <QString>
#include <QStringList>

namespace qorv {

// The text, or UpdateFormatError "Invalid update path" when it is empty or holds a control
// character (C0 or DEL): none of them belongs in a path, and each can break a script's quoting.
QString cleanUpdatePath(const QString &text);

// One single-quoted POSIX shell word: every ' becomes '"'"'.
QString shellQuote(const QString &text);
// A single-quoted PowerShell literal of a clean path. PowerShell also closes a literal on the
// typographic quotes U+2018..U+201B, so each of them is doubled like '.
QString powershellQuote(const QString &text);
// A double-quoted AppleScript string: \ and " escaped, line feed as \n; other controls refused.
QString appleScriptQuote(const QString &text);

// Fills "__NAME__" placeholders in one pass over the template only: a value containing another
// placeholder's name is never rewritten.
QString fillScriptTemplate(const QString &templ, const QList<QPair<QString, QString>> &values);

// "Expand-Archive" command line for powershell.exe -Command.
QString powershellExpandCommand(const QString &zipPath, const QString &payloadPath);
// The Windows hand-off (update.ps1). Its text starts with U+FEFF: written as UTF-8 it carries the
// BOM without which PowerShell 5.1 reads the file in the ANSI code page.
QString windowsUpdateScript(std::int64_t processId, const QString &workFolder);

// The bundle to replace for the running executable's resolved path; tempFolder is the system's
// temporary folder.
QString macUpdateTarget(const QString &executablePath, const QString &tempFolder);
// Raises "Invalid update plan" / "Invalid update path".
QString macUpdateScript(std::int64_t build, const QString &workFolder, std::int64_t processId,
                        const QString &stagedBundle, const QString &target);

// Raises "Invalid Linux handoff". commandWords: empty for root, else the elevation command.
QString linuxUpdateScript(std::int64_t processId, const QStringList &commandWords, const QString &workFolder);

}  // namespace qorv
