/*
 * Runs one HTTP exchange on Qt's network classes and turns its signals into a single awaited
 * result. httpRequest gives the request to an HttpCall, which sends it, arms the time limits and
 * then follows the reply through head, body and end. Time limits, cancellation, the body cap and
 * throwing callbacks all stop the exchange through abortWith, which records the reason before
 * aborting; onFinished then chooses between result and error. Delivery is queued on the event
 * loop, so the HttpCall has to live until the future completes.
 */
#include "http_client.h"

#include <algorithm>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include "app/platform/tls_trust.h"

namespace qorv {

QSslConfiguration verifyingTlsConfiguration(const QList<QSslCertificate> &extraCaCertificates) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Set explicitly, so that verification does not depend on the process-wide default
    // configuration. The added certificates join the CAs already in it and do not replace them.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (const auto added = addedCaCertificates(extraCaCertificates); !added.isEmpty()) tls.addCaCertificates(added);
    return tls;
}

HttpErrorKind kindOf(HttpFailure failure) {
    switch (failure) {
    case HttpFailure::redirect:
    case HttpFailure::protocol:
        return HttpErrorKind::protocol;
    case HttpFailure::tooLarge:
        return HttpErrorKind::tooLarge;
    case HttpFailure::badUtf8:
        return HttpErrorKind::badUtf8;
    // A new HttpFailure counts as network unless it gets a case above.
    default:
        return HttpErrorKind::network;
    }
}

const char *httpFailureText(HttpFailure failure) {
    // Without a default case the compiler can warn about an enumerator that has no text. The
    // return after the switch serves only values outside the enumeration.
    switch (failure) {
    case HttpFailure::connectTimeout: return "connection timed out";
    case HttpFailure::headTimeout: return "no reply from the server in time";
    case HttpFailure::deadline: return "request took too long";
    case HttpFailure::bodyStalled: return "reply stalled";
    case HttpFailure::cancelled: return "request cancelled";
    case HttpFailure::refused: return "connection refused";
    case HttpFailure::closed: return "connection closed by the server";
    case HttpFailure::hostNotFound: return "host not found";
    case HttpFailure::socketTimeout: return "network timed out";
    case HttpFailure::tls: return "secure connection failed";
    case HttpFailure::networkUnavailable: return "network unavailable";
    case HttpFailure::proxy: return "proxy failure";
    case HttpFailure::otherNetwork: return "network error";
    case HttpFailure::redirect: return "redirect refused";
    case HttpFailure::protocol: return "protocol error";
    case HttpFailure::tooLarge: return "reply too large";
    case HttpFailure::badUtf8: return "reply is not valid UTF-8";
    }
    return "network error";
}

HttpError::HttpError(HttpFailure failure) : std::runtime_error(httpFailureText(failure)), failure_(failure) {}

bool HttpError::isTimeout() const {
    switch (failure_) {
    case HttpFailure::connectTimeout:
    case HttpFailure::headTimeout:
    case HttpFailure::deadline:
    case HttpFailure::bodyStalled:
    case HttpFailure::socketTimeout:
        return true;
    default:
        return false;
    }
}

void HttpCancel::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    // Callbacks may unsubscribe others (their calls end); work on a copy.
    auto subscribers = subscribers_;
    // The live map is asked before each call, so a subscriber removed by an earlier callback is
    // skipped: if callback 0 unsubscribes handle 1, callback 1 does not run. The copy also keeps a
    // function alive while it unsubscribes itself.
    for (auto &[handle, fn] : subscribers) {
        if (subscribers_.count(handle)) fn();
    }
}

// Handles count up from 0, which leaves -1 free to mean "not subscribed" in HttpCall. A callback
// added after cancel() is not run, so a subscriber checks isCancelled() first, as HttpCall::start
// does.
int HttpCancel::subscribe(std::function<void()> onCancel) {
    const int handle = next_++;
    subscribers_.emplace(handle, std::move(onCancel));
    return handle;
}

void HttpCancel::unsubscribe(int handle) { subscribers_.erase(handle); }

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return std::nullopt;
}

QByteArray HttpResponse::mediaType() const {
    const auto value = header("content-type");
    if (!value) return {};
    QByteArray type = *value;
    // "Text/HTML; charset=utf-8" is cut at the semicolon and ends up as "text/html".
    const auto semicolon = type.indexOf(';');
    if (semicolon >= 0) type.truncate(semicolon);
    return type.trimmed().toLower();
}

