#pragma once
// The update gate: replaces the home screen while a mandatory update is pending. It shows the
// offer, its notes, the security warning, the state of a running check or installation, the
// install button and, unless the update closes a security problem, "Not now".
//
// UpdateGateScreen is the view of one state (the home page or UpdateGateView gives it every new view);
// UpdateGateView is the gate made from the watcher, as the home page plugs it in:
//
//   auto *gate = new UpdateGateView({.watch = &watch, .openSettings = [this] { openSettings(); }}, parent);
//   gate->setActive(!panelOpen);          // the desktop surface sizes the window only while active
//   UpdateGateView::wanted(watch.view()); // whether the home page shows it at all
#include <functional>

#include <QPointer>
#include <QWidget>

#include "app/updates/update_decision.h"

class QScrollArea;

namespace qorv {

class Label;
class NotesText;
class PageSurface;
class ReleaseNotesButton;
class UpdateButton;
class UpdateIconView;
class UpdateWatch;

// Builds the desktop header above the gate (brand and settings button) with the settings action.
using GateHeaderFactory = std::function<QWidget *(QWidget *parent, std::function<void()> openSettings)>;

// The header of the desktop popup: status dot, brand, settings button (key "settings").
QWidget *buildGateHeader(QWidget *parent, std::function<void()> openSettings);

class UpdateGateScreen : public QWidget {
    Q_OBJECT
public:
    struct Props {
        UpdateOffer offer;
        UpdateView view;
        std::function<void()> install;
        std::function<void()> dismiss;
        std::function<void()> openSettings;
        bool active = true;               // desktop: no client panel is open over the gate
        GateHeaderFactory header = buildGateHeader;
    };

    explicit UpdateGateScreen(Props props, QWidget *parent = nullptr);
    // Shows another state; the form (desktop or television) stays the one it was built in.
    void setProps(Props props);
    const Props &props() const { return props_; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildColumn();
    void apply();

    Props props_;
    bool tv_ = false;
    bool focusedOnce_ = false;
    PageSurface *surface_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *tvPage_ = nullptr;
    UpdateIconView *icon_ = nullptr;
    Label *title_ = nullptr;
    Label *body_ = nullptr;
    QWidget *notesBlock_ = nullptr;
    NotesText *notes_ = nullptr;
    ReleaseNotesButton *notesButton_ = nullptr;
    QWidget *securityBlock_ = nullptr;
    Label *security_ = nullptr;
    QWidget *statusBlock_ = nullptr;
    Label *status_ = nullptr;
    UpdateButton *install_ = nullptr;
    UpdateButton *dismiss_ = nullptr;
    QWidget *endGap_ = nullptr;
};

class UpdateGateView : public QWidget {
    Q_OBJECT
public:
    struct Props {
        UpdateWatch *watch = nullptr;
        std::function<void()> openSettings;
        GateHeaderFactory header = buildGateHeader;
    };

    // The gate shows while the watcher's view wants it; otherwise this view is empty.
    static bool wanted(const UpdateView &view) { return view.showGate && view.offer.has_value(); }

    explicit UpdateGateView(Props props, QWidget *parent = nullptr);
    void setActive(bool active);
    UpdateGateScreen *gate() const { return gate_; }

private:
    void refresh(bool rebuild);
    UpdateGateScreen::Props gateProps() const;

    Props props_;
    bool active_ = true;
    bool tvBuilt_ = false;
    QPointer<UpdateGateScreen> gate_;
};

}  // namespace qorv
