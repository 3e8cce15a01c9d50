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
    // Places the toast at the bottom of its host: 16 px from the left, right and bottom edges.
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Label *label_;
    std::unique_ptr<Timer> timer_;
};

// Shows `text` as a toast in the popup that holds `context` (its navigator, else its window).
// Returns the toast (it deletes itself when it ends or is replaced).
QorvToast *showQorvToast(QWidget *context, const QString &text);

}  // namespace qorv
