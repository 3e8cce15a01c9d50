#pragma once
// The few descriptor calls the speed link makes itself around OpenSSL (one source each for POSIX
// and Windows).
#include <QtGlobal>

struct bio_st;

namespace qorv {

// A descriptor of its own for the connection `connected` stands for, non-blocking, so that the
// socket object that connected it can be let go; -1 when none could be had.
qintptr speedSocketTake(qintptr connected);
void speedSocketClose(qintptr descriptor);
// OpenSSL's reads and writes on the descriptor (a write to a connection the peer reset fails with
// an error, never a signal); the descriptor stays ours to close.
bio_st *speedSocketBio(qintptr descriptor);
// The last failed socket call on this thread was ended by the peer's reset.
bool speedSocketWasReset();

}  // namespace qorv