QString HttpResponse::text() const {
    auto decoded = decodeUtf8Strict(body);
    if (!decoded) throw HttpError(HttpFailure::badUtf8);
    return *std::move(decoded);
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    // Stateless: a sequence cut off at the end counts as an error instead of waiting for more.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // decode() returns a lazy object, and converting it to QString does the work. With auto here,
    // hasError() would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

namespace {

// Serves both as the limit on what Qt buffers unread and as the largest piece takeBody reads at
// once.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// Maps transport errors one by one, proxy errors by their numeric range, and the rest to protocol.
// Aborts made by HttpCall itself do not depend on this mapping, because onFinished looks at
// abortReason_ first.
HttpFailure failureOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return HttpFailure::refused;
    case QNetworkReply::RemoteHostClosedError: return HttpFailure::closed;
    case QNetworkReply::HostNotFoundError: return HttpFailure::hostNotFound;
    case QNetworkReply::TimeoutError: return HttpFailure::socketTimeout;
    case QNetworkReply::OperationCanceledError: return HttpFailure::cancelled;
    case QNetworkReply::SslHandshakeFailedError: return HttpFailure::tls;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return HttpFailure::networkUnavailable;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return HttpFailure::redirect;
    case QNetworkReply::UnknownNetworkError: return HttpFailure::otherNetwork;
    default:
        break;
    }
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
        return HttpFailure::proxy;
    return HttpFailure::protocol;
}

// Qt turns error statuses into reply errors (404 into ContentNotFoundError). Such an error is
// only the status speaking; a transport error with a status (a body cut off after the head) is not.
bool errorIsOnlyTheStatus(int status, QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::NoError) return true;
    // Statuses below 400 do not cause a reply error by themselves, so an error beside a 200 means
    // the exchange broke, for example in the middle of the body.
    if (status < 400) return false;
    // A 503 whose connection then drops carries RemoteHostClosedError and ends here as a failure,
    // while a 404 with ContentNotFoundError passes all the checks and stays a result.
    if (error <= QNetworkReply::UnknownNetworkError) return false;  // connection and TLS layer
    if (error == QNetworkReply::ProtocolFailure) return false;      // malformed framing
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
        return error == QNetworkReply::ProxyAuthenticationRequiredError;  // 407
    return true;
}

// State of a single exchange. headSeen_ lets the head be handled once, abortReason_ keeps the
// first reason for stopping, and finished_ makes later signals do nothing. The object is the
// context of its connections and queued calls, so none of them runs after it is gone.
class HttpCall final : public QObject {
public:
    explicit HttpCall(HttpRequest request) : request_(std::move(request)) {
        OpenCalls::opened();
        for (QTimer *t : {&connectTimer_, &headTimer_, &deadlineTimer_, &idleTimer_}) {
            t->setSingleShot(true);
            t->setTimerType(Qt::PreciseTimer);
        }
        connect(&connectTimer_, &QTimer::timeout, this, [this] { abortWith(HttpFailure::connectTimeout); });
        connect(&headTimer_, &QTimer::timeout, this, [this] { abortWith(HttpFailure::headTimeout); });
        connect(&deadlineTimer_, &QTimer::timeout, this, [this] { abortWith(HttpFailure::deadline); });
        connect(&idleTimer_, &QTimer::timeout, this, [this] { abortWith(HttpFailure::bodyStalled); });
    }

    ~HttpCall() override {
        // The subscribed callback captures this, so it has to go before the object does.
        if (request_.cancel && cancelHandle_ >= 0) request_.cancel->unsubscribe(cancelHandle_);
        if (reply_) {
            // abort() can emit finished at once; without the disconnect, onFinished would run on
            // an object being destroyed. The reply is deleted before the manager that is its
            // parent.
            reply_->disconnect(this);
            if (!reply_->isFinished()) reply_->abort();
            delete reply_.data();
        }
        // Deleting the manager closes its connections: nothing pooled outlives the call.
        owned_.reset();
        OpenCalls::closed();
    }

