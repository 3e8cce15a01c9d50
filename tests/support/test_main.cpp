// Test main: an application object exists for every test (offscreen QApplication for view tests,
// QCoreApplication otherwise), so timers, posted events and sockets work.
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef QORV_TEST_GUI
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
