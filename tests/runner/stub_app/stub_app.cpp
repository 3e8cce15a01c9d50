// A stand-in application library for the runner's process tests. It installs a root view and is
// driven through two files in the folder named by QORV_STUB_DIR: it appends what it sees to
// "events" (start, placement changes, forwarded links, tray actions, replies, its window's
// geometry) and carries out the lines a test appends to "commands". Tray actions go through the
// real DesktopWindowBridge; "quitApp" from the tray or the "quit" command ends in the bridge's
// quitApp(), as the real app's quit road does.
#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "app/surfaces/desktop_surface.h"
#include "app/surfaces/desktop_widgets.h"
#include "base/async.h"
#include "engine/app_loader.h"
#include "engine/event_channel.h"
#include "engine/view_host.h"

using namespace qorv;

namespace {

struct Stub {
    QString dir;
    std::unique_ptr<DesktopWindowBridge> bridge;
    ListenHandle actions;
    ListenHandle changes;
    std::unique_ptr<engine::EventChannel> links;
    engine::EventSubscription linkSubscription;
    QPointer<QWidget> root;
    QPointer<QWidget> other;
    QTimer poll;
    qint64 commandOffset = 0;

    void log(const QString &line) {
        QFile f(dir + QStringLiteral("/events"));
        if (f.open(QIODevice::Append)) f.write((line + u'\n').toUtf8());
    }

    void logGeometry(const char *tag) {
        QWidget *w = root ? root->window() : nullptr;
        if (!w) return;
        const QRect g = w->geometry();
        log(QStringLiteral("%1 %2 %3 %4 %5 visible=%6 dpr=%7")
                .arg(QLatin1String(tag))
                .arg(g.x())
                .arg(g.y())
                .arg(g.width())
                .arg(g.height())
                .arg(w->isVisible() ? 1 : 0)
                .arg(w->devicePixelRatioF()));
    }

    Task<> placement() {
        DesktopPlacement p = co_await bridge->placement(600);
        log(QStringLiteral("placement %1 %2 %3 %4 %5")
                .arg(QLatin1String(name(p.edge)))
                .arg(p.rect.left())
                .arg(p.rect.top())
                .arg(p.rect.width())
                .arg(p.rect.height()));
    }

    Task<> quit() {
        log(QStringLiteral("quitting"));
        co_await bridge->quitApp();
    }

    Task<> resize(double height) {
        co_await bridge->resize(DesktopEdge::bottom, height);
        log(QStringLiteral("resized"));
    }

    Task<> sync(QString phase) {
        DesktopTrayState state{.phase = phase,
                               .hasSubscription = true,
                               .statusText = QStringLiteral("Connecting…"),
                               .toggleLabel = QStringLiteral("Disconnect"),
                               .settingsLabel = QStringLiteral("Settings"),
                               .quitLabel = QStringLiteral("Quit QORV"),
                               .appearance = QStringLiteral("system")};
        co_await bridge->syncTrayState(std::move(state));
        log(QStringLiteral("synced ") + phase);
    }

    void run(const QString &command) {
        const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) return;
        const QString &verb = words[0];
        if (verb == QLatin1String("resize") && words.size() == 2) spawn(resize(words[1].toDouble()));
        else if (verb == QLatin1String("placement")) spawn(placement());
        else if (verb == QLatin1String("geometry")) logGeometry("geometry");
        else if (verb == QLatin1String("sync") && words.size() == 2) spawn(sync(words[1]));
        else if (verb == QLatin1String("quit")) quitDesktop();
        else if (verb == QLatin1String("hide") && root) root->window()->hide();
        else if (verb == QLatin1String("poll") && words.size() == 2) poll.start(words[1].toInt());  // benchmarks
        else if (verb == QLatin1String("activate-other")) {
            // Another top-level window takes the focus: the popup must hide.
            if (!other) {
                other = new QWidget;
                other->setWindowTitle(QStringLiteral("other"));
                other->setGeometry(100, 100, 200, 120);
            }
            other->show();
            other->raise();
            other->activateWindow();
            if (other->windowHandle()) other->windowHandle()->requestActivate();
        }
    }

    void readCommands() {
        QFile f(dir + QStringLiteral("/commands"));
        if (!f.open(QIODevice::ReadOnly) || f.size() <= commandOffset) return;
        f.seek(commandOffset);
        const QByteArray chunk = f.readAll();
        const qsizetype end = chunk.lastIndexOf('\n');
        if (end < 0) return;
        commandOffset += end + 1;
        for (const QByteArray &line : chunk.left(end).split('\n')) run(QString::fromUtf8(line).trimmed());
    }
};

Stub *g_stub = nullptr;

}  // namespace

QORV_APP_ENTRY(context) {
    g_stub = new Stub;
    Stub &s = *g_stub;
    s.dir = qEnvironmentVariable("QORV_STUB_DIR");
    // A slow start when the test asks for one ("start-delay": milliseconds): the entry blocks, as a
    // heavy application's start keeps the runner from its event loop.
    if (QFile delay(s.dir + QStringLiteral("/start-delay")); delay.open(QIODevice::ReadOnly)) {
        s.log(QStringLiteral("entry"));
        QThread::msleep(delay.readAll().trimmed().toULong());
    }

    // Logs the wall-clock time of its first paint (start-up benchmark).
    struct Root final : QLabel {
        using QLabel::QLabel;
        bool painted = false;
        void paintEvent(QPaintEvent *e) override {
            QLabel::paintEvent(e);
            if (!painted && g_stub) {
                painted = true;
                g_stub->log(QStringLiteral("painted %1").arg(QDateTime::currentMSecsSinceEpoch()));
            }
        }
    };
    auto *root = new Root(QStringLiteral("stub app"));
    root->setObjectName(QStringLiteral("stubRoot"));
    root->setAlignment(Qt::AlignCenter);
    root->setStyleSheet(QStringLiteral("background: #1f6feb; color: white; font-size: 20px;"));
    context->view->setRootView(root);
    s.root = root;

    DesktopWindowBridge::setDefaultMessenger(context->messenger);
    s.bridge = std::make_unique<DesktopWindowBridge>();
    s.changes = DesktopWindowBridge::listenChanges([] {
        g_stub->log(QStringLiteral("placementChanged"));
        g_stub->logGeometry("geometry");
    });
    s.actions = s.bridge->listenActions([](QString action) {
        g_stub->log(QStringLiteral("action ") + action);
        if (action == QLatin1String("quitApp")) spawn(g_stub->quit());
    });

    s.links = std::make_unique<engine::EventChannel>(context->messenger, "vexil.client/links");
    s.linkSubscription = s.links->receiveBroadcastStream().listen([](const engine::EncodableValue &event) {
        if (const auto *text = event.getIf<std::string>()) g_stub->log(QStringLiteral("link ") + QString::fromStdString(*text));
    });

    s.log(QStringLiteral("started args=") + context->arguments.join(u'|'));
    QObject::connect(&s.poll, &QTimer::timeout, [] { g_stub->readCommands(); });
    s.poll.start(50);
    // Everything goes with the root view, as the real application's objects do.
    QObject::connect(root, &QObject::destroyed, [] {
        auto *stub = std::exchange(g_stub, nullptr);
        delete stub;
    });
}
