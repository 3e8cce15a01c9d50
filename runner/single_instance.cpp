#include "runner/single_instance.h"

namespace qorv::runner {

const char *showFailureText(ShowResult result) {
    switch (result) {
    case ShowResult::Delivered: return "";
    case ShowResult::Unreachable: return "QORV is already running but did not answer; try again in a moment";
    case ShowResult::ForeignOwner:
        return "another user's program holds the instance name \"vexil.client.instance\"; nothing was handed "
               "over to it";
    case ShowResult::Failed: return "QORV is already running but the hand-over to it failed";
    }
    return "";
}

std::string encodeShowMessage(const std::vector<std::string> &arguments) {
    std::string message = "show";
    for (const std::string &argument : arguments) {
        if (message.size() + 1 + argument.size() > kMaxShowMessageBytes) break;
        message.push_back('\0');
        message += argument;
    }
    return message;
}

}  // namespace qorv::runner
