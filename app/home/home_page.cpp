#include "app/home/home_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/connection/controller/controller_deps.h"
#include "app/connection/controller/home_controller.h"
#include "app/home/app_links.h"
#include "app/home/app_update_watch.h"
#include "app/home/presentation.h"
#include "app/home/home_dialogs.h"
#include "app/home/no_access.h"
#include "app/ui/app_lifecycle.h"
#include "app/ui/navigator.h"
#include "app/ui/page_surface.h"
#include "app/ui/ui_context.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"

namespace qorv {

namespace {

// ---- the controller's collaborators over the view layer

class StreamLinks final : public LinkSource {
public:
    explicit StreamLinks(AppLinkStream *stream) : stream_(stream) {}
    ListenHandle listen(std::function<void(QUrl)> onLink, std::function<void()>) override {
        if (!stream_) return {};
        auto *context = new QObject;
        stream_->listen(context, std::move(onLink));
        return ListenHandle([context] { delete context; });
    }

private:
    QPointer<AppLinkStream> stream_;
};

class ViewLifecycle final : public LifecycleSource {
public:
    explicit ViewLifecycle(AppLifecycle *source) : source_(source) {}
    std::optional<AppLifecycleState> state() const override {
        if (!source_ || !source_->state()) return std::nullopt;
        return map(*source_->state());
    }
    ListenHandle listen(std::function<void(AppLifecycleState)> onChange) override {
        if (!source_) return {};
        auto *context = new QObject;
        QObject::connect(source_, &AppLifecycle::stateChanged, context,
                         [onChange = std::move(onChange)](LifecyclePhase p) { onChange(map(p)); });
        return ListenHandle([context] { delete context; });
    }

private:
    static AppLifecycleState map(LifecyclePhase p) {
        switch (p) {
        case LifecyclePhase::resumed: return AppLifecycleState::resumed;
        case LifecyclePhase::inactive: return AppLifecycleState::inactive;
        case LifecyclePhase::hidden: return AppLifecycleState::hidden;
        case LifecyclePhase::paused: return AppLifecycleState::paused;
        case LifecyclePhase::detached: return AppLifecycleState::detached;
        }
        return AppLifecycleState::inactive;
    }
    QPointer<AppLifecycle> source_;
};

}  // namespace

QorvHomePage::QorvHomePage(Props props, QWidget *parent) : QWidget(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("home-page"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    body_ = new KeyedSlot<QString>([this](const QString &mode) { return buildMode(mode); }, this);
    fill->addWidget(body_);

    HomeControllerDeps deps;
    deps.links = std::make_shared<StreamLinks>(props_.links);
    deps.lifecycle = std::make_shared<ViewLifecycle>(props_.lifecycle ? props_.lifecycle : &AppLifecycle::instance());
    deps.dialogs = std::make_shared<PageDialogs>(this);
    if (props_.updateWatch) deps.updates = props_.updateWatch->gate();
    if (props_.adjustDeps) props_.adjustDeps(deps);
    controller_ = new HomeController(std::move(deps), this);
    connect(controller_, &HomeController::changed, this, &QorvHomePage::refresh);
    controller_->initState();
    refresh();
}

QorvHomePage::~QorvHomePage() {
    if (controller_) controller_->dispose();
}

QWidget *QorvHomePage::buildMode(const QString &mode) {
    auto *page = new QWidget(body_);
    page->setObjectName(QStringLiteral("home-") + mode);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);
    const L10n &l10n = UiContext::of(body_).l10n();
    if (mode == QLatin1String("loading")) {
        auto *mark = new Label({.text = QStringLiteral("QORV"), .tone = Tone::muted, .pixelSize = 20, .weight = 600,
                                .alignment = Qt::AlignCenter, .wrap = false},
                               page);
        mark->setObjectName(QStringLiteral("client-loading"));
        mark->setAccessibleName(QStringLiteral("QORV"));
        column->addWidget(mark, 1);
        return page;
    }
    auto *brand = new Label({.text = QStringLiteral("QORV"), .tone = Tone::text, .pixelSize = 14, .weight = 600,
                             .wrap = false},
                            page);
    column->addWidget(brand);
    column->addStretch(1);
    if (mode == QLatin1String("enrollment")) {
        auto *title = new Label({.text = l10n.onboardTitle(), .pixelSize = 18, .weight = 600,
                                 .alignment = Qt::AlignHCenter | Qt::AlignTop},
                                page);
        title->setObjectName(QStringLiteral("status"));
        auto *hint = new Label({.text = l10n.deepLinkHint(), .tone = Tone::muted, .pixelSize = 13, .lineHeight = 1.35,
                                .alignment = Qt::AlignHCenter | Qt::AlignTop},
                               page);
        auto *noAccess = new TextButton({.label = l10n.noAccess(), .pixelSize = 14}, page);
        noAccess->setObjectName(QStringLiteral("noAccess"));
        connect(noAccess, &QAbstractButton::clicked, this, [this] { spawn(showNoAccess(this), "no-access panel"); });
        column->addWidget(title);
        column->addWidget(hint);
        column->addWidget(noAccess, 0, Qt::AlignHCenter);
    } else {
        status_ = new Label({.text = {}, .tone = Tone::muted, .pixelSize = 16, .weight = 500,
                             .alignment = Qt::AlignHCenter | Qt::AlignTop},
                            page);
        status_->setObjectName(QStringLiteral("status"));
        toggle_ = new FilledButton({.label = {}, .pixelSize = 15, .weight = 600, .height = 44}, page);
        toggle_->setObjectName(QStringLiteral("connect-toggle"));
        connect(toggle_, &QAbstractButton::clicked, this, [this] { controller_->toggle(); });
        column->addWidget(status_);
        column->addWidget(toggle_);
    }
    column->addStretch(2);
    return page;
}

void QorvHomePage::refresh() {
    if (!controller_) return;
    const QString mode = !controller_->isLoaded()          ? QStringLiteral("loading")
                         : controller_->storedLink() ? QStringLiteral("connection")
                                                           : QStringLiteral("enrollment");
    body_->setKey(mode);
    if (mode != QLatin1String("connection") || !status_ || !toggle_) return;
    const L10n &l10n = UiContext::of(this).l10n();
    const bool error = controller_->currentError().has_value();
    QString status;
    QString action;
    switch (controller_->currentPhase()) {
    case Phase::idle:
        status = error ? l10n.statusError() : l10n.statusIdle();
        action = error ? l10n.retry() : l10n.connect();
        break;
    case Phase::connecting:
        status = controller_->isReconnecting() ? l10n.statusReconnecting() : l10n.statusConnecting();
        action = controller_->isReconnecting() ? l10n.disconnect() : l10n.cancel();
        break;
    case Phase::connected:
        status = l10n.statusConnected();
        action = l10n.disconnect();
        break;
    case Phase::disconnecting:
        status = controller_->isReconnecting() ? l10n.statusReconnecting() : l10n.statusDisconnecting();
        action = controller_->isReconnecting() ? l10n.disconnect() : l10n.statusDisconnecting();
        break;
    }
    auto sp = status_->props();
    sp.text = status;
    sp.tone = error ? Tone::danger : Tone::muted;
    status_->setProps(sp);
    auto tp = toggle_->props();
    tp.label = action;
    toggle_->setProps(tp);
    if (error) status_->setToolTip(messageText(l10n, *controller_->currentError()).toHtmlEscaped());
}

void QorvHomePage::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange && body_->key()) {
        // The stand-in's texts are built with the page: rebuild it in the new language.
        body_->rebuild();
        refresh();
    }
    QWidget::changeEvent(event);
}

}  // namespace qorv
