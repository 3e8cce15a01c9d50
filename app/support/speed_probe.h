#pragma once
// The speed test: round-trip latency, download and upload rate between the device and the
// service's speed-test endpoint, through the running tunnel. SpeedProbe is a value notifier: it
// holds the latest SpeedSample and emits changed() whenever that differs. One test at a time, three
// stages (latency, download, upload) within 30 s in all, at most 256,000,000 bytes each way, and
// nothing measured before the endpoint proved with our nonce that it is the genuine test service
// (protocol version 2). Rates count bytes actually moved, against the monotonic clock.
//
// Single-threaded on the UI loop. Cancel, dispose and every stage end close the run's network
// client forcibly, which aborts its requests and releases their sockets at once. Samples of a
// cancelled, replaced or disposed run are never published.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include "app/support/speed_proof.h"
#include "base/async.h"
#include "base/clock.h"

namespace qorv {

enum class SpeedStage { idle, latency, download, upload, done, failed, cancelled };

struct SpeedSample {
    SpeedStage stage = SpeedStage::idle;
    std::optional<double> download;  // Mbit/s
    std::optional<double> upload;    // Mbit/s
    std::optional<int> latency;      // ms
    double progress = 0;             // 0..1 within the stage, 1 when done
    bool approximate = false;        // from a shortened stage

    bool running() const {
        return stage == SpeedStage::latency || stage == SpeedStage::download || stage == SpeedStage::upload;
    }
    bool operator==(const SpeedSample &) const = default;

    static SpeedSample cancelledSample() { return SpeedSample{SpeedStage::cancelled}; }
};

const char *name(SpeedStage stage);

// "https://<speed-test host>/connection-test/v2/" from the compiled-in settings.
QUrl speedTestEndpoint();

// The probe's fixed settings. Tests pass a virtual clock, their test CA and a smaller budget;
// the product uses the defaults.
struct SpeedProbeOptions {
    QUrl endpoint = speedTestEndpoint();
    Clock *clock = &Clock::system();
    QList<QSslCertificate> extraCaCertificates;
    qint64 budget = kSpeedBudget;                // per direction
    qint64 downloadChunk = kSpeedDownloadChunk;  // per download request
};

class SpeedProbe final : public QObject {
    Q_OBJECT
public:
    // Raises std::invalid_argument("speed endpoint must use HTTPS") for any other scheme.
    explicit SpeedProbe(SpeedProbeOptions options = {}, QObject *parent = nullptr);
    ~SpeedProbe() override;

    const SpeedSample &value() const { return value_; }

    // Runs one test; completes when it ends (done, failed or cancelled) and never fails. Does
    // nothing when disposed or while a test is running.
    Task<> start();
    // Stops the running test and publishes the cancelled sample; without a test, publishes it
    // only when clearCompleted (turning a finished result into the cancelled sample).
    void cancel(bool clearCompleted = false);
    // Cancels and publishes nothing ever after.
    void dispose();
    bool disposed() const { return disposed_; }
    // The fixed English message of the failure that ended the latest test ("download contract",
    // "total deadline", a network failure); empty unless the latest sample is failed. For logs
    // and tests; never shown.
    const std::string &lastFailure() const { return lastFailure_; }

    struct Run;
    struct Transfer;

signals:
    void changed(const qorv::SpeedSample &sample);

private:
    void setValue(const SpeedSample &sample);
    bool isLive(const std::shared_ptr<Run> &run) const;
    void emitSample(const std::shared_ptr<Run> &run, SpeedStage stage);
    void publish(const std::shared_ptr<Run> &run, const std::shared_ptr<Transfer> &transfer, SpeedStage stage);

    static Task<> runTest(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run);
    static Task<> ping(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, std::chrono::milliseconds limit);
    static Task<> measure(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, SpeedStage stage);
    static Task<> worker(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, std::shared_ptr<Transfer> transfer,
                         SpeedStage stage, std::shared_ptr<const QByteArray> payload);
    static Task<> download(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, std::shared_ptr<Transfer> transfer,
                           qint64 size);
    static Task<> upload(QPointer<SpeedProbe> probe, std::shared_ptr<Run> run, std::shared_ptr<Transfer> transfer,
                         qint64 size, std::shared_ptr<const QByteArray> payload);

    SpeedProbeOptions options_;
    SpeedSample value_;
    std::shared_ptr<Run> current_;
    std::string lastFailure_;
    bool disposed_ = false;
};

}  // namespace qorv
