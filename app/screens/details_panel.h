#pragma once
// The details panel's page: the facts of the running connection, a check of the connection
// itself while a session applied by this app runs, and the entries to the route estimate (with a
// support client, while connected) and the speed test. It follows the controller's tick, so rows
// come and go with the connection; the check button starts fresh for every new connection,
// network or path.
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "app/connection/controller/home_controller.h"
#include "app/support/support_client.h"
#include "app/ui/keyed_slot.h"
#include "app/widgets/panel.h"

namespace qorv {

class DetailsList;
class ListRow;
class TargetProbeButton;

// The tool pages the details panel opens (the tools library provides them).
struct DetailsTools {
    // "Check speed": built with the controller (tick notifier, availability, identity).
    std::function<QWidget *(ClientPanelState &panel, HomeController &home)> speedTest;
    // "Exit by policy": built with the controller, the link's support client and the identity
    // epoch the panel was opened with.
    std::function<QWidget *(ClientPanelState &panel, HomeController &home, SupportClient client,
                            std::int64_t identityEpoch)>
        routeEstimate;
};

// The tools library's pages wired to the controller. `reportDomain` opens the report sheet for a
// host with the identity epoch the panel opened at (none: the route page's report does nothing).
DetailsTools standardDetailsTools(std::function<void(QString host, std::int64_t identityEpoch)> reportDomain = {});

class DetailsPanel : public QWidget {
    Q_OBJECT
public:
    DetailsPanel(HomeController &home, std::optional<SupportClient> support, DetailsTools tools,
                 QWidget *parent = nullptr);

    DetailsList *list() const { return list_; }
    // The connection check, or null while none is offered.
    TargetProbeButton *probeButton() const;
    ListRow *routeRow() const { return route_; }
    ListRow *speedRow() const { return speed_; }

    // Reads the controller again (run on every tick).
    void refresh();

protected:
    void changeEvent(QEvent *event) override;

private:
    void openRoute();
    void openSpeed();

    QPointer<HomeController> home_;
    std::optional<SupportClient> support_;
    DetailsTools tools_;
    std::int64_t identityEpoch_;
    DetailsList *list_;
    KeyedSlot<std::optional<HomeController::ConnectionIdentity>> *probe_;
    ListRow *route_;
    ListRow *speed_;
};

}  // namespace qorv
