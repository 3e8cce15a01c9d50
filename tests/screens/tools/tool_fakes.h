#pragma once
// The home page as the tool pages see it: a tick notifier and the answers of the connection
// functions, which a test sets and then ticks.
#include <QObject>

#include "app/screens/change_source.h"

namespace qorv::test {

class FakeTick : public QObject {
    Q_OBJECT
public:
    void tick() { emit changed(++count_); }
    ChangeSource source() { return changeSource(this, &FakeTick::changed); }

signals:
    void changed(int tick);

private:
    int count_ = 0;
};

}  // namespace qorv::test
