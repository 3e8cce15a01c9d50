/*
 * C entry point that installs the plug-in on a registrar: a null reference registers nothing, and
 * any exception is logged rather than passed on.
 */
#include "core_plugin/qorv_core_plugin_c_api.h"

#include "base/async.h"
#include "core_plugin/qorv_core_plugin.h"

void QorvCorePluginCApiRegisterWithRegistrar(QorvPluginRegistrarRef registrar) {
    // Nothing may escape across the C boundary.
    if (!registrar) return;
    try {
        qorv::plugin::registerQorvCorePlugin(*qorv::engine::PluginRegistrar::fromRef(registrar));
    } catch (...) {
        qorv::logDetachedFailure("core plug-in registration", std::current_exception());
    }
}
