#include "runner/instance_answer.h"

#include <memory>
#include <mutex>
#include <utility>

#include <QLocalSocket>
#include <QMetaObject>
#include <QPointer>

#include "runner/instance_answer_pipe_win.h"

namespace qorv::runner {
namespace {

// The waiting thread's way back: it posts its result to the watch while the watch is there.
struct Relay {
    std::mutex mutex;
    QObject *watch = nullptr;
};

// Keeps the socket open while the answer waits on a thread of its own: closing a server-side
// socket disconnects the pipe, which throws away an answer the client has not read yet (and ends
// the wait, not taken). Once the thread knows, the socket goes.
class AnswerWatch final : public QObject {
public:
    AnswerWatch(QLocalSocket *socket, QObject *owner, std::function<void(bool)> done)
        : QObject(owner), socket_(socket), done_(std::move(done)), relay_(std::make_shared<Relay>()) {
        relay_->watch = this;
        awaitAnswerOnThread(reinterpret_cast<HANDLE>(socket->socketDescriptor()), [relay = relay_](bool taken) {
            std::lock_guard lock(relay->mutex);
            if (auto *watch = static_cast<AnswerWatch *>(relay->watch))
                QMetaObject::invokeMethod(watch, [watch, taken] { watch->finish(taken); }, Qt::QueuedConnection);
        });
    }
    ~AnswerWatch() override {
        {
            std::lock_guard lock(relay_->mutex);
            relay_->watch = nullptr;
        }
        close();
    }

private:
    void finish(bool taken) {
        if (!done_) return;
        close();
        deleteLater();
        std::exchange(done_, nullptr)(taken);
    }
    void close() {
        if (!socket_) return;
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }

    QPointer<QLocalSocket> socket_;
    std::function<void(bool)> done_;
    std::shared_ptr<Relay> relay_;
};

}  // namespace

bool showSenderWaits(QLocalSocket *socket) {
    return socket->state() == QLocalSocket::ConnectedState &&
           pipeClientStillThere(reinterpret_cast<HANDLE>(socket->socketDescriptor()));
}

void answerShowMessage(QLocalSocket *socket, QObject *owner, std::function<void(bool taken)> done) {
    new AnswerWatch(socket, owner, std::move(done));
}

}  // namespace qorv::runner
