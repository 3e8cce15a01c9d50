// The speed test engine against a fake speed-test service on loopback HTTPS, on a virtual clock:
// time moves only when a test advances it, so rates are exact figures of bytes over virtual time
// and stalls end by advancing past a limit.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "fake_speed_service.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using namespace std::chrono_literals;
using test::FakeSpeedService;
using test::RecordedRequest;
using test::ScriptedResponse;

// Budget for each direction of a run. With chunks of at most 262,144 bytes a download of 1,000,000
// bytes needs at least four requests, since three reach only 786,432; that makes the workers go on
// after their first answer.
constexpr qint64 kTestBudget = 1'000'000;
constexpr qint64 kTestChunk = 262'144;

// The options keep a plain pointer to the clock, so the clock must outlive the probe. The fixture
// owns it and the probes live in the test bodies, which gives that order.
SpeedProbeOptions optionsFor(const FakeSpeedService &service, VirtualClock &clock, qint64 budget = kTestBudget) {
    SpeedProbeOptions options;
    options.endpoint = service.endpoint();
    options.clock = &clock;
    options.extraCaCertificates = test::testCaCertificates();
    options.budget = budget;
    options.downloadChunk = kTestChunk;
    return options;
}

// Pumps real events for a while (the server runs in its own thread).
void pump(std::chrono::milliseconds span) { test::waitUntil([] { return false; }, span); }

// Collects the samples of one probe in the order they are emitted. The connection holds this
// recorder's address, so it must not be copied or moved elsewhere while the probe can still emit.
// The probe is the context object, so the connection ends with the probe and not with the
// recorder.
struct Recorder {
    explicit Recorder(SpeedProbe &probe) {
        QObject::connect(&probe, &SpeedProbe::changed, &probe, [this](const SpeedSample &s) { samples.push_back(s); });
    }
    std::vector<SpeedSample> samples;
};

class SpeedProbeTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test inherits another's time. Within
    // one test the cases of a table share this clock, and a later case starts at the time the
    // earlier ones left behind.
    VirtualClock clock;
};

