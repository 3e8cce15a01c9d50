#pragma once
// The tunnel service's command names, as they travel in "command".
#include <string_view>

namespace qorv::plugin::commands {

inline constexpr std::string_view kStart = "start";
inline constexpr std::string_view kStop = "stop";
inline constexpr std::string_view kForget = "forget";
inline constexpr std::string_view kUrlTest = "urlTest";
inline constexpr std::string_view kRunningSession = "runningSession";
inline constexpr std::string_view kRefreshProfileState = "refreshProfileState";
inline constexpr std::string_view kRefreshProfileNow = "refreshProfileNow";
inline constexpr std::string_view kConfigureProfileRefresh = "configureProfileRefresh";
// The three commands of the status poll.
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kTrafficStats = "trafficStats";
inline constexpr std::string_view kLogs = "logs";

inline bool isPollCommand(std::string_view command) {
    return command == kStatus || command == kTrafficStats || command == kLogs;
}

}  // namespace qorv::plugin::commands
