#pragma once
// One connection to the privileged tunnel service: a Unix stream socket on Linux
// (service_socket_posix.cpp), the named pipe on Windows (service_pipe_win.cpp). Plain C++ and
// the platform API only, so the Windows file builds without Qt.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qorv {

// The service cannot be reached: no endpoint, nobody listening, or still busy after the
// connect limit.
class ServiceUnavailable : public std::runtime_error {
public:
    ServiceUnavailable() : std::runtime_error("service unavailable") {}
};

}  // namespace qorv

namespace qorv::plugin {

using ServiceDeadline = std::chrono::steady_clock::time_point;

struct ServiceTarget {
    std::string endpoint;          // socket path (Linux) or pipe name (Windows), UTF-8
    std::uint32_t expectedUid = 0; // Linux: the uid the listener must run as; Windows checks LocalSystem
    std::chrono::milliseconds connectLimit{3000};
#ifdef _WIN32
    // The account (SID text) the pipe's server must run as; empty is LocalSystem, built from its
    // well-known parts. Only tests give another one.
    std::string expectedSid;
#endif
};

class ServiceConnection {
public:
    // Connects within target.connectLimit (ServiceUnavailable otherwise) and proves the peer's
    // identity before anything is written: "untrusted service" when it cannot be read, "service
    // must run as LocalSystem" when it is another account. Reads and writes fail with "IPC read" /
    // "IPC write" once `deadline` has passed.
    ServiceConnection(const ServiceTarget &target, ServiceDeadline deadline);
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection &) = delete;
    ServiceConnection &operator=(const ServiceConnection &) = delete;

    // All bytes or "IPC write".
    void writeAll(const char *data, std::size_t size);
    // Exactly `size` bytes or "IPC read" (also at the end of the stream).
    void readExact(char *data, std::size_t size);

private:
    std::intptr_t handle_ = -1;  // descriptor, or the pipe HANDLE
#ifdef _WIN32
    std::intptr_t event_ = 0;    // the event of the overlapped operations
#endif
    ServiceDeadline deadline_;
};

}  // namespace qorv::plugin
