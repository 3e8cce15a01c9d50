/*
 * Builds the details view once and then refills it from the HomeController: the list of values, a
 * reachability button and two rows that open further tools. The controller's tickChanged and
 * changed signals both end in refresh(), as does a language change. The two tool rows push their
 * pages onto the surrounding ClientPanel and do nothing without one. Callbacks handed to other
 * widgets capture weak pointers to the controller, since they may run after it is gone.
 */
#include "app/home/details_panel.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/home/details_list.h"
#include "app/tools/target_probe_button.h"
#include "app/ui/ui_context.h"
#include "app/widgets/list_row.h"

namespace qorv {

DetailsPanel::DetailsPanel(HomeController &home, std::optional<SupportClient> support, DetailsTools tools,
                           QWidget *parent)
    : QWidget(parent),
      home_(&home),
      support_(std::move(support)),
      tools_(std::move(tools)),
      identityEpoch_(home.currentIdentityEpoch()) {
    setObjectName(QStringLiteral("detailsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    list_ = new DetailsList(this);
    column->addWidget(list_);

    QPointer<HomeController> weak(&home);
    // The slot's key is the connection's identity, set in refresh(). Without a key there is no
    // button. The builder parents the button to probe_, so that member must be assigned before a
    // key with a value arrives.
    probe_ = new KeyedSlot<std::optional<HomeController::ConnectionIdentity>>(
        [this, weak](const std::optional<HomeController::ConnectionIdentity> &key) -> QWidget * {
            if (!key) return nullptr;
            auto *button = new TargetProbeButton(
                UiContext::of(this).l10n().targetProbeConnect(),
                [weak]() -> Task<std::optional<bool>> {
                    // No controller means no measurement, which is reported as neither reachable
                    // nor unreachable.
                    if (!weak) co_return std::nullopt;
                    auto measure = weak->measureReachability(std::nullopt);
                    co_return co_await measure;
                },
                probe_);
            button->setObjectName(QStringLiteral("details-probe"));
            return button;
        },
        this);
    column->addWidget(probe_);

    route_ = new ListRow({.title = QString(), .trailing = Glyph::chevronEnd}, this);
    route_->setObjectName(QStringLiteral("route-estimate"));
    column->addWidget(route_);
    speed_ = new ListRow({.title = QString(), .trailing = Glyph::chevronEnd}, this);
    speed_->setObjectName(QStringLiteral("speed-test"));
    column->addWidget(speed_);
    connect(route_, &QAbstractButton::clicked, this, &DetailsPanel::openRoute);
    connect(speed_, &QAbstractButton::clicked, this, &DetailsPanel::openSpeed);

    connect(&home, &HomeController::tickChanged, this, &DetailsPanel::refresh);
    connect(&home, &HomeController::changed, this, &DetailsPanel::refresh);
    // The tool rows were created with empty titles, so this first call gives them their text and
    // visibility without waiting for a signal.
    refresh();
}

// Null while the slot holds no button, which is the case without a connection key.
TargetProbeButton *DetailsPanel::probeButton() const { return qobject_cast<TargetProbeButton *>(probe_->child()); }

void DetailsPanel::refresh() {
    if (!home_) return;
    HomeController &home = *home_;
    const L10n &l10n = UiContext::of(this).l10n();
    const bool connected = home.currentPhase() == Phase::connected;
    DetailsInput input;
    input.stats = home.currentStats();
    input.exitInfo = home.currentExit();
    // The start time in the statistics wins; the controller's own connection time fills in when
    // they have none.
    input.startedAt = input.stats.startedAt ? input.stats.startedAt : home.currentConnectedAt();
    input.profileFetchedAt = home.currentProfileFetchedAt();
    input.connected = connected;
    input.pathFresh = home.isPathFresh();
    input.routing = home.verifiedRoutingSummary();
    list_->setProps(std::move(input));

    probe_->setKey(home.connectionCheckKey());
    // Looked up after setKey(), which may have changed the child. A button that stays needs its
    // label set again after a language change.
    if (TargetProbeButton *button = probeButton()) button->setLabel(l10n.targetProbeConnect());

    const bool tv = UiContext::of(this).tv();
    route_->setProps({.leading = Glyph::tune, .title = l10n.routeEstimateTitle(), .trailing = Glyph::chevronEnd,
                      .minHeight = tv ? 52 : 44});
    // Needs a live connection, a support client and a tool to open; the speed test below depends
    // on its tool alone.
    route_->setVisible(connected && support_ && tools_.routeEstimate);
    speed_->setProps({.leading = Glyph::dot, .title = l10n.speedTestTitle(), .trailing = Glyph::chevronEnd,
                      .minHeight = tv ? 52 : 44});
    speed_->setVisible(static_cast<bool>(tools_.speedTest));
    if (tv) {
        route_->setFocusPolicy(Qt::StrongFocus);
        speed_->setFocusPolicy(Qt::StrongFocus);
    }
}

void DetailsPanel::openRoute() {
    ClientPanelState *panel = ClientPanel::maybeOf(this);
    if (!panel || !support_ || !tools_.routeEstimate || !home_) return;
    QPointer<HomeController> home = home_;
    auto build = tools_.routeEstimate;
    SupportClient client = *support_;
    // The epoch noted when this panel was built, not the controller's current one, so the page is
    // tied to the identity the details were opened for.
    const std::int64_t epoch = identityEpoch_;
    panel->push(
        [home, build, client, epoch](ClientPanelState &p) -> QWidget * {
            // The builder still has to return a widget when the controller is gone, so it gives an
            // empty one.
            return home ? build(p, *home, client, epoch) : new QWidget(&p);
        },
        {.titleBuilder = [](const UiContext &ui) -> std::optional<QString> { return ui.l10n().routeEstimateTitle(); }});
}

// Takes no support client and no identity epoch, unlike the route estimate.
void DetailsPanel::openSpeed() {
    ClientPanelState *panel = ClientPanel::maybeOf(this);
    if (!panel || !tools_.speedTest || !home_) return;
    QPointer<HomeController> home = home_;
    auto build = tools_.speedTest;
    panel->push([home, build](ClientPanelState &p) -> QWidget * { return home ? build(p, *home) : new QWidget(&p); },
                {.titleBuilder = [](const UiContext &ui) -> std::optional<QString> { return ui.l10n().speedTestTitle(); }});
}

void DetailsPanel::changeEvent(QEvent *event) {
    // Only the button and the tool rows depend on this for their language; the list also rebuilds
    // itself on the same event.
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace qorv
