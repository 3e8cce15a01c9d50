// The install id, the user agent and the secure-store wrapper.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/connection/service/client_identity.h"
#include "app/connection/service/client_secure_storage.h"
#include "support/fake_secure_store/fake_secure_store.h"
#include "support/run_task.h"

using namespace std::chrono_literals;

namespace qorv {
namespace {

using test::FakeSecureStore;
using test::runTask;
namespace StoreOps = test::StoreOps;

// Pins the user agent text, the install id and the storage wrapper to exact results. The user
// agent is tested first as plain formatting, then as a cached value shared by the whole process,
// which a fixture resets around each test. The id and wrapper tests use a fake secure store that
// counts writes and can delay or fail chosen operations. runTask() runs a task to its result,
// while SharedFuture::fromTask() starts one that the test completes later, through a gate or a
// virtual clock.
TEST(UserAgent, CleansEachPartAndJoinsThem) {
    struct Case {
        QString os;
        std::optional<QString> version;
        std::optional<QString> model;
        QString expected;
    };
    // Characters outside the accepted set become spaces, runs of spaces shrink to one and the ends
    // are trimmed: "10.0 (19045)" gives "10.0 19045" and "A;B" gives "A B". System and version are
    // joined by a space, the model follows after "; ". A part that is missing, empty or has
    // nothing left is dropped with its separator, and with no parts the brackets go too, as for
    // the Cyrillic name.
    const std::vector<Case> cases = {
        {"Windows", QStringLiteral("10.0 (19045)"), QStringLiteral("A;B"), "QORVClient/0.1.58 (Windows 10.0 19045; A B)"},
        {"Linux", std::nullopt, QString(), "QORVClient/0.1.58 (Linux)"},
        {QString::fromUtf8("\xd0\x9b\xd0\xb8\xd0\xbd\xd1\x83\xd0\xba\xd1\x81"), std::nullopt, std::nullopt, "QORVClient/0.1.58"},
        {"", QStringLiteral("14"), QStringLiteral("Pixel 8"), "QORVClient/0.1.58 (14; Pixel 8)"},
        {"", std::nullopt, QStringLiteral("  Pixel\t\t8  "), "QORVClient/0.1.58 (Pixel 8)"},
        {"macOS", QStringLiteral(" 14.4 "), std::nullopt, "QORVClient/0.1.58 (macOS 14.4)"},
        {QString::fromUtf8("Andr\xc3\xb3id"), QString::fromUtf8("\xe2\x80\x8b"), QStringLiteral("()"), "QORVClient/0.1.58 (Andr id)"},
        {"Linux", QStringLiteral("6.1\n"), QString::fromUtf8("\xf0\x9f\x98\x80"), "QORVClient/0.1.58 (Linux 6.1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(userAgentOf(c.os, c.version, c.model), c.expected);
    }
}

TEST(UserAgent, PlatformDisplayNames) {
    EXPECT_EQ(platformDisplayName("android"), QStringLiteral("Android"));
    EXPECT_EQ(platformDisplayName("ios"), QStringLiteral("iOS"));
    EXPECT_EQ(platformDisplayName("macos"), QStringLiteral("macOS"));
    EXPECT_EQ(platformDisplayName("windows"), QStringLiteral("Windows"));
    EXPECT_EQ(platformDisplayName("linux"), QStringLiteral("Linux"));
    // An unknown platform comes back unchanged.
    EXPECT_EQ(platformDisplayName("fuchsia"), QStringLiteral("fuchsia"));
    // Holds only where the tests run on Linux, as do the fallback texts further down.
    EXPECT_EQ(runningPlatformDisplayName(), QStringLiteral("Linux"));
}

// The cached text and the installed query outlive a test, so both ends clean up: SetUp drops a
// value left by earlier code, TearDown also removes the query.
class ClientUserAgentTest : public ::testing::Test {
protected:
    void SetUp() override { resetClientUserAgentForTests(); }
    void TearDown() override {
        setDeviceInfoQuery({});
        resetClientUserAgentForTests();
    }
};

TEST_F(ClientUserAgentTest, BuiltOnceFromDeviceInfo) {
    int queries = 0;
    // Keeps the query unanswered, so that the second call arrives while the first is still
    // waiting.
    auto gate = std::make_shared<Completer<QVariantMap>>();
    setDeviceInfoQuery([&queries, gate]() -> Task<QVariantMap> {
        ++queries;
        co_return co_await gate->future();
    });
    auto first = SharedFuture<QString>::fromTask(clientUserAgent());
    auto second = SharedFuture<QString>::fromTask(clientUserAgent());
    EXPECT_FALSE(first.isReady());
    gate->complete(QVariantMap{{"os", "Windows"}, {"osVersion", "10.0.19045"}, {"model", "ThinkPad"}});
    ASSERT_TRUE(first.isReady() && second.isReady());
    EXPECT_EQ(first.get(), QStringLiteral("QORVClient/0.1.58 (Windows 10.0.19045; ThinkPad)"));
    EXPECT_EQ(second.get(), first.get());
    // A call after completion is served from the cache, so three calls in all have made one query.
    EXPECT_EQ(runTask(clientUserAgent()), first.get());
    EXPECT_EQ(queries, 1);
}

// Without a usable "os" text the rest of the answer is dropped as well: neither the model "X" nor
// the version "1" shows up in the result.
TEST_F(ClientUserAgentTest, FallsBackToThePlatformNameAndNeverFails) {
    struct Case {
        const char *name;
        std::function<Task<QVariantMap>()> query;
    };
    const std::vector<Case> cases = {
        {"query fails", []() -> Task<QVariantMap> {
             throw std::runtime_error("CORE_ERROR");
             // Never reached, but it makes the lambda a coroutine, so the exception comes out of
             // the task and not out of the call that creates it.
             co_return QVariantMap{};
         }},
        {"no os", []() -> Task<QVariantMap> { co_return QVariantMap{{"model", "X"}}; }},
        {"empty os", []() -> Task<QVariantMap> { co_return QVariantMap{{"os", ""}, {"osVersion", "1"}}; }},
        {"os not text", []() -> Task<QVariantMap> { co_return QVariantMap{{"os", 7}}; }},
        {"no query installed", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the first case's cached text would answer all the later ones.
        resetClientUserAgentForTests();
        int calls = 0;
        if (c.query) {
            setDeviceInfoQuery([&calls, q = c.query] {
                ++calls;
                return q();
            });
        } else {
            setDeviceInfoQuery({});
        }
        EXPECT_EQ(runTask(clientUserAgent()), QStringLiteral("QORVClient/0.1.58 (Linux)"));
        // The fallback is cached like a real answer: the count stays at one, so even a failed
        // query is not repeated.
        EXPECT_EQ(runTask(clientUserAgent()), QStringLiteral("QORVClient/0.1.58 (Linux)"));
        EXPECT_EQ(calls, c.query ? 1 : 0);
    }
}

TEST(InstallId, CreatedOnceAsElevenBase64UrlCharacters) {
    auto store = std::make_shared<FakeSecureStore>();
    ClientSecureStorage storage(store);
    EXPECT_EQ(runTask(storedInstallId(storage)), std::nullopt);

    const QString id = runTask(installId(storage));
    // Eleven Base64url characters are what 8 bytes encode to once the closing "=" is left off.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{11}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(store->value("install-id"), id);
    EXPECT_EQ(runTask(installId(storage)), id);
    EXPECT_EQ(runTask(storedInstallId(storage)), id);
    // Of all the calls above only the first installId() wrote; the others read the stored id.
    EXPECT_EQ(store->writeCalls(), 1);

    // Many ids: always the format, never the same.
    std::set<QString> seen;
    // Each round has an empty store and so creates a new id; a repeated one would leave the set
    // smaller than 200.
    for (int i = 0; i < 200; ++i) {
        auto fresh = std::make_shared<FakeSecureStore>();
        const QString another = runTask(installId(ClientSecureStorage(fresh)));
        EXPECT_EQ(another.size(), 11);
        EXPECT_FALSE(another.contains(QLatin1Char('=')));
        seen.insert(another);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(InstallId, AStoredEmptyIdCountsAsMissing) {
    auto store = std::make_shared<FakeSecureStore>();
    // Put in directly, which doesn't count as a write, so the zero below speaks for
    // storedInstallId() alone.
    store->set("install-id", "");
    ClientSecureStorage storage(store);
    EXPECT_EQ(runTask(storedInstallId(storage)), std::nullopt);
    EXPECT_EQ(store->writeCalls(), 0);  // storedInstallId never creates
    const QString id = runTask(installId(storage));
    EXPECT_EQ(id.size(), 11);
    EXPECT_EQ(store->value("install-id"), id);
}

TEST(InstallId, ConcurrentFirstCallsShareOneCreation) {
    VirtualClock clock;
    auto store = std::make_shared<FakeSecureStore>(clock);
    // Reading and writing take 50 ms each, so both calls start before the first read has answered.
    // The first advance ends the read, the second the write. If each call created its own id,
    // there would be two writes and two different ids.
    store->delayOn("install-id", StoreOps::read | StoreOps::write, 50ms);
    ClientSecureStorage storage(store);
    auto a = SharedFuture<QString>::fromTask(installId(storage));
    auto b = SharedFuture<QString>::fromTask(installId(storage));
    clock.advance(50ms);
    clock.advance(50ms);
    ASSERT_TRUE(a.isReady() && b.isReady());
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(store->writeCalls(), 1);
    EXPECT_EQ(store->value("install-id"), a.get());
}

TEST(InstallId, StoreFailuresFailTheCall) {
    // A type of its own shows that the store's very exception reaches the caller, not a
    // replacement.
    struct Locked : std::runtime_error {
        Locked() : std::runtime_error("locked") {}
    };
    auto readFails = std::make_shared<FakeSecureStore>();
    readFails->failOn("install-id", StoreOps::read, std::make_exception_ptr(Locked()));
    EXPECT_THROW(runTask(installId(ClientSecureStorage(readFails))), Locked);
    EXPECT_THROW(runTask(storedInstallId(ClientSecureStorage(readFails))), Locked);
    // A failed read must not pass for a missing id, or a new one would overwrite the id already
    // stored.
    EXPECT_EQ(readFails->writeCalls(), 0);

    auto writeFails = std::make_shared<FakeSecureStore>();
    writeFails->failOn("install-id", StoreOps::write, std::make_exception_ptr(Locked()));
    EXPECT_THROW(runTask(installId(ClientSecureStorage(writeFails))), Locked);
    // The failed write leaves nothing behind, and the caller gets the error instead of an id that
    // was never saved.
    EXPECT_FALSE(writeFails->value("install-id"));
}

TEST(ClientSecureStorage, PassesTheStoresResultsAndErrorsUnchangedWithoutRetry) {
    struct Platform : std::runtime_error {
        Platform() : std::runtime_error("platform") {}
    };
    auto store = std::make_shared<FakeSecureStore>();
    ClientSecureStorage storage(store);
    runTask(storage.write("subscription", "link"));
    EXPECT_EQ(runTask(storage.read("subscription")), QStringLiteral("link"));
    runTask(storage.remove("subscription"));
    // Removing a key that is already gone is not an error.
    runTask(storage.remove("subscription"));
    EXPECT_EQ(runTask(storage.read("subscription")), std::nullopt);

    // Clears the record of the calls above, so the count at the end covers just the three failing
    // ones.
    store->clearCalls();
    store->failOn("*", StoreOps::any, std::make_exception_ptr(Platform()));
    EXPECT_THROW(runTask(storage.read("subscription")), Platform);
    EXPECT_THROW(runTask(storage.write("subscription", "x")), Platform);
    EXPECT_THROW(runTask(storage.remove("subscription")), Platform);
    EXPECT_EQ(store->calls().size(), 3u);  // one call each: no retry
}

}  // namespace
}  // namespace qorv
