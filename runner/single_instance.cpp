/*
 * Holds the parts of the hand-over that need no system call: wording the failures, recognising
 * links and building the message. encodeShowMessage() uses isLinkArgument() to tell an oversized
 * link, which it shortens, from another oversized argument, which ends the list.
 */
#include "runner/single_instance.h"

namespace qorv::runner {

const char *showFailureText(ShowResult result) {
    switch (result) {
    case ShowResult::Delivered: return "";
    case ShowResult::Unreachable:
    case ShowResult::NoAnswer: return "QORV is already running but did not answer; try again in a moment";
    case ShowResult::ForeignOwner:
        return "another user's program holds the instance name \"vexil.client.instance\"; nothing was handed "
               "over to it";
    case ShowResult::Failed: return "QORV is already running but the hand-over to it failed";
    }
    return "";
}

bool isLinkArgument(std::string_view argument) {
    constexpr std::string_view scheme = "qorv:";
    if (argument.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = argument[i];
        // Folds ASCII letters by hand, so the locale has no say.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

std::string encodeShowMessage(const std::vector<std::string> &arguments) {
    constexpr std::size_t endBytes = 2;
    constexpr std::string_view emptyLink = "qorv:";
    std::string message = "show";
    // Counts the separating NUL and the two end bytes: after "show" alone, the first argument may
    // have 65536 - 4 - 1 - 2 = 65529 bytes.
    const auto fits = [&](std::size_t size) { return message.size() + 1 + size + endBytes <= kMaxShowMessageBytes; };
    for (const std::string &argument : arguments) {
        std::string_view part = argument;
        if (!fits(part.size())) {
            if (!isLinkArgument(part) || !fits(emptyLink.size())) break;
            // The loop goes on after a shortened link, so later arguments that fit are still sent.
            part = emptyLink;
        }
        message.push_back('\0');
        message += part;
    }
    message.push_back('\0');
    message.push_back(kShowMessageEnd);
    return message;
}

}  // namespace qorv::runner
