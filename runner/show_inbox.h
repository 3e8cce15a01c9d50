#pragma once
// What later starts handed over, on its way from the instance server (which reads it on a thread
// of its own) to the window (which acts on it on the UI thread), and the count of handed-over
// links the app does not have yet. The server answers a message only after reserve() found room
// for it and hands it over with put() only once the second start has taken that answer, so an
// answered message is never dropped: it waits here until the window is there to receive it, its
// links then wait in the link channel until the app listens, and each leaves the count when the
// app has it (linkDelivered). Past the bound the server leaves a message unanswered and the second
// start tells its user to try again.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include <QObject>
#include <QStringList>

#include "runner/link_channel.h"

namespace qorv::runner {

class ShowInbox {
public:
    explicit ShowInbox(std::size_t linkCapacity = kMaxWaitingLinks);
    ShowInbox(const ShowInbox &) = delete;
    ShowInbox &operator=(const ShowInbox &) = delete;

    // Any thread. Room for the message (a place for each of its links; one place while it is held
    // when it has none); false past the bound or once closed.
    bool reserve(const QStringList &arguments);
    // The reserved message, now taken; or its places given back.
    void put(QStringList arguments);
    void cancel(const QStringList &arguments);

    // UI thread. `receive` is called on `context`'s thread, from its event loop (never inside this
    // call), with every held message and then with each as it is put; a message's places without a link are given back once it was received.
    // close() comes before `context` goes, and the inbox outlives it.
    void setReceiver(QObject *context, std::function<void(const QStringList &)> receive);
    // A handed-over link reached the app, or will never reach it.
    void linkDelivered();
    // Nothing more is reserved (the window is going); held messages stay unreceived.
    void close();

    // Places taken, for tests and logs.
    std::size_t taken() const;

private:
    void drain();
    void queueDrain();  // under the lock

    mutable std::mutex mutex_;
    const std::size_t capacity_;
    std::size_t taken_ = 0;
    bool closed_ = false;
    bool drainQueued_ = false;
    std::deque<QStringList> held_;
    QObject *context_ = nullptr;
    std::function<void(const QStringList &)> receive_;
};

}  // namespace qorv::runner
