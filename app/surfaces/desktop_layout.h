#pragma once
// The two surfaces that decide the tray popup's height from the content.
//
// DesktopSurface is the compact main view: header, connection controls, the traffic panel that
// slides open while connected, and the footer. Its layout (desktopLayoutFrame) puts the panel
// below the controls when the popup hangs from the top of the screen and above them when it
// stands on the bottom, and reports the content height and the height with the panel open.
// DesktopPageSurface frames any other page (first-run view, client panels, the update gate) at
// its natural height up to the work area's.
//
// Both measure after each layout pass (on the next event-loop turn, also while hidden) and ask
// the runner through DesktopWindowBridge for a placement and for a window of the measured height.
// A request goes out only when the height really changed, so a frame never resizes the window by
// itself except while the panel animates; only an active surface (not covered by a panel) asks.
// Generation counters drop replies that arrive after a newer request, a reactivation or
// destruction; one placement request per surface is in flight at a time.
#include <memory>
#include <optional>

#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include "app/connection/controller/controller_deps.h"
#include "app/surfaces/desktop_surface.h"
#include "app/ui/page_surface.h"
#include "base/async.h"

class QScrollArea;

namespace qorv {

class DesktopContent;

// Where the compact surface puts its children for the given heights (header H, controls C,
// panel P, footer F), width W, placement edge and panel openness p (0 … 1).
struct DesktopLayoutFrame {
    double inner = 0;         // the width of controls, panel and footer: W − 40, at least 0
    double controlsY = 0;
    double panelY = 0;
    double footerY = 0;
    QRectF clip;              // where the panel shows
    double height = 0;        // base + the panel's share
    double fullHeight = 0;    // with the panel open
};
DesktopLayoutFrame desktopLayoutFrame(double W, double H, double C, double P, double F, DesktopEdge edge, double p);

class DesktopSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenMs = 320;
    static constexpr int kCloseMs = 220;

    struct Props {
        bool expanded = false;  // the traffic panel is open
        bool active = true;     // nothing covers the surface: it sizes the window
    };

    // Takes ownership of the four children.
    DesktopSurface(Props props, QWidget *controls, QWidget *panel, QWidget *footer, QWidget *header,
                   QWidget *parent = nullptr);
    ~DesktopSurface() override;

    void setProps(Props props);
    const Props &props() const { return props_; }

    QWidget *header() const { return header_; }
    QWidget *controls() const { return controls_; }
    QWidget *panel() const { return panel_; }
    QWidget *footer() const { return footer_; }

    double progress() const { return progress_; }
    bool animating() const { return animation_.state() == QAbstractAnimation::Running; }
    DesktopEdge placementEdge() const { return edge_; }
    bool placed() const { return placed_; }
    const DesktopLayoutFrame &frame() const { return frame_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void scheduleMeasure();
    void measured(double height, double fullHeight);
    void change();
    Task<> changeBody(std::int64_t generation);
    void animateToTarget();
    void setProgress(double value);
    void readMotion();
    DesktopWindowBridge &bridge();

    Props props_;
    QWidget *header_;
    QWidget *controls_;
    QWidget *panel_;
    QWidget *footer_;
    QScrollArea *scroll_;
    QWidget *canvas_;
    QWidget *clipBox_;
    QWidget *panelWrap_;
    DesktopLayoutFrame frame_;
    QVariantAnimation animation_;
    double progress_ = 0;
    std::unique_ptr<DesktopWindowBridge> bridge_;
    DesktopEdge edge_ = DesktopEdge::top;
    // The tallest the window can be, from the last placement (0: none yet).
    double reachableHeight_ = 0;
    bool animationsOff_ = false;
    bool placed_ = false;
    std::int64_t requestGeneration_ = 0;
    bool placementInFlight_ = false;
    bool changePending_ = false;
    double lastFullHeight_ = 0;
    std::optional<double> lastReportedHeight_;
    bool measureScheduled_ = false;
    ListenHandle changes_;
    Lifetime lifetime_;
};

class DesktopPageSurface : public PageSurface {
    Q_OBJECT
public:
    // Before the first placement a page may grow up to this height.
    static constexpr double kDefaultMaxHeight = 1200;

    explicit DesktopPageSurface(QWidget *parent = nullptr);
    ~DesktopPageSurface() override;

    void setPage(QWidget *page) override;
    QWidget *page() const override { return page_; }
    void setActive(bool active) override;
    bool active() const override { return active_; }
    void setColor(std::optional<Fill> fill) override;

    const std::optional<DesktopPlacement> &currentPlacement() const { return placement_; }
    // The height the page may take: the work area's, else 1200.
    double maxHeight() const;
    // The page's height as laid out now.
    double pageHeight() const;
    QScrollArea *scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void scheduleMeasure();
    void measured(double height);
    Task<> measuredBody(double height);
    void refresh();
    void reset();

    DesktopWindowBridge bridge_;
    QPointer<QWidget> page_;
    QScrollArea *scroll_;
    QWidget *canvas_;
    std::optional<Fill> fill_;
    bool active_ = true;
    std::optional<DesktopPlacement> placement_;
    std::optional<double> lastMeasured_;
    bool placementInFlight_ = false;
    std::int64_t pageGeneration_ = 0;
    bool measureScheduled_ = false;
    ListenHandle changes_;
    Lifetime lifetime_;
};

// Installs DesktopPageSurface as the page surface of every client panel.
void installDesktopPageSurfaces();

}  // namespace qorv
