// The camera behind the scanner page (Qt Multimedia), built only with the QORV_CAMERA option: the
// back camera's frames go through the same decoder as every other frame source.
#ifdef QORV_CAMERA
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include "app/screens/qr_scan.h"

namespace qorv {

namespace {

class CameraScanSource final : public FrameQrScanSource {
public:
    CameraScanSource() {
        QCameraDevice device = QMediaDevices::defaultVideoInput();
        for (const QCameraDevice &input : QMediaDevices::videoInputs())
            if (input.position() == QCameraDevice::BackFace) device = input;
        if (device.isNull()) return;
        camera_ = new QCamera(device, this);
        session_.setCamera(camera_);
        session_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (running()) pushFrame(frame.toImage());
        });
        connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
            if (error == QCamera::NoError) return;
            // Qt 6.4 has no permission API: only an error that says so counts as a refusal.
            fail(text.contains(QLatin1String("permission"), Qt::CaseInsensitive) ? QrScanFailure::denied
                                                                                  : QrScanFailure::unavailable);
        });
    }

    void start() override {
        FrameQrScanSource::start();
        if (!camera_) {
            fail(QrScanFailure::unavailable);
            return;
        }
        camera_->start();
        emit torchChanged();
    }
    void stop() override {
        FrameQrScanSource::stop();
        if (camera_) camera_->stop();
    }
    bool hasTorch() const override { return camera_ && camera_->isTorchModeSupported(QCamera::TorchOn); }
    bool torchOn() const override { return camera_ && camera_->torchMode() == QCamera::TorchOn; }
    void setTorch(bool on) override {
        if (!hasTorch()) return;
        camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        emit torchChanged();
    }

private:
    QCamera *camera_ = nullptr;
    QMediaCaptureSession session_;
    QVideoSink sink_;
};

}  // namespace

std::unique_ptr<QrScanSource> createCameraScanSource() { return std::make_unique<CameraScanSource>(); }

}  // namespace qorv
#endif