// Nothing here advances the clock: the whole run is driven by real network events while virtual
// time stays fixed. That is what makes the latency exactly 0 and the rates comparable with plain
// equality.
TEST_F(SpeedProbeTest, ANormalRunMeasuresAllStagesAgainstTheGenuineService) {
    FakeSpeedService service;
    SpeedProbe probe(optionsFor(service, clock));
    Recorder recorder(probe);
    test::runTask(probe.start());

    const SpeedSample &last = probe.value();
    EXPECT_EQ(last.stage, SpeedStage::done) << probe.lastFailure();
    EXPECT_EQ(last.progress, 1.0);
    EXPECT_EQ(last.latency, 0);
    // The clock stood still: every byte counted over the 1 µs floor; and the budget ran out
    // before the planned 10 s, so the figures are approximate.
    EXPECT_EQ(last.download, speedRateMbps(kTestBudget, 1));
    EXPECT_EQ(last.upload, speedRateMbps(kTestBudget, 1));
    EXPECT_TRUE(last.approximate);

    ASSERT_FALSE(recorder.samples.empty());
    EXPECT_EQ(recorder.samples.front().stage, SpeedStage::latency);
    // Comparing the stages as integers relies on SpeedStage declaring its values in the order a
    // run passes through them. Equal neighbours are allowed, because one stage may publish several
    // samples.
    for (size_t i = 1; i < recorder.samples.size(); ++i)
        EXPECT_LE(int(recorder.samples[i - 1].stage), int(recorder.samples[i].stage));

    // The wire: one nonce for the whole run, the protocol's headers, the budget in requests.
    const auto requests = service.server.requests();
    // An assertion that stops the test, since front() on an empty list is undefined.
    ASSERT_FALSE(requests.empty());
    const QByteArray nonce = test::nonceOf(requests.front());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(QString::fromLatin1(nonce)).hasMatch());
    qint64 downloaded = 0, uploaded = 0;
    for (const RecordedRequest &r : requests) {
        const QByteArray name = test::endpointName(r);
        EXPECT_EQ(test::nonceOf(r), nonce);
        // The path is cut after its last slash, so "/connection-test/v2/ping" is compared as
        // "/connection-test/v2/" and one check covers all three endpoints.
        EXPECT_EQ(r.path.left(r.path.lastIndexOf('/') + 1), QByteArray("/connection-test/v2/"));
        EXPECT_EQ(r.header("user-agent"), QByteArray("QORV-Connection-Test/2"));
        // With a compressed body the bytes on the wire would no longer match the bytes asked for,
        // and the rate is built on that count.
        EXPECT_EQ(r.header("accept-encoding"), QByteArray("identity"));
        if (name == "upload") {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.header("content-type"), QByteArray("application/octet-stream"));
            EXPECT_EQ(r.header("content-length"), QByteArray::number(r.body.size()));
            // This holds for each upload, the last one included, so a remainder of the budget
            // smaller than the first chunk must not go out as a request of its own.
            EXPECT_GE(r.body.size(), kSpeedFirstUploadChunk);
            EXPECT_TRUE(r.body.startsWith(speedMarker(nonce)));
            // The payload repeats as whole blocks, marker included, so the second block equals the
            // first. mid() clips at the end of the data, so a body shorter than two blocks fails
            // here too.
            EXPECT_EQ(r.body.mid(0, kSpeedPayloadBytes), r.body.mid(kSpeedPayloadBytes, kSpeedPayloadBytes));
            // An upload states its size through Content-Length alone; the query parameter belongs
            // to downloads.
            EXPECT_FALSE(r.query.contains("bytes"));
            uploaded += r.body.size();
        } else {
            EXPECT_EQ(r.method, "GET");
            EXPECT_EQ(r.header("cache-control"), QByteArray("no-cache"));
            if (name == "download") {
                EXPECT_LE(test::bytesOf(r), kTestChunk);
                // Adds up what was asked for, not what arrived, so the total below shows how the
                // budget was divided among the requests.
                downloaded += test::bytesOf(r);
            }
        }
    }
    EXPECT_EQ(service.requestsTo("ping").size(), 2u);
    // Equality rather than an upper limit: the workers share one budget, and they must neither ask
    // for more than is left of it nor stop with a part unused.
    EXPECT_EQ(downloaded, kTestBudget);
    EXPECT_EQ(uploaded, kTestBudget);
    // Two workers: never more than two connections.
    EXPECT_LE(service.server.connectionCount(), 2);
}

