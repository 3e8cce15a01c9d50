// Test main: an application object exists for every test (offscreen QApplication for view tests,
// QCoreApplication otherwise), so timers, posted events and sockets work.
#include <chrono>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include "base/async.h"

namespace {

// HTTP calls a test left open (a reload after its last step, say) end here, their servers gone,
// before the process exits: a manager's thread still in TLS during the exit handlers hung the
// sanitizer's leak check.
void letOpenCallsEnd() {
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (qorv::OpenCalls::count() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (qorv::OpenCalls::count() > 0)
        std::fprintf(stderr, "test main: %d HTTP calls still open at exit\n", qorv::OpenCalls::count());
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef QORV_TEST_GUI
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    letOpenCallsEnd();
    return result;
}
