// The sealed secure store with a 1 MiB profile cache in it, as after a large profile was applied,
// each path paired in every iteration with its baseline: a small write (a journal record) against
// the profile's write (a whole rewrite), the profile's write against a plain durable replacement
// of a file of its size, opening against a plain read. Reads are served from memory once the file
// was opened. The keychain is a key in memory, except in the benchmarks of the real keychain at
// the end (registered only in a keyring session: run under tests/platform/run_with_keyring.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <sodium.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <qt6keychain/keychain.h>

#include "app/platform/atomic_file.h"
#include "app/platform/keychain_key_provider.h"
#include "app/platform/sealed_file_store.h"
#include "base/async.h"
#include "bench/support/paired.h"

namespace {

using qorv::KeychainKeyProvider;
using qorv::KeyProvider;
using qorv::SealedFileStore;

class MemoryKeys final : public KeyProvider {
public:
    qorv::Task<std::optional<QByteArray>> loadKey() override { co_return std::optional<QByteArray>(key_); }
    qorv::Task<> storeKey(QByteArray key) override {
        key_ = std::move(key);
        co_return;
    }

    const std::optional<QByteArray> &key() const { return key_; }

private:
    std::optional<QByteArray> key_;
};

// The store's operations complete on the calling thread; the loop is pumped in case one posts.
template <typename T>
T run(qorv::Task<T> task) {
    auto future = qorv::SharedFuture<T>::fromTask(std::move(task));
    for (int i = 0; !future.isReady(); ++i) {
        if (i > 1'000'000) throw std::runtime_error("store operation did not finish");
        QCoreApplication::processEvents();
    }
    if constexpr (std::is_void_v<T>) {
        future.get();
    } else {
        return T(future.get());
    }
}

constexpr qsizetype kProfileBytes = 1 << 20;
const QString kProfileKey = QStringLiteral("profile_cache_v2");
const QString kLinkKey = QStringLiteral("subscription");
const QString kLink = QStringLiteral("https://sub.example/api/v1/sub/AbCdEfGhIjKlMnOpQrSt");

// About 1 MiB of profile-like JSON (quotes and all, so the store's own encoding has work to do).
QString profileText(char variant) {
    QString out = QStringLiteral(R"({"outbounds":[)");
    for (int i = 0; out.size() < kProfileBytes - 200; ++i) {
        out += QStringLiteral(R"({"type":"vless","tag":"node-%1","server":"node%1.example","server_port":443,)"
                              R"("uuid":"00000000-0000-0000-0000-%2","tls":{"enabled":true,"server_name":"cdn.example"}},)")
                   .arg(i)
                   .arg(100000 + i);
    }
    out += QStringLiteral(R"({"type":"direct","tag":"direct-%1"}]})").arg(QChar::fromLatin1(variant));
    return out;
}

// A folder with a sealed store holding the profile and the link, and the key that opens it.
struct Filled {
    QTemporaryDir dir;
    std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
    QString path = dir.path() + QStringLiteral("/secure-store.sealed");