    SharedFuture<HttpResponse> start() {
        auto future = done_.future();
        // A call that is already cancelled sends nothing, yet its error still arrives through the
        // event loop like any other result. No reply or subscription exists then, which the
        // destructor allows for.
        if (request_.cancel && request_.cancel->isCancelled()) {
            finishLater(std::make_exception_ptr(HttpError(HttpFailure::cancelled)));
            return future;
        }
        QNetworkAccessManager *manager = request_.client;
        if (!manager) {
            owned_ = std::make_unique<QNetworkAccessManager>();
            manager = owned_.get();
        }
        // Direct connections only; a proxy would also falsify the probes.
        manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

        QNetworkRequest qr(request_.url);
        if (request_.maxRedirects > 0) {
            qr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            qr.setMaximumRedirectsAllowed(request_.maxRedirects);
        } else {
            // Qt follows redirects by default.
            qr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        }
        qr.setAttribute(QNetworkRequest::Http2AllowedAttribute, !request_.http1Only);
        qr.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        qr.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Neither cookies nor the cache carry anything from one call to the next, even on a client
        // the caller shares between calls. A cookie is sent only if the caller lists it in
        // headers.
        qr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // setRawHeader overwrites, so a name listed twice goes out once, with the later value.
        for (const auto &[name, value] : request_.headers) qr.setRawHeader(name, value);

        qr.setSslConfiguration(verifyingTlsConfiguration(request_.extraCaCertificates));

        const QByteArray &method = request_.method;
        // get() takes no body, so a GET with one falls through to the last branch. Method names
        // are compared with case: "get" would go out as a custom request.
        if (method == "GET" && request_.body.isEmpty()) reply_ = manager->get(qr);
        else if (method == "HEAD") reply_ = manager->head(qr);
        else if (method == "POST") reply_ = manager->post(qr, request_.body);
        else if (method == "PUT") reply_ = manager->put(qr, request_.body);
        else if (request_.body.isEmpty()) reply_ = manager->sendCustomRequest(qr, method);
        else reply_ = manager->sendCustomRequest(qr, method, request_.body);

        reply_->setReadBufferSize(kReadBufferBytes);
        connect(reply_, &QNetworkReply::requestSent, this, &HttpCall::onRequestSent);
        connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            // Body bytes leaving means the connection is up.
            if (sent > 0) connectTimer_.stop();
        });
        connect(reply_, &QNetworkReply::metaDataChanged, this, &HttpCall::onHead);
        connect(reply_, &QNetworkReply::readyRead, this, &HttpCall::onReadyRead);
        connect(reply_, &QNetworkReply::finished, this, &HttpCall::onFinished);
        connect(reply_, &QObject::destroyed, this, [this] {
            // The caller's client was deleted under us.
            if (!finished_) {
                finished_ = true;
                stopTimers();
                finishLater(std::make_exception_ptr(HttpError(HttpFailure::cancelled)));
            }
        });

        // Only two of the four timers start here. headTimer_ starts once the request is sent and
        // idleTimer_ once the head is in; a limit left unset keeps its timer off.
        if (request_.connectTimeout) connectTimer_.start(*request_.connectTimeout);
        if (request_.deadline) deadlineTimer_.start(*request_.deadline);
        if (request_.cancel) {
            cancelHandle_ = request_.cancel->subscribe([this] { abortWith(HttpFailure::cancelled); });
        }
        return future;
    }

