// The sealed secure store with a 1 MiB profile cache in it, as after a large profile was applied:
// every write rewrites (seals, fsyncs, renames) the whole object, so a small key's write costs
// what the profile costs; reads are served from memory once the file was opened; opening means
// unsealing and parsing everything. The keychain is a key in memory.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/platform/sealed_file_store.h"
#include "base/async.h"

namespace {

using qorv::KeyProvider;
using qorv::SealedFileStore;

class MemoryKeys final : public KeyProvider {
public:
    qorv::Task<std::optional<QByteArray>> loadKey() override { co_return std::optional<QByteArray>(key_); }
    qorv::Task<> storeKey(QByteArray key) override {
        key_ = std::move(key);
        co_return;
    }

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

// The start-up read: a fresh store opens the file, unseals and parses the whole object.
void BM_OpenAndReadSmallKey(benchmark::State &state) {
    Filled filled;
    for (auto _ : state) {
        auto store = filled.open();
        benchmark::DoNotOptimize(run(store->read(kLinkKey)));
    }
    state.SetBytesProcessed(state.iterations() * kProfileBytes);
}
BENCHMARK(BM_OpenAndReadSmallKey)->Unit(benchmark::kMillisecond);

// A small write beside the profile (an install id, a report): the whole file is rewritten.
void BM_WriteSmallKey(benchmark::State &state) {
    Filled filled;
    auto store = filled.open();
    int n = 0;
    for (auto _ : state) run(store->write(QStringLiteral("report"), QString::number(++n)));
    state.SetBytesProcessed(state.iterations() * kProfileBytes);
}
BENCHMARK(BM_WriteSmallKey)->Unit(benchmark::kMillisecond);

// The profile cache itself rewritten (each refresh that applies a profile).
void BM_WriteProfile(benchmark::State &state) {
    Filled filled;
    auto store = filled.open();
    const QString a = profileText('a'), b = profileText('b');
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        run(store->write(kProfileKey, flip ? b : a));
    }
    state.SetBytesProcessed(state.iterations() * kProfileBytes);
}
BENCHMARK(BM_WriteProfile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
