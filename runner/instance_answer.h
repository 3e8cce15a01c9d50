#pragma once
// The instance server's answer to a message it read whole: the acknowledgement byte, and then
// whether the second start took it. Only a start that took the answer exits 0, so only then may
// the first instance act on the message; one that gave up (it exits 1 and tells its user to try
// again) must not have its link arrive as well.
//
// Taken or not is decided by what the second start does, never by a time limit of ours: a start
// that is stopped (a terminal's Ctrl-Z, a frozen process) with the answer unread may read it
// whenever it is continued, and then it exits 0. So the answer is watched for as long as the peer
// holds the connection; each watch holds the places its message reserved, which bounds them.
#include <functional>

class QLocalSocket;
class QObject;

namespace qorv::runner {

// The second start is still there to read an answer: it has not closed its end. What Qt's socket
// state says lags behind (it learns of a close only once it has read to the end).
bool showSenderWaits(QLocalSocket *socket);

// Takes the connection over from `socket` (which is then closed), writes the answer and calls
// `done` once, on `owner`'s thread, with whether the second start read it. Nothing is called when
// `owner` goes first.
// Linux: the second start reads the byte and then closes; closing with the byte unread resets the
// connection. So the byte gone from our send queue without a reset is the proof that it was read.
// Windows: a flush of the pipe's server end returns once the client has read what was written,
// and fails when the client closed first; it blocks, so it runs on a thread of its own.
void answerShowMessage(QLocalSocket *socket, QObject *owner, std::function<void(bool taken)> done);

}  // namespace qorv::runner
