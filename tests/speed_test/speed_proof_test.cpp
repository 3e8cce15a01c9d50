// The speed-test protocol's pure rules: the proof of the genuine service, body accounting,
// the byte budget, chunk adaptation and the stage figures.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/support/speed_proof.h"

namespace qorv {
namespace {

// Several tests below repeat these 16 digits inside literal JSON and marker strings, so changing
// the value here means changing those copies too.
const QByteArray kNonce = "0123456789abcdef";

// Folds the outcome into one string, so a table can hold success and failure in the same column:
// the what() text of a std::exception, or an empty string when f returns normally. A returned
// value is discarded. Anything thrown that is not a std::exception passes through to the test
// framework.
template <typename F>
std::string failureOf(F &&f) {
    try {
        f();
    } catch (const std::exception &error) {
        return error.what();
    }
    return {};
}

TEST(SpeedProof, NonceIsSixteenLowercaseHexDigitsAndFreshEachTime) {
    const QByteArray a = makeSpeedNonce();
    EXPECT_EQ(a.size(), 16);
    for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a.constData();
    EXPECT_NE(a, makeSpeedNonce());
}

// The marker is the 23-character prefix, the 16 nonce digits and a newline, 40 bytes in all, and
// the payload has to begin with it.
TEST(SpeedProof, MarkerAndPayload) {
    EXPECT_EQ(speedMarker(kNonce), QByteArray("QORV-CONNECTION-TEST/2:0123456789abcdef\n"));
    EXPECT_EQ(speedMarker(kNonce).size(), kSpeedMarkerBytes);
    const QByteArray payload = makeSpeedPayload(kNonce);
    EXPECT_EQ(payload.size(), kSpeedPayloadBytes);
    EXPECT_TRUE(payload.startsWith(speedMarker(kNonce)));
    // Both payloads start with the same 40 marker bytes because they share a nonce, so the
    // comparison has to begin after them.
    EXPECT_NE(payload.mid(40), makeSpeedPayload(kNonce).mid(40));  // random, made per stage
}

// Builds a head that meets the whole contract for a body of the given size. contentEncoding stays
// unset, so the unchanged case also shows that a missing encoding is accepted.
SpeedDownloadHead honestHead(qint64 size) {
    SpeedDownloadHead head;
    head.status = 200;
    head.contentLength = QByteArray::number(size);
    head.contentType = "application/octet-stream";
    head.testVersion = "2";
    head.nonce = kNonce;
    return head;
}

TEST(SpeedProof, DownloadContract) {
    struct Case {
        const char *label;
        void (*change)(SpeedDownloadHead &);
        bool accepted;
    };
    // Each refused case spoils a single field, so the refusal can only come from that field.
    // "+65536" has the right numeric value and still fails, as the length must be plain digits.
    // "Identity" and the capitalised type with a parameter pass, so letter case and type
    // parameters do not matter.
    const Case cases[] = {
        {"honest", [](SpeedDownloadHead &) {}, true},
        {"identity encoding", [](SpeedDownloadHead &h) { h.contentEncoding = "Identity"; }, true},
        {"type with parameter", [](SpeedDownloadHead &h) { h.contentType = "Application/Octet-Stream; x=1"; }, true},
        {"status 206", [](SpeedDownloadHead &h) { h.status = 206; }, false},
        {"shorter length", [](SpeedDownloadHead &h) { h.contentLength = "65535"; }, false},
        {"no length", [](SpeedDownloadHead &h) { h.contentLength.reset(); }, false},
        {"signed length", [](SpeedDownloadHead &h) { h.contentLength = "+65536"; }, false},
        {"other type", [](SpeedDownloadHead &h) { h.contentType = "text/plain"; }, false},
        {"no test header", [](SpeedDownloadHead &h) { h.testVersion.reset(); }, false},
        {"test version 1", [](SpeedDownloadHead &h) { h.testVersion = "1"; }, false},
        {"foreign nonce", [](SpeedDownloadHead &h) { h.nonce = "fedcba9876543210"; }, false},
        {"no nonce", [](SpeedDownloadHead &h) { h.nonce.reset(); }, false},
        {"gzip", [](SpeedDownloadHead &h) { h.contentEncoding = "gzip"; }, false},
    };
    for (const Case &c : cases) {
        // A fresh head for each case keeps one change from leaking into the next.
        SpeedDownloadHead head = honestHead(65536);
        c.change(head);
        EXPECT_EQ(failureOf([&] { checkDownloadContract(head, 65536, kNonce); }),
                  c.accepted ? "" : "download contract")
            << c.label;
    }
}

// The failure text tells which check refused the reply: "target response" for status or content
// type, "response limit" for size, "target identity" for a body that does not prove version and
// nonce.
TEST(SpeedProof, SmallReplyProvesTheService) {
    struct Case {
        const char *label;
        int status;
        std::optional<QByteArray> type;
        QByteArray body;
        const char *failure;
    };
    // Version and nonce are right here, so only the size, 2049 bytes with the padding, can get
    // this body refused.
    const QByteArray big = "{\"version\":2,\"nonce\":\"0123456789abcdef\",\"pad\":\"" + QByteArray(2000, 'p') + "\"}";
    // The version must be the JSON integer 2: both 2.0 and "2" are refused. Key order is free, as
    // the charset case shows. The redirect and the two type cases carry a correct body, which does
    // not save them.
    const Case cases[] = {
        {"honest", 200, "application/json", R"({"version":2,"nonce":"0123456789abcdef"})", ""},
        {"charset", 200, "application/json; charset=utf-8", R"({"nonce":"0123456789abcdef","version":2})", ""},
        {"version 1", 200, "application/json", R"({"version":1,"nonce":"0123456789abcdef"})", "target identity"},
        {"version 2.0", 200, "application/json", R"({"version":2.0,"nonce":"0123456789abcdef"})", "target identity"},
        {"version as text", 200, "application/json", R"({"version":"2","nonce":"0123456789abcdef"})", "target identity"},
        {"other nonce", 200, "application/json", R"({"version":2,"nonce":"fedcba9876543210"})", "target identity"},
        {"no nonce", 200, "application/json", R"({"version":2})", "target identity"},
        {"array", 200, "application/json", R"([2])", "target identity"},
        {"not json", 200, "application/json", "pong", "target identity"},
        {"bad utf-8", 200, "application/json", "{\"version\":2,\"nonce\":\"\xff\"}", "target identity"},
        {"2 KB", 200, "application/json", big, "response limit"},
        {"redirect", 302, "application/json", R"({"version":2,"nonce":"0123456789abcdef"})", "target response"},
        {"text", 200, "text/plain", R"({"version":2,"nonce":"0123456789abcdef"})", "target response"},
        {"no type", 200, std::nullopt, R"({"version":2,"nonce":"0123456789abcdef"})", "target response"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(failureOf([&] { checkSpeedReply(c.status, c.type, c.body, kNonce); }), c.failure) << c.label;
    }
    // The head check sees no body and judges the declared length alone: 1024 is still accepted,
    // 1025 is one too many.
    EXPECT_EQ(failureOf([] { checkSpeedReplyHead(200, QByteArray("application/json"), QByteArray("1025")); }),
              "response limit");
    EXPECT_EQ(failureOf([] { checkSpeedReplyHead(200, QByteArray("application/json"), QByteArray("1024")); }), "");
}

// The receipt must hold the chunk size as a JSON number. One byte short, the right digits as text
// and a missing key all end in the same failure.
TEST(SpeedProof, UploadReceiptMustCountTheWholeChunk) {
    const Json exact = parseJson(std::string_view(R"({"received":65536})"));
    const Json short_ = parseJson(std::string_view(R"({"received":65535})"));
    const Json text = parseJson(std::string_view(R"({"received":"65536"})"));
    EXPECT_EQ(failureOf([&] { checkUploadReceipt(exact, 65536); }), "");
    EXPECT_EQ(failureOf([&] { checkUploadReceipt(short_, 65536); }), "upload receipt");
    EXPECT_EQ(failureOf([&] { checkUploadReceipt(text, 65536); }), "upload receipt");
    EXPECT_EQ(failureOf([&] { checkUploadReceipt(Json::object(), 65536); }), "upload receipt");
}

// take() returns how many bytes may now be counted. It returns 0 until the 40 marker bytes are
// complete, then releases everything held back at once. With cuts of 10, 20 and 15 the running
// totals are 10, 30 and 45, so the results are 0, 0 and 45, and the remaining 95 bytes count
// directly.
TEST(SpeedProof, DownloadBodyAccounting) {
    const QByteArray marker = speedMarker(kNonce);
    const QByteArray body = marker + QByteArray(100, 'x');  // 140 bytes
    struct Case {
        const char *label;
        std::vector<int> cuts;  // piece sizes; the rest of the body follows unless `whole` is false
        bool whole;
        QByteArray replaceBody;  // when not empty, sent instead of body
        std::vector<qint64> counted;
        const char *failure;  // from take() or finish()
    };
    // The marker is compared only once it is complete: in "other nonce found late" the wrong last
    // digit is already among the first 39 bytes, yet that piece returns 0 and the next one fails.
    // A piece that would pass 140 bytes is refused whole, so "longer" counts nothing, while
    // "longer at the end" keeps its 140.
    const Case cases[] = {
        {"one piece", {}, true, {}, {140}, ""},
        {"marker split in three", {10, 20, 15}, true, {}, {0, 0, 45, 95}, ""},
        {"marker exactly", {40}, true, {}, {40, 100}, ""},
        {"byte by byte start", {1, 1, 38, 1}, true, {}, {0, 0, 40, 1, 99}, ""},
        {"ends early", {60}, false, {}, {60}, "truncated download"},
        {"ends inside the marker", {20}, false, {}, {0}, "truncated download"},
        {"other nonce", {}, true, speedMarker("fedcba9876543210") + QByteArray(100, 'x'), {}, "download payload"},
        {"other nonce found late", {39}, true, speedMarker("0123456789abcdee") + QByteArray(100, 'x'), {0},
         "download payload"},
        {"longer", {}, true, body + "y", {}, "download limit"},
        {"longer at the end", {140}, true, body + "y", {140}, "download limit"},
    };
    for (const Case &c : cases) {
        const QByteArray sent = c.replaceBody.isEmpty() ? body : c.replaceBody;
        DownloadBodyCounter counter(140, marker);
        std::vector<qint64> counted;
        // The counts are collected outside the lambda, so those made before a throw survive and
        // can be compared. After a throw from take(), finish() is not reached.
        const std::string failure = failureOf([&] {
            qsizetype at = 0;
            for (int cut : c.cuts) {
                counted.push_back(counter.take(QByteArrayView(sent).sliced(at, cut)));
                at += cut;
            }
            // Cases with `whole` false stop after their cuts, which leaves finish() to notice the
            // missing bytes.
            if (c.whole && at < sent.size()) counted.push_back(counter.take(QByteArrayView(sent).sliced(at)));
            counter.finish();
        });
        EXPECT_EQ(failure, c.failure) << c.label;
        EXPECT_EQ(counted, c.counted) << c.label;
    }
}

// What follows the confirmed marker is counted without being looked at, within the same limits.
TEST(SpeedProof, BytesPastTheMarkerAreCountedUnread) {
    const QByteArray marker = speedMarker(kNonce);
    DownloadBodyCounter counter(140, marker);
    // Skipping is refused until take() has confirmed the marker, and the refusal leaves the
    // counter usable for the next line.
    EXPECT_EQ(failureOf([&] { counter.skip(10); }), "download payload");
    EXPECT_EQ(counter.take(marker), 40);
    EXPECT_EQ(counter.skip(60), 60);
    // Only 40 + 60 = 100 of 140 bytes have arrived. The failed finish() does not close the
    // counter.
    EXPECT_EQ(failureOf([&] { counter.finish(); }), "truncated download");
    // 100 + 41 would make 141, so the skip is refused and adds nothing; the 40 that follow land
    // exactly on 140.
    EXPECT_EQ(failureOf([&] { counter.skip(41); }), "download limit");
    EXPECT_EQ(counter.skip(40), 40);
    EXPECT_EQ(failureOf([&] { counter.finish(); }), "");
}

// reserve() grants the wanted size while it fits, then the smaller rest, then 0, which ends the
// loop.
TEST(SpeedProof, DownloadReservationsFillTheBudgetExactly) {
    SpeedBudget budget(kSpeedBudget);
    std::vector<qint64> sizes;
    while (const qint64 size = budget.reserve(kSpeedDownloadChunk)) sizes.push_back(size);
    std::vector<qint64> expected(7, kSpeedDownloadChunk);
    // The eighth reservation is what seven full chunks leave of the budget.
    expected.push_back(21'118'976);
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(budget.reserved(), kSpeedBudget);

    // A rest below the smallest sample is never asked for.
    SpeedBudget tail(kSpeedDownloadChunk + 65'535);
    EXPECT_EQ(tail.reserve(kSpeedDownloadChunk), kSpeedDownloadChunk);
    // The 65,535 bytes left are refused with 0 and stay out of reserved().
    EXPECT_EQ(tail.reserve(kSpeedDownloadChunk), 0);
    EXPECT_EQ(tail.reserved(), kSpeedDownloadChunk);
}

// The expected sizes follow size * 750,000 / elapsedUs, limited to eight times the old size and to
// the range 65,536 to 16,777,216. In the last case 16,777,216 bytes took one second, so the next
// chunk is three quarters of that, 12,582,912.
TEST(SpeedProof, UploadChunkAimsAtThreeQuartersOfASecond) {
    struct Case {
        qint64 size, elapsedUs, next;
    };
    const Case cases[] = {
        {65'536, 1, 524'288},                // fast: at most eightfold
        {65'536, 750'000, 65'536},           // exactly on pace
        {1'000'000, 1'500'000, 500'000},     // too slow: halved
        {65'536, 10'000'000, 65'536},        // never below the floor
        {4'194'304, 1'000, 16'777'216},      // never above the ceiling
        {2'000'000, 0, 16'000'000},          // zero time counts as 1 µs
        {16'777'216, 1'000'000, 12'582'912},
    };
    for (const Case &c : cases) EXPECT_EQ(nextUploadChunk(c.size, c.elapsedUs), c.next) << c.size << " " << c.elapsedUs;

    // Feeds each result back in at top speed. From 65,536 the sizes would be 524,288, 4,194,304
    // and then 16,777,216, where the ceiling cuts off the eightfold step; further rounds must stay
    // there.
    qint64 size = kSpeedFirstUploadChunk;
    for (int i = 0; i < 6; ++i) {
        const qint64 next = nextUploadChunk(size, 1);
        EXPECT_LE(next, size * 8);
        EXPECT_GE(next, kSpeedFirstUploadChunk);
        EXPECT_LE(next, kSpeedMaxUploadChunk);
        size = next;
    }
    EXPECT_EQ(size, kSpeedMaxUploadChunk);
}

TEST(SpeedProof, Figures) {
    // Bytes times 8 over microseconds gives megabits per second: 100,000,000 bits in 1,000,000 µs
    // is 100. Zero time counts as 1 µs, so a single byte gives 8.
    EXPECT_DOUBLE_EQ(speedRateMbps(12'500'000, 1'000'000), 100.0);
    EXPECT_DOUBLE_EQ(speedRateMbps(1, 0), 8.0);
    // Progress is the larger of the byte share and the time share, capped at 1: here 64/256 = 0.25
    // beats 1,000/10,000 = 0.1.
    EXPECT_DOUBLE_EQ(speedProgress(64'000'000, 256'000'000, 1'000, 10'000), 0.25);
    EXPECT_DOUBLE_EQ(speedProgress(0, 256'000'000, 5'000, 10'000), 0.5);
    EXPECT_DOUBLE_EQ(speedProgress(0, 256'000'000, 12'000, 10'000), 1.0);
    EXPECT_DOUBLE_EQ(speedProgress(0, 256'000'000, 0, 10'000), 0.0);

    // The result is the stage length or what remains of the total, whichever is smaller: 29,000 ms
    // remain, so the stage keeps its 10,000.
    EXPECT_EQ(speedRemainingMs(30'000, 1'000, 10'000), 10'000);
    EXPECT_EQ(speedRemainingMs(30'000, 25'000, 10'000), 5'000);  // a shortened stage
    // With exactly nothing left the call already throws, so a caller never gets a stage of 0 ms.
    EXPECT_EQ(failureOf([] { speedRemainingMs(30'000, 30'000, 10'000); }), "total deadline");
    EXPECT_EQ(failureOf([] { speedRemainingMs(30'000, 31'000, 2'000); }), "total deadline");
}

}  // namespace
}  // namespace qorv
