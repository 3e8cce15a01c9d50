// A few turns of the event loop: enough for queued replies and what they resume.
#pragma once

#include <QCoreApplication>

inline void pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}
