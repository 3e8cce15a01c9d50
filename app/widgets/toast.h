#pragma once
// The app's transient message: a floating card at the bottom of the popup, above every panel. A
// new toast replaces the one showing at once (no queue); each stays 4 s on the context's clock.
//
//   showQorvToast(this, ui.l10n().accessAdded());
#include <memory>

#include <QPointer>
#include <QWidget>

#include "base/clock.h"

namespace qorv {

class Label;

class QorvToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 4000;

    QorvToast(const QString &text, QWidget *host);
    ~QorvToast() override;

    QString text() const;
    // Places the toast at the bottom of its host: 16 px from the left, right and bottom edges;
    // on a television at the bottom start corner inside the overscan-safe insets, clear of every
    // control the remote can stop at.
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The top of `box` moved up until it covers no focus stop (at least `top`).
    int clearOfFocusStops(QRect box, int top) const;

    Label *label_;
    std::unique_ptr<Timer> timer_;
};

// Shows `text` as a toast in the popup that holds `context` (its navigator, else its window).
// Returns the toast (it deletes itself when it ends or is replaced).
QorvToast *showQorvToast(QWidget *context, const QString &text);

}  // namespace qorv
