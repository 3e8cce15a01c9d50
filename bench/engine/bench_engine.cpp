// Codec cost of what crosses the core channel every second (a status string, a statistics event
// with its paths) and of a large list.
#include <benchmark/benchmark.h>

#include "engine/codec.h"

using namespace qorv::engine;

namespace {

// Eight paths, of which only the first is selected, with delays from 40 to 47. The explicit
// integer types fix which width each value carries: 1 << 33 is 8,589,934,592, too large for 32
// bits.
EncodableValue statsEvent() {
    EncodableList paths;
    for (int i = 0; i < 8; ++i) {
        paths.push_back(EncodableMap{{"tag", "proxy-" + std::to_string(i)},
                                     {"delay", std::int32_t{40 + i}},
                                     {"selected", i == 0},
                                     {"uplink", std::int64_t{1} << 33},
                                     {"downlink", std::int64_t{1} << 35}});
    }
    return EncodableMap{{"uplink", std::int64_t{123456}},      {"downlink", std::int64_t{9876543}},
                        {"uplinkTotal", std::int64_t{1} << 36}, {"downlinkTotal", std::int64_t{1} << 38},
                        {"connections", std::int32_t{17}},      {"memory", 2.5e7},
                        {"paths", std::move(paths)}};
}

EncodableValue largeList() {
    EncodableList list;
    list.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        if (i % 3 == 0) list.emplace_back(std::int32_t{i});
        else if (i % 3 == 1) list.emplace_back("line " + std::to_string(i));
        else list.emplace_back(i * 0.5);
    }
    return list;
}

// The caller builds the value before the loop starts, so only encoding is timed.
void encode(benchmark::State &state, const EncodableValue &value) {
    for (auto _ : state) benchmark::DoNotOptimize(StandardMethodCodec::encodeSuccessEnvelope(value));
    // One more encode, after timing has stopped, supplies the envelope's size for the throughput
    // figure.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(StandardMethodCodec::encodeSuccessEnvelope(value).size()));
}

// The envelope is encoded once up front and the same bytes are decoded in each iteration, so
// encoding stays out of the measured time.
void decode(benchmark::State &state, const EncodableValue &value) {
    const Bytes bytes = StandardMethodCodec::encodeSuccessEnvelope(value);
    for (auto _ : state) benchmark::DoNotOptimize(StandardMethodCodec::decodeEnvelope(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_EncodeStatus(benchmark::State &s) { encode(s, EncodableValue("connected")); }
void BM_DecodeStatus(benchmark::State &s) { decode(s, EncodableValue("connected")); }
void BM_EncodeStats(benchmark::State &s) { encode(s, statsEvent()); }
void BM_DecodeStats(benchmark::State &s) { decode(s, statsEvent()); }
void BM_EncodeLargeList(benchmark::State &s) { encode(s, largeList()); }
void BM_DecodeLargeList(benchmark::State &s) { decode(s, largeList()); }
// Parentheses select the count-and-value constructor: 1,048,576 bytes, each 7.
void BM_DecodeBytes1MiB(benchmark::State &s) { decode(s, std::vector<std::uint8_t>(1 << 20, 7)); }

}  // namespace

BENCHMARK(BM_EncodeStatus);
BENCHMARK(BM_DecodeStatus);
BENCHMARK(BM_EncodeStats);
BENCHMARK(BM_DecodeStats);
BENCHMARK(BM_EncodeLargeList);
BENCHMARK(BM_DecodeLargeList);
BENCHMARK(BM_DecodeBytes1MiB);
BENCHMARK_MAIN();
