#pragma once
// The television form of the home page's body, over the home controller: the loading mark until
// the first load, the first-run view with the pairing card while no access link is stored, and
// the home surface with the connection toggle once one is. It reads the controller through its
// getters and follows changed() and tickChanged(); the only actions it runs on the controller
// are toggle() and importLink(). Opening panels and the clipboard and manual-entry roads belong
// to the home page, which hands them in.
//
//   auto *tv = new TvHome(controller, {.openSettings = ..., .openDetails = ..., ...}, parent);
#include <functional>
#include <optional>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/connection/controller/controller_deps.h"
#include "app/connection/core_client/core_readers.h"
#include "app/connection/records/connection_records.h"
#include "app/surfaces/tv/tv_pairing_server.h"
#include "app/ui/keyed_slot.h"
#include "base/async.h"

namespace qorv {

class ConnectionStatusLine;
class ConnectionSwitch;
class HomeController;
class L10n;
class Label;
class RouteMark;
class SpeedPanel;
class TrafficReveal;
class TvFocusFrame;
class TvHomeSurface;

struct TvHomeActions {
    std::function<Task<>()> openSettings;
    std::function<Task<>()> openDetails;
    std::function<Task<>()> openNoAccess;
    std::function<Task<>()> paste;
    std::function<Task<>()> enterManually;
    // The pairing server's options; tests inject the address finder and the clock.
    TvPairingOptions pairing;
};

// What the connection view shows for a state (the home screen's state table).
struct TvConnectionTexts {
    QString status;
    QString action;
    bool pending = false;
    QString stateKey;
    std::optional<QString> notice;
    bool operator==(const TvConnectionTexts &) const = default;
};
TvConnectionTexts tvConnectionTexts(const L10n &l10n, Phase phase, const std::optional<ControllerMessage> &error,
                                    bool reconnecting, bool connectSlow);

// Exit address, delay of the selected path (only while the path data is fresh) and the
// session's duration, joined by " · "; a dash for each part that is not known.
QStringList tvSessionSummaryParts(const L10n &l10n, const std::optional<ExitInfo> &exit, const CoreStats &stats,
                                  bool pathFresh, const std::optional<WallTime> &connectedAt, std::int64_t nowMs);
QString tvSessionSummary(const L10n &l10n, const std::optional<ExitInfo> &exit, const CoreStats &stats,
                         bool pathFresh, const std::optional<WallTime> &connectedAt, std::int64_t nowMs);

class TvHome : public QWidget {
    Q_OBJECT
public:
    TvHome(HomeController *controller, TvHomeActions actions, QWidget *parent = nullptr);
    ~TvHome() override;

    // "loading", "enrollment" or "connection".
    QString mode() const;
    QWidget *body() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *build(const QString &mode);
    QWidget *buildConnection();
    void refresh();
    void refreshConnection();

    QPointer<HomeController> controller_;
    TvHomeActions actions_;
    KeyedSlot<QString> *slot_;
    Lifetime lifetime_;
    // The connection view's parts (none outside it).
    QPointer<TvHomeSurface> surface_;
    QPointer<RouteMark> mark_;
    QPointer<ConnectionSwitch> switch_;
    QPointer<TvFocusFrame> toggleFrame_;
    QPointer<ConnectionStatusLine> status_;
    QPointer<Label> notice_;
    QPointer<SpeedPanel> speed_;
    QPointer<TrafficReveal> reveal_;
};

}  // namespace qorv
