// A stand-in for the core plug-in whose loading takes as long as the test asks: the milliseconds in
// the file "plugin-delay" of the folder named by QORV_STUB_DIR. The runner loads the plug-in after it
// holds the instance name and before its window exists, so later starts meet a first instance that
// is still loading. Registers nothing, unless QORV_REAL_CORE_PLUGIN names the real plug-in, which it
// then loads and registers instead (to slow the real program's start by hand).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <dlfcn.h>

#include "engine/plugin_registrar_c.h"

namespace {

[[gnu::constructor]] void slowLoad() {
    const char *dir = std::getenv("QORV_STUB_DIR");
    if (!dir) return;
    std::ifstream in(std::string(dir) + "/plugin-delay");
    long ms = 0;
    if (in >> ms && ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

extern "C" QORV_PLUGIN_EXPORT void QorvCorePluginCApiRegisterWithRegistrar(QorvPluginRegistrarRef registrar) {
    const char *real = std::getenv("QORV_REAL_CORE_PLUGIN");
    if (!real) return;
    void *library = ::dlopen(real, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    if (auto fn = reinterpret_cast<QorvPluginRegisterFn>(::dlsym(library, "QorvCorePluginCApiRegisterWithRegistrar"))) fn(registrar);
}
