#pragma once
// Windows only, Qt-free (the Windows tests run it): the first instance's answer on the server end
// of an instance pipe, and whether the second start read it.
//
// A pipe tells that what was written has been read in two ways: a write into a pipe without
// buffer room (the message server's pipes have none) completes only once the client has read it,
// and a flush of the server end returns only then. Either fails when the client closes its end
// first, or when the server disconnects the pipe (closing a server-side socket does), which also
// throws away whatever the client has not read. Nothing else bounds the wait: a suspended client
// keeps it waiting.
#include <windows.h>

#include <functional>

namespace qorv::runner {

// The client of the server end `pipe` has not closed its end (a look at the pipe does not find it
// broken).
bool pipeClientStillThere(HANDLE pipe);

// Writes kShowAcknowledgement to `pipe` (overlapped or not) and blocks until the client has read
// it: true; false when the write failed or the pipe broke or was disconnected first.
bool writeAnswerAndAwaitRead(HANDLE pipe);

// The same on a thread of its own, on a duplicate of `pipe`, so that the caller's handle may be
// closed at any time (disconnecting ends the wait). `done` is called once: on that thread, or at
// once on this one when no thread can be made.
void awaitAnswerOnThread(HANDLE pipe, std::function<void(bool taken)> done);

}  // namespace qorv::runner
