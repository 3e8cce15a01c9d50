#pragma once
// A headless Chromium driven over the DevTools protocol on its pipe (fd 3 in, fd 4 out,
// NUL-terminated JSON). Blocking calls: use it from a worker thread while the test's main
// thread serves the page. Loopback only: the browser runs with every background fetch off.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace qorv::test {

class DevToolsBrowser {
public:
    // Starts the browser with a fresh profile; extraArgs are appended (e.g. "--lang=ar").
    explicit DevToolsBrowser(const QString &executable, QStringList extraArgs = {});
    ~DevToolsBrowser();
    DevToolsBrowser(const DevToolsBrowser &) = delete;
    DevToolsBrowser &operator=(const DevToolsBrowser &) = delete;

    bool started() const { return pid_ > 0; }
    // Attaches to the first page; later commands go to it.
    void attachToPage();
    // Sends a command and waits for its answer ("result" member); throws on an error or time-out.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, const QString &session = QStringLiteral("page"));
    // Waits for an event of the page's session.
    void waitForEvent(const QString &method, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Evaluates an expression in the page and returns its value as JSON text.
    QJsonValue evaluate(const QString &expression);
    // Clicks the centre of the element with this id, as a mouse would.
    void click(const QString &elementId);
    // Types text into the focused element, one key at a time.
    void type(const QString &text);

private:
    std::optional<QJsonObject> readMessage(std::chrono::milliseconds limit);
    void send(const QJsonObject &message);

    int pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 1;
    QString sessionId_;
    QString profileDir_;
    std::string pending_;
    std::vector<QJsonObject> events_;
};

}  // namespace qorv::test
