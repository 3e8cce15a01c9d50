#pragma once
// The typed failure of the access-link and profile layer. It carries a problem kind and, for an
// unexpected HTTP status, the code; never a text, so nothing of a link or body can leak through it.
#include <exception>
#include <optional>

namespace qorv {

enum class SubscriptionProblem { invalidLink, network, revoked, notProfile, status };

// The value's name exactly as it is spelt wherever it leaves the process.
const char *name(SubscriptionProblem problem);

class SubscriptionError : public std::exception {
public:
    // The status code is kept only for SubscriptionProblem::status.
    explicit SubscriptionError(SubscriptionProblem problem, std::optional<int> statusCode = std::nullopt)
        : problem_(problem),
          statusCode_(problem == SubscriptionProblem::status ? statusCode : std::nullopt) {}

    static SubscriptionError withStatus(int code) { return SubscriptionError(SubscriptionProblem::status, code); }

    SubscriptionProblem problem() const noexcept { return problem_; }
    std::optional<int> statusCode() const noexcept { return statusCode_; }
    // The problem's name; no link, URL or body.
    const char *what() const noexcept override { return name(problem_); }

private:
    SubscriptionProblem problem_;
    std::optional<int> statusCode_;
};

}  // namespace qorv
