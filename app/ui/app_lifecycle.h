#pragma once
// The application's lifecycle as the views and the home controller see it: Qt's application
// state, where active means "resumed". Before any window has been active Qt reports Inactive,
// which counts as "no state yet" (and so as foreground). Hiding the popup on focus loss makes the
// app inactive, so statistics, the clock and animations pause while it is hidden.
//
// One process-wide source follows QGuiApplication; tests make their own and drive it with set().
#include <optional>

#include <QObject>

namespace qorv {

enum class LifecyclePhase { resumed, inactive, hidden, paused, detached };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // Not bound to Qt: changes only through set().
    explicit AppLifecycle(QObject *parent = nullptr);
    // The process-wide source bound to QGuiApplication::applicationStateChanged.
    static AppLifecycle &instance();

    std::optional<LifecyclePhase> state() const { return state_; }
    // No state yet, or resumed.
    bool foreground() const { return !state_ || *state_ == LifecyclePhase::resumed; }

    void set(LifecyclePhase phase);

signals:
    void stateChanged(qorv::LifecyclePhase phase);
    void foregroundChanged(bool foreground);

private:
    void bindToQt();
    std::optional<LifecyclePhase> state_;
};

}  // namespace qorv
