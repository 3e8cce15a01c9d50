#include "runner/instance_server.h"

#include <memory>

#include <QLocalSocket>
#include <QTimer>

#include "base/log.h"
#include "runner/arguments.h"
#include "runner/instance_answer.h"
#include "runner/show_inbox.h"
#include "runner/single_instance.h"

namespace qorv::runner {

std::optional<QStringList> parseShowMessage(const QByteArray &message) {
    if (message.size() > static_cast<qsizetype>(kMaxShowMessageBytes)) return std::nullopt;
    QList<QByteArray> parts = message.split('\0');
    if (parts.isEmpty() || parts.front() != "show") return std::nullopt;
    // The end mark: the last part is that one byte (a message that ended with the stream has none).
    if (parts.size() > 1 && parts.back() == QByteArray(1, kShowMessageEnd)) parts.removeLast();
    QStringList arguments;
    for (qsizetype i = 1; i < parts.size(); ++i)
        arguments.push_back(argumentFromBytes(std::string_view(parts[i].constData(), parts[i].size())));
    return arguments;
}

bool showMessageEnded(const QByteArray &buffer) { return buffer.endsWith(QByteArray("\0", 1) + kShowMessageEnd); }

// The listener is our child, so it moves with us to the thread that serves it.
InstanceServer::InstanceServer(ShowInbox &inbox, QObject *parent) : QObject(parent), inbox_(inbox), server_(this) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(kMaxPendingShowConnections);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(std::intptr_t descriptor, const QString &name) {
    const bool ok = descriptor >= 0 ? server_.listen(static_cast<qintptr>(descriptor)) : server_.listen(name);
    if (!ok) QORV_WARN() << "single-instance server:" << server_.errorString();
    return ok;
}

void InstanceServer::accept() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        if (pending_ >= kMaxPendingShowConnections ||
            !SingleInstance::peerIsSameUser(static_cast<std::intptr_t>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++pending_;
        auto buffer = std::make_shared<QByteArray>();
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        auto done = std::make_shared<bool>(false);
        // `complete`: the whole message is in the buffer (its end mark came, or the stream ended).
        auto finish = [this, socket, buffer, deadline, done](bool complete) {
            if (*done) return;
            *done = true;
            deadline->stop();
            --pending_;
            // Nothing more is read: closing the socket below must not come back here.
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
            std::optional<QStringList> arguments;
            if (complete) arguments = parseShowMessage(*buffer);
            const bool ended = showMessageEnded(*buffer);
            // A start that sent the end mark waits for the answer; one that has closed already
            // gave up and tells its user to try again: its message is dropped unanswered.
            const bool answerable = ended && showSenderWaits(socket);
            const bool keep = arguments && (answerable || !ended) && inbox_.reserve(*arguments);
            if (keep && answerable) {
                // The reservation also bounds how many answers are watched at once.
                answerShowMessage(socket, this, [this, arguments = *arguments](bool taken) {
                    if (taken) inbox_.put(arguments);
                    else inbox_.cancel(arguments);
                });
                return;
            }
            // An earlier version's start, which ended its message with the stream, or nothing.
            if (keep) inbox_.put(*arguments);
            socket->abort();
            socket->deleteLater();
        };
        connect(deadline, &QTimer::timeout, socket, [finish] { finish(false); });
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, finish] {
            const QByteArray chunk = socket->read(static_cast<qint64>(kMaxShowMessageBytes) + 1 - buffer->size());
            buffer->append(chunk);
            if (buffer->size() > static_cast<qsizetype>(kMaxShowMessageBytes)) finish(false);
            else if (showMessageEnded(*buffer)) finish(true);
        });
        connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, finish] {
            buffer->append(socket->readAll().left(static_cast<qsizetype>(kMaxShowMessageBytes) + 1 - buffer->size()));
            finish(buffer->size() <= static_cast<qsizetype>(kMaxShowMessageBytes));
        });
        deadline->start(kShowReadLimit);
        if (socket->state() != QLocalSocket::ConnectedState) {
            // Sent and gone before we looked: what it wrote is buffered already.
            buffer->append(socket->readAll().left(static_cast<qsizetype>(kMaxShowMessageBytes) + 1));
            finish(buffer->size() <= static_cast<qsizetype>(kMaxShowMessageBytes));
        }
    }
}

}  // namespace qorv::runner
