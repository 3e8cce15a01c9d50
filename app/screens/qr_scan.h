#pragma once
// QR scanning for the scanner page: a frame source interface (the camera, or anything that hands
// over images), zxing decoding of QR codes only, and a decoder that works off the UI thread with
// one frame in flight (frames that arrive while it is busy are dropped, not queued).
//
//   FrameQrScanSource source;                 // frames in, captures out
//   connect(&source, &QrScanSource::captured, page, [](QStringList texts) { ... });
//   source.start();  source.pushFrame(image);
//
// Raw code texts can hold an access token: they are never logged.
#include <memory>

#include <QImage>
#include <QObject>
#include <QStringList>

namespace qorv {

enum class QrScanFailure { denied, unavailable };

// Where the scanner page gets its codes from.
class QrScanSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool hasTorch() const { return false; }
    virtual bool torchOn() const { return false; }
    virtual void setTorch(bool on) { (void)on; }

signals:
    // One capture: the raw texts of the codes found in one frame, in the decoder's order.
    void captured(QStringList texts);
    void failed(QrScanFailure failure);
    void torchChanged();
    // The image to show behind the scan frame (sources without one never emit it).
    void preview(QImage frame);
};

// The longest side a frame is decoded at; larger frames are scaled down first.
inline constexpr int kMaxQrFrameSide = 1920;

// The raw texts of the QR codes in the image (empty for none or an unusable image).
QStringList decodeQrCodes(const QImage &image);

// Decodes frames on a worker thread, one at a time; answers on the thread it lives on.
class QrFrameDecoder : public QObject {
    Q_OBJECT
public:
    explicit QrFrameDecoder(QObject *parent = nullptr);
    ~QrFrameDecoder() override;
    // False (the frame is dropped) while a frame is being decoded.
    bool submit(QImage frame);
    bool busy() const { return busy_; }

signals:
    void decoded(QStringList texts);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    bool busy_ = false;
};

// A source fed with images: the camera backend's base, and what tests drive.
class FrameQrScanSource : public QrScanSource {
    Q_OBJECT
public:
    explicit FrameQrScanSource(QObject *parent = nullptr);
    void start() override { running_ = true; }
    void stop() override { running_ = false; }
    bool running() const { return running_; }
    // Decodes the frame unless stopped or busy; a capture follows when it finished (also an empty
    // one: no code in that frame). False when the frame was dropped.
    bool pushFrame(QImage frame);
    void fail(QrScanFailure failure) { emit failed(failure); }

private:
    QrFrameDecoder decoder_;
    bool running_ = false;
};

// The camera source when the build has one (the camera option), else null.
std::unique_ptr<QrScanSource> createCameraScanSource();

}  // namespace qorv
