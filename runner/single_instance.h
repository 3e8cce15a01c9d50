#pragma once
// One runner per machine (per network namespace on Linux). The first start holds the lock for its
// whole run; a later start is a second instance: it hands its arguments to the first in one
// bounded "show" message and exits without creating anything: 0 when the first answered that it
// read the message whole, 1 with a word on the console otherwise. The arguments often carry an
// access link, so they go only to a first instance of the same user.
//
// The wire: "show", each argument after a NUL byte, then NUL and kShowMessageEnd (a byte valid
// UTF-8 never holds); the second instance then closes its writing end. The first answers a
// message it read whole with the one byte kShowAcknowledgement and closes. A first instance
// that reads up to the end of the stream (earlier versions' second starts send no end mark)
// takes the message too, and sees the mark as one more, empty, argument where it does not know it.
//
// Linux: an abstract-namespace Unix socket bound with plain POSIX calls before any Qt object
// exists (a second bind fails with EADDRINUSE; the kernel frees the name when the process ends,
// so a crash leaves no stale lock). The bound socket is also the message server's.
// Windows: the named mutex "Global\vexil.client.instance" is the lock; messages travel over a
// local pipe of the same name that the message server listens on.
//
// Qt-free: it runs before QApplication, where a second instance must not need a display.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorv::runner {

inline constexpr const char *kInstanceName = "vexil.client.instance";
// The largest "show" message, end mark included; bigger ones are ignored by the first instance.
inline constexpr std::size_t kMaxShowMessageBytes = 64 * 1024;
inline constexpr char kShowMessageEnd = '\xFF';
inline constexpr char kShowAcknowledgement = '\x06';
// How long a second instance keeps trying to reach a first one that is busy or not yet listening,
// and then how long it waits for the first instance's answer.
inline constexpr std::chrono::milliseconds kShowConnectLimit{1000};
inline constexpr std::chrono::milliseconds kShowAnswerLimit{1000};

enum class ShowResult {
    Delivered,     // the first instance answered that it has the message
    Unreachable,   // nobody took the connection within kShowConnectLimit
    NoAnswer,      // connected, but the first instance did not answer within kShowAnswerLimit
    ForeignOwner,  // the name is held by a program of another user: nothing was written
    Failed,        // no socket to connect with
};
// What the second instance tells the user (never the arguments).
const char *showFailureText(ShowResult result);

class SingleInstance {
public:
    enum class Result { Primary, Secondary, Failed };

    SingleInstance() = default;
    ~SingleInstance();  // releases the lock
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Result acquire();
    // A description of why acquire() failed.
    const std::string &error() const { return error_; }

    // For the message server: a listening socket descriptor (Linux), or -1 when the server listens
    // by name (Windows). Ownership passes to the server.
    std::intptr_t takeServerDescriptor();
    static std::string serverName() { return kInstanceName; }

    // From a second instance: sends "show" with the arguments (see encodeShowMessage) after
    // checking that the listening end runs as this user, and waits for the answer. `name` is the
    // instance name (another one only in tests).
    static ShowResult sendShow(const std::vector<std::string> &arguments, std::string_view name = kInstanceName);

    // The connected peer runs as this process's user (SO_PEERCRED on Linux; the same session on
    // Windows, where the pipe's access list already admits only this user).
    static bool peerIsSameUser(std::intptr_t socketDescriptor);

private:
    std::intptr_t handle_ = -1;
    std::string error_;
};

// An argument that is a link of the app's own scheme ("qorv:", any letter case); such links carry
// the access token.
bool isLinkArgument(std::string_view argument);

// The message: "show", each argument after a NUL byte, then NUL and kShowMessageEnd; at most
// kMaxShowMessageBytes. A link too long to fit goes as the bare scheme "qorv:", a link that
// carries nothing, so the first instance answers it as it answers such a link given to it at
// start; from the first other argument that would not fit on, arguments are left out.
std::string encodeShowMessage(const std::vector<std::string> &arguments);

}  // namespace qorv::runner
