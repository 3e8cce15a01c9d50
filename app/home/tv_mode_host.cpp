/*
 * Asks the device channel whether this is a television and turns the reply into a plain yes or no.
 */
#include "app/home/tv_mode_host.h"

#include "app/l10n/language_choice.h"
#include "engine/method_channel.h"

namespace qorv {

Task<bool> DeviceChannelTvMode::detect() {
    engine::MethodChannel channel(messenger_, "vexil.client/device");
    bool tv = false;
    try {
        const engine::EncodableValue reply = co_await channel.invokeMethod("isTvDevice");
        // Only a bool holding true counts.
        const bool *answer = reply.getIf<bool>();
        tv = answer && *answer;
    } catch (const engine::MissingPluginError &) {
        co_return false;
    } catch (const engine::PlatformError &) {
        co_return false;
    }
    // Outside the try block, so a failed load reaches the caller.
    if (tv) co_await DesktopLocale::tv().load();
    co_return tv;
}

}  // namespace qorv
