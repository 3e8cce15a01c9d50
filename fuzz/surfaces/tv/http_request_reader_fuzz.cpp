// Whatever a peer sends: the reader ends in one state, never holds more than its limits, gives
// the same outcome however the bytes are split, and the form decoder never fails on its output
// twice differently.
#include <cstdint>
#include <cstdlib>

#include "app/surfaces/tv/http_request_reader.h"

using namespace qorv;
using P = HttpRequestReader::Progress;

namespace {

P run(HttpRequestReader &r, QByteArrayView input, std::size_t step) {
    P p = P::needMore;
    for (qsizetype i = 0; i < input.size(); i += static_cast<qsizetype>(step)) {
        p = r.feed(input.sliced(i, std::min<qsizetype>(static_cast<qsizetype>(step), input.size() - i)));
        if (p == P::head) p = r.readBody();
        if (p == P::failed || p == P::complete) break;
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the split; the rest is what the peer sent.
    const std::size_t step = 1 + data[0] % 64;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const HttpLimits limits{.maxHead = 512, .maxHeaders = 8, .maxBody = 256};

    HttpRequestReader whole(limits), split(limits);
    const P a = run(whole, input, input.size() ? static_cast<std::size_t>(input.size()) : 1);
    const P b = run(split, input, step);
    if (a != b) std::abort();
    if (a == P::failed && whole.failure() != split.failure()) std::abort();
    if (a == P::complete) {
        const ReceivedHttpRequest &r = whole.request();
        if (r.body != split.request().body || r.target != split.request().target) std::abort();
        if (r.body.size() > limits.maxBody) std::abort();
        if (!r.target.startsWith('/')) std::abort();
        decodeForm(r.body);
        decodeForm(r.query);
    }
    decodeForm(input);
    return 0;
}
