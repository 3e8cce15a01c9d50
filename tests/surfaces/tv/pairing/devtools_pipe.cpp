/*
 * Starts a headless Chromium as a child process and steers it over two pipes with NUL-ended JSON
 * messages. Commands go through call(), which writes one and reads until the answer with the same
 * id comes. Bytes read past one message wait in pending_, and events that arrive meanwhile are
 * kept in events_ until waitForEvent() takes them. attachToPage() has to come before page
 * commands, as it obtains the session id that call() adds to them. Nothing here locks, so one
 * thread at a time may use an object.
 */
#include "devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace qorv::test {

DevToolsBrowser::DevToolsBrowser(const QString &executable, QStringList extraArgs) {
    // The process id and the object's address keep the profiles of browsers running at the same
    // time apart.
    profileDir_ = QDir::tempPath() + QStringLiteral("/qorv-chromium-") + QString::number(::getpid()) + '-' +
                  QString::number(reinterpret_cast<quintptr>(this), 16);
    QDir().mkpath(profileDir_);
    QStringList args = {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                        QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                        QStringLiteral("--disable-sync"), QStringLiteral("--remote-debugging-pipe"),
                        QStringLiteral("--user-data-dir=") + profileDir_, QStringLiteral("--window-size=412,860")};
    args += extraArgs;
    args += QStringLiteral("about:blank");

    int in[2], out[2];
    // pid_ stays -1 on this return, so started() is false and the destructor sends no command.
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    std::vector<std::string> storage;
    storage.push_back(executable.toStdString());
    for (const auto &a : args) storage.push_back(a.toStdString());
    std::vector<char *> argv;
    // Pointers are taken only once storage is complete, since a growing vector moves its strings
    // and would leave them dangling. The list is built before the fork, because the child of a
    // threaded process should not allocate memory.
    for (auto &s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // The child first copies its pipe ends to fresh descriptors, so that the dup2 onto 3 cannot
    // overwrite the end that the dup2 onto 4 still needs.
    if (pid == 0) {
        // Child: the browser reads commands on fd 3 and writes answers on fd 4.
        const int r = ::dup(in[0]), w = ::dup(out[1]);
        ::dup2(r, 3);
        ::dup2(w, 4);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        // Drops the other inherited descriptors, the parent's pipe ends among them; holding the
        // write end of its own command pipe, the browser would never see it close.
        for (int fd = 5; fd < 1024; ++fd) ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // With the child's ends closed in this process, a read returns 0 once the browser is gone
    // instead of waiting on.
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    pid_ = pid;
}

DevToolsBrowser::~DevToolsBrowser() {
    if (pid_ > 0) {
        // Asks the browser to exit by itself first; if it no longer answers, the exception must
        // not leave the destructor.
        try {
            call(QStringLiteral("Browser.close"), {}, QString());
        } catch (...) {
        }
        // Waits up to 50 times 100 ms, about 5 seconds. waitpid also reaps the child, and -1 then
        // marks it as gone so that the pid is not signalled afterwards.
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    QDir(profileDir_).removeRecursively();
}

void DevToolsBrowser::send(const QJsonObject &message) {
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(toBrowser_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0) throw std::runtime_error("devtools: write failed");
        done += n;
    }
}

std::optional<QJsonObject> DevToolsBrowser::readMessage(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A message already buffered is returned without touching the pipe, even with no time
        // left.
        const auto nul = pending_.find('\0');
        if (nul != std::string::npos) {
            const std::string one = pending_.substr(0, nul);
            pending_.erase(0, nul + 1);
            return QJsonDocument::fromJson(QByteArray::fromStdString(one)).object();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fromBrowser_, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, and the deadline check above decides
        // whether to stop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[65536];
        const ssize_t n = ::read(fromBrowser_, buf, sizeof buf);
        if (n <= 0) throw std::runtime_error("devtools: browser closed the pipe");
        pending_.append(buf, static_cast<size_t>(n));
    }
}

QJsonObject DevToolsBrowser::call(const QString &method, const QJsonObject &params, const QString &session) {
    const int id = nextId_++;
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    if (session == QStringLiteral("page") && !sessionId_.isEmpty()) message.insert(QStringLiteral("sessionId"), sessionId_);
    send(message);
    for (;;) {
        // The 20 seconds run anew for each message read, so a stream of events can extend the
        // whole wait.
        auto m = readMessage(std::chrono::seconds(20));
        if (!m) throw std::runtime_error("devtools: no answer to " + method.toStdString());
        if (m->value(QStringLiteral("id")).toInt(-1) == id) {
            if (m->contains(QStringLiteral("error")))
                throw std::runtime_error("devtools: " + method.toStdString() + " failed: " +
                                         QJsonDocument(m->value(QStringLiteral("error")).toObject()).toJson().toStdString());
            return m->value(QStringLiteral("result")).toObject();
        }
        // Kept, since an event may come before the answer to the command that caused it. Answers
        // to other ids are dropped.
        if (m->contains(QStringLiteral("method"))) events_.push_back(*m);
    }
}

void DevToolsBrowser::attachToPage() {
    const QJsonObject targets = call(QStringLiteral("Target.getTargets"), {}, QString());
    for (const auto &t : targets.value(QStringLiteral("targetInfos")).toArray()) {
        const QJsonObject info = t.toObject();
        if (info.value(QStringLiteral("type")).toString() != QStringLiteral("page")) continue;
        // flatten puts the session's traffic on this same pipe, told apart by the sessionId member
        // that call() inserts.
        const QJsonObject attached = call(QStringLiteral("Target.attachToTarget"),
                                          {{QStringLiteral("targetId"), info.value(QStringLiteral("targetId"))},
                                           {QStringLiteral("flatten"), true}},
                                          QString());
        sessionId_ = attached.value(QStringLiteral("sessionId")).toString();
        return;
    }
    throw std::runtime_error("devtools: no page target");
}

void DevToolsBrowser::waitForEvent(const QString &method, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Looks at kept events first, as the awaited one may have arrived before this call. Only
        // the match is removed, so one event satisfies one wait.
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->value(QStringLiteral("method")).toString() == method) {
                events_.erase(it);
                return;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("devtools: no event " + method.toStdString());
        if (auto m = readMessage(left); m && m->contains(QStringLiteral("method"))) events_.push_back(*m);
    }
}

QJsonValue DevToolsBrowser::evaluate(const QString &expression) {
    const QJsonObject r = call(QStringLiteral("Runtime.evaluate"),
                               {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}});
    return r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

void DevToolsBrowser::click(const QString &elementId) {
    const QJsonObject box =
        evaluate(QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                "return {x:r.left+r.width/2,y:r.top+r.height/2};})()")
                     .arg(elementId))
            .toObject();
    // A click needs both halves at the same point. An element at left 100 with width 40 is hit at
    // x 120.
    for (const char *type : {"mousePressed", "mouseReleased"}) {
        call(QStringLiteral("Input.dispatchMouseEvent"),
             {{QStringLiteral("type"), QString::fromLatin1(type)},
              {QStringLiteral("x"), box.value(QStringLiteral("x"))},
              {QStringLiteral("y"), box.value(QStringLiteral("y"))},
              {QStringLiteral("button"), QStringLiteral("left")},
              {QStringLiteral("clickCount"), 1}});
    }
}

void DevToolsBrowser::type(const QString &text) {
    for (const QChar c : text) {
        // keyDown with a text enters the character, so the field must have been focused before,
        // for instance with click().
        call(QStringLiteral("Input.dispatchKeyEvent"),
             {{QStringLiteral("type"), QStringLiteral("keyDown")}, {QStringLiteral("text"), QString(c)}});
        call(QStringLiteral("Input.dispatchKeyEvent"), {{QStringLiteral("type"), QStringLiteral("keyUp")}});
    }
}

}  // namespace qorv::test
