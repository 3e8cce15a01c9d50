#pragma once
// A small outlined button that runs one reachability check and shows its outcome under it: a busy
// bar while the check runs (the button is disabled meanwhile), then "Check succeeded", "Check
// failed" or, when the check had no answer or failed itself, "Couldn’t run the check. Try again."
// The outcome line is announced (its text is its accessible name).
//
//   auto *probe = new TargetProbeButton(ui.l10n().targetProbeTcp(),
//                                       [measure, dest] { return measure(dest); }, this);
//   probe->setObjectName(u"resource-probe-7"_s);
//
// A button belongs to one target: whoever shows it for another target builds a new one (a
// KeyedSlot keyed by the target), so no old outcome is shown for a new target. Deleting the button
// while its check runs is safe; the late answer is dropped.
#include <functional>
#include <optional>

#include <QWidget>

#include "base/async.h"

namespace qorv {

class BusyBar;
class Label;
class OutlinedButton;

class TargetProbeButton : public QWidget {
    Q_OBJECT
public:
    // true: reachable; false: not reachable; none: the check could not be made.
    using Probe = std::function<Task<std::optional<bool>>()>;

    TargetProbeButton(QString label, Probe probe, QWidget *parent = nullptr);

    // The button's label (the owner re-sets it when the language changes).
    void setLabel(const QString &label);
    const QString &label() const { return label_; }

    bool running() const { return running_; }
    bool done() const { return done_; }
    const std::optional<bool> &result() const { return result_; }

    // Starts the check, as pressing the button does; nothing while one runs.
    void run();

signals:
    // Running, done or the result changed.
    void stateChanged();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static Task<> runProbe(QPointer<TargetProbeButton> self, Probe probe);
    void finish(std::optional<bool> result);
    void refresh();

    QString label_;
    Probe probe_;
    bool running_ = false;
    bool done_ = false;
    std::optional<bool> result_;
    OutlinedButton *button_;
    BusyBar *busy_;
    Label *outcome_;
};

}  // namespace qorv
