#pragma once
// The scanner page: the camera image under a dimmed frame with a square window, a hint below and
// a transparent app bar ("Access QR code", back, and a torch toggle when the camera has a torch).
// It pops with the first access link a capture yields; leaving it otherwise yields none. Without
// a frame source, or when the source fails, a plain text says why instead of the image.
#include <memory>

#include <QImage>
#include <QPointer>

#include "app/screens/qr_scan.h"
#include "app/ui/navigator.h"

namespace qorv {

class IconButton;
class Label;

// The side of the scan window on a page `width` wide.
double scanWindowSide(double width);

// The dimmed frame over the image; transparent to pointer input.
class ScanFrame : public QWidget {
    Q_OBJECT
public:
    explicit ScanFrame(QWidget *parent = nullptr);
    QRectF window() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ScannerPage : public Route {
    Q_OBJECT
public:
    // Takes the source (none: the page says the camera is unavailable) and starts it.
    explicit ScannerPage(std::unique_ptr<QrScanSource> source, QWidget *parent = nullptr);
    ~ScannerPage() override;

    bool done() const { return done_; }
    bool foreign() const { return foreign_; }
    std::optional<QrScanFailure> failure() const { return failure_; }
    QrScanSource *source() const { return source_.get(); }

signals:
    // The link the page pops with (once).
    void linkFound(const QString &link);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onCaptured(const QStringList &texts);
    void onFailed(QrScanFailure failure);
    void refresh();
    void place();

    std::unique_ptr<QrScanSource> source_;
    bool done_ = false;
    bool foreign_ = false;
    std::optional<QrScanFailure> failure_;
    QImage preview_;
    ScanFrame *frame_;
    Label *title_;
    Label *hint_;
    Label *problem_;
    IconButton *back_;
    IconButton *torch_;
};

}  // namespace qorv
