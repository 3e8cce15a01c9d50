// The tunnel configuration is built on the UI thread at every connect and refresh: each size and
// shape of generated profile is paired, in the same iteration, with a bare parse + dump of the
// same text, narrowed and not. Link extraction runs on whatever the user pastes.
#include <benchmark/benchmark.h>

#include <string>

#include "app/connection/records/access_link.h"
#include "app/connection/records/tun_config.h"
#include "bench/support/paired.h"
#include "bench/support/profiles.h"

namespace {

using qorv::bench::paired;

// Profiles of 10 KB, 100 KB, 1 MB and 10 MB, and one whose dns.hosts holds 16,000 members.
const std::string &profileFor(std::int64_t arg) {
    return arg > 0 ? qorv::bench::profileOfSize(static_cast<std::size_t>(arg))
                   : qorv::bench::profileWithHosts(static_cast<int>(-arg));
}

void sizes(benchmark::internal::Benchmark *b) {
    for (const std::int64_t arg : {10'000, 100'000, 1'000'000, 10'000'000, -2'000, -16'000}) b->Arg(arg);
}

void label(benchmark::State &state, const std::string &profile, const char *what) {
    state.SetLabel(std::string(what) + ", " + std::to_string(profile.size() / 1000) + " KB" +
                   (state.range(0) < 0 ? ", " + std::to_string(-state.range(0)) + " dns.hosts keys" : ""));
    state.counters["KB"] = static_cast<double>(profile.size()) / 1e3;
}

// The builder against a bare parse and dump of the same text with the same JSON type: what the
// builder adds to the one parse and one serialisation that it cannot avoid.
void BM_BuildTunConfig_vs_ParseDump(benchmark::State &state) {
    const std::string &profile = profileFor(state.range(0));
    const std::optional<QString> country =
        state.range(1) ? std::optional<QString>(QStringLiteral("de")) : std::nullopt;
    paired(
        state, [&] { benchmark::DoNotOptimize(qorv::buildTunConfigUtf8(profile, country)); },
        [&] { benchmark::DoNotOptimize(qorv::dumpJson(qorv::parseJson(profile))); });
    label(state, profile, state.range(1) ? "narrowed to DE" : "not narrowed");
}
BENCHMARK(BM_BuildTunConfig_vs_ParseDump)
    ->ArgsProduct({{10'000, 100'000, 1'000'000, 10'000'000, -2'000, -16'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The application's JSON type against nlohmann::ordered_json, the vector-backed object it
// replaced, and nlohmann::json (a sorted map; does not keep member order, a yardstick only).
template <typename Reference>
void parseDumpAgainst(benchmark::State &state, const char *what) {
    const std::string &profile = profileFor(state.range(0));
    paired(
        state, [&] { benchmark::DoNotOptimize(qorv::dumpJson(qorv::parseJson(profile))); },
        [&] { benchmark::DoNotOptimize(Reference::parse(profile).dump()); });
    label(state, profile, what);
}
void BM_ParseDump_vs_OrderedJson(benchmark::State &s) { parseDumpAgainst<nlohmann::ordered_json>(s, "ours / ordered_json"); }
void BM_ParseDump_vs_SortedJson(benchmark::State &s) { parseDumpAgainst<nlohmann::json>(s, "ours / nlohmann::json"); }
BENCHMARK(BM_ParseDump_vs_OrderedJson)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDump_vs_SortedJson)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The QString entry the controller uses (adds the UTF-16 round trip) beside the UTF-8 one.
void BM_BuildTunConfigQString_vs_Utf8(benchmark::State &state) {
    const std::string &utf8 = profileFor(state.range(0));
    const QString profile = QString::fromStdString(utf8);
    paired(
        state, [&] { benchmark::DoNotOptimize(qorv::buildTunConfig(profile)); },
        [&] { benchmark::DoNotOptimize(qorv::buildTunConfigUtf8(utf8)); });
    label(state, utf8, "QString / UTF-8");
}
BENCHMARK(BM_BuildTunConfigQString_vs_Utf8)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_ExtractSubscription(benchmark::State &state) {
    // 1 MB of prose full of links that are not access links, the real one last.
    QString text;
    while (text.size() < 1'000'000)
        text += QStringLiteral("see https://example.test/a/b, or https://x.test/sub/short). ");
    text += QStringLiteral("https://sub.test/sub/AbCdEfGhIjKlMnOp");
    for (auto _ : state) benchmark::DoNotOptimize(qorv::extractSubscription(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_ExtractSubscription)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
