/*
 * Pins down the contract of raw byte messages between the two ends of a MessageTransport. A send
 * queues the message, the handler registered under that name on the opposite end runs on a later
 * turn, and its reply takes a further turn back. Each send with a reply handler is answered at
 * most once, and an empty reply stands for no answer: no handler, a reply dropped, or a transport
 * that is shut down or gone.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QTimer>

#include "engine/binary_messenger.h"
#include "support/run_task.h"
#include "tests/engine/pump.h"

using namespace qorv::engine;

namespace {

// Counts the replies one send gets.
struct Replies {
    // The count tells "not answered yet" from "answered with nothing", which last alone cannot, as
    // it is empty in both cases.
    int count = 0;
    Bytes last;
    // The callback writes through this, so the object must stay alive until its reply has come.
    BinaryMessenger::ReplyHandler handler() {
        return [this](Bytes r) {
            ++count;
            last = std::move(r);
        };
    }
};

}  // namespace

TEST(Messenger, HandlerAndReplyRunOnLaterTurnsEvenForASynchronousAnswer) {
    MessageTransport transport;
    int handled = 0;
    transport.nativeMessenger().setMessageHandler("ch", [&](Bytes message, BinaryReply reply) {
        ++handled;
        EXPECT_EQ(message, (Bytes{1, 2}));
        reply.send({9});
    });
    Replies replies;
    transport.appMessenger().send("ch", {1, 2}, replies.handler());
    EXPECT_EQ(handled, 0);  // not inside send()
    // A single pass over the posted events runs the handler. The reply it posts meanwhile is left
    // for the next pass, which is why the count is still 0 below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(replies.count, 0);  // not inside the handler's turn either
    pump();
    EXPECT_EQ(replies.count, 1);
    EXPECT_EQ(replies.last, (Bytes{9}));
}

TEST(Messenger, NoHandlerAnswersEmpty) {
    MessageTransport transport;
    Replies replies;
    transport.appMessenger().send("nobody", {1}, replies.handler());
    EXPECT_EQ(replies.count, 0);
    pump();
    EXPECT_EQ(replies.count, 1);
    EXPECT_TRUE(replies.last.empty());
}

TEST(Messenger, OneHandlerPerNameSetReplaceClear) {
    MessageTransport transport;
    const auto &native = transport.nativeMessenger();
    std::string who;
    native.setMessageHandler("ch", [&](Bytes, BinaryReply r) { who = "a", r.send({1}); });
    // Registering under a used name replaces the handler, and the returned number identifies this
    // registration for a later clear.
    const auto b = native.setMessageHandler("ch", [&](Bytes, BinaryReply r) { who = "b", r.send({2}); });
    Replies first;
    transport.appMessenger().send("ch", {}, first.handler());
    pump();
    EXPECT_EQ(who, "b");
    EXPECT_EQ(first.last, (Bytes{2}));

    // A clear with a number that does not match the current registration changes nothing, so a
    // former owner cannot remove its successor's handler.
    native.clearMessageHandler("ch", b + 1000);  // someone else's registration: stays
    EXPECT_TRUE(native.hasMessageHandler("ch"));
    // Setting a null handler needs no number and removes whatever is registered.
    native.setMessageHandler("ch", nullptr);
    EXPECT_FALSE(native.hasMessageHandler("ch"));
    Replies second;
    transport.appMessenger().send("ch", {}, second.handler());
    pump();
    EXPECT_EQ(second.count, 1);
    EXPECT_TRUE(second.last.empty());
}

TEST(Messenger, EndsAreIndependentAndMessagesKeepTheirOrder) {
    MessageTransport transport;
    std::vector<int> nativeGot, appGot;
    transport.nativeMessenger().setMessageHandler("ch", [&](Bytes m, BinaryReply) { nativeGot.push_back(m[0]); });
    transport.appMessenger().setMessageHandler("ch", [&](Bytes m, BinaryReply) { appGot.push_back(m[0]); });
    for (std::uint8_t i = 1; i <= 3; ++i) transport.appMessenger().send("ch", {i});
    // The same name is registered on both ends; a message goes only to the opposite end, so the 7
    // never shows up in nativeGot.
    transport.nativeMessenger().send("ch", {7});
    pump();
    EXPECT_EQ(nativeGot, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(appGot, (std::vector<int>{7}));
}

TEST(Messenger, ReplyKeptAndGivenLaterOrDroppedUnanswered) {
    MessageTransport transport;
    std::optional<BinaryReply> kept;
    transport.nativeMessenger().setMessageHandler("keep", [&](Bytes, BinaryReply r) { kept = std::move(r); });
    // The reply object is destroyed unanswered when the handler returns, and that sends the empty
    // answer.
    transport.nativeMessenger().setMessageHandler("drop", [](Bytes, BinaryReply) {});
    // An exception must not escape into the event loop, and the sender still gets its one answer.
    transport.nativeMessenger().setMessageHandler("throw", [](Bytes, BinaryReply) { throw std::runtime_error("x"); });
    Replies later, dropped, thrown;
    transport.appMessenger().send("keep", {}, later.handler());
    transport.appMessenger().send("drop", {}, dropped.handler());
    transport.appMessenger().send("throw", {}, thrown.handler());
    pump();
    EXPECT_EQ(later.count, 0);
    EXPECT_EQ(dropped.count, 1);
    EXPECT_TRUE(dropped.last.empty());
    EXPECT_EQ(thrown.count, 1);
    ASSERT_TRUE(kept && kept->pending());
    // The zero timer gives the answer from inside the running loop, well after the handler has
    // returned.
    QTimer::singleShot(0, [&] { kept->send({5}); });
    ASSERT_TRUE(qorv::test::waitUntil([&] { return later.count == 1; }));
    EXPECT_EQ(later.last, (Bytes{5}));
    kept->send({6});  // a second answer goes nowhere
    pump();
    EXPECT_EQ(later.count, 1);
}

TEST(Messenger, ShutdownFailsWaitingCallsAndIgnoresLateReplies) {
    // Held by pointer so that the test can destroy the transport while the app handle stays in
    // use.
    auto transport = std::make_unique<MessageTransport>();
    const BinaryMessenger app = transport->appMessenger();
    std::optional<BinaryReply> kept;
    transport->nativeMessenger().setMessageHandler("keep", [&](Bytes, BinaryReply r) { kept = std::move(r); });
    Replies waiting;
    app.send("keep", {}, waiting.handler());
    pump();
    ASSERT_TRUE(kept);

    transport->shutdown();
    EXPECT_FALSE(app.isOpen());
    EXPECT_FALSE(transport->nativeMessenger().hasMessageHandler("keep"));
    EXPECT_EQ(waiting.count, 0);  // failed on a later turn, not inside shutdown()
    pump();
    EXPECT_EQ(waiting.count, 1);
    EXPECT_TRUE(waiting.last.empty());
    kept->send({1});
    pump();
    EXPECT_EQ(waiting.count, 1);

    // 0 is the number for "not registered", here because the transport is closed.
    EXPECT_EQ(transport->nativeMessenger().setMessageHandler("new", [](Bytes, BinaryReply) {}), 0u);
    Replies after;
    app.send("keep", {}, after.handler());
    // The send above has not been answered yet; its reply must still arrive although the transport
    // goes before the next turn.
    transport.reset();  // the app's handle outlives the transport
    pump();
    EXPECT_EQ(after.count, 1);
    EXPECT_TRUE(after.last.empty());
}

TEST(Messenger, CallsStillWaitingWhenTheTransportIsGoneAreAnswered) {
    Replies waiting;
    std::optional<BinaryReply> kept;
    {
        MessageTransport transport;
        transport.nativeMessenger().setMessageHandler("keep", [&](Bytes, BinaryReply r) { kept = std::move(r); });
        transport.appMessenger().send("keep", {}, waiting.handler());
        pump();
        ASSERT_TRUE(kept);
    }  // gone at once, with the reply still held by the handler's owner
    EXPECT_EQ(waiting.count, 0);
    // Dropping the held reply after its transport has gone must be harmless, and must not add a
    // second answer to the one the sender gets.
    kept.reset();
    pump();
    EXPECT_EQ(waiting.count, 1);
    EXPECT_TRUE(waiting.last.empty());
}

TEST(Messenger, DetachedHandleAnswersEmpty) {
    // A default-constructed handle belongs to no transport, yet its sends keep the rule of one
    // empty answer on a later turn.
    BinaryMessenger detached;
    Replies replies;
    detached.send("x", {1}, replies.handler());
    EXPECT_EQ(replies.count, 0);
    pump();
    EXPECT_EQ(replies.count, 1);
    EXPECT_FALSE(detached.isOpen());
}