    Filled() {
        if (!dir.isValid()) throw std::runtime_error("no temporary folder");
        auto store = open();
        run(store->write(kProfileKey, profileText('a')));
        run(store->write(kLinkKey, kLink));
    }
    std::shared_ptr<SealedFileStore> open() const { return std::make_shared<SealedFileStore>(path, keys); }
};

void BM_ReadSmallKeyWarm(benchmark::State &state) {
    Filled filled;
    auto store = filled.open();
    run(store->read(kLinkKey));
    for (auto _ : state) benchmark::DoNotOptimize(run(store->read(kLinkKey)));
}
BENCHMARK(BM_ReadSmallKeyWarm)->Unit(benchmark::kMicrosecond);

void BM_ReadProfileWarm(benchmark::State &state) {
    Filled filled;
    auto store = filled.open();
    if (run(store->read(kProfileKey)).value_or(QString()).size() < kProfileBytes - 200) {
        state.SkipWithError("the profile was not stored");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(run(store->read(kProfileKey)));
    state.SetBytesProcessed(state.iterations() * kProfileBytes);
}
BENCHMARK(BM_ReadProfileWarm)->Unit(benchmark::kMicrosecond);

QByteArray plainRead(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no file");
    return file.readAll();
}

// Temporary file, fsync, rename and folder fsync of `bytes`: what any durable replacement costs.
void plainAtomicWrite(const QString &path, const QByteArray &bytes) {
    const QByteArray target = QFile::encodeName(path), temp = target + ".plain-tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        throw std::runtime_error("plain write failed");
    ::close(fd);
    if (::rename(temp.constData(), target.constData()) != 0) throw std::runtime_error("plain rename failed");
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

// The store's file reader against a plain read of the same file (it reads exactly the file).
void BM_ReadWholeFile_vs_PlainRead(benchmark::State &state) {
    Filled filled;
    qorv::bench::paired(
        state, [&] { benchmark::DoNotOptimize(qorv::readWholeFile(filled.path, 64 * 1024 * 1024)); },
        [&] { benchmark::DoNotOptimize(plainRead(filled.path)); });
}
BENCHMARK(BM_ReadWholeFile_vs_PlainRead)->Unit(benchmark::kMicrosecond);

// The start-up read: a fresh store opens the file, unseals and parses the whole object; beside a
// plain read of the same file.
void BM_OpenAndReadSmallKey_vs_PlainRead(benchmark::State &state) {
    Filled filled;
    qorv::bench::paired(
        state,
        [&] {
            auto store = filled.open();
            benchmark::DoNotOptimize(run(store->read(kLinkKey)));
        },
        [&] { benchmark::DoNotOptimize(plainRead(filled.path)); });
}
BENCHMARK(BM_OpenAndReadSmallKey_vs_PlainRead)->Unit(benchmark::kMillisecond);

// What cannot be avoided in opening: reading the file and decrypting it (magic, nonce,
// XChaCha20-Poly1305 ciphertext), without parsing, into a buffer kept across calls.
void readAndDecrypt(const QString &path, const QByteArray &key, std::string &plain) {
    const QByteArray file = plainRead(path);
    const auto *p = reinterpret_cast<const unsigned char *>(file.constData());
    const std::size_t head = 4 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    plain.resize(std::size_t(file.size()) - head - crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long n = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(plain.data()), &n, nullptr,
                                                   p + head, std::size_t(file.size()) - head, p, 4, p + 4,
                                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        throw std::runtime_error("the file does not decrypt");
    benchmark::DoNotOptimize(plain.data());
}

// The same opening beside reading and decrypting alone. The ratio is what is ours.
// Opening the filled store and reading the small key, beside reading and decrypting its file.
template <typename FilledStore>
void openBesideReadAndDecrypt(benchmark::State &state, FilledStore &filled, const QByteArray &key) {
    std::string plain;
    qorv::bench::paired(
        state,
        [&] {
            auto store = filled.open();
            benchmark::DoNotOptimize(run(store->read(kLinkKey)));
        },
        [&] { readAndDecrypt(filled.path, key, plain); });
}

void BM_OpenAndReadSmallKey_vs_ReadAndDecrypt(benchmark::State &state) {
    Filled filled;
    openBesideReadAndDecrypt(state, filled, filled.keys->key().value_or(QByteArray()));
}
BENCHMARK(BM_OpenAndReadSmallKey_vs_ReadAndDecrypt)->Unit(benchmark::kMillisecond);

// A small write beside the profile (an install id, a report) against writing the profile itself
// (each refresh that applies one): the ratio is what a small write costs of a large one.
void BM_WriteSmallKey_vs_WriteProfile(benchmark::State &state) {
    Filled filled;
    auto store = filled.open();
    const QString a = profileText('a'), b = profileText('b');
    int n = 0;
    qorv::bench::paired(
        state, [&] { run(store->write(QStringLiteral("report"), QString::number(++n))); },
        [&] { run(store->write(kProfileKey, n % 2 ? b : a)); });
}
BENCHMARK(BM_WriteSmallKey_vs_WriteProfile)->Unit(benchmark::kMillisecond);

// The profile write against a plain durable replacement of a file of the same size.
void BM_WriteProfile_vs_PlainAtomicWrite(benchmark::State &state) {
    Filled filled;
    auto store = filled.open();
    const QString a = profileText('a'), b = profileText('b');
    const QByteArray same = plainRead(filled.path);
    const QString plainPath = filled.dir.path() + QStringLiteral("/plain.bin");
    bool flip = false;
    qorv::bench::paired(
        state,
        [&] {
            flip = !flip;
            run(store->write(kProfileKey, flip ? b : a));
        },
        [&] { plainAtomicWrite(plainPath, same); });
}
BENCHMARK(BM_WriteProfile_vs_PlainAtomicWrite)->Unit(benchmark::kMillisecond);

// A small write against a plain durable replacement of a small file.
void BM_WriteSmallKey_vs_PlainAtomicWrite(benchmark::State &state) {
    Filled filled;
    auto store = filled.open();
    const QString plainPath = filled.dir.path() + QStringLiteral("/plain.bin");
    const QByteArray small(128, 'x');
    int n = 0;
    qorv::bench::paired(
        state, [&] { run(store->write(QStringLiteral("report"), QString::number(++n))); },
        [&] { plainAtomicWrite(plainPath, small); });
}
BENCHMARK(BM_WriteSmallKey_vs_PlainAtomicWrite)->Unit(benchmark::kMillisecond);

// ---- the real keychain: QtKeychain against gnome-keyring's Secret Service in a private D-Bus
// session. Run the program under tests/platform/run_with_keyring.sh; without QORV_TEST_KEYRING
// these are not registered.

const QString kBenchService = QStringLiteral("QORV Client bench");

// A store holding the profile and the link under a key in the keyring, and that key.
struct FilledInKeyring {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/secure-store.sealed");
    QByteArray key;

    FilledInKeyring() {
        if (!dir.isValid()) throw std::runtime_error("no temporary folder");
        auto store = open();
        run(store->write(kProfileKey, profileText('a')));
        run(store->write(kLinkKey, kLink));
        key = run(KeychainKeyProvider(kBenchService).loadKey()).value_or(QByteArray());
        if (key.size() != KeyProvider::kKeyBytes) throw std::runtime_error("no key in the keyring");
    }
    // As at start-up: a new store asking a new provider.
    std::shared_ptr<SealedFileStore> open() const {
        return std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(kBenchService));
    }
};

// One D-Bus round trip into the Secret Service daemon (a property of its service object), as the
// yardstick for what a key lookup asks of it.
void secretServiceRoundTrip() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
    if (QDBusConnection::sessionBus().call(call).type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error("no reply from the Secret Service");
}

// Opening with the key from the keyring (the process has asked it before) beside reading and
// decrypting alone.
void BM_OpenWithKeychain_vs_ReadAndDecrypt(benchmark::State &state) {
    FilledInKeyring filled;
    openBesideReadAndDecrypt(state, filled, filled.key);
}

// The key lookup alone beside one round trip into the daemon: the ratio is about how many round
// trips' worth a lookup costs.
void BM_KeychainLoadKey_vs_SecretServiceRoundTrip(benchmark::State &state) {
    FilledInKeyring filled;
    qorv::bench::paired(
        state, [&] { benchmark::DoNotOptimize(run(KeychainKeyProvider(kBenchService).loadKey())); },
        [&] { secretServiceRoundTrip(); });
}

// Runs a QtKeychain job to its end, pumping the loop.
void runKeychainJob(QKeychain::Job &job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, [&done](QKeychain::Job *) { done = true; });
    job.start();
    for (int i = 0; !done; ++i) {
        if (i > 10'000'000) throw std::runtime_error("keychain job did not finish");
        QCoreApplication::processEvents();
    }
    if (job.error() != QKeychain::NoError) throw std::runtime_error("keychain job failed");
}

// The key as the provider keeps it (binary data, which QtKeychain looks up only after a first
// search for a text entry misses) beside an entry of text of the same size (found by the first
// search): the ratio is what that second search costs.
void BM_KeychainBinaryLookup_vs_TextLookup(benchmark::State &state) {
    FilledInKeyring filled;
    const QString textEntry = QStringLiteral("bench-text-entry");
    {
        QKeychain::WritePasswordJob write(kBenchService);
        write.setKey(textEntry);
        write.setTextData(QString::fromLatin1(filled.key.toBase64()));
        runKeychainJob(write);
    }
    qorv::bench::paired(
        state, [&] { benchmark::DoNotOptimize(run(KeychainKeyProvider(kBenchService).loadKey())); },
        [&] {
            QKeychain::ReadPasswordJob read(kBenchService);
            read.setKey(textEntry);
            runKeychainJob(read);
            benchmark::DoNotOptimize(read.textData());
        });
}

// The opening at start-up: the first in a new process, whose keychain client starts cold (its
// connection to the daemon and its session with it are made on the first lookup). Each
// iteration runs this program once with --first-open, which opens the store and reads and
// decrypts the file (in alternating order) and prints both times.
void BM_FirstOpenInAProcess_vs_ReadAndDecrypt(benchmark::State &state) {
    FilledInKeyring filled;
    qorv::bench::PairedTotals totals;
    bool measuredFirst = false;
    for (auto _ : state) {
        measuredFirst = !measuredFirst;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first-open"), filled.path, QString::fromLatin1(filled.key.toHex()),
                     measuredFirst ? QStringLiteral("1") : QStringLiteral("0")});
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            state.SkipWithError("the child opening failed");
            return;
        }
        const QList<QByteArray> times = child.readAllStandardOutput().trimmed().split(' ');
        if (times.size() != 2) {
            state.SkipWithError("the child printed no times");
            return;
        }
        totals.add(times[0].toDouble(), times[1].toDouble());
    }
    totals.report(state);
}

