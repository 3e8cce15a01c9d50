#include "runner/single_instance.h"

namespace qorv::runner {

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
