// The tunnel configuration is built on the UI thread at every connect and refresh: compare it
// with a bare parse + dump of the same large profile, narrowed and not. Link extraction runs on
// whatever the user pastes.
#include <benchmark/benchmark.h>

#include <string>

#include "app/connection/records/access_link.h"
#include "app/connection/records/tun_config.h"

namespace {

constexpr int kOutbounds = 5000;
const char *const kCountries[] = {"DE", "US", "NL", "SE", "FR", "JP", "GB", "CA"};

// About 5 MB: 5,000 servers of ~1 KB each, a selector and a URL test over all of them, and a
// private-network group.
const std::string &largeProfile() {
    static const std::string profile = [] {
        std::string members;
        std::string servers;
        const std::string padding(820, 'x');
        for (int i = 0; i < kOutbounds; ++i) {
            const std::string tag = std::string(kCountries[i % 8]) + "-" + std::to_string(i);
            members += (i ? ",\"" : "\"") + tag + "\"";
            servers += ",{\"type\":\"vless\",\"tag\":\"" + tag + "\",\"server\":\"node" + std::to_string(i) +
                       ".example\",\"server_port\":443,\"uuid\":\"00000000-0000-0000-0000-" + std::to_string(100000 + i) +
                       "\",\"tls\":{\"enabled\":true,\"server_name\":\"cdn.example\",\"reality\":{\"public_key\":\"" +
                       padding + "\"}}}";
        }
        return "{\"log\":{\"level\":\"warn\"},\"dns\":{\"servers\":[{\"tag\":\"remote\",\"address\":\"1.1.1.1\"}],"
               "\"rules\":[{\"outbound\":\"any\",\"server\":\"remote\"}]},\"outbounds\":["
               "{\"type\":\"selector\",\"tag\":\"select\",\"outbounds\":[" + members + "],\"default\":\"US-1\"},"
               "{\"type\":\"urltest\",\"tag\":\"auto\",\"outbounds\":[" + members + "]},"
               "{\"type\":\"urltest\",\"tag\":\"networks-office\",\"outbounds\":[\"DE-0\"]}" + servers +
               ",{\"type\":\"direct\",\"tag\":\"direct\"}],\"route\":{\"rules\":[{\"action\":\"sniff\"},"
               "{\"protocol\":\"dns\",\"action\":\"hijack-dns\"}],\"final\":\"select\"}}";
    }();
    return profile;
}

void BM_ParseDump(benchmark::State &state) {
    const std::string &profile = largeProfile();
    for (auto _ : state) {
        auto json = nlohmann::ordered_json::parse(profile);
        benchmark::DoNotOptimize(json.dump());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * profile.size()));
    state.counters["MB"] = static_cast<double>(profile.size()) / 1e6;
}
BENCHMARK(BM_ParseDump)->Unit(benchmark::kMillisecond);

void BM_BuildTunConfig(benchmark::State &state) {
    const std::string &profile = largeProfile();
    const std::optional<QString> country =
        state.range(0) ? std::optional<QString>(QStringLiteral("de")) : std::nullopt;
    for (auto _ : state) benchmark::DoNotOptimize(qorv::buildTunConfigUtf8(profile, country));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * profile.size()));
    state.SetLabel(state.range(0) ? "narrowed to DE" : "not narrowed");
}
BENCHMARK(BM_BuildTunConfig)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The QString entry the controller uses (adds the UTF-16 round trip).
void BM_BuildTunConfigQString(benchmark::State &state) {
    const QString profile = QString::fromStdString(largeProfile());
    for (auto _ : state) benchmark::DoNotOptimize(qorv::buildTunConfig(profile));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeProfile().size()));
}
BENCHMARK(BM_BuildTunConfigQString)->Unit(benchmark::kMillisecond);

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
