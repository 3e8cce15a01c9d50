// The yardstick for the runner's start-up and memory: the least a Qt tray program does. A frameless
// window with one label that a 1 s timer updates, and an icon in the system tray. Prints
// "painted <epoch ms>" at the window's first paint and runs until killed.
#include <cstdio>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Window final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        if (painted_) return;
        painted_ = true;
        std::printf("painted %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
    }

private:
    bool painted_ = false;
};

QIcon trayIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x7d, 0x32));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 28, 28);
    return QIcon(pixmap);
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Window w;
    w.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto *label = new QLabel(QStringLiteral("Not connected"), &w);
    auto *layout = new QVBoxLayout(&w);
    layout->addWidget(label);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, label,
                     [label, &ticks] { label->setText(QStringLiteral("Not connected · %1 s").arg(++ticks)); });
    timer.start(1000);
    QSystemTrayIcon tray(trayIcon());
    tray.setToolTip(QStringLiteral("Not connected"));
    tray.show();
    w.setGeometry(1568, 668, 340, 400);
    w.show();
    return QApplication::exec();
}
