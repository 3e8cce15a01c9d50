// The pairing page in a real headless Chromium: the page is opened from the running server, the
// PIN and the link are typed and the button clicked as a user would, and the server hands the
// link over. Screenshots of the page go into the build folder.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "devtools_pipe.h"
#include "pairing_fixture.h"

using namespace qorv;
using namespace qorv::test;

namespace {

const QString kChromium = QStringLiteral("/usr/bin/chromium");

// Throws when the file cannot be opened; on the worker, driveBrowser turns that into a test
// failure. The picture arrives as base64 text in the answer.
void saveScreenshot(DevToolsBrowser &browser, const QString &name) {
    const QJsonObject shot = browser.call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), QStringLiteral("png")}});
    QDir().mkpath(QStringLiteral(QORV_SCREENSHOT_DIR));
    QFile file(QStringLiteral(QORV_SCREENSHOT_DIR "/") + name);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write screenshot");
    file.write(QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1()));
}

// Polls 200 times, 50 ms apart, so for about 10 seconds plus the time of the calls. Passing the
// status already seen as previous keeps an old message from being taken for the new one. An empty
// result means no new text came.
QString waitForStatus(DevToolsBrowser &browser, const QString &previous = {}) {
    for (int i = 0; i < 200; ++i) {
        const QString s = browser.evaluate(QStringLiteral("document.getElementById('status').textContent")).toString();
        if (!s.isEmpty() && s != previous) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

void open(DevToolsBrowser &browser, const QString &url) {
    browser.attachToPage();
    // Page events are sent only after this, so it must come before the navigation whose load event
    // is awaited below.
    browser.call(QStringLiteral("Page.enable"));
    browser.call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}});
    // Also finds a load event that came in while Page.navigate was waiting for its answer.
    browser.waitForEvent(QStringLiteral("Page.loadEventFired"));
}

// Runs the browser steps on a worker while this thread serves the page.
template <typename F>
void driveBrowser(F steps) {
    std::atomic<bool> done{false};
    std::string failure;
    // An exception leaving a thread function would end the whole program, so its message is
    // carried back and checked after the join.
    std::thread worker([&] {
        try {
            steps();
        } catch (const std::exception &e) {
            failure = e.what();
        }
        // Set last, after success and after a caught failure alike, so the waiting thread goes on
        // only when failure is final.
        done = true;
    });
    waitUntil([&] { return done.load(); }, std::chrono::seconds(120));
    worker.join();
    EXPECT_EQ(failure, "");
}

}  // namespace

TEST(PairingPage, UserTypesPinAndLinkInChromiumAndTheTvGetsTheLink) {
    ASSERT_TRUE(QFileInfo(kChromium).isExecutable()) << "scripts/setup installs chromium";
    PairingFixture f;
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(f.port());
    const QString pin = f.server->pin();
    // The steps write these on the worker; they are read only after driveBrowser has joined it.
    QString wrongStatus, wrongButton, status, buttonAfter;
    driveBrowser([&] {
        DevToolsBrowser browser(kChromium, {QStringLiteral("--lang=en-US")});
        if (!browser.started()) throw std::runtime_error("chromium did not start");
        open(browser, url);
        // A mistyped PIN first: the page says so and lets the user try again.
        browser.click(QStringLiteral("pin"));
        browser.type(QStringLiteral("000000"));
        browser.click(QStringLiteral("subscription"));
        browser.type(kLink);
        browser.click(QStringLiteral("send"));
        wrongStatus = waitForStatus(browser);
        wrongButton = browser.evaluate(QStringLiteral("String(document.getElementById('send').disabled)")).toString();
        saveScreenshot(browser, QStringLiteral("tv_pairing_page_en_wrong_pin.png"));

        browser.click(QStringLiteral("pin"));
        // Selects the six zeros so that the typed PIN replaces them instead of being added to
        // them.
        browser.evaluate(QStringLiteral("document.getElementById('pin').select()"));
        browser.type(pin);
        browser.click(QStringLiteral("send"));
        // The wrong-PIN text may still be on the page, so it is passed as the one to ignore.
        status = waitForStatus(browser, wrongStatus);
        buttonAfter = browser.evaluate(QStringLiteral("String(document.getElementById('send').disabled)")).toString();
        saveScreenshot(browser, QStringLiteral("tv_pairing_page_en.png"));
    });
    EXPECT_EQ(wrongStatus, QStringLiteral("Invalid PIN"));
    EXPECT_EQ(wrongButton, QStringLiteral("false"));
    EXPECT_EQ(status, QStringLiteral("Профиль передан на телевизор / Profile sent to TV"));
    EXPECT_EQ(buttonAfter, QStringLiteral("true"));  // stays disabled after a success
    // One link after two submissions: the one with the wrong PIN handed nothing over.
    ASSERT_EQ(f.links.size(), 1u);
    EXPECT_EQ(f.links[0], kLink);
}

// Opens the address meant for scanning, finds the PIN already in its field, then stops the server
// before the form is sent. The page has to show the connection message, and no link may arrive.
TEST(PairingPage, ScannedAddressPrefillsThePinAndTheLostTvIsReported) {
    ASSERT_TRUE(QFileInfo(kChromium).isExecutable());
    PairingFixture f;
    const QString qr = *f.server->qrUri();
    QString prefilled, status;
    driveBrowser([&] {
        DevToolsBrowser browser(kChromium, {QStringLiteral("--lang=ar"), QStringLiteral("--force-dark-mode"),
                                            QStringLiteral("--blink-settings=preferredColorScheme=0")});
        if (!browser.started()) throw std::runtime_error("chromium did not start");
        open(browser, qr);
        prefilled = browser.evaluate(QStringLiteral("document.getElementById('pin').value")).toString();
        browser.click(QStringLiteral("subscription"));
        browser.type(kLink);
        saveScreenshot(browser, QStringLiteral("tv_pairing_page_ar_dark.png"));
        // The TV went away meanwhile: the page tells the user to check it.
        QMetaObject::invokeMethod(f.server.get(), [&] { f.server->stop(); }, Qt::BlockingQueuedConnection);
        // The blocking call above returns only after stop() has run on the server's thread, so the
        // click meets a server that is already stopped. It relies on that thread handling events
        // while the worker waits.
        browser.click(QStringLiteral("send"));
        status = waitForStatus(browser);
    });
    EXPECT_EQ(prefilled, f.server->pin());
    EXPECT_EQ(status, QStringLiteral("Проверьте соединение с ТВ / Check TV connection"));
    EXPECT_TRUE(f.links.empty());
}
