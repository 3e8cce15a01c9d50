#pragma once
// The Qt windows the popup is measured against (bench_popup_cpu and bench_popup_baselines):
//   animated  a frameless window of the popup's size that repaints a 56 x 56 px widget at 60 Hz
//             and updates two labels once a second
//   minimal   a frameless window with one label, a 1 s timer and a tray icon
// Both are shown by the returned object and run in the caller's event loop.
#include <memory>

#include <QColor>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace qorv::bench {

class BaselineSquare final : public QWidget {
public:
    explicit BaselineSquare(QWidget *parent) : QWidget(parent) { setFixedSize(56, 56); }
    int frame = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(24, 26, 30));
        p.setBrush(QColor(99, 102, 241));
        p.setPen(Qt::NoPen);
        const double x = 8 + (frame % 60) * 40.0 / 60;
        p.drawEllipse(QPointF(x, 28), 6, 6);
    }
};

class BaselineWindow final : public QWidget {
public:
    explicit BaselineWindow(bool animated) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        resize(340, 520);
        auto *box = new QVBoxLayout(this);
        square_ = animated ? new BaselineSquare(this) : nullptr;
        if (square_) box->addWidget(square_, 0, Qt::AlignHCenter);
        up_ = new QLabel(QStringLiteral("Upload 0"), this);
        box->addWidget(up_);
        if (animated) {
            down_ = new QLabel(QStringLiteral("Download 0"), this);
            box->addWidget(down_);
        }
        QObject::connect(&second_, &QTimer::timeout, this, [this] {
            ++n_;
            up_->setText(QStringLiteral("Upload %1").arg(n_ * 2048));
            if (down_) down_->setText(QStringLiteral("Download %1").arg(n_ * 65536));
        });
        second_.start(1000);
        if (square_) {
            frame_.setTimerType(Qt::PreciseTimer);
            QObject::connect(&frame_, &QTimer::timeout, this, [this] {
                ++square_->frame;
                square_->update();
            });
            frame_.start(16);
        } else {
            QPixmap icon(22, 22);
            icon.fill(QColor(99, 102, 241));
            tray_ = std::make_unique<QSystemTrayIcon>(QIcon(icon));
            tray_->setToolTip(QStringLiteral("baseline"));
            tray_->show();
        }
        show();
    }

private:
    BaselineSquare *square_ = nullptr;
    QLabel *up_ = nullptr;
    QLabel *down_ = nullptr;
    QTimer second_;
    QTimer frame_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    int n_ = 0;
};

}  // namespace qorv::bench
