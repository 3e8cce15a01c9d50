#pragma once
// How a tool page hears that the connection may have changed, without knowing who tells it: a
// function that connects a callback for a receiver and returns the connection. The home page hands
// its tick notifier over as
//
//   changeSource(controller, &HomeController::tickChanged)
//
// A callback connected for a receiver ends with the receiver (Qt's context rule).
#include <functional>
#include <utility>

#include <QObject>
#include <QPointer>

namespace qorv {

using ChangeSource = std::function<QMetaObject::Connection(QObject *receiver, std::function<void()> onChange)>;

template <typename Sender, typename Signal>
ChangeSource changeSource(Sender *sender, Signal signal) {
    QPointer<Sender> guarded(sender);
    return [guarded, signal](QObject *receiver, std::function<void()> onChange) {
        if (!guarded) return QMetaObject::Connection();
        return QObject::connect(guarded.data(), signal, receiver, [onChange = std::move(onChange)] { onChange(); });
    };
}

}  // namespace qorv
