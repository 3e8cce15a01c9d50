#pragma once
// Windows only: who serves the instance pipe. Qt-free, so the Windows tests can check it.
#include <windows.h>

#include <string>

namespace qorv::runner {

// The process on the server end of `pipe` runs as the user with the SID `sid` ("S-1-5-…").
bool pipeServerRunsAs(HANDLE pipe, const std::string &sid);
// The SID of this process's user as text, or empty.
std::string currentUserSid();
bool pipeServerRunsAsCurrentUser(HANDLE pipe);

}  // namespace qorv::runner