// The child of BM_FirstOpenInAProcess_vs_ReadAndDecrypt.
int firstOpen(const QString &path, const QByteArray &key, bool measuredFirst) {
    using Clock = std::chrono::steady_clock;
    std::string plain;
    double measured = 0, baseline = 0;
    for (int side = 0; side < 2; ++side) {
        const auto t0 = Clock::now();
        if ((side == 0) == measuredFirst) {
            auto store = std::make_shared<SealedFileStore>(path, std::make_shared<KeychainKeyProvider>(kBenchService));
            if (!run(store->read(kLinkKey))) return 1;
            measured = std::chrono::duration<double>(Clock::now() - t0).count();
        } else {
            readAndDecrypt(path, key, plain);
            baseline = std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    std::printf("%.9f %.9f\n", measured, baseline);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--first-open") == 0)
        return firstOpen(QString::fromLocal8Bit(argv[2]), QByteArray::fromHex(argv[3]), argv[4][0] == '1');
    if (!qEnvironmentVariableIsEmpty("QORV_TEST_KEYRING")) {
        benchmark::RegisterBenchmark("BM_OpenWithKeychain_vs_ReadAndDecrypt", BM_OpenWithKeychain_vs_ReadAndDecrypt)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_KeychainLoadKey_vs_SecretServiceRoundTrip",
                                     BM_KeychainLoadKey_vs_SecretServiceRoundTrip)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_KeychainBinaryLookup_vs_TextLookup", BM_KeychainBinaryLookup_vs_TextLookup)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_FirstOpenInAProcess_vs_ReadAndDecrypt", BM_FirstOpenInAProcess_vs_ReadAndDecrypt)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
