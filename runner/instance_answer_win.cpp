#include "runner/instance_answer.h"

#include <QLocalSocket>
#include <QTimer>

#include "runner/single_instance.h"

namespace qorv::runner {

void answerShowMessage(QLocalSocket *socket, QObject *owner, std::function<void(bool taken)> done) {
    (void)owner;
    const bool written = socket->write(QByteArray(1, kShowAcknowledgement)) == 1 && socket->flush();
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
    else QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Still bounded: a peer that takes no bytes does not keep the pipe.
    QTimer::singleShot(kShowAnswerWatchLimit, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    done(written);
}

}  // namespace qorv::runner