// Each case changes one kind of answer from an otherwise correct service and expects the run to
// fail with the reason of the check that should notice it. Comparing the reason matters, because a
// run that failed for some other cause would also end in the failed stage.
TEST_F(SpeedProbeTest, RefusalsAndFailuresEndTheTest) {
    struct Case {
        const char *label;
        test::SpeedTweak tweak;
        const char *failure;
        bool beforeMeasuring;  // refused on the ping: nothing downloaded, nothing measured
    };
    // Limits a change to one endpoint and leaves the other answers as the service made them. Name
    // and change are captured by value, because the returned function is used long after this call
    // has ended.
    auto on = [](QByteArray name, std::function<void(const RecordedRequest &, ScriptedResponse &)> change) {
        return [name, change](const RecordedRequest &r, ScriptedResponse &response) {
            if (test::endpointName(r) == name) change(r, response);
        };
    };
    // The reply's JSON as one chunk framed by the pattern (%1: its size in hexadecimal, %2: the data).
    auto chunkedPing = [](const char *pattern) {
        // Only the pointer is captured, so the pattern has to be a string literal or something
        // else that lives as long as the service.
        return [pattern](const RecordedRequest &, ScriptedResponse &response) {
            response.rawHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
            // The two-argument arg() fills both places in a single pass, so a percent sign inside
            // the JSON is not taken for a placeholder. A reply of 100 bytes gives the size "64",
            // and the pattern "0x%1" then sends "0x64".
            response.body = QString::fromLatin1(pattern)
                                .arg(QString::number(response.body.size(), 16), QString::fromLatin1(response.body))
                                .toLatin1();
        };
    };
    auto setHeader = [](ScriptedResponse &response, QByteArray name, std::optional<QByteArray> value) {
        // Every header of that name goes first, whatever its case, so a new value replaces the old
        // one instead of standing beside it. With nullopt the header is simply missing.
        std::erase_if(response.headers, [&](auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (value) response.headers.emplace_back(name, *value);
    };
    // Each change is kept as small as possible so that a single check can catch it. The foreign
    // nonce in the download marker, for example, replaces 16 bytes with 16 others: the length and
    // the headers stay right, and only the look at the payload can tell. The receipt case is one
    // byte short for the same reason.
    const std::vector<Case> cases = {
        {"ping of protocol 1",
         on("ping", [](auto &r, auto &response) { response = test::identityReply(test::nonceOf(r), std::nullopt, 1); }),
         "target identity", true},
        {"ping with a foreign nonce",
         on("ping", [](auto &, auto &response) { response = test::identityReply("fedcba9876543210"); }),
         "target identity", true},
        {"2 KB ping", on("ping", [](auto &, auto &response) { response.body.append(QByteArray(2048, ' ')); }),
         "response limit", true},
        {"redirected ping",
         on("ping", [](auto &, auto &response) { response = ScriptedResponse::redirect(302, "/elsewhere"); }),
         "target response", true},
        {"download of another length", on("download", [](auto &, auto &response) { response.body.chop(1); }),
         "download contract", false},
        {"download without the test header",
         on("download", [&](auto &, auto &response) { setHeader(response, "X-Qorv-Test", std::nullopt); }),
         "download contract", false},
        {"gzip download",
         on("download", [&](auto &, auto &response) { setHeader(response, "Content-Encoding", QByteArray("gzip")); }),
         "download contract", false},
        {"download with a foreign nonce header",
         on("download",
            [&](auto &, auto &response) { setHeader(response, "X-Qorv-Nonce", QByteArray("fedcba9876543210")); }),
         "download contract", false},
        {"download of another type",
         on("download", [&](auto &, auto &response) { setHeader(response, "Content-Type", QByteArray("text/plain")); }),
         "download contract", false},
        {"download marker with another nonce",
         on("download", [](auto &, auto &response) { response.body.replace(23, 16, "fedcba9876543210"); }),
         "download payload", false},
        {"download cut off", on("download", [](auto &, auto &response) { response.closeAfterBodyBytes = 1000; }),
         "truncated download", false},
        {"upload receipt short of the chunk",
         on("upload", [](auto &r, auto &response) { response = test::identityReply(test::nonceOf(r), r.body.size() - 1); }),
         "upload receipt", false},
        {"upload receipt of protocol 1",
         on("upload",
            [](auto &r, auto &response) { response = test::identityReply(test::nonceOf(r), r.body.size(), 1); }),
         "target identity", false},
        // Framing that RFC 9112 does not allow: the body's end would be a guess.
        {"ping with a chunk size in 0x form", on("ping", chunkedPing("0x%1\r\n%2\r\n0\r\n\r\n")), "protocol error", true},
        {"ping with a signed chunk size", on("ping", chunkedPing("+%1\r\n%2\r\n0\r\n\r\n")), "protocol error", true},
        {"ping without CRLF after a chunk", on("ping", chunkedPing("%1\r\n%2XX0\r\n\r\n")), "protocol error", true},
        {"ping with two lengths that differ",
         on("ping",
            [](auto &, auto &response) {
                const QByteArray n = QByteArray::number(response.body.size());
                // Putting a 1 before the same digits always gives a different number: a body of
                // 100 bytes is announced as 100 and as 1100. Both are well-formed lengths, so only
                // their disagreement can be the error.
                response.rawHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + n +
                                   "\r\nContent-Length: 1" + n + "\r\n\r\n";
            }),
         "protocol error", true},
    };
    // A new service and a new probe for each case. The clock is not advanced, so a failure comes
    // from the changed answer and not from a deadline.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeSpeedService service(c.tweak);
        SpeedProbe probe(optionsFor(service, clock));
        test::runTask(probe.start());
        EXPECT_EQ(probe.value().stage, SpeedStage::failed);
        EXPECT_EQ(probe.lastFailure(), c.failure);
        if (c.beforeMeasuring) {
            EXPECT_TRUE(service.requestsTo("download").empty());
            // Comparing the whole sample shows that no latency, rate or progress was set besides
            // the stage.
            EXPECT_EQ(probe.value(), SpeedSample{SpeedStage::failed});
        } else {
            // What was measured before the failure stays in the failed sample.
            EXPECT_EQ(probe.value().latency, 0);
        }
    }
}

TEST_F(SpeedProbeTest, ALongerBodyThanAskedIsCountedOnlyUpToTheRequest) {
    FakeSpeedService service([](const RecordedRequest &r, ScriptedResponse &response) {
        if (test::endpointName(r) != "download") return;
        // The length is taken before the extra bytes are appended, so the head promises what was
        // asked for while 100,000 bytes more follow. If they were counted, the rate checked below
        // would come out higher.
        response.announcedLength = response.body.size();
        response.body.append(QByteArray(100'000, 'z'));
        response.closeConnection = true;
    });
    SpeedProbe probe(optionsFor(service, clock));
    test::runTask(probe.start());
    EXPECT_EQ(probe.value().stage, SpeedStage::done) << probe.lastFailure();
    EXPECT_EQ(probe.value().download, speedRateMbps(kTestBudget, 1));
}

// Bytes past a download's length in a TLS record of their own: the body is what the length
// frames, and the next request goes on a new connection instead of reading them as its answer.
TEST_F(SpeedProbeTest, BytesPastADownloadsLengthEndItsConnectionNotTheTest) {
    FakeSpeedService service([](const RecordedRequest &r, ScriptedResponse &response) {
        if (test::endpointName(r) != "download") return;
        response.announcedLength = response.body.size();
        // The piece size is the original length, also taken before the append, so the first piece
        // is exactly the promised body and the surplus travels separately.
        response.pieceSize = response.body.size();
        // The surplus is itself a complete, empty 200 answer. A client that kept the connection
        // would read it as the reply to its next request, and the run would fail.
        response.body.append("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    SpeedProbe probe(optionsFor(service, clock));
    test::runTask(probe.start());
    EXPECT_EQ(probe.value().stage, SpeedStage::done) << probe.lastFailure();
    EXPECT_EQ(probe.value().download, speedRateMbps(kTestBudget, 1));
}

// The engine's own HTTP/1.1 client reads every framing a server may choose for its answers, and
// opens a new connection where a server closed the last one.
TEST_F(SpeedProbeTest, AnswersFramedInEveryWayAreRead) {
    // True for the pings and the upload receipts. The cases hold this function by reference, so it
    // has to outlive the services that call them.
    const auto smallReplies = [](const RecordedRequest &r) { return test::endpointName(r) != "download"; };
    struct Case {
        const char *label;
        test::SpeedTweak tweak;
        SpeedStage stage;
    };
    const std::vector<Case> cases = {
        {"chunked small replies",
         [&](const RecordedRequest &r, ScriptedResponse &response) {
             if (!smallReplies(r)) return;
             response.framing = ScriptedResponse::Framing::chunked;
             // Seven bytes at a time cut the JSON in the middle of its words, so the reader has to
             // join the pieces before it can parse them.
             response.pieceSize = 7;
         },
         SpeedStage::done},
        {"small replies ended by closing",
         [&](const RecordedRequest &r, ScriptedResponse &response) {
             if (smallReplies(r)) response.framing = ScriptedResponse::Framing::closeDelimited;
         },
         SpeedStage::done},
        {"every answer closes its connection",
         [](const RecordedRequest &, ScriptedResponse &response) { response.closeConnection = true; },
         SpeedStage::done},
        {"every answer closes its connection without saying so",
         [](const RecordedRequest &, ScriptedResponse &response) { response.closeAfterBodyBytes = response.body.size(); },
         SpeedStage::done},
        {"downloads in small pieces",
         [&](const RecordedRequest &r, ScriptedResponse &response) {
             // 999 does not divide the chunk size: 262,144 bytes would come as 262 pieces of 999
             // and one of 406, so piece borders fall at uneven places in the payload.
             if (!smallReplies(r)) response.pieceSize = 999;
         },
         SpeedStage::done},
        {"an interim answer before the ping's",
         [](const RecordedRequest &r, ScriptedResponse &response) {
             if (test::endpointName(r) != "ping") return;
             // Two heads in a row: the client has to pass over the 100 answer, which has no body,
             // and take the status and the length from the second head.
             response.rawHead = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
         },
         SpeedStage::done},
        {"a ping answered in something else than HTTP",
         [](const RecordedRequest &r, ScriptedResponse &response) {
             // The blank line still ends a head, so the client gets something complete to look at
             // and must refuse it for its first line rather than wait for more.
             if (test::endpointName(r) == "ping") response.rawHead = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
         },
         SpeedStage::failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeSpeedService service(c.tweak);
        SpeedProbe probe(optionsFor(service, clock));
        test::runTask(probe.start());
        EXPECT_EQ(probe.value().stage, c.stage) << probe.lastFailure();
        if (c.stage == SpeedStage::done) {
            EXPECT_EQ(probe.value().download, speedRateMbps(kTestBudget, 1));
            EXPECT_EQ(probe.value().upload, speedRateMbps(kTestBudget, 1));
        }
    }
}

// Follows one download stage through virtual time, first at its 250 ms samples and then at its
// end, and checks that silence after the last byte counts as time and lowers the rate.
TEST_F(SpeedProbeTest, TheRateIsTheBytesMovedOverTheInjectedClock) {
    // Each download answers its head and 40,000 bytes after the marker, then goes silent.
    FakeSpeedService service([](const RecordedRequest &r, ScriptedResponse &response) {
        if (test::endpointName(r) == "download") response.stallAfterBodyBytes = kSpeedMarkerBytes + 40'000;
    });
    SpeedProbe probe(optionsFor(service, clock));
    // Virtual time of the first sample of the download stage; -1 means not seen yet. Later samples
    // of the stage must not move it.
    std::int64_t stageStart = -1;
    QObject::connect(&probe, &SpeedProbe::changed, &probe, [&](const SpeedSample &s) {
        if (s.stage == SpeedStage::download && stageStart < 0) stageStart = clock.monotonicMs();
    });
    auto done = SharedFuture<>::fromTask(probe.start());
    // Both workers are now stuck in their first download, so no third request follows and the
    // expected byte count is final.
    ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo("download").size() == 2; }));
    const qint64 expected = 2 * (kSpeedMarkerBytes + 40'000);
    // Every 250 ms a sample; once both bodies are in, the figure is theirs over the time so far.
    bool seen = false;
    // Real time is pumped first so that the bytes can arrive, then the virtual clock steps to the
    // next sample. Early rounds may see only part of the bytes, hence the retries. Thirty steps
    // make 7,500 ms, which stays short of the stage's end at 10,000 ms.
    for (int i = 0; i < 30 && !seen; ++i) {
        pump(20ms);
        clock.advance(250ms);
        const auto &s = probe.value();
        const qint64 elapsedUs = (clock.monotonicMs() - stageStart) * 1000;
        // Exact equality of floating-point figures works here because both sides come from the
        // same function with the same arguments. After two steps, for example, the elapsed time is
        // 500 ms, or 500,000 µs.
        seen = s.stage == SpeedStage::download && s.download && *s.download == speedRateMbps(expected, elapsedUs);
        if (seen) {
            EXPECT_DOUBLE_EQ(s.progress, speedProgress(expected, kTestBudget, elapsedUs / 1000, 10000));
        }
    }
    ASSERT_TRUE(seen);
    // At 10 s the stage is stopped on the dot; the stalled requests are aborted.
    clock.advance(std::chrono::milliseconds(stageStart + 10'000 - clock.monotonicMs()));
    ASSERT_TRUE(test::waitUntil([&] { return done.isReady(); }));
    EXPECT_EQ(probe.value().stage, SpeedStage::done) << probe.lastFailure();
    // The same bytes as before, now over the full 10 s: the figure is not frozen at the moment the
    // data stopped.
    EXPECT_EQ(probe.value().download, speedRateMbps(expected, 10'000'000));
}

// Checks each limit from both sides: the run must still be going 1 ms before it and must end on
// it. The limits count from within the run and not from the clock's zero, since the earlier cases
// have already moved the shared clock, by 2 s before the second case and by 12 s before the third.
TEST_F(SpeedProbeTest, StallsEndAtTheirLimits) {
    struct Case {
        const char *label;
        QByteArray endpoint;
        std::function<void(ScriptedResponse &)> stall;
        size_t waitFor;  // requests to that endpoint before time moves
        std::chrono::milliseconds advance;
        const char *failure;
    };
    const std::vector<Case> cases = {
        {"silent ping", "ping", [](auto &r) { r.neverRespond = true; }, 1, 2'000ms, "ping deadline"},
        {"download head, then silence", "download", [](auto &r) { r.stallAfterBodyBytes = 0; }, 2, 10'000ms,
         "no complete sample"},
        {"too little in both downloads", "download", [](auto &r) { r.stallAfterBodyBytes = 30'000; }, 2, 10'000ms,
         "no complete sample"},
        {"upload never acknowledged", "upload", [](auto &r) { r.neverRespond = true; }, 2, 12'000ms,
         "upload acknowledgement deadline"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The case is captured by reference, which works because the table outlives the service
        // created in the loop.
        FakeSpeedService service([&c](const RecordedRequest &r, ScriptedResponse &response) {
            if (test::endpointName(r) == c.endpoint) c.stall(response);
        });
        SpeedProbe probe(optionsFor(service, clock));
        auto done = SharedFuture<>::fromTask(probe.start());
        // Time may move only once the stalled requests have reached the service; advanced earlier,
        // the clock could run past a limit of a stage that had not begun. The pump that follows
        // lets the probe take in what has already been sent.
        ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(c.endpoint).size() >= c.waitFor; }));
        pump(50ms);
        clock.advance(c.advance - 1ms);
        pump(50ms);
        // For the silent ping this is the state at 1,999 ms; the last millisecond comes after it.
        EXPECT_FALSE(done.isReady());
        clock.advance(1ms);
        ASSERT_TRUE(test::waitUntil([&] { return done.isReady(); }));
        EXPECT_EQ(probe.value().stage, SpeedStage::failed);
        EXPECT_EQ(probe.lastFailure(), c.failure);
    }
}

// The stalled endpoint holds the run in a known stage, so the cancel meets requests that are still
// open.
TEST_F(SpeedProbeTest, CancelInEachStagePublishesOneCancelledSampleAndNothingAfter) {
    struct Case {
        const char *label;
        QByteArray endpoint;
        std::function<void(ScriptedResponse &)> stall;
        size_t waitFor;
    };
    const std::vector<Case> cases = {
        {"latency", "ping", [](auto &r) { r.neverRespond = true; }, 1},
        {"download", "download", [](auto &r) { r.stallAfterBodyBytes = 100'000; }, 2},
        {"upload", "upload", [](auto &r) { r.neverRespond = true; }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeSpeedService service([&c](const RecordedRequest &r, ScriptedResponse &response) {
            if (test::endpointName(r) == c.endpoint) c.stall(response);
        });
        SpeedProbe probe(optionsFor(service, clock));
        Recorder recorder(probe);
        auto done = SharedFuture<>::fromTask(probe.start());
        ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(c.endpoint).size() >= c.waitFor; }));
        pump(50ms);
        const size_t before = recorder.samples.size();
        probe.cancel();
        // No events are pumped between the cancel and this check, so cancel() must publish its
        // sample before it returns.
        ASSERT_EQ(recorder.samples.size(), before + 1);
        EXPECT_EQ(recorder.samples.back(), SpeedSample::cancelledSample());
        // The aborted requests and every later timer publish nothing.
        ASSERT_TRUE(test::waitUntil([&] { return done.isReady(); }));
        // 40 s lies beyond the limits tested above, the longest of which is 12 s, so a timer left
        // behind by the cancelled run would fire here.
        clock.advance(40s);
        pump(50ms);
        EXPECT_EQ(recorder.samples.size(), before + 1);
    }
}

TEST_F(SpeedProbeTest, ANewTestAfterACancelRunsToTheEndAndTheOldRunStaysSilent) {
    FakeSpeedService service;
    SpeedProbe probe(optionsFor(service, clock));
    auto first = SharedFuture<>::fromTask(probe.start());
    // Cancelled before any event is pumped. The cancelled sample below also shows that the run had
    // really begun, because a cancel without a run publishes nothing.
    probe.cancel();
    EXPECT_EQ(probe.value(), SpeedSample::cancelledSample());
    test::runTask(probe.start());
    EXPECT_EQ(probe.value().stage, SpeedStage::done) << probe.lastFailure();
    // The first run's task has to finish as well, and its end must not overwrite the result of the
    // second run, so the stage is checked again afterwards.
    EXPECT_TRUE(test::waitUntil([&] { return first.isReady(); }));
    EXPECT_EQ(probe.value().stage, SpeedStage::done);
}

TEST_F(SpeedProbeTest, StartWhileRunningDoesNothing) {
    FakeSpeedService service;
    SpeedProbe probe(optionsFor(service, clock));
    auto first = SharedFuture<>::fromTask(probe.start());
    auto second = SharedFuture<>::fromTask(probe.start());
    // The second start returns at once instead of waiting for the run in progress.
    EXPECT_TRUE(second.isReady());
    // The future is passed as a parameter, which the coroutine keeps in its own frame; a capture
    // would belong to the temporary lambda instead.
    test::runTask([](SharedFuture<> f) -> Task<> { co_await f; }(first));
    EXPECT_EQ(probe.value().stage, SpeedStage::done) << probe.lastFailure();
    // One run sends two pings, so a second run would show up as four.
    EXPECT_EQ(service.requestsTo("ping").size(), 2u);
}

TEST_F(SpeedProbeTest, CancelWithoutATest) {
    FakeSpeedService service;
    SpeedProbe probe(optionsFor(service, clock));
    Recorder recorder(probe);
    probe.cancel();
    EXPECT_TRUE(recorder.samples.empty());
    test::runTask(probe.start());
    ASSERT_EQ(probe.value().stage, SpeedStage::done);
    // A plain cancel leaves a finished result alone; only the flag used below discards it.
    probe.cancel();
    EXPECT_EQ(probe.value().stage, SpeedStage::done);
    // clearCompleted turns a finished result into the cancelled sample.
    probe.cancel(true);
    EXPECT_EQ(probe.value(), SpeedSample::cancelledSample());
}

TEST_F(SpeedProbeTest, DisposeAndDeleteMidUploadPublishNothing) {
    FakeSpeedService service([](const RecordedRequest &r, ScriptedResponse &response) {
        if (test::endpointName(r) == "upload") response.neverRespond = true;
    });
    // Allocated by hand because the test deletes it while its run is suspended in the upload
    // stage.
    auto *probe = new SpeedProbe(optionsFor(service, clock));
    int samplesAfterDispose = 0;
    bool disposed = false;
    // Adds 0 before the dispose and 1 after it, so only late samples are counted.
    QObject::connect(probe, &SpeedProbe::changed, [&] { samplesAfterDispose += disposed; });
    auto done = SharedFuture<>::fromTask(probe->start());
    ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo("upload").size() >= 2; }));
    disposed = true;
    probe->dispose();
    EXPECT_TRUE(probe->disposed());
    delete probe;
    // The task outlives the probe and must still come to its end, which it has to do without using
    // the deleted object.
    ASSERT_TRUE(test::waitUntil([&] { return done.isReady(); }));
    clock.advance(40s);
    pump(50ms);
    EXPECT_EQ(samplesAfterDispose, 0);

    // A disposed probe starts nothing.
    SpeedProbe other(optionsFor(service, clock));
    other.dispose();
    // The service has already seen the first probe's requests, so the count is compared with
    // itself and not with zero.
    const int before = service.server.requestCount();
    test::runTask(other.start());
    EXPECT_EQ(other.value(), SpeedSample{});
    EXPECT_EQ(service.server.requestCount(), before);
}

// Needs neither the fixture's clock nor a service, as the constructor refuses the address before
// any run can start.
TEST(SpeedProbeSettings, TheEndpointMustBeHttps) {
    SpeedProbeOptions options;
    options.endpoint = QUrl("http://127.0.0.1:1/connection-test/v2/");
    try {
        SpeedProbe probe(options);
        // Reached only if the constructor accepts the address. Only std::invalid_argument is
        // caught below, so an exception of another type fails the test too.
        FAIL() << "accepted a plain endpoint";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "speed endpoint must use HTTPS");
    }
    // The built-in endpoint must meet the same HTTPS rule, and its path must be the prefix that
    // the normal run expects in front of each endpoint name.
    EXPECT_EQ(speedTestEndpoint().scheme(), "https");
    EXPECT_EQ(speedTestEndpoint().path(), "/connection-test/v2/");
}

}  // namespace
}  // namespace qorv