private:
    void onRequestSent() {
        connectTimer_.stop();
        // A server can answer before the whole request has been sent. The head timer must not
        // start then, because onHead has already run and would not stop it again.
        if (!headSeen_ && request_.headTimeout) headTimer_.start(*request_.headTimeout);
    }

    void onHead() {
        // Reached from metaDataChanged, which can fire repeatedly, and directly from onReadyRead
        // and onFinished; this check makes the rest run once.
        if (headSeen_ || finished_) return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;  // not the HTTP head yet
        headSeen_ = true;
        connectTimer_.stop();
        headTimer_.stop();
        if (request_.onHead) {
            try {
                request_.onHead(status.toInt());
            } catch (...) {
                // Exceptions must not pass through Qt's signal code, so this one is kept for
                // onFinished. It is stored before abortWith because abort() may run onFinished at
                // once. The cancelled reason never reaches the caller, as sinkError_ is preferred
                // there.
                sinkError_ = std::current_exception();
                abortWith(HttpFailure::cancelled);
                return;
            }
        }
        if (request_.bodyInactivity) idleTimer_.start(*request_.bodyInactivity);
        // A declared length past the cap is refused before any body byte is read. A compressed
        // body is judged by its decoded size while reading instead.
        if (!reply_->hasRawHeader("content-encoding")) {
            bool ok = false;
            const qint64 declared = reply_->rawHeader("content-length").trimmed().toLongLong(&ok);
            // With the default cap, a declared 16777216 bytes is accepted and 16777217 refused. A
            // missing or unreadable length leaves ok false, and the cap is then enforced by
            // takeBody alone.
            if (ok && declared > request_.maxBodyBytes) abortWith(HttpFailure::tooLarge);
        }
    }

    void onReadyRead() {
        if (finished_ || abortReason_) return;
        // Keeps the promise that the onHead callback comes before any body byte. That callback may
        // throw and abort the call, hence the second look at abortReason_.
        if (!headSeen_) onHead();
        if (abortReason_) return;
        // Starting a running timer restarts it, so the limit measures silence between arrivals and
        // not the length of the whole body.
        if (request_.bodyInactivity) idleTimer_.start(*request_.bodyInactivity);
        takeBody();
    }

    // Reads what is buffered; false when the call was aborted meanwhile.
    bool takeBody() {
        while (reply_ && reply_->bytesAvailable() > 0) {
            // No more than is there: read(n) allocates n bytes, and a small body appended to an
            // empty one would keep all of them for as long as the response lives.
            const QByteArray piece = reply_->read(std::min(kReadBufferBytes, reply_->bytesAvailable()));
            if (piece.isEmpty()) break;
            received_ += piece.size();
            // The count is checked before the piece is passed on. With a cap of 100 and 90 bytes
            // received, a piece of 20 makes 110 and is dropped whole, while exactly 100 is
            // allowed. received_ is kept apart from response_.body because streamed bytes are
            // never stored there.
            if (received_ > request_.maxBodyBytes) {
                abortWith(HttpFailure::tooLarge);
                return false;
            }
            if (request_.onBodyPiece) {
                try {
                    request_.onBodyPiece(piece);
                } catch (...) {
                    sinkError_ = std::current_exception();
                    abortWith(HttpFailure::cancelled);
                    return false;
                }
            } else {
                response_.body.append(piece);
            }
        }
        return true;
    }

    void abortWith(HttpFailure reason) {
        // The first reason wins: a deadline that expires after the cap was passed does not change
        // the reported tooLarge.
        if (finished_ || abortReason_) return;
        // Set before abort(): Qt may emit finished inside it.
        abortReason_ = reason;
        stopTimers();
        if (reply_) reply_->abort();
    }

    void stopTimers() {
        connectTimer_.stop();
        headTimer_.stop();
        deadlineTimer_.stop();
        idleTimer_.stop();
    }

    void onFinished() {
        if (finished_) return;
        // The last bytes may still be buffered when finished arrives, and a reply without a body
        // may not have had its head handled. finished_ is set only after this step, because
        // abortWith ignores calls once it is true and a cap passed here would go unrecorded.
        if (!abortReason_ && !sinkError_) {
            if (!headSeen_) onHead();
            if (!abortReason_) takeBody();
        }
        finished_ = true;
        stopTimers();
        // Order matters: a callback's exception also sets abortReason_, so it has to be looked at
        // first to reach the caller unchanged.
        if (sinkError_) return finishLater(sinkError_);
        if (abortReason_) return finishLater(std::make_exception_ptr(HttpError(*abortReason_)));

        const QNetworkReply::NetworkError error = reply_->error();
        const QVariant statusAttribute = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status is judged before the error, so a 404 or 500 completes normally with its
        // headers and body.
        if (statusAttribute.isValid() && errorIsOnlyTheStatus(statusAttribute.toInt(), error)) {
            response_.status = statusAttribute.toInt();
            for (const auto &pair : reply_->rawHeaderPairs()) response_.headers.emplace_back(pair.first, pair.second);
            response_.url = reply_->url();
            return finishLater({});
        }
        // NoError gets this far only when the reply has no HTTP status at all, which is treated as
        // a protocol failure.
        const HttpFailure failure = error == QNetworkReply::NoError ? HttpFailure::protocol : failureOf(error);
        finishLater(std::make_exception_ptr(HttpError(failure)));
    }

    // The awaiting coroutine resumes on a later turn of the event loop, never inside a Qt signal
    // of the reply (it then deletes the reply and the manager).
    void finishLater(std::exception_ptr error) {
        // A null error means success. The response is moved out only when the queued call runs,
        // and Qt drops that call if this object is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (error) done_.fail(error);
                else done_.complete(std::move(response_));
            },
            Qt::QueuedConnection);
    }

    HttpRequest request_;
    std::unique_ptr<QNetworkAccessManager> owned_;
    // Becomes null when the reply is deleted along with its manager, so the destructor does not
    // delete it twice.
    QPointer<QNetworkReply> reply_;
    QTimer connectTimer_, headTimer_, deadlineTimer_, idleTimer_;
    std::optional<HttpFailure> abortReason_;
    // What onHead or onBodyPiece threw, held until it can be raised to the awaiting caller.
    std::exception_ptr sinkError_;
    HttpResponse response_;
    qint64 received_ = 0;
    bool headSeen_ = false;
    bool finished_ = false;
    int cancelHandle_ = -1;
    Completer<HttpResponse> done_;
};

}  // namespace

Task<HttpResponse> httpRequest(HttpRequest request) {
    // The call lives in the coroutine frame across the co_await, which keeps its timers and reply
    // alive until the result is in. Destroying the frame earlier runs ~HttpCall, which aborts the
    // exchange.
    auto call = std::make_unique<HttpCall>(std::move(request));
    auto future = call->start();
    co_return co_await future;
}

}  // namespace qorv
