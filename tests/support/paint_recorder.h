#pragma once
// What the widget tree repaints, and what wakes the UI thread, over a stretch of time.
//
//   PaintRecorder rec;               // an application-wide event filter from here on
//   ... let a second pass ...
//   rec.paints(u"connection-mark"_s) // paint events of the widgets of that name (else class)
//   rec.report()                     // every widget that painted: count and painted area
//
// Widgets are keyed by their object name, or by their class name when they have none. Timer
// events are counted per receiver class, so a timer ticking for nothing shows up by its owner.
// With QORV_PAINT_TRACE set, every painted rectangle is logged in window coordinates.
// AnimationDriver replaces Qt's animation timer with time the test moves by hand, so that the
// animations of QVariantAnimation / QPropertyAnimation run on a virtual clock.
#include <algorithm>
#include <map>

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QString>
#include <QStringList>
#include <QTimerEvent>
#include <QWidget>

namespace qorv::test {

class PaintRecorder final : public QObject {
public:
    struct Entry {
        int paints = 0;
        qint64 area = 0;  // painted pixels, summed over the events (device-independent)
        qint64 widgetArea = 0;
    };

    PaintRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    void reset() {
        paints_.clear();
        timers_.clear();
        layoutRequests_ = 0;
    }

    static QString keyOf(const QObject *o) {
        return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
    }

    int paints(const QString &key) const {
        const auto it = paints_.find(key);
        return it == paints_.end() ? 0 : it->second.paints;
    }
    int totalPaints() const {
        int n = 0;
        for (const auto &[key, e] : paints_) n += e.paints;
        return n;
    }
    // Widgets that painted, other than `except`.
    QStringList paintedExcept(const QStringList &except) const {
        QStringList out;
        for (const auto &[key, e] : paints_)
            if (!except.contains(key)) out << key;
        return out;
    }
    const std::map<QString, Entry> &entries() const { return paints_; }
    const std::map<QString, int> &timers() const { return timers_; }
    int timerEvents(const QString &receiverClass) const {
        const auto it = timers_.find(receiverClass);
        return it == timers_.end() ? 0 : it->second;
    }
    int timerEvents() const {
        int n = 0;
        for (const auto &[key, count] : timers_) n += count;
        return n;
    }
    int layoutRequests() const { return layoutRequests_; }

    QString report() const {
        QString out;
        std::vector<std::pair<QString, Entry>> rows(paints_.begin(), paints_.end());
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.second.paints > b.second.paints; });
        for (const auto &[key, e] : rows)
            out += QStringLiteral("  paint %1 x%2 (%3 px of %4 px per paint)\n")
                       .arg(key)
                       .arg(e.paints)
                       .arg(e.paints ? e.area / e.paints : 0)
                       .arg(e.widgetArea);
        for (const auto &[key, count] : timers_) out += QStringLiteral("  timer %1 x%2\n").arg(key).arg(count);
        out += QStringLiteral("  layout requests x%1\n").arg(layoutRequests_);
        return out;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Paint:
            if (watched->isWidgetType()) {
                auto *w = static_cast<QWidget *>(watched);
                Entry &e = paints_[keyOf(w)];
                ++e.paints;
                qint64 area = 0;
                for (const QRect &r : static_cast<QPaintEvent *>(event)->region()) area += qint64(r.width()) * r.height();
                e.area += area;
                e.widgetArea = qint64(w->width()) * w->height();
                if (qEnvironmentVariableIsSet("QORV_PAINT_TRACE"))
                    for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                        qInfo("paint %s %d,%d %dx%d", qPrintable(keyOf(w)), w->mapTo(w->window(), r.topLeft()).x(),
                              w->mapTo(w->window(), r.topLeft()).y(), r.width(), r.height());
            }
            break;
        case QEvent::Timer: ++timers_[QString::fromLatin1(watched->metaObject()->className())]; break;
        case QEvent::LayoutRequest: ++layoutRequests_; break;
        default: break;
        }
        return false;
    }

private:
    std::map<QString, Entry> paints_;
    std::map<QString, int> timers_;
    int layoutRequests_ = 0;
};

// Qt's animations on a hand-moved clock: install() replaces the default driver (its 16 ms timer)
// for as long as this object lives.
class AnimationDriver final : public QAnimationDriver {
public:
    AnimationDriver() { install(); }
    ~AnimationDriver() override { uninstall(); }

    qint64 elapsed() const override { return now_; }
    // Moves the clock by `ms` and runs one animation frame.
    void step(int ms) {
        now_ += ms;
        advanceAnimation();
    }
    void advance() override {}  // only step() moves the clock

private:
    qint64 now_ = 0;
};

}  // namespace qorv::test
