/*
 * Checks the quoting helpers and the update scripts generated for Windows, macOS and Linux. Shell
 * quoting, the opening part of the macOS script and the complete Linux script are really executed
 * by /bin/sh, while the Windows script is checked only as text. Hostile names are put into paths
 * and values, and the shells run inside a temporary folder, so an expanded "touch PWNED" would
 * leave a file there for the tests to find. The Linux fixture builds a work folder with a fake
 * installer, runs the script to its end and then reads what it left behind.
 */
#include "app/updates/handoff_scripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/updates/release_manifest.h"

namespace qorv {
namespace {

// Names that break naive quoting: quotes of both kinds, expansions, placeholders, unicode.
const QStringList kHostileNames{
    QStringLiteral("plain"),
    QStringLiteral("with space"),
    QStringLiteral("it's"),
    QStringLiteral("\"dq\""),
    QStringLiteral("$x ${HOME} $(touch PWNED)"),
    QStringLiteral("`touch PWNED`"),
    QStringLiteral("__PID__ __COMMAND__ __ROOT__"),
    QStringLiteral("Вася ’‘ [x] *?"),
    QStringLiteral("back\\slash;&|<>"),
};

// Arguments reach sh as separate argv items, so no quoting is added on the way. Only standard
// output comes back: the exit status and standard error are dropped, and a failed start simply
// shows as empty output.
QByteArray runSh(const QStringList &arguments, const QString &cwd = {}) {
    QProcess sh;
    if (!cwd.isEmpty()) sh.setWorkingDirectory(cwd);
    sh.start("/bin/sh", arguments);
    sh.waitForFinished(20'000);
    return sh.readAllStandardOutput();
}

// Truncates an existing file, which lets a loop reuse one path for each script. The path is
// returned so that the call can be nested in an argument list.
QString writeText(const QString &path, const QString &text, bool executable = false) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A file that cannot be opened gives a null string, which compares equal to an empty one, so a
// missing file and an empty file look alike to the callers.
QString readText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ShellQuote, RoundTripsThroughTheShell) {
    QTemporaryDir dir;
    QStringList values = kHostileNames;
    values << QStringLiteral("line\nfeed") << QStringLiteral("tab\there") << QStringLiteral("''''") << QString();
    for (const QString &value : values) {
        // printf %s adds no line feed of its own, so even a value that contains one must come back
        // exactly.
        EXPECT_EQ(QString::fromUtf8(runSh({"-c", "printf %s " + shellQuote(value)}, dir.path())), value);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/PWNED"));
}

TEST(PowershellQuote, DoublesEveryQuoteCharacterAndRefusesControls) {
    EXPECT_EQ(powershellQuote("C:\\a'b"), "'C:\\a''b'");
    // PowerShell accepts these typographic marks as single quotes too, so each must be doubled
    // with itself; left single, it would end the literal early.
    EXPECT_EQ(powershellQuote(u"’‘‚‛"_qs), u"'’’‘‘‚‚‛‛'"_qs);
    // Dollar signs and backticks mean nothing inside a single-quoted PowerShell literal, so they
    // must pass through unchanged.
    EXPECT_EQ(powershellQuote("$x `(y) $(z) [x]"), "'$x `(y) $(z) [x]'");
    for (const QString &bad : {QStringLiteral(""), QStringLiteral("a\nb"), QStringLiteral("a\tb"), QStringLiteral("a\x7f"),
                              QStringLiteral("a\rb")}) {
        EXPECT_THROW(powershellQuote(bad), UpdateFormatError) << bad.toStdString();
    }
    EXPECT_EQ(powershellExpandCommand("C:\\T\\it's\\update.zip", "C:\\T\\it's\\payload"),
              "Expand-Archive -LiteralPath 'C:\\T\\it''s\\update.zip' -DestinationPath 'C:\\T\\it''s\\payload' -Force");
}

TEST(WindowsUpdateScript, QuotesTheRootOnceAndKeepsPathsOutOfExpandingStrings) {
    const QString root = u"C:\\Users\\Вася’s [x] $(calc) `t\\AppData\\Local\\Temp\\qorv-installer-ab"_qs;
    const QString script = windowsUpdateScript(4242, root);
    ASSERT_TRUE(script.startsWith(QChar(0xfeff)));
    // The byte order mark makes Windows PowerShell read the file as UTF-8; without it the Cyrillic
    // path would be decoded with the system's ANSI code page.
    EXPECT_TRUE(script.toUtf8().startsWith("\xEF\xBB\xBF$ErrorActionPreference = 'Stop'\n"));
    EXPECT_TRUE(script.contains(u"\n$root = 'C:\\Users\\Вася’’s [x] $(calc) `t\\AppData\\Local\\Temp\\qorv-installer-ab'\n"_qs));
    EXPECT_EQ(script.count(u"Вася"_qs), 1) << "the root appears only in its one quoted assignment";
    EXPECT_TRUE(script.contains("'\" -WaitForPid ' + '4242'"));
    // $PID is a read-only automatic variable and PowerShell ignores case in variable names, so
    // assigning to any spelling of it would fail when the script runs.
    EXPECT_FALSE(script.contains(QRegularExpression("\\$pid\\s*=", QRegularExpression::CaseInsensitiveOption)));
    EXPECT_TRUE(script.contains("[Environment]::SystemDirectory, 'WindowsPowerShell\\v1.0\\powershell.exe'"));
    EXPECT_TRUE(script.contains("-Verb RunAs"));
    EXPECT_FALSE(script.contains(QRegularExpression("(Test-Path|Set-Content|Remove-Item) -Path"))) << "-LiteralPath only: [ ] are wildcards";
    // The exact count means that adding or dropping a -LiteralPath in the script needs a matching
    // change here.
    EXPECT_EQ(script.count("-LiteralPath"), 5);
    // Outside its single-quoted literals (where PowerShell also closes on ’ ‘ ‚ ‛) the script has
    // no double-quoted string at all, so no path is ever expanded.
    QString outside = script;
    // Removes each literal as an opening quote, then non-quote characters or pairs of quotes, then
    // a closing quote. For 'a''b' the middle pair counts as content, so the whole text goes in one
    // match and only real code remains to be searched.
    outside.remove(QRegularExpression(u"['’‘‚‛](?:[^'’‘‚‛]|['’‘‚‛]{2})*['’‘‚‛]"_qs));
    EXPECT_FALSE(outside.contains(u'"')) << outside.toStdString();
    EXPECT_FALSE(outside.contains(u"Вася"_qs));
    EXPECT_THROW(windowsUpdateScript(1, "C:\\a\nb"), UpdateFormatError);
}

TEST(MacUpdateTarget, InstallsTransientBundlesIntoApplications) {
    const QString apps = "/Applications/QORV.app";
    // The bundle on the Desktop is the one case updated where it stands; the others fall back to
    // /Applications. The temporary locations appear with and without /private because macOS links
    // /tmp and /var there, and the supplied temp folder is matched in both forms as well.
    const std::vector<std::pair<QString, QString>> cases{
        {"/Volumes/QORV/QORV.app/Contents/MacOS/qorv", apps},
        {"/private/var/folders/ab/T/AppTranslocation/X/d/QORV.app/Contents/MacOS/qorv", apps},
        {"/var/folders/ab/QORV.app/Contents/MacOS/qorv", apps},
        {"/tmp/QORV.app/Contents/MacOS/qorv", apps},
        {"/private/tmp/QORV.app/Contents/MacOS/qorv", apps},
        {"/Users/me/T/QORV.app/Contents/MacOS/qorv", apps},  // the system temp folder below
        {"/private/Users/me/T/QORV.app/Contents/MacOS/qorv", apps},
        {"/Users/me/Desktop/QORV.app/Contents/MacOS/qorv", "/Users/me/Desktop/QORV.app"},
        {"/Applications/Tools/qorv_client.app/Contents/MacOS/qorv", apps},
        {"/usr/local/bin/qorv", apps},
        {"/Users/me/QORV.app/Contents/MacOS/sub/qorv", apps},
    };
    for (const auto &[exe, target] : cases) EXPECT_EQ(macUpdateTarget(exe, "/Users/me/T/"), target) << exe.toStdString();
}

TEST(MacUpdateScript, ParsesUnderDashWithHostilePaths) {
    QTemporaryDir dir;
    for (const QString &name : kHostileNames) {
        const QString root = dir.path() + "/qorv-installer-" + name;
        const QString script = macUpdateScript(61, root, 4242, root + "/payload/QORV.app", "/Users/" + name + "/QORV.app");
        const QString path = writeText(dir.path() + "/update.sh", script);
        QProcess check;
        // The -n option parses without executing, so the script's install steps never run here.
        check.start("dash", {"-n", path});
        check.waitForFinished();
        EXPECT_EQ(check.exitCode(), 0) << name.toStdString() << check.readAllStandardError().toStdString();
        // The swap script the outer one runs: its variables come out as given, and it parses.
        const QString head = script.left(script.indexOf("\ni=0\n"));
        // The probe runs only the text before the "i=0" line, where swap, root, target and pid are
        // already set. That marker has to stay in the generated script: without it indexOf gives
        // -1, and left(-1) returns the whole text. The values are printed only if dash accepts
        // $swap, so a syntax error in it shows up as empty output.
        const QString probe = writeText(dir.path() + "/probe.sh",
                                        head + "\nprintf '%s\\n' \"$swap\" | dash -n && printf '%s|%s|%s' \"$root\" \"$target\" \"$pid\"\n");
        EXPECT_EQ(QString::fromUtf8(runSh({probe}, dir.path())),
                  root + "|/Users/" + name + "/QORV.app|4242")
            << name.toStdString();
        // Three layers of quoting meet here: a single-quoted shell argument holds an AppleScript
        // string, which in turn holds another shell command.
        EXPECT_TRUE(script.contains("/usr/bin/osascript -e 'do shell script \"/bin/sh -c "));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/PWNED"));
    // Each call spoils a plan that is otherwise like the accepted ones: a first number of 0, a pid
    // of -1, a target without the .app ending, and a bundle path containing a line feed.
    EXPECT_THROW(macUpdateScript(0, "/t/w", 1, "/t/w/payload/QORV.app", "/Applications/QORV.app"), UpdateFormatError);
    EXPECT_THROW(macUpdateScript(61, "/t/w", -1, "/t/w/payload/QORV.app", "/Applications/QORV.app"), UpdateFormatError);
    EXPECT_THROW(macUpdateScript(61, "/t/w", 1, "/t/w/payload/QORV.app", "/Applications/QORV"), UpdateFormatError);
    EXPECT_THROW(macUpdateScript(61, "/t/w", 1, "/t/w\n/QORV.app", "/Applications/QORV.app"), UpdateFormatError);
}

TEST(AppleScriptQuote, EscapesAndRefusesControls) {
    // The backslash and the double quote each gain a backslash, and the real line feed becomes the
    // two characters \n. Other control characters, such as the tab and backspace below, are
    // refused.
    EXPECT_EQ(appleScriptQuote("a\\b\"c\nd"), "\"a\\\\b\\\"c\\nd\"");
    EXPECT_THROW(appleScriptQuote("a\tb"), UpdateFormatError);
    EXPECT_THROW(appleScriptQuote("a\bb"), UpdateFormatError);
}

TEST(FillScriptTemplate, ReplacesInOnePass) {
    // The value for __ROOT__ itself contains __PID__ and __COMMAND__. Replacing one key after
    // another would turn that inner __PID__ into 7; a single pass leaves inserted text alone, and
    // an unknown __OTHER__ stays as it is.
    EXPECT_EQ(fillScriptTemplate("r=__ROOT__ p=__PID__ c=__COMMAND__ __OTHER__",
                                 {{"__ROOT__", "'/t/__PID__ __COMMAND__'"}, {"__PID__", "7"}, {"__COMMAND__", "'/x'"}}),
              "r='/t/__PID__ __COMMAND__' p=7 c='/x' __OTHER__");
}

// The Linux hand-off for real: a fake installer in the payload, a fake elevation command, roots
// that break naive quoting.
class LinuxUpdateScriptRun : public ::testing::Test {
protected:
    // What one run left behind, read after the shell has finished. When the script removed its
    // work folder, log and result are empty because their files went with it.
    struct Run {
        QString root;
        QString log;
        QString result;
        bool rootLeft = false;
    };

    // The installer is written without the executable bit, which is enough because the script
    // starts it through /bin/sh. An empty elevation list runs it directly.
    Run run(const QString &name, const QString &installer, const QStringList &elevation) {
        const QString root = dir.path() + "/qorv-installer-" + name;
        EXPECT_TRUE(QDir().mkpath(root + "/payload"));
        writeText(root + "/payload/install.sh", installer);
        const QString script = writeText(root + "/update.sh", linuxUpdateScript(4242, elevation, root));
        runSh({script}, dir.path());
        return {root, readText(root + "/update.log"), readText(root + "/result"), QFileInfo::exists(root)};
    }

    // Both the folder and the command name contain awkward characters, so the elevation path is
    // itself a quoting test. It must be executable, since the script calls it as a command.
    QString elevation(const QString &name, const QString &body) {
        QDir().mkpath(dir.path() + "/bin " + name);
        return writeText(dir.path() + "/bin " + name + "/pk'exec", body, true);
    }

    QTemporaryDir dir;
};

TEST_F(LinuxUpdateScriptRun, ReadyHandsOverAndRemovesTheWorkFolder) {
    for (const QString &name : kHostileNames) {
        const QString pk = elevation(name, "#!/bin/sh\necho elevated\nexec \"$@\"\n");
        // The third argument is the ready path; cutting "/ready" from it gives the work folder,
        // and "/../args" then lands beside that folder, so the record survives its removal.
        // Writing "ready" last signals the hand-over.
        const Run r = run(name,
                          "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" >\"${3%/ready}/../args\"\n"
                          "printf ready >\"$3\"\n",
                          {pk});
        EXPECT_FALSE(r.rootLeft) << name.toStdString();
        EXPECT_EQ(readText(dir.path() + "/args"), "--gui-update|4242|" + r.root + "/ready\n") << name.toStdString();
        QFile::remove(dir.path() + "/args");
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/PWNED"));
}

TEST_F(LinuxUpdateScriptRun, FailuresLeaveTheStatusAndTheLog) {
    const QString name = u"it's $x `b` __PID__"_qs;
    const Run failed = run(name, "#!/bin/sh\necho broken\nexit 1\n", {});
    EXPECT_TRUE(failed.rootLeft);
    EXPECT_EQ(failed.result, "1\n");
    EXPECT_EQ(failed.log, "broken\n");

    // The next run uses the same name and thus the same work folder, so old status and log files
    // must go first.
    QDir(failed.root).removeRecursively();
    // The fake elevation exits without starting the installer, as pkexec does with 126 when the
    // user dismisses its dialog. The installer would have written the ready file, so its absence
    // proves it never ran.
    const Run refused = run(name, "#!/bin/sh\nprintf ready >\"$3\"\n", {elevation(name, "#!/bin/sh\nexit 126\n")});
    EXPECT_EQ(refused.result, "126\n");
    EXPECT_FALSE(QFileInfo::exists(refused.root + "/ready"));

    QDir(refused.root).removeRecursively();
    // The installer exits with 0 but leaves a symbolic link as its ready file. The status alone
    // does not count as success, so the work folder stays.
    const Run link = run(name, "#!/bin/sh\nln -s /etc/hostname \"$3\"\nexit 0\n", {});
    EXPECT_TRUE(link.rootLeft) << "a linked ready file is no hand-over";
    EXPECT_EQ(link.result, "0\n");
}

TEST(LinuxUpdateScript, RefusesBadPlans) {
    // Refused in turn: pid 1, a relative root, a root with a line feed, and an elevation command
    // that is not an absolute path.
    EXPECT_THROW(linuxUpdateScript(1, {}, "/tmp/w"), UpdateFormatError);
    EXPECT_THROW(linuxUpdateScript(42, {}, "tmp/w"), UpdateFormatError);
    EXPECT_THROW(linuxUpdateScript(42, {}, "/tmp/w\n"), UpdateFormatError);
    EXPECT_THROW(linuxUpdateScript(42, {"pkexec"}, "/tmp/w"), UpdateFormatError);
    // Despite its name, this holds the whole script text. With no elevation command, only a space
    // is left before /bin/sh.
    const QString root = linuxUpdateScript(42, {}, "/tmp/w");
    EXPECT_TRUE(root.contains("\n /bin/sh \"$root/payload/install.sh\" --gui-update 42 \"$root/ready\""));
    EXPECT_TRUE(root.startsWith("#!/bin/sh\nset -u\numask 077\nroot='/tmp/w'\n"));
}

}  // namespace
}  // namespace qorv
