// The test HTTPS server's stop() against its own thread. Qt's postEvent() queues the quit, lets
// go of its lock and only then wakes the server thread's event dispatcher; a server thread that
// is awake takes the quit at once, and its dispatcher goes when the thread ends. Here every
// wake-up this thread posts is held back (glib's wake-up call is wrapped, as the dispatcher of
// this platform wakes through it) while the server thread, busy with a request, is let go: the
// interleaving that crashed a test now and then, every time.
#include <atomic>
#include <chrono>
#include <thread>

#include <dlfcn.h>

#include <QSslConfiguration>
#include <QSslSocket>
#include <gtest/gtest.h>

#include "support/https_server/https_server.h"
#include "support/run_task.h"

namespace {

using namespace std::chrono_literals;

std::atomic<bool> holdWakeUps{false};
std::atomic<bool> held{false};
std::atomic<bool> releaseHandler{false};
std::atomic<bool> threadEnded{false};
std::atomic<bool> endedBeforeWakeUp{false};
std::thread::id testThread;

}  // namespace

// Found before glib's own, as this program exports it.
extern "C" void g_main_context_wakeup(void *context) {
    using WakeUp = void (*)(void *);
    static const auto wakeUp = reinterpret_cast<WakeUp>(dlsym(RTLD_NEXT, "g_main_context_wakeup"));
    if (holdWakeUps && std::this_thread::get_id() == testThread) {
        held = true;
        releaseHandler = true;  // the server thread, awake, finds the quit already queued
        std::this_thread::sleep_for(200ms);
        endedBeforeWakeUp = threadEnded.load();
    }
    wakeUp(context);
}

namespace qorv::test {
namespace {

TEST(HttpsServerStop, TheServerThreadOutlivesTheWakeUpOfItsQuit) {
    testThread = std::this_thread::get_id();
    HttpsServer::Options options;
    options.onThreadEnd = [] { threadEnded = true; };
    auto server = std::make_unique<HttpsServer>(options);
    server->handle([](const RecordedRequest &) {
        while (!releaseHandler) std::this_thread::sleep_for(1ms);
        return ScriptedResponse::text(200, "late");
    });
    QSslSocket client;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(testCaCertificates());
    client.setSslConfiguration(tls);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->port());
    client.write("GET /busy HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(server->waitForRequests(1));  // the server thread now sits in the handler

    holdWakeUps = true;
    server.reset();
    holdWakeUps = false;
    if (!held) GTEST_SKIP() << "this event dispatcher does not wake through glib";
    EXPECT_TRUE(threadEnded);
    EXPECT_FALSE(endedBeforeWakeUp) << "the server thread ended while its quit was still waking it";
}

}  // namespace
}  // namespace qorv::test
