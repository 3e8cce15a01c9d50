#include "speed_probe.h"

#include <algorithm>
#include <stdexcept>

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrlQuery>

#include "app/platform/http_client.h"
#include "base/random.h"
#include "qorv/settings.h"

namespace qorv {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStageLength{10'000};
constexpr milliseconds kTotalDeadline{30'000};
constexpr milliseconds kPingLimit{2'000};
constexpr milliseconds kConnectLimit{3'000};
constexpr milliseconds kPublishInterval{250};
constexpr milliseconds kAcknowledgementGrace{2'000};
constexpr milliseconds kWorkerGrace{1'000};
constexpr qint64 kReadPieceBytes = 256 * 1024;
// What Qt's network thread may read ahead of us. It stops reading the socket when this is full
// and waits for the UI thread to take a piece, so a small one turns every short delay of the UI
// loop into a closed TCP window; transient only, the body is still counted and dropped.
constexpr qint64 kReplyBufferBytes = 4 * 1024 * 1024;
constexpr char kUserAgent[] = "QORV-Connection-Test/2";

std::optional<QByteArray> rawHeader(const QNetworkReply &reply, const char *name) {
    if (!reply.hasRawHeader(name)) return std::nullopt;
    return reply.rawHeader(name);
}

SpeedDownloadHead downloadHeadOf(const QNetworkReply &reply) {
    SpeedDownloadHead head;
    head.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    head.contentLength = rawHeader(reply, "content-length");
    head.contentType = rawHeader(reply, "content-type");
    head.contentEncoding = rawHeader(reply, "content-encoding");
    head.testVersion = rawHeader(reply, "x-qorv-test");
    head.nonce = rawHeader(reply, "x-qorv-nonce");
    return head;
}

// Only for the failure's message in logs: every transport failure ends the test the same way.
HttpFailure transportFailureOf(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::ConnectionRefusedError) return HttpFailure::refused;
    if (error == QNetworkReply::RemoteHostClosedError) return HttpFailure::closed;
    if (error == QNetworkReply::SslHandshakeFailedError) return HttpFailure::tls;
    return HttpFailure::otherNetwork;
}

// The upload body: the 32 KiB payload repeated up to a fixed size, read at any position, so a
// 16 MiB request never needs a 16 MiB buffer.
class RepeatingPayload final : public QIODevice {
public:
    RepeatingPayload(std::shared_ptr<const QByteArray> payload, qint64 size)
        : payload_(std::move(payload)), size_(size) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 start = pos();
        const qint64 n = std::clamp<qint64>(size_ - start, 0, maxSize);
        const qint64 period = payload_->size();
        for (qint64 done = 0; done < n;) {
            const qint64 offset = (start + done) % period;
            const qint64 run = std::min(n - done, period - offset);
            std::copy_n(payload_->constData() + offset, run, data + done);
            done += run;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<const QByteArray> payload_;
    qint64 size_;
};

// One download or upload request on the run's client. The head and each body piece go to the
// caller's callbacks as they arrive (the body is never collected here); an exception from a
// callback aborts the request and is kept for the caller. finished() completes on a later turn
// of the event loop in every case (also when the client is deleted under the request), so the
// awaiting code never runs inside a signal of the reply.
class SpeedExchange final : public QObject {
public:
    SpeedExchange(QNetworkReply *reply, Clock &clock) : reply_(reply), connectTimer_(clock.createTimer()) {
        reply->setReadBufferSize(kReplyBufferBytes);
        buffer_.resize(kReadPieceBytes);
        connect(reply, &QNetworkReply::requestSent, this, [this] { connectTimer_->stop(); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0) connectTimer_->stop();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, &SpeedExchange::onHead);
        connect(reply, &QNetworkReply::readyRead, this, &SpeedExchange::onReadyRead);
        connect(reply, &QNetworkReply::finished, this, &SpeedExchange::onFinished);
        connect(reply, &QObject::destroyed, this, [this] {
            transportFailed_ = !ended_ || transportFailed_;
            end();
        });
        connectTimer_->start(kConnectLimit, [this] { fail(std::make_exception_ptr(HttpError(HttpFailure::connectTimeout))); });
    }
    ~SpeedExchange() override {
        connectTimer_->stop();
        if (reply_) {
            reply_->disconnect(this);
            if (!reply_->isFinished()) reply_->abort();
            delete reply_.data();
        }
    }

    std::function<void(const QNetworkReply &)> onHeadSeen;
    // false: stop reading, quietly (the request is aborted without an error).
    std::function<bool(QByteArrayView)> onPiece;

    SharedFuture<> finished() const { return done_.future(); }
    void rethrowError() const {
        if (error_) std::rethrow_exception(error_);
    }
    bool transportFailed() const { return transportFailed_; }
    QNetworkReply::NetworkError networkError() const { return networkError_; }
    bool headSeen() const { return headSeen_; }
    int status() const { return status_; }
    const std::optional<QByteArray> &contentType() const { return contentType_; }

private:
    void onHead() {
        if (headSeen_ || ended_ || !reply_) return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        headSeen_ = true;
        connectTimer_->stop();
        status_ = status.toInt();
        contentType_ = rawHeader(*reply_, "content-type");
        if (!onHeadSeen) return;
        try {
            onHeadSeen(*reply_);
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void onReadyRead() {
        if (ended_ || !reply_) return;
        if (!headSeen_) onHead();
        while (!ended_ && reply_ && reply_->bytesAvailable() > 0) {
            const qint64 n = reply_->read(buffer_.data(), buffer_.size());
            if (n <= 0) break;
            try {
                if (onPiece && !onPiece(QByteArrayView(buffer_.constData(), n))) return stop({});
            } catch (...) {
                return fail(std::current_exception());
            }
        }
    }

    void onFinished() {
        if (ended_ || !reply_) return;
        onReadyRead();
        if (ended_) return;
        networkError_ = reply_->error();
        // An error status was already refused by the head check; what is left is the transport.
        transportFailed_ = networkError_ != QNetworkReply::NoError && (!headSeen_ || status_ == 200);
        end();
    }

    void fail(std::exception_ptr error) { stop(std::move(error)); }

    void stop(std::exception_ptr error) {
        if (ended_) return;
        error_ = std::move(error);
        // Ended first: abort() may emit finished() inside it.
        end();
        if (reply_ && !reply_->isFinished()) reply_->abort();
    }

    void end() {
        if (ended_) return;
        ended_ = true;
        connectTimer_->stop();
        QMetaObject::invokeMethod(this, [this] { done_.complete(); }, Qt::QueuedConnection);
    }

    QPointer<QNetworkReply> reply_;
    std::unique_ptr<Timer> connectTimer_;
    QByteArray buffer_;
    Completer<> done_;
    std::exception_ptr error_;
    std::optional<QByteArray> contentType_;
    QNetworkReply::NetworkError networkError_ = QNetworkReply::NoError;
    int status_ = 0;
    bool headSeen_ = false;
    bool ended_ = false;
    bool transportFailed_ = false;
};

}  // namespace

const char *name(SpeedStage stage) {
    switch (stage) {
    case SpeedStage::idle: return "idle";
    case SpeedStage::latency: return "latency";
    case SpeedStage::download: return "download";
    case SpeedStage::upload: return "upload";
    case SpeedStage::done: return "done";
    case SpeedStage::failed: return "failed";
    case SpeedStage::cancelled: return "cancelled";
    }
    return "idle";
}

QUrl speedTestEndpoint() {
    return QUrl(QStringLiteral("https://%1/connection-test/v2/").arg(QString::fromUtf8(settings::kSpeedTestHost)));
}

struct SpeedProbe::Run {
    Run(SpeedProbeOptions o, QByteArray n) : options(std::move(o)), nonce(std::move(n)) {
        startedMs = clock().monotonicMs();
    }
    ~Run() { closeClient(); }

    SpeedProbeOptions options;
    QByteArray nonce;
    std::int64_t startedMs = 0;
    QPointer<QNetworkAccessManager> client;
    bool cancelled = false;
    std::optional<int> latency;
    std::optional<double> download;
    std::optional<double> upload;
    double progress = 0;
    bool approximate = false;

    Clock &clock() const { return *options.clock; }

    // The rest of the whole-test deadline, at most wanted; "total deadline" when nothing is left.
    milliseconds remaining(milliseconds wanted) const {
        return milliseconds(speedRemainingMs(kTotalDeadline.count(), clock().monotonicMs() - startedMs, wanted.count()));
    }

    QNetworkAccessManager *ensureClient() {
        if (!client) {
            client = new QNetworkAccessManager();
            client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
            client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        return client;
    }

    // Forcibly: every live request is aborted now; the client itself goes on the next turn (this
    // may run inside a signal of one of its replies).
    void closeClient() {
        QNetworkAccessManager *manager = client;
        client = nullptr;
        if (!manager) return;
        const auto replies = manager->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies) {
            // One that already failed is closing its socket and finishing by itself.
            if (!reply->isFinished() && reply->error() == QNetworkReply::NoError) reply->abort();
        }
        manager->deleteLater();
    }

    QUrl url(const char *what, std::optional<qint64> bytes) const {
        QUrl url = options.endpoint.resolved(QUrl(QString::fromLatin1(what)));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("nonce"), QString::fromLatin1(nonce));
        if (bytes) query.addQueryItem(QStringLiteral("bytes"), QString::number(*bytes));
        url.setQuery(query);
        return url;
    }

    QNetworkRequest request(const char *what, std::optional<qint64> bytes) const {
        QNetworkRequest request(url(what, bytes));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // The contract is HTTP/1.1: HTTP/2 would multiplex both workers on one connection.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // Also turns off Qt's automatic decompression.
        request.setRawHeader("accept-encoding", "identity");
        request.setRawHeader("user-agent", kUserAgent);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!options.extraCaCertificates.isEmpty()) tls.addCaCertificates(options.extraCaCertificates);
        request.setSslConfiguration(tls);
        return request;
    }
};

struct SpeedProbe::Transfer {
    Transfer(Clock &c, qint64 total, milliseconds p) : clock(&c), budget(total), total(total), planned(p) {
        startedMs = clock->monotonicMs();
    }

    Clock *clock;
    SpeedBudget budget;
    qint64 total;
    milliseconds planned;
    std::int64_t startedMs = 0;
    std::optional<std::int64_t> stoppedAtMs;
    qint64 completed = 0;
    bool stopped = false;
    bool mayStart = true;
    std::exception_ptr error;
    // Both workers ended (or the wait for them ran out).
    int runningWorkers = 0;
    std::shared_ptr<Completer<>> workersDone = std::make_shared<Completer<>>();

    std::int64_t elapsedMs() const { return stoppedAtMs.value_or(clock->monotonicMs()) - startedMs; }
    void stopStopwatch() {
        if (!stoppedAtMs) stoppedAtMs = clock->monotonicMs();
    }
    double rate() const { return speedRateMbps(completed, elapsedMs() * 1000); }
    double progress() const { return speedProgress(completed, total, elapsedMs(), planned.count()); }
};

namespace {

void stopTransfer(SpeedProbe::Run &run, SpeedProbe::Transfer &transfer) {
    transfer.stopped = true;
    transfer.stopStopwatch();
    run.closeClient();
}

Task<> nothing() { co_return; }

}  // namespace

SpeedProbe::SpeedProbe(SpeedProbeOptions options, QObject *parent) : QObject(parent), options_(std::move(options)) {
    if (options_.endpoint.scheme() != QLatin1String("https")) throw std::invalid_argument("speed endpoint must use HTTPS");
    if (!options_.clock) options_.clock = &Clock::system();
}

SpeedProbe::~SpeedProbe() { dispose(); }

void SpeedProbe::setValue(const SpeedSample &sample) {
    if (sample == value_) return;
    value_ = sample;
    // A copy: a listener may cancel or dispose, changing value_ under the others.
    const SpeedSample published = value_;
    emit changed(published);
}

bool SpeedProbe::isLive(const std::shared_ptr<Run> &run) const {
    return !disposed_ && !run->cancelled && current_ == run;
}

void SpeedProbe::emitSample(const std::shared_ptr<Run> &run, SpeedStage stage) {
    if (!isLive(run)) return;
    setValue(SpeedSample{stage, run->download, run->upload, run->latency, run->progress, run->approximate});
}

void SpeedProbe::publish(const std::shared_ptr<Run> &run, const std::shared_ptr<Transfer> &transfer,
                         SpeedStage stage) {
    if (!isLive(run)) return;
    if (transfer->completed > 0) (stage == SpeedStage::download ? run->download : run->upload) = transfer->rate();
    run->progress = transfer->progress();
    emitSample(run, stage);
}

Task<> SpeedProbe::start() {
    if (disposed_ || value_.running()) return nothing();
    QByteArray nonce;
    try {
        nonce = makeSpeedNonce();
    } catch (const RandomUnavailable &) {
        cancel();
        lastFailure_ = "random unavailable";
        setValue(SpeedSample{SpeedStage::failed});
        return nothing();
    }
    auto run = std::make_shared<Run>(options_, std::move(nonce));
    current_ = run;
    lastFailure_.clear();
    emitSample(run, SpeedStage::latency);
    return runTest(QPointer<SpeedProbe>(this), run);
}

void SpeedProbe::cancel(bool clearCompleted) {
    if (auto run = std::exchange(current_, nullptr)) {
        run->cancelled = true;
        run->closeClient();
    } else if (!clearCompleted) {
        return;
    }
    if (!disposed_) setValue(SpeedSample::cancelledSample());
}

void SpeedProbe::dispose() {
    disposed_ = true;
    cancel();
}

Task<> SpeedProbe::runTest(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run) {
    const auto live = [&probe, &run] { return probe && probe->isLive(run); };
    try {
        for (int i = 0; i < 2 && live(); ++i) {
            const milliseconds limit = run->remaining(kPingLimit);
            const std::int64_t began = run->clock().monotonicMs();
            co_await ping(probe, run, limit);
            // The first ping also pays for the handshakes; the second is the one shown.
            run->latency = static_cast<int>(run->clock().monotonicMs() - began);
        }
        if (live()) co_await measure(probe, run, SpeedStage::download);
        if (live()) co_await measure(probe, run, SpeedStage::upload);
        if (live()) {
            run->progress = 1;
            probe->emitSample(run, SpeedStage::done);
        }
    } catch (const std::exception &error) {
        if (probe && probe->isLive(run)) {
            probe->lastFailure_ = error.what();
            probe->emitSample(run, SpeedStage::failed);
        }
    } catch (...) {
        if (probe && probe->isLive(run)) {
            probe->lastFailure_ = "unknown failure";
            probe->emitSample(run, SpeedStage::failed);
        }
    }
    run->closeClient();
    if (probe && probe->current_ == run) probe->current_.reset();
}

Task<> SpeedProbe::ping(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, milliseconds limit) {
    HttpRequest request;
    request.url = run->url("ping", std::nullopt);
    request.headers = {{"accept-encoding", "identity"}, {"cache-control", "no-cache"}, {"user-agent", kUserAgent}};
    request.http1Only = true;
    request.connectTimeout = kConnectLimit;
    request.maxBodyBytes = kSpeedReplyLimit;
    request.extraCaCertificates = run->options.extraCaCertificates;
    request.client = run->ensureClient();
    auto cancel = std::make_shared<HttpCancel>();
    request.cancel = cancel;
    auto timedOut = std::make_shared<bool>(false);
    std::unique_ptr<Timer> timer = run->clock().createTimer();
    timer->start(limit, [cancel, timedOut] {
        *timedOut = true;
        cancel->cancel();
    });
    HttpResponse response;
    try {
        response = co_await httpRequest(std::move(request));
    } catch (const HttpError &error) {
        if (*timedOut) throw SpeedTimeoutError("ping deadline");
        if (error.failure() == HttpFailure::tooLarge) throw SpeedFormatError("response limit");
        throw;
    }
    timer->stop();
    if (!probe || !probe->isLive(run)) co_return;
    checkSpeedReply(response.status, response.header("content-type"), response.body, run->nonce);
}

Task<> SpeedProbe::measure(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, SpeedStage stage) {
    const bool isDownload = stage == SpeedStage::download;
    std::shared_ptr<const QByteArray> payload;
    if (!isDownload) payload = std::make_shared<const QByteArray>(makeSpeedPayload(run->nonce));
    if (!probe || !probe->isLive(run)) co_return;

    const milliseconds planned = run->remaining(kStageLength);
    auto transfer = std::make_shared<Transfer>(run->clock(), run->options.budget, planned);
    if (planned < kStageLength) run->approximate = true;
    run->progress = 0;
    probe->emitSample(run, stage);

    Clock &clock = run->clock();
    std::unique_ptr<Timer> publishTimer = clock.createTimer();
    publishTimer->startRepeating(kPublishInterval, [probe, run, transfer, stage] {
        if (probe) probe->publish(run, transfer, stage);
    });
    std::unique_ptr<Timer> plannedTimer = clock.createTimer();
    plannedTimer->start(planned, [run, transfer, isDownload] {
        // Download ends on the dot (running requests are aborted); running uploads may finish.
        if (isDownload) stopTransfer(*run, *transfer);
        else transfer->mayStart = false;
    });
    milliseconds lastDeadline = planned;
    std::unique_ptr<Timer> acknowledgementTimer;
    if (!isDownload) {
        lastDeadline = run->remaining(planned + kAcknowledgementGrace);
        acknowledgementTimer = clock.createTimer();
        acknowledgementTimer->start(lastDeadline, [run, transfer] {
            if (transfer->stopped) return;
            transfer->error = std::make_exception_ptr(SpeedTimeoutError("upload acknowledgement deadline"));
            stopTransfer(*run, *transfer);
        });
    }

    auto workersDone = transfer->workersDone;
    std::unique_ptr<Timer> waitTimer = clock.createTimer();
    waitTimer->start(lastDeadline + kWorkerGrace, [run, transfer, isDownload] {
        if (!isDownload && !transfer->error && !transfer->stopped)
            transfer->error = std::make_exception_ptr(SpeedTimeoutError("upload acknowledgement deadline"));
        stopTransfer(*run, *transfer);
        transfer->workersDone->complete();
    });
    transfer->runningWorkers = 2;
    for (int i = 0; i < 2; ++i) {
        auto work = worker(probe, run, transfer, stage, payload);
        spawn(std::move(work), "speed test worker");
    }
    co_await workersDone->future();

    publishTimer->stop();
    plannedTimer->stop();
    if (acknowledgementTimer) acknowledgementTimer->stop();
    waitTimer->stop();
    transfer->stopStopwatch();
    if (!probe || !probe->isLive(run)) co_return;
    if (transfer->error) std::rethrow_exception(transfer->error);
    if (transfer->completed < kSpeedMinimumBytes) throw SpeedFormatError("no complete sample");
    // The budget ran out before the planned time: a shortened stage.
    if (!transfer->stopped && transfer->elapsedMs() < planned.count()) run->approximate = true;
    probe->publish(run, transfer, stage);
}

Task<> SpeedProbe::worker(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, std::shared_ptr<Transfer> transfer,
                          SpeedStage stage, std::shared_ptr<const QByteArray> payload) {
    struct CountDown {
        Transfer &transfer;
        ~CountDown() {
            if (--transfer.runningWorkers == 0) transfer.workersDone->complete();
        }
    } countDown{*transfer};
    const auto live = [&probe, &run] { return probe && probe->isLive(run); };
    const bool isDownload = stage == SpeedStage::download;
    qint64 chunk = isDownload ? run->options.downloadChunk : kSpeedFirstUploadChunk;
    while (live() && !transfer->stopped && transfer->mayStart) {
        const qint64 size = transfer->budget.reserve(chunk);
        if (size == 0) break;  // the budget is used up
        try {
            if (isDownload) {
                co_await download(probe, run, transfer, size);
            } else {
                const std::int64_t began = run->clock().monotonicMs();
                co_await upload(probe, run, transfer, size, payload);
                if (!live() || transfer->stopped) break;
                transfer->completed += size;
                const std::int64_t elapsedUs = (run->clock().monotonicMs() - began) * 1000;
                chunk = nextUploadChunk(size, elapsedUs);
                probe->publish(run, transfer, stage);
            }
        } catch (...) {
            // The first failure ends the stage (closing the client aborts the other worker's
            // request); failures after a stop are its echoes.
            if (live() && !transfer->stopped) {
                transfer->error = std::current_exception();
                stopTransfer(*run, *transfer);
            }
            break;
        }
    }
}

Task<> SpeedProbe::download(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, std::shared_ptr<Transfer> transfer,
                            qint64 size) {
    QNetworkAccessManager *client = run->ensureClient();
    QNetworkRequest request = run->request("download", size);
    request.setRawHeader("cache-control", "no-cache");
    SpeedExchange exchange(client->get(request), run->clock());
    DownloadBodyCounter counter(size, speedMarker(run->nonce));
    const QByteArray nonce = run->nonce;
    exchange.onHeadSeen = [size, nonce](const QNetworkReply &reply) {
        checkDownloadContract(downloadHeadOf(reply), size, nonce);
    };
    exchange.onPiece = [&counter, probe, run, transfer](QByteArrayView piece) {
        if (!probe || !probe->isLive(run) || transfer->stopped) return false;
        transfer->completed += counter.take(piece);
        return true;
    };
    co_await exchange.finished();
    if (!probe || !probe->isLive(run) || transfer->stopped) co_return;
    exchange.rethrowError();
    // The body ended by the connection (a close or reset after the head) is a short body.
    if (exchange.transportFailed() && exchange.headSeen()) throw SpeedFormatError("truncated download");
    if (exchange.transportFailed()) throw HttpError(transportFailureOf(exchange.networkError()));
    counter.finish();
}

Task<> SpeedProbe::upload(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, std::shared_ptr<Transfer> transfer,
                          qint64 size, std::shared_ptr<const QByteArray> payload) {
    QNetworkAccessManager *client = run->ensureClient();
    QNetworkRequest request = run->request("upload", std::nullopt);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    // Declared before the exchange: the body must outlive the request reading it.
    RepeatingPayload body(payload, size);
    SpeedExchange exchange(client->post(request, &body), run->clock());
    QByteArray reply;
    exchange.onHeadSeen = [](const QNetworkReply &head) {
        checkSpeedReplyHead(head.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                            rawHeader(head, "content-type"), rawHeader(head, "content-length"));
    };
    exchange.onPiece = [&reply](QByteArrayView piece) {
        if (reply.size() + piece.size() > kSpeedReplyLimit) throw SpeedFormatError("response limit");
        reply.append(piece);
        return true;
    };
    co_await exchange.finished();
    if (!probe || !probe->isLive(run) || transfer->stopped) co_return;
    exchange.rethrowError();
    if (exchange.transportFailed()) throw HttpError(transportFailureOf(exchange.networkError()));
    const Json receipt = checkSpeedReply(exchange.status(), exchange.contentType(), reply, run->nonce);
    checkUploadReceipt(receipt, size);
}

}  // namespace qorv
