// Start-up time, resident memory and idle wake-ups of qorv_client (with the stub application of
// the runner tests) beside a minimal Qt program that shows one frameless window.
//
//   unshare -n xvfb-run -a -s "-screen 0 1920x1080x24" bench_runner [runs]
//
// (Its own network namespace keeps the runner's single-instance name away from any other
// runner; without a DISPLAY it uses the offscreen platform.)
// Start-up: process start to the first paint of the window's content. Memory: VmRSS 500 ms after
// that paint. Wake-ups: context switches of the main thread over 10 s with the popup hidden,
// once with the tray phase "connected" and once "connecting" (the 400 ms blink).
#include <algorithm>
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

QString platform() { return qEnvironmentVariableIsSet("DISPLAY") ? QStringLiteral("xcb") : QStringLiteral("offscreen"); }

struct Runner {
    QTemporaryDir dir;
    Runner() {
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        QFile::copy(QStringLiteral(RUNNER_PROGRAM), dir.path() + QStringLiteral("/qorv_client"));
        QFile::copy(QStringLiteral(CORE_PLUGIN), dir.path() + QStringLiteral("/libqorv_core_plugin.so"));
        QFile::copy(QStringLiteral(STUB_APP), dir.path() + QStringLiteral("/data/libapp.so"));
    }
    QString events() const { return dir.path() + QStringLiteral("/events"); }
    void command(const char *line) const {
        QFile f(dir.path() + QStringLiteral("/commands"));
        f.open(QIODevice::Append);
        f.write(QByteArray(line) + '\n');
    }
    // The value after `prefix` on the first matching event line, waiting up to 10 s.
    QString waitFor(const QString &prefix) const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QFile f(events());
            if (f.open(QIODevice::ReadOnly))
                for (const QString &l : QString::fromUtf8(f.readAll()).split(u'\n'))
                    if (l.startsWith(prefix)) return l.mid(prefix.size());
            std::this_thread::sleep_for(5ms);
        }
        return {};
    }
    std::unique_ptr<QProcess> start() {
        QFile::remove(events());
        QFile::remove(dir.path() + QStringLiteral("/commands"));
        auto p = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform());
        env.insert(QStringLiteral("QORV_STUB_DIR"), dir.path());
        p->setProcessEnvironment(env);
        p->start(dir.path() + QStringLiteral("/qorv_client"), {});
        p->waitForStarted();
        return p;
    }
};

long rssKiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

long contextSwitches(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    long n = 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("voluntary_ctxt_switches:") || l.startsWith("nonvoluntary_ctxt_switches:"))
            n += l.mid(l.indexOf(':') + 1).trimmed().toLong();
    return n;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    Runner runner;
    std::vector<double> runnerMs, minimalMs, runnerRss, minimalRss;

    for (int i = 0; i < runs; ++i) {
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
        auto p = runner.start();
        const QString painted = runner.waitFor(QStringLiteral("painted "));
        if (painted.isEmpty()) {
            std::fprintf(stderr, "the runner did not paint (another runner in this network namespace?)\n");
            return 1;
        }
        runnerMs.push_back(painted.toLongLong() - t0);
        std::this_thread::sleep_for(500ms);
        runnerRss.push_back(rssKiB(p->processId()) / 1024.0);
        runner.command("quit");
        p->waitForFinished(10000);

        QProcess minimal;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform());
        minimal.setProcessEnvironment(env);
        const qint64 m0 = QDateTime::currentMSecsSinceEpoch();
        minimal.start(QStringLiteral(MINIMAL_WINDOW), {});
        minimal.waitForReadyRead(10000);
        const QByteArray line = minimal.readLine().trimmed();
        minimalMs.push_back(line.mid(8).toLongLong() - m0);
        std::this_thread::sleep_for(500ms);
        minimalRss.push_back(rssKiB(minimal.processId()) / 1024.0);
        minimal.kill();
        minimal.waitForFinished();
    }
    std::printf("platform %s, %d runs, medians\n", qPrintable(platform()), runs);
    std::printf("start-up to first paint: qorv_client %.0f ms, minimal window %.0f ms (ratio %.2f)\n", median(runnerMs),
                median(minimalMs), median(runnerMs) / std::max(1.0, median(minimalMs)));
    std::printf("resident memory after start: qorv_client %.1f MiB, minimal window %.1f MiB (ratio %.2f)\n",
                median(runnerRss), median(minimalRss), median(runnerRss) / std::max(0.1, median(minimalRss)));

    for (const char *phase : {"connected", "connecting"}) {
        auto p = runner.start();
        runner.waitFor(QStringLiteral("placementChanged"));
        runner.command(phase == std::string("connected") ? "sync connected" : "sync connecting");
        runner.waitFor(QStringLiteral("synced"));
        runner.command("hide");
        runner.command("poll 600000");  // the stub's own command poll goes quiet too
        std::this_thread::sleep_for(1500ms);
        const long before = contextSwitches(p->processId());
        std::this_thread::sleep_for(10s);
        const long after = contextSwitches(p->processId());
        std::printf("main-thread wake-ups over 10 s, popup hidden, %s: %ld\n", phase, after - before);
        p->kill();
        p->waitForFinished();
    }
    return 0;
}
