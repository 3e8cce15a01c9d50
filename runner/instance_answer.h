#pragma once
// The instance server's answer to a message it read whole: the acknowledgement byte, and then
// whether the second start took it. Only a start that took the answer exits 0, so only then may
// the first instance act on the message; one that gave up (it exits 1 and tells its user to try
// again) must not have its link arrive as well.
#include <chrono>
#include <functional>

class QLocalSocket;
class QObject;

namespace qorv::runner {

// How long the answer is watched when the second start neither takes it nor goes; past that, an
// answer read counts as taken, one still unread does not.
inline constexpr std::chrono::milliseconds kShowAnswerWatchLimit{5000};

// Takes the connection over from `socket` (which is then closed), writes the answer and calls
// `done` once, on `owner`'s thread, with whether the second start read it. Nothing is called when
// `owner` goes first.
// Linux: the second start reads the byte and then closes; closing with the byte unread resets the
// connection, so a clean end of stream after the answer is the proof that it was read.
// Windows: a pipe tells neither, so an answer written whole counts as taken.
void answerShowMessage(QLocalSocket *socket, QObject *owner, std::function<void(bool taken)> done);

}  // namespace qorv::runner
