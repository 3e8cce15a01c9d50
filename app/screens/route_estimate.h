#pragma once
// The "Exit by policy" page: the user types a domain or a public IP address and the service tells
// how traffic to it would leave the tunnel under the account's policy. Beside the answer: a TCP
// reachability check of the typed destination, a shortcut to report a problem with a domain, and
// reachability checks of the account's private-network resources.
//
// Every answer belongs to one connection identity: any change of it resets the page and reloads
// the networks; an answer that arrives after an edit, another check or an identity change is
// dropped. Input the client cannot normalise never reaches the service. Server names and
// addresses are shown as plain text.
//
// The details panel pushes it into its client panel (the functions come from the home page):
//
//   panel.push([=](ClientPanelState &) {
//       return new RouteEstimatePage({
//           .estimateRoute = [client](QString d) { return client.estimateRoute(d); },
//           .connectionChanges = changeSource(controller, &HomeController::tickChanged),
//           .connectionIdentity = [=] { return routeIdentity(); },   // none unless still current
//           .reportDomain = [=](QString host) { report(host, epoch); },
//           .measureReachability = [=](QString d) { return measureReachability(d, std::nullopt); },
//           .loadNetworks = [=] { return fetchNetworks(client.deviceToken()); },
//           .probeResource = [=](std::int64_t id) { return measureReachability(std::nullopt, id); }});
//   }, {.title = ui.l10n().routeEstimateTitle()});
//
// Keys: "route-estimate-input", "route-estimate-check", "route-estimate-probe",
// "route-estimate-progress", "route-estimate-unavailable", "route-estimate-result",
// "route-estimate-report", "route-estimate-networks", "resource-probe-<id>".
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/connection/records/resource_networks.h"
#include "app/l10n/l10n.h"
#include "app/screens/change_source.h"
#include "app/support/support_records.h"
#include "app/ui/keyed_slot.h"
#include "base/async.h"

class QLineEdit;
class QVBoxLayout;

namespace qorv {

class BusyBar;
class Label;
class PaintedButton;
class TargetProbeButton;

// The connection a route answer belongs to. Compared field by field.
struct RouteIdentity {
    std::int64_t connectEpoch = 0;
    QString configSha256;
    std::int64_t networkEpoch = 0;
    QString selectedTag;
    bool operator==(const RouteIdentity &) const = default;
};

// The answer's words ("Blocked by policy", "Configured exit region: DE", ...).
QString routeEstimateText(const L10n &texts, const RouteEstimate &estimate);

// The resources of the networks that can be probed, over all networks in order.
std::vector<NetworkResource> probeableResources(const std::vector<ResourceNetwork> &networks);

// "10.0.0.5:8443", or the address alone without a port.
QString resourceAddressText(const NetworkResource &resource);

class RouteEstimatePage : public QWidget {
    Q_OBJECT
public:
    using Reachability = std::function<Task<std::optional<bool>>(QString destination)>;

    struct Props {
        std::function<Task<RouteEstimate>(QString destination)> estimateRoute;
        // Told on every change of connection state or statistics (the home page's tick).
        ChangeSource connectionChanges;
        // None unless the home page is mounted and in the foreground, its identity epoch is the
        // one at which the details panel opened, no link change runs and the tunnel is connected.
        std::function<std::optional<RouteIdentity>()> connectionIdentity;
        // Opens the report sheet for that domain.
        std::function<void(QString domain)> reportDomain;
        Reachability measureReachability;
        std::function<Task<std::vector<ResourceNetwork>>()> loadNetworks;
        std::function<Task<std::optional<bool>>(std::int64_t resourceId)> probeResource;
    };

    explicit RouteEstimatePage(Props props, QWidget *parent = nullptr);
    ~RouteEstimatePage() override;

    // The state, for tests and the views that read it.
    bool busy() const { return busy_; }
    bool invalid() const { return invalid_; }
    bool unavailable() const { return unavailable_; }
    const std::optional<RouteEstimate> &result() const { return result_; }
    const std::optional<QString> &lastChecked() const { return lastChecked_; }
    const std::optional<RouteIdentity> &connection() const { return connection_; }

    // Runs the check of the field's text, as pressing enter or the button does.
    void check();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    using ProbeKey = std::optional<std::pair<RouteIdentity, QString>>;

    static Task<> runCheck(QPointer<RouteEstimatePage> self, int request, RouteIdentity identity, QString destination,
                           std::function<Task<RouteEstimate>(QString)> estimate);
    std::optional<RouteIdentity> identityNow() const;
    void connectionChanged();
    void reset();
    void startNetworks();
    void buildNetworks();
    void report();
    void rebuild();
    void applyTexts();
    QWidget *buildProbe(const ProbeKey &key);

    Props props_;
    int requestId_ = 0;
    std::optional<RouteEstimate> result_;
    std::optional<QString> lastChecked_;
    bool invalid_ = false;
    bool busy_ = false;
    bool unavailable_ = false;
    SharedFuture<std::vector<ResourceNetwork>> networks_;  // invalid: none
    int networksGeneration_ = 0;
    std::optional<RouteIdentity> connection_;
    // What the report button stands for, as of the latest build.
    std::optional<RouteIdentity> builtIdentity_;
    std::optional<QString> builtDestination_;
    QMetaObject::Connection changes_;

    Label *hint_;
    Label *fieldLabel_;
    QLineEdit *field_;
    Label *error_;
    PaintedButton *checkButton_;
    KeyedSlot<ProbeKey> *probeSlot_;
    BusyBar *busyBar_;
    Label *unavailableText_;
    Label *resultText_;
    PaintedButton *reportButton_;
    QWidget *networksBox_;
    QVBoxLayout *networksLayout_;
    Label *networksTitle_ = nullptr;
    struct ResourceEntry {
        QPointer<TargetProbeButton> button;
        QString name;
    };
    std::vector<ResourceEntry> resourceEntries_;
};

}  // namespace qorv
