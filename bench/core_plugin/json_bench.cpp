// The plug-in's reader beside nlohmann::json on the same bytes, at the reader's limits.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "base/digest.h"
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

void ours(benchmark::State &state, const std::string &doc) {
    for (auto _ : state) benchmark::DoNotOptimize(qorv::plugin::parseJson(doc));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

void nlohmannParse(benchmark::State &state, const std::string &doc) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(doc));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

void BM_ParseJson_Document4MiB(benchmark::State &s) { ours(s, bigDocument()); }
void BM_Nlohmann_Document4MiB(benchmark::State &s) { nlohmannParse(s, bigDocument()); }
void BM_ParseJson_Object199999Keys(benchmark::State &s) { ours(s, manyKeys()); }
void BM_Nlohmann_Object199999Keys(benchmark::State &s) { nlohmannParse(s, manyKeys()); }
void BM_ParseJson_FullDepth(benchmark::State &s) { ours(s, fullDepth()); }
void BM_Nlohmann_FullDepth(benchmark::State &s) { nlohmannParse(s, fullDepth()); }

BENCHMARK(BM_ParseJson_Document4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_Document4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_Object199999Keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_Object199999Keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_FullDepth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_FullDepth)->Unit(benchmark::kMillisecond);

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
