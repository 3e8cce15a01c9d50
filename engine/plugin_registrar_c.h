#ifndef QORV_ENGINE_PLUGIN_REGISTRAR_C_H
#define QORV_ENGINE_PLUGIN_REGISTRAR_C_H
/* The C boundary between the engine and a plug-in library. A plug-in exports one function,
 *
 *     QORV_PLUGIN_EXPORT void XxxRegisterWithRegistrar(QorvPluginRegistrarRef registrar);
 *
 * which the host calls once with the registrar the engine made for it. Inside, the plug-in turns
 * the handle back into the C++ registrar with qorv::engine::PluginRegistrar::fromRef. The handle is
 * valid until the engine shuts down; the plug-in keeps nothing of it beyond that. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QorvPluginRegistrar *QorvPluginRegistrarRef;
typedef void (*QorvPluginRegisterFn)(QorvPluginRegistrarRef registrar);

#if defined(_WIN32)
#define QORV_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QORV_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif
