/*
 * Satisfies install() with the bare base object and discards the callbacks, so callers hold a
 * non-null hook.
 */
#include "runner/native_events.h"

namespace qorv::runner {

std::unique_ptr<NativeEventHook> NativeEventHook::install(NativeWindowEvents) {
    return std::make_unique<NativeEventHook>();
}

}  // namespace qorv::runner
