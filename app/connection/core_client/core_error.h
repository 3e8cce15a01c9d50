#pragma once
// The failures of the core as the rest of the app sees them. The core client turns what the
// engine's channel raises into these, so nothing above it needs the transport's vocabulary.
#include <stdexcept>

#include <QString>

namespace qorv {

// The native side answered with an error: its code ("BUSY", "INVALID_ARGUMENT", "CORE_ERROR",
// "SERVICE_UNAVAILABLE", "VPN_DENIED", "NEED_PERMISSION", ...) and its message, which may be empty.
class CoreError : public std::runtime_error {
public:
    explicit CoreError(QString code, QString message = {});
    const QString &code() const { return code_; }
    const QString &message() const { return message_; }

private:
    QString code_;
    QString message_;
};

// Nothing answers on the native side (no plug-in on this platform, or no channel set up yet).
class CoreMissingError : public std::runtime_error {
public:
    explicit CoreMissingError(const std::string &method);
};

}  // namespace qorv
