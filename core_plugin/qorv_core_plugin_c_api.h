#ifndef QORV_CORE_PLUGIN_C_API_H
#define QORV_CORE_PLUGIN_C_API_H
/* The core plug-in library's one export, called by the runner with the engine's registrar for
 * the plug-in name "QorvCorePluginCApi". The registrar owns the plug-in from then on. */
#include "engine/plugin_registrar_c.h"

#if defined(_WIN32) && !defined(QORV_CORE_PLUGIN_BUILD)
#define QORV_CORE_PLUGIN_API __declspec(dllimport)
#else
#define QORV_CORE_PLUGIN_API QORV_PLUGIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

QORV_CORE_PLUGIN_API void QorvCorePluginCApiRegisterWithRegistrar(QorvPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
