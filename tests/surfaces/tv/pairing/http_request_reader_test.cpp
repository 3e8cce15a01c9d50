// The bounded reader on its own: any split of the input gives the same request, the head comes
// before the body, and the form decoder's rules.
#include <gtest/gtest.h>

#include "app/surfaces/tv/http_request_reader.h"

using namespace qorv;
using P = HttpRequestReader::Progress;

namespace {

// Feeds the bytes in pieces of step, the last one possibly shorter: 10 bytes with step 7 go in as
// 7 and 3. A reported head is followed by readBody() at once, which can already finish from the
// bytes held. Input that ends early gives needMore.
P feedAll(HttpRequestReader &r, const QByteArray &bytes, int step) {
    P p = P::needMore;
    for (qsizetype i = 0; i < bytes.size(); i += step) {
        p = r.feed(QByteArrayView(bytes).sliced(i, std::min<qsizetype>(step, bytes.size() - i)));
        if (p == P::head) p = r.readBody();
        if (p != P::needMore) break;
    }
    return p;
}

}  // namespace

TEST(HttpRequestReader, AnySplitGivesTheSameRequest) {
    const QByteArray plain = "POST /pair?x=1 HTTP/1.1\r\nHost: a:1\r\nX-Dup: 1\r\nX-Dup: 2\r\nContent-Length: 5\r\n\r\nhello";
    // Chunks of 2 and 3 bytes make up the five letters; the chunk extension, the capital in the
    // coding name and the trailer must not disturb the result.
    const QByteArray chunked =
        "POST /pair HTTP/1.1\r\nHost: a:1\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nhe\r\n3;x=y\r\nllo\r\n0\r\nT: v\r\n\r\n";
    for (const QByteArray &input : {plain, chunked}) {
        // Step 1 cuts inside every CRLF, and 1000 hands over the whole request at once.
        for (int step : {1, 2, 7, 1000}) {
            HttpRequestReader r;
            ASSERT_EQ(feedAll(r, input, step), P::complete) << step;
            EXPECT_EQ(r.request().method, "POST");
            EXPECT_EQ(r.request().path, "/pair");
            EXPECT_EQ(r.request().body, "hello");
            EXPECT_EQ(r.request().header("host"), QByteArray("a:1"));
        }
    }
    HttpRequestReader r;
    ASSERT_EQ(feedAll(r, plain, 3), P::complete);
    EXPECT_EQ(r.request().query, "x=1");
    // Of two fields with the same name the last one wins.
    EXPECT_EQ(r.request().header("x-dup"), QByteArray("2"));
}

TEST(HttpRequestReader, HeadIsReportedBeforeAnyBodyIsRead) {
    HttpRequestReader r;
    EXPECT_EQ(r.feed("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nab"), P::head);
    EXPECT_EQ(r.feed("c"), P::head);  // held until the body is wanted
    EXPECT_EQ(r.readBody(), P::complete);
    EXPECT_EQ(r.request().body, "abc");
    EXPECT_EQ(r.feed("GET / HTTP/1.1\r\n\r\n"), P::complete);  // one request per connection

    HttpRequestReader big;
    // An oversized length does not fail the head; only asking for the body does.
    EXPECT_EQ(big.feed("POST / HTTP/1.1\r\nContent-Length: 8193\r\n\r\n"), P::head);
    EXPECT_EQ(big.readBody(), P::failed);
    EXPECT_EQ(big.failure(), HttpRequestReader::Failure::bodyTooLarge);
}

TEST(HttpRequestReader, LimitsAreCountedAcrossFeeds) {
    HttpLimits small{.maxHead = 64, .maxHeaders = 2, .maxBody = 4};
    HttpRequestReader head(small);
    // The head counts 16 + 3 + 30 = 49 bytes here and 79 with the next piece, over the limit of
    // 64.
    EXPECT_EQ(head.feed("GET / HTTP/1.1\r\nA: " + QByteArray(30, 'a')), P::needMore);
    EXPECT_EQ(head.feed(QByteArray(30, 'a')), P::failed);
    HttpRequestReader body(small);
    EXPECT_EQ(body.feed("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"), P::head);
    EXPECT_EQ(body.readBody(), P::needMore);
    EXPECT_EQ(body.feed("2\r\nab\r\n"), P::needMore);
    // 2 bytes taken plus 3 announced exceed 4, so the size line fails before its data comes.
    EXPECT_EQ(body.feed("3\r\n"), P::failed);
    EXPECT_EQ(body.failure(), HttpRequestReader::Failure::bodyTooLarge);
    HttpRequestReader length(small);
    // This is 2 to the power 64, one more than fits; the value stops at the maximum instead of
    // wrapping to 0.
    EXPECT_EQ(length.feed("POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n"), P::head);
    EXPECT_EQ(length.request().contentLength, std::numeric_limits<std::uint64_t>::max());
}

TEST(HttpRequestReader, FormDecoding) {
    struct Row {
        QByteArray text;
        std::optional<QHash<QString, QString>> form;
    };
    using F = QHash<QString, QString>;
    // A malformed escape or bad UTF-8 rejects the whole form with nullopt, which differs from an
    // empty form. Otherwise a repeated key keeps its last value, + means a space and empty pairs
    // are skipped.
    const std::vector<Row> rows = {
        {"", F{}},
        {"a=1&b=x+y&a=2", F{{"a", "2"}, {"b", "x y"}}},
        {"pin=%31%32&&e", F{{"pin", "12"}, {"e", ""}}},
        {"x=%D0%9F", F{{"x", QString::fromUtf8("П")}}},
        {"x=%2B", F{{"x", "+"}}},
        {"x=%", std::nullopt},
        {"x=%4", std::nullopt},
        {"x=%zz", std::nullopt},
        {"x=%C3", std::nullopt},
        {"x=\xFF", std::nullopt},
        {"%ED%A0%80=1", std::nullopt},  // a lone surrogate is not UTF-8
    };
    for (const auto &row : rows) EXPECT_EQ(decodeForm(row.text), row.form) << row.text.constData();
}
