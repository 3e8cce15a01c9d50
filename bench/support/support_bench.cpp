// Comment redaction and destination parsing on adversarial input (the report sheet runs them on
// the UI thread), and reading a full queue's stored text (every store operation does).
#include <benchmark/benchmark.h>

#include "app/support/destinations.h"
#include "app/support/support_records.h"

namespace {

using namespace qorv;

// A single run of 2000 letters without dot, colon or slash. A search that restarted at each letter
// and ran to the end would take about 2 million steps.
void BM_RedactLongWord(benchmark::State &state) {
    const QString text(2000, u'a');
    for (auto _ : state) benchmark::DoNotOptimize(redactSupportLinks(text));
}
BENCHMARK(BM_RedactLongWord);

// Also 2000 characters, so its time compares directly with the long word.
void BM_RedactDottedRun(benchmark::State &state) {
    const QString text = QStringLiteral("a.").repeated(1000);
    for (auto _ : state) benchmark::DoNotOptimize(redactSupportLinks(text));
}
BENCHMARK(BM_RedactDottedRun);

// A plus sign is legal inside a URL scheme, so the whole run reads like a scheme whose colon never
// comes.
void BM_RedactSchemeLikeRun(benchmark::State &state) {
    const QString text = QStringLiteral("a+").repeated(1000);
    for (auto _ : state) benchmark::DoNotOptimize(redactSupportLinks(text));
}
BENCHMARK(BM_RedactSchemeLikeRun);

void BM_RouteDestination(benchmark::State &state) {
    // The host has 240 + 7 = 247 characters, within the 253 a DNS name may have.
    const QString text = QStringLiteral("https://") + QStringLiteral("a.").repeated(120) + QStringLiteral("example/path");
    for (auto _ : state) benchmark::DoNotOptimize(routeDestination(text));
}
BENCHMARK(BM_RouteDestination);

void BM_ReadFullQueue(benchmark::State &state) {
    Json array = Json::array();
    for (int i = 0; i < 5; ++i) {
        SupportDraft draft;
        draft.category = QStringLiteral("other");
        draft.text = QString(2000, u'x');
        draft.diagnostics = parseJson(std::string_view(R"({"app":"0.1.58","connected":true,"paths":[]})"));
        array.push_back(draft.toJson());
    }
    // Building and dumping the drafts stays outside the timed loop, which covers parsing and
    // fromJson.
    const std::string stored = dumpJson(array);
    for (auto _ : state) {
        for (const Json &item : parseJson(stored)) benchmark::DoNotOptimize(SupportDraft::fromJson(item));
    }
}
BENCHMARK(BM_ReadFullQueue);

}  // namespace

// This main creates no QCoreApplication, so code measured here must work without one.
BENCHMARK_MAIN();
