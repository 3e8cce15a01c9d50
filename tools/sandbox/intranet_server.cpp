/*
 * Serves one fixed HTML page on a loopback port from a thread of its own. The constructor starts
 * the thread and blocks on listening_ until run() reports the port, or 0 if it cannot listen. Each
 * socket gets a Contact, which gathers the request head, sends one answer and closes.
 */
#include "intranet_server.h"

#include <stdexcept>
#include <string>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace qorv::sandbox {
namespace {

constexpr qsizetype kMaxHeadBytes = 8 * 1024;
constexpr int kIdleLimitMs = 10000;  // a contact that sends nothing is dropped

const QByteArray kPage = "<!doctype html><html><head><title>Intranet portal</title></head>"
                         "<body><h1>Intranet portal</h1><p>The sandbox office's intranet.</p></body></html>\n";

// Content-Length gives the body's size even when withBody is false, as suits an answer to HEAD.
QByteArray reply(const QByteArray &status, const QByteArray &extra, const QByteArray &body, bool withBody) {
    return "HTTP/1.0 " + status + "\r\nServer: qorv-sandbox-intranet\r\n" + extra +
           "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + (withBody ? body : QByteArray());
}

QByteArray answer(const QByteArray &head) {
    const QList<QByteArray> line = head.left(head.indexOf('\n')).trimmed().split(' ');
    // value() yields an empty array for a missing part, so a blank first line gets the 405.
    const QByteArray method = line.value(0), path = line.value(1);
    if (method != "HEAD" && method != "GET") return reply("405 Method Not Allowed", "Allow: GET, HEAD\r\n", {}, false);
    if (path != "/") return reply("404 Not Found", {}, "<!doctype html><p>Not found.</p>\n", method == "GET");
    return reply("200 OK", {}, kPage, method == "GET");
}

// One contact: the request head (bounded), one answer, then the close.
class Contact final : public QObject {
public:
    explicit Contact(QTcpSocket *socket) : QObject(socket), socket_(socket) {
        idle_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, socket_, &QTcpSocket::abort);
        // read() does not restart it, so the limit covers the whole contact, even one that
        // trickles bytes.
        idle_.start(kIdleLimitMs);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        connect(socket_, &QTcpSocket::readyRead, this, &Contact::read);
    }

private:
    void read() {
        if (answered_) {
            socket_->readAll();
            return;
        }
        // Takes at most one byte past the limit: 8192 bytes without an end still wait for more,
        // 8193 get the 431.
        head_ += socket_->read(kMaxHeadBytes + 1 - head_.size());
        const bool complete = head_.contains("\r\n\r\n") || head_.contains("\n\n");
        if (!complete && head_.size() <= kMaxHeadBytes) return;
        answered_ = true;
        socket_->write(complete ? answer(head_) : reply("431 Request Header Fields Too Large", {}, {}, false));
        // Qt sends the bytes still pending before it closes the socket.
        socket_->disconnectFromHost();
    }

    QTcpSocket *socket_;
    QTimer idle_;
    QByteArray head_;
    bool answered_ = false;
};

}  // namespace

IntranetServer::IntranetServer(quint16 port) : wanted_(port) {
    setObjectName(QStringLiteral("intranet"));
    auto listening = listening_.get_future();
    start();
    port_ = listening.get();
    if (port_ == 0) {
        // The destructor does not run after this throw, so the thread is joined here.
        wait();
        throw std::runtime_error("cannot listen for the intranet portal on 127.0.0.1:" + std::to_string(port));
    }
}

IntranetServer::~IntranetServer() {
    quit();
    wait();
}

void IntranetServer::run() {
    // Created here so that the server and its sockets belong to this thread's event loop.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, wanted_)) {
        listening_.set_value(0);
        return;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) new Contact(socket);
    });
    listening_.set_value(server.serverPort());
    exec();
}

}  // namespace qorv::sandbox
