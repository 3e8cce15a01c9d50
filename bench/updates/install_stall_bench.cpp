// A verified Linux release of 200 MiB (its payload does not compress) installed through the real
// hand-off: the artifact is read, hashed and decoded, the payload checked and extracted, the hand-off
// script and a payload installer that takes over at once run for real. A 5 ms timer on the UI
// thread measures the longest gap between two of its ticks while that happens ("ui_stall_ms"),
// next to the same timer with nothing running in the same run ("baseline_stall_ms"). The second
// benchmark does the same reading, hashing, decoding and extraction directly on the UI thread, as
// the installer did before it moved them to a worker, for comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/updates/desktop_install.h"
#include "base/digest.h"
#include "tests/updates_install/test_archives.h"

namespace {

constexpr qsizetype kPayloadBytes = 200 * 1024 * 1024;

// The release, built once into a file (and dropped from memory, as a client holds no second
// copy): install.sh marks the hand-off at once and waits for the old client.
struct Release {
    QTemporaryDir folder;
    QString path;
    QString sha256;
};

const Release &release() {
    static const std::unique_ptr<Release> built = [] {
        auto r = std::make_unique<Release>();
        QByteArray blob(kPayloadBytes, Qt::Uninitialized);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (qsizetype i = 0; i + 8 <= blob.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(blob.data() + i, &x, 8);
        }
        auto entries = qorv::test::linuxPayload(
            "0.1.60", 61,
            "#!/bin/sh\n# --gui-update\nprintf ready >\"$3\"\nwhile kill -0 \"$2\" 2>/dev/null; do sleep 0.05; done\n");
        entries.push_back(qorv::test::TestEntry::file("usr/lib/qorv/client/data.bin", blob));
        blob = {};
        const QByteArray archive = qorv::test::writeArchive(qorv::test::TestFormat::tarGz, entries);
        r->path = r->folder.path() + QStringLiteral("/release.tar.gz");
        QFile file(r->path);
        file.open(QIODevice::WriteOnly);
        file.write(archive);
        r->sha256 = QString::fromStdString(qorv::sha256Hex(archive));
        return r;
    }();
    return *built;
}

// The machine of a packaged client running as root; the tools and scripts run for real. The
// "client" the installer waits for is a child process that ends when the client would.
class BenchSystem : public qorv::InstallSystem {
public:
    explicit BenchSystem(QString temp) : temp_(std::move(temp)) {
        client_.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        client_.waitForStarted();
    }
    ~BenchSystem() override { end(); }
    std::int64_t ownPid() override { return client_.processId(); }
    QString runningPlatform() override { return QStringLiteral("linux"); }
    QString executablePath() override { return QStringLiteral("/usr/lib/qorv/client/qorv_client"); }
    QString tempFolder() override { return temp_; }
    qorv::Task<qorv::ProcessResult> run(QString program, QStringList arguments) override {
        if (program == u"/usr/bin/id") co_return qorv::ProcessResult{0, "0\n"};
        qorv::ProcessResult real = co_await InstallSystem::run(program, arguments);
        co_return real;
    }
    void terminate(int code) override {
        terminated = code;
        client_.kill();  // reaped later, outside the measurement
    }
    int terminated = -1;

private:
    void end() {
        client_.kill();
        client_.waitForFinished();
    }
    QString temp_;
    QProcess client_;
};

// The longest gap between two ticks of a 5 ms timer while body runs the event loop.
template <typename Body>
double longestGapMs(Body body) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    timer.start();
    body();
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    return static_cast<double>(longest) / 1e6;
}

void runLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

QString writeArtifact(const QString &parent) {
    const QString folder = parent + QStringLiteral("/qorv-update-bench");
    QDir().mkpath(folder);
    const QString artifact = folder + QStringLiteral("/QORV-61.tar.gz");
    QFile::copy(release().path, artifact);
    return artifact;
}

void BM_InstallLinuxRelease(benchmark::State &state) {
    const QString sha = release().sha256;
    double stall = 0, baseline = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        BenchSystem system(dir.path());
        const QString artifact = writeArtifact(dir.path());
        baseline = std::max(baseline, longestGapMs([] { runLoopFor(std::chrono::seconds(1)); }));
        state.ResumeTiming();
        bool ok = false;
        std::string failure = "the installation did not hand off";
        stall = std::max(stall, longestGapMs([&] {
            auto done = qorv::SharedFuture<bool>::fromTask(
                qorv::installDesktopArchive(artifact, 61, sha, QStringLiteral("linux"), QStringLiteral("0.1.60"), &system));
            QEventLoop loop;
            done.onReady([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
            loop.exec();
            try {
                ok = done.get();
            } catch (const std::exception &e) {
                failure = e.what();
            }
        }));
        state.PauseTiming();
        // The hand-off script removes its work folder once the "client" has ended.
        QDeadlineTimer settle(std::chrono::seconds(30));
        while (!QDir(dir.path()).entryList({QStringLiteral("qorv-installer-*")}, QDir::Dirs).isEmpty() &&
               !settle.hasExpired())
            runLoopFor(std::chrono::milliseconds(50));
        state.ResumeTiming();
        if (!ok || system.terminated != 0) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
    state.counters["ui_stall_ms"] = stall;
    state.counters["baseline_stall_ms"] = baseline;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * QFileInfo(release().path).size());
}
BENCHMARK(BM_InstallLinuxRelease)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same work done inline on the UI thread.
void BM_VerifyAndExtractOnTheUiThread(benchmark::State &state) {
    const QString sha = release().sha256;
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString artifact = writeArtifact(dir.path());
        state.ResumeTiming();
        stall = std::max(stall, longestGapMs([&] {
            QTimer::singleShot(20, [&] {
                QFile file(artifact);
                file.open(QIODevice::ReadOnly);
                const QByteArray bytes = file.readAll();
                if (QString::fromStdString(qorv::sha256Hex(bytes)) != sha) return;
                const qorv::UpdateArchive archive = qorv::decodeLinuxUpdate(bytes);
                qorv::validateLinuxPayload(archive, QStringLiteral("amd64"), 61, QStringLiteral("0.1.60"));
                QDir().mkpath(dir.path() + QStringLiteral("/payload"));
                qorv::extractLinuxUpdate(bytes, dir.path() + QStringLiteral("/payload"));
            });
            runLoopFor(std::chrono::milliseconds(100));
        }));
    }
    state.counters["ui_stall_ms"] = stall;
}
BENCHMARK(BM_VerifyAndExtractOnTheUiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
