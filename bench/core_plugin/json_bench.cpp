// The plug-in's reader and writer beside nlohmann::json on the same bytes, paired in each
// iteration: generated profiles and the reader's limits.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "base/digest.h"
#include "bench/support/paired.h"
#include "bench/support/profiles.h"
#include "core_plugin/json_value.h"

using qorv::plugin::kMaxJsonBytes;

namespace {

// A configuration-like document just under 4 MiB and under the value limit.
const std::string &bigDocument() {
    static const std::string doc = [] {
        std::string s = "{\"outbounds\":[";
        const std::string note(160, 'n');
        for (int i = 0;; ++i) {
            std::string item = std::string(i ? "," : "") + "{\"tag\":\"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA out-" +
                               std::to_string(i) + "\",\"type\":\"vless\",\"server\":\"host-" + std::to_string(i) +
                               ".example\",\"port\":443,\"weight\":0.25,\"tls\":{\"enabled\":true,\"sni\":\"a\\u00e9\\n\"},\"note\":\"" +
                               note + "\"}";
            if (s.size() + item.size() + 2 > kMaxJsonBytes) break;
            s += item;
        }
        return s + "]}";
    }();
    return doc;
}

// 199,999 members: with the object itself exactly the 200,000 values the reader allows.
const std::string &manyKeys() {
    static const std::string doc = [] {
        std::string s = "{";
        for (int i = 0; i < 199999; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        return s + "}";
    }();
    return doc;
}

// Many values at the deepest allowed level: 3,000 chains of 63 arrays around a number.
const std::string &fullDepth() {
    static const std::string doc = [] {
        const std::string chain = std::string(63, '[') + "1" + std::string(63, ']');
        std::string s = "[";
        for (int i = 0; i < 3000; ++i) s += (i ? "," : "") + chain;
        return s + "]";
    }();
    return doc;
}

const std::string &documentFor(std::int64_t arg) {
    switch (arg) {
    case 0: return bigDocument();
    case 1: return manyKeys();
    case 2: return fullDepth();
    default: return qorv::bench::profileOfSize(static_cast<std::size_t>(arg));
    }
}

void documents(benchmark::internal::Benchmark *b) {
    // Generated profiles of 10 KB, 100 KB and 1 MB, then the reader's limits: 4 MiB, 199,999
    // members, full depth.
    for (const std::int64_t arg : {10'000, 100'000, 1'000'000, 0, 1, 2}) b->Arg(arg);
}

void label(benchmark::State &state, const std::string &doc) {
    static const char *const kNames[] = {"4 MiB document", "199,999 members", "full depth"};
    state.SetLabel(state.range(0) <= 2 ? kNames[state.range(0)] : "profile " + std::to_string(doc.size() / 1000) + " KB");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// The plug-in's reader against nlohmann::json on the same bytes, in the same iteration. Each side
// reads the document once untimed first: the figures are those of a process that has read such a
// document before, not of the first time the heap grows to it (which a run of one iteration, as the
// largest documents get, would otherwise report alone).
void BM_ParseJson_vs_Nlohmann(benchmark::State &state) {
    const std::string &doc = documentFor(state.range(0));
    benchmark::DoNotOptimize(qorv::plugin::parseJson(doc));
    benchmark::DoNotOptimize(nlohmann::json::parse(doc));
    qorv::bench::paired(
        state, [&] { benchmark::DoNotOptimize(qorv::plugin::parseJson(doc)); },
        [&] { benchmark::DoNotOptimize(nlohmann::json::parse(doc)); });
    label(state, doc);
}
BENCHMARK(BM_ParseJson_vs_Nlohmann)->Apply(documents)->Unit(benchmark::kMillisecond);

// The writer against nlohmann's dump of the same document (each side writes its own value read
// from the same text; both write members in byte order).
void BM_WriteJson_vs_Nlohmann(benchmark::State &state) {
    const std::string &doc = documentFor(state.range(0));
    const qorv::plugin::JsonValue ours = qorv::plugin::parseJson(doc);
    const nlohmann::json theirs = nlohmann::json::parse(doc);
    qorv::bench::paired(
        state, [&] { benchmark::DoNotOptimize(qorv::plugin::writeJson(ours)); },
        [&] { benchmark::DoNotOptimize(theirs.dump()); });
    label(state, doc);
}
BENCHMARK(BM_WriteJson_vs_Nlohmann)->Apply(documents)->Unit(benchmark::kMillisecond);

// Writing a 4 MiB text in which every fourth byte is a control byte (six bytes each once escaped).
void BM_WriteJson_ControlBytes4MiB(benchmark::State &state) {
    std::string text(kMaxJsonBytes, 'a');
    for (std::size_t i = 0; i < text.size(); i += 4) text[i] = static_cast<char>(i % 32);
    const qorv::plugin::JsonValue value(text);
    for (auto _ : state) benchmark::DoNotOptimize(qorv::plugin::writeJson(value));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_WriteJson_ControlBytes4MiB)->Unit(benchmark::kMillisecond);

// "start" hashes the configuration on the UI thread.
void BM_Sha256_Config4MiB(benchmark::State &state) {
    const std::string &doc = bigDocument();
    for (auto _ : state) benchmark::DoNotOptimize(qorv::sha256Hex(std::string_view(doc)));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}
BENCHMARK(BM_Sha256_Config4MiB)->Unit(benchmark::kMillisecond);

}  // namespace
