#pragma once
// The "Check speed" page: owns one SpeedProbe and shows the upload and download rates as counting
// readings around the mirrored chart that fills while each stage runs, the latency, the test's
// state and the start or cancel button. A test can start only while the tunnel is connected, and a
// result is thrown away as soon as the connection it was measured on is no longer the current one
// (any change of the connection identity or of availability cancels the probe and clears the chart).
//
// The details panel pushes it into its client panel:
//
//   panel.push([=](ClientPanelState &) {
//       return new SpeedTestPage({.connectionChanges = changeSource(controller, &HomeController::tickChanged),
//                                 .available = [=] { return mounted && connected && !identityBusy; },
//                                 .connectionIdentity = [=] { return speedIdentity(); }});
//   }, {.title = ui.l10n().speedTestTitle()});
//
// Keys: "speed-start" / "speed-cancel" (the one button), "speed-equalizer", "speed-status" (the
// announced status line), "speed-latency".
#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "app/screens/change_source.h"
#include "app/support/speed_probe.h"
#include "app/support/speed_record.h"

namespace qorv {

class Label;
class FilledButton;
class TrafficEqualizer;
class TrafficReading;

class SpeedTestPage : public QWidget {
    Q_OBJECT
public:
    struct Props {
        // Told on every change of connection state or statistics (the home page's tick).
        ChangeSource connectionChanges;
        // True while the home page is mounted, the phase is connected and no link change runs.
        std::function<bool()> available;
        // The connection a result would belong to; none while there is none.
        std::function<std::optional<SpeedTestContext>()> connectionIdentity;
        // The heading "Check speed": only outside a client panel (a panel shows the title itself).
        bool heading = false;
        // The probe's settings; the product keeps the defaults, tests give their server and CA.
        SpeedProbeOptions probe;
    };

    explicit SpeedTestPage(Props props, QWidget *parent = nullptr);
    // Stops listening, then disposes the probe (a running test stops, nothing is published).
    ~SpeedTestPage() override;

    SpeedProbe &probe() const { return *probe_; }
    const SpeedTestRecord &record() const { return record_; }

    // What the status line says now (its lines joined by "\n").
    QString statusText() const;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void recordSample();
    void connectionChanged();
    void pressed();
    void rebuild();
    bool availableNow() const;
    std::optional<SpeedTestContext> identityNow() const;

    Props props_;
    std::unique_ptr<SpeedProbe> probe_;
    SpeedTestRecord record_;
    QMetaObject::Connection changes_;
    QMetaObject::Connection samples_;
    bool focusedOnce_ = false;

    Label *heading_;
    TrafficReading *upload_;
    QWidget *chart_;
    TrafficEqualizer *equalizer_;
    TrafficReading *download_;
    Label *latencyLabel_;
    Label *latencyValue_;
    Label *status_;
    Label *connectNote_;
    Label *approximateNote_;
    FilledButton *button_;
    Label *info_;
};

}  // namespace qorv
