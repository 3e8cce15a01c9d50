// qorv_sandbox STATE_DIR [--fault NAME]... [--speed-mbit N] [--port ROLE=PORT]... [--quiet]
//
// Serves the local stand-ins of the service's endpoints on 127.0.0.1 for the sandbox build (see
// sandbox.h). The ports default to those of settings/sandbox.cmake, the intranet portal's plain
// HTTP to 8448 (--port intranet=PORT); the control port (8449 by default) switches faults while
// it runs:
//   curl --cacert STATE_DIR/tls/ca.pem -X POST https://127.0.0.1:8449/control/faults/revoked
// Prints "ready <demo access link>" on stdout once every port listens; stops on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <map>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QUrl>

#include <qorv/settings.h>

#include "sandbox.h"

using namespace qorv::sandbox;

namespace {

// A self-pipe: onStopSignal writes to the second end and the notifier in main watches the first.
// Both stay at -1 until main calls pipe().
int stopPipe[2] = {-1, -1};

// Does no more than write one byte, because write() may be called from a signal handler and Qt's
// functions may not. The byte's value carries no meaning; its arrival is what wakes the event
// loop.
void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

quint16 portOf(const QString &urlOrHost, quint16 fallback) {
    const QUrl url(urlOrHost.contains(QLatin1String("://")) ? urlOrHost : QStringLiteral("https://") + urlOrHost);
    return quint16(url.port(fallback));
}

// The ports the sandbox build's settings expect; the same defaults in any other build.
std::map<Role, quint16> defaultPorts() {
    const bool sandbox = QLatin1String(qorv::settings::kProfile) == QLatin1String("sandbox");
    const auto from = [&](const char *setting, quint16 fallback) {
        return sandbox ? portOf(QString::fromUtf8(setting), fallback) : fallback;
    };
    return {{Role::subscription, from(qorv::settings::kSubscriptionHost, 8443)},
            {Role::controlPanel, from(qorv::settings::kControlPanelHost, 8444)},
            {Role::speedTest, from(qorv::settings::kSpeedTestHost, 8445)},
            {Role::trace, from(qorv::settings::kTraceUrl, 8446)},
            {Role::releasePrimary, from(qorv::settings::kReleaseBasePrimary, 8447)},
            {Role::control, 8449}};
}

constexpr quint16 kIntranetPort = 8448;

// Being noreturn, it lets the checks in main act as guards: the code after a failed check, such as
// the use of *role, is not reached. Bad arguments exit with 2, a failed start with 1.
[[noreturn]] void usage(const char *message) {
    std::fprintf(stderr,
                 "%s\nusage: qorv_sandbox STATE_DIR [--fault NAME]... [--speed-mbit N] [--port ROLE=PORT]... [--quiet]\n"
                 "faults: %s\n",
                 message, qPrintable(faultNames().join(QStringLiteral(", "))));
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    SandboxOptions options;
    options.ports = defaultPorts();
    options.intranetPort = kIntranetPort;
    bool quiet = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--fault")) {
            if (args.isEmpty()) usage("--fault needs a name");
            options.faults << args.takeFirst();
        } else if (arg == QLatin1String("--speed-mbit")) {
            bool ok = false;
            // With no value left, ok stays false, so the one check below covers a missing value,
            // "abc" and "0" alike. The upper limit is applied later, by setSpeedMbit.
            options.speedMbit = args.isEmpty() ? 0 : args.takeFirst().toInt(&ok);
            if (!ok || options.speedMbit < 1) usage("--speed-mbit needs a positive number");
        } else if (arg == QLatin1String("--port")) {
            // value() gives an empty string for a missing half, so both halves can be looked up
            // before the size is tested. "trace=9000" passes; "trace", "trace=70000" and
            // "trace=1=2" end in usage().
            const QStringList pair = args.isEmpty() ? QStringList() : args.takeFirst().split(u'=');
            bool ok = false;
            const auto role = roleNamed(pair.value(0));
            const bool intranet = pair.value(0) == QLatin1String("intranet");
            const uint port = pair.value(1).toUInt(&ok);
            if (pair.size() != 2 || (!role && !intranet) || !ok || port > 65535) usage("--port needs ROLE=PORT");
            if (intranet) options.intranetPort = quint16(port);
            else options.ports[*role] = quint16(port);
        } else if (arg == QLatin1String("--quiet")) {
            quiet = true;
        } else if (arg.startsWith(u'-') || !options.stateDir.isEmpty()) {
            usage("unknown argument");
        } else {
            options.stateDir = QDir(arg).absolutePath();
        }
    }
    if (options.stateDir.isEmpty()) usage("STATE_DIR is required");
    if (!quiet) {
        // Prints the masked path, so that tokens carried in request paths stay out of the
        // terminal.
        options.log = [](Role role, const qorv::test::RecordedRequest &request, int status) {
            std::fprintf(stderr, "%-17s %-6s %s -> %d\n", qPrintable(roleName(role)), request.method.constData(),
                         maskedPath(request.path).constData(), status);
        };
    }

    // The pipe has to exist before the handlers are installed, since they write to it. A signal
    // that comes while the sandbox is still starting leaves its byte in the pipe, and the notifier
    // quits the loop once exec() runs.
    if (::pipe(stopPipe) != 0) return 1;
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    try {
        Sandbox sandbox(options);
        // Reached only when the constructor did not throw. This is the one line on stdout; the
        // list of origins goes to stderr, so a script can read the link alone.
        std::printf("ready %s/api/v1/sub/%s\n", qPrintable(sandbox.origin(Role::subscription)), qPrintable(demoToken()));
        for (Role role : kRoles)
            std::fprintf(stderr, "%-17s %s\n", qPrintable(roleName(role)), qPrintable(sandbox.origin(role)));
        std::fprintf(stderr, "%-17s http://127.0.0.1:%u\n", "intranet", unsigned(sandbox.intranetPort()));
        // stdout is buffered in blocks when it is a pipe, so without the flush a waiting script
        // would not see the line while exec() runs.
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qorv_sandbox: %s\n", e.what());
        return 1;
    }
}
