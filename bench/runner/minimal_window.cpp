// The yardstick for the runner's start-up and memory: the least a Qt program can do to show one
// frameless window. Prints "painted <epoch ms>" at its first paint and runs until killed.
#include <cstdio>

#include <QApplication>
#include <QDateTime>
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

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Window w;
    w.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w.setGeometry(1568, 668, 340, 400);
    w.show();
    return QApplication::exec();
}
