#pragma once
// The television home surface of a user with an access link: the brand and "Settings" at the
// top, the connection toggle in the middle (with the traffic panel beside it while connected, on
// screens wide enough), the session summary below it, and "Details" at the bottom. The D-pad
// moves between the three focus nodes by a fixed map; after a panel it opened closes, the focus
// returns to the capsule that opened it.
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "app/widgets/tv_focus.h"
#include "base/async.h"

class QHBoxLayout;

namespace qorv {

class Label;
class TvCapsule;

// The D-pad map of the home surface between "tv-toggle", "tv-settings" and "tv-details"
// (key-down only); none: the key is not the map's.
std::optional<QString> tvHomeKeyTarget(const QString &focusedNode, int key);

class TvHomeSurface : public QWidget {
    Q_OBJECT
public:
    // Builds the connection toggle around a focus frame with this node label and key handler.
    using ToggleBuilder = std::function<QWidget *(const QString &focusNode, TvKeyHandler keys)>;

    struct Props {
        ToggleBuilder toggleBuilder;
        std::function<Task<>()> onDetails;
        std::function<Task<>()> onSettings;
    };
    // Takes `sidePanel` (may be null).
    TvHomeSurface(Props props, QWidget *sidePanel, QWidget *parent = nullptr);

    void setConnected(bool connected);
    void setSummary(std::optional<QString> summary);
    bool sidePanelShown() const;
    QWidget *node(const QString &name) const;

    // The map, applied to the focused node.
    KeyResult keys(QKeyEvent &event);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutMiddle();
    void applyTexts();
    void runAndRefocus(const std::function<Task<>()> &action, const QString &node);

    Props props_;
    bool connected_ = false;
    QWidget *sidePanel_;
    QWidget *sideGap_;
    QWidget *middle_;
    TvCapsule *settings_;
    TvCapsule *details_;
    Label *summary_;
    QWidget *summaryPill_;
    Lifetime lifetime_;
};

}  // namespace qorv
