/*
 * Passes the gate calls straight to the watcher and wraps its changed signal in a handle that
 * carries the disconnect.
 */
#include "update_gate_adapter.h"

#include "app/updates/update_watch.h"

namespace qorv {

bool UpdateWatchGate::blocksConnection() const { return watch_.blocksConnection(); }

void UpdateWatchGate::noteConnected() { watch_.noteConnected(); }

ListenHandle UpdateWatchGate::listen(std::function<void()> onChange) {
    // The watcher is also the context object, so the connection ends with it.
    auto connection = QObject::connect(&watch_, &UpdateWatch::changed, &watch_, std::move(onChange));
    return ListenHandle([connection] { QObject::disconnect(connection); });
}

}  // namespace qorv
