#pragma once
// The television's pairing server: a small plain-HTTP server on the local network that serves a
// one-page form to a phone and takes a PIN and an access link from it. It limits who may talk
// to it (local-network IPv4 peers, Host and Origin checks), how often (60 s per-peer windows,
// blocks, a new PIN after 5 wrong guesses), how much and how long (bounded request reader,
// read deadlines, a connection cap) and how long it lives (600 s, renewed by opening the page
// with the right PIN). An accepted link is handed over through linkSubmitted only.
//
// Widget-free and coroutine-free: everything runs on the UI thread's event loop. PINs, links
// and request bodies are never logged.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <optional>

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/connection/records/access_link.h"
#include "app/surfaces/tv/http_request_reader.h"
#include "base/clock.h"

class QTcpServer;
class QTcpSocket;

namespace qorv {

struct TvPairingOptions {
    // The address shown to the user; default: lanAddress().
    std::function<std::optional<QString>()> addressFinder;
    // Where to listen; all IPv4 interfaces by default (a dual-stack bind would see ::ffff: peers, which
    // the local-network check refuses).
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    // The peer address used for the local-network check; default: the socket's own.
    std::function<QHostAddress(const QTcpSocket &)> peerAddress;
    // Windows, blocks and the lifetime run on its monotonic time and timers.
    Clock *clock = &Clock::system();
    AccessLinkSettings linkSettings = AccessLinkSettings::builtIn();
    HttpLimits limits;
    std::chrono::milliseconds lifetime = std::chrono::seconds(600);
    std::chrono::milliseconds headTime = std::chrono::seconds(10);     // request line + headers
    std::chrono::milliseconds bodyIdleTime = std::chrono::seconds(10);  // between body chunks
    std::chrono::milliseconds requestTime = std::chrono::seconds(30);   // whole request
    std::chrono::milliseconds flushGrace = std::chrono::seconds(2);     // the 200 before closing
    int maxConnections = 32;
    int maxConnectionsPerPeer = 4;
};

class LocalTvPairingServer : public QObject {
    Q_OBJECT
public:
    explicit LocalTvPairingServer(TvPairingOptions options = {}, QObject *parent = nullptr);
    ~LocalTvPairingServer() override;

    // (Re)starts the pairing: new PIN, attempts and blocks forgotten, address found, listening.
    // Without a local-network address nothing listens (address() stays none). A failed bind
    // throws std::runtime_error; nothing listens then.
    void start();
    // Stops listening, drops open connections and cancels the lifetime.
    void stop();
    // Stops for good; no signal is emitted afterwards.
    void dispose();

    bool listening() const;
    bool expired() const { return expired_; }
    bool submitted() const { return submitted_; }
    const QString &pin() const { return pin_; }
    const QString &shownAddress() const { return shownAddress_; }
    std::optional<quint16> port() const;
    // "http://a.b.c.d:port", while listening with an address.
    std::optional<QString> address() const;
    // address() + "?pin=NNNNNN".
    std::optional<QString> qrUri() const;

    // The first local-network IPv4 address of this device (loopback and link-local left out),
    // up-and-running Ethernet and Wi-Fi interfaces first.
    static std::optional<QString> lanAddress();
    // Loopback, 10/8, 172.16/12, 192.168/16, 169.254/16; no IPv6 address, IPv4-mapped ones included.
    static bool isLan(const QHostAddress &address);
    // Compares without an early exit.
    static bool samePin(const QString &a, const QString &b);
    // The page; pin prefills the PIN field (HTML-escaped).
    static QString pairingHtml(const QString &pin, const QString &subscriptionHost);

signals:
    // Every visible change: listening, PIN, address, expiry.
    void changed();
    // An accepted access link (canonical form), after the 200 was sent and the server stopped.
    void linkSubmitted(const QString &link);

private:
    class Connection;
    friend class Connection;
    struct Window {
        std::int64_t start = 0;
        int count = 0;
    };
    enum class Limit { ok, tryLater };

    void onNewConnection();
    void handleHead(Connection &conn);
    void handleBody(Connection &conn);
    void retire(Connection *conn);
    void forgetConnection(const QString &peer);
    QString subscriptionHost() const;
    void arm();
    void rotate();
    void notify();
    Limit countAttempt(const QString &peer, std::int64_t now);
    bool wrongPin(const QString &peer, std::int64_t now);
    bool hostOk(const QByteArray &host) const;
    bool originOk(const QByteArray &origin) const;

    TvPairingOptions options_;
    QPointer<QTcpServer> server_;
    std::unique_ptr<Timer> lifetimeTimer_;
    QString pin_;
    QString shownAddress_;
    int wrongPins_ = 0;
    int startGeneration_ = 0;
    bool disposed_ = false;
    bool expired_ = false;
    bool submitted_ = false;
    QHash<QString, Window> attempts_;
    QHash<QString, std::int64_t> blockedUntil_;
    QHash<QString, int> openPerPeer_;
    int open_ = 0;
    int refusing_ = 0;  // connections of peers outside the LAN, being answered "LAN only"
    std::map<Connection *, std::unique_ptr<Connection>> connections_;
    std::vector<std::unique_ptr<Connection>> graveyard_;
};

}  // namespace qorv
