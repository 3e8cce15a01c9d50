#pragma once
// The one-line status under the connection switch, and the notice block that stacks it above an
// optional error or slow-connect text.
//
// The line does not simply show the latest text. While a connect is under way (pending) it holds
// what it shows for 300 ms, so a connect that finishes quickly never flashes "Connecting…", and
// it cross-fades between texts (130 ms out, 160 ms in). Every continuation carries the request
// generation it was started with and does nothing once a newer request (or destruction) moved it
// on. The hold runs on the UI context's clock, the fades on animations, so tests drive both.
//
// The shown text is the line's accessible name: each change is announced (a live region).
#include <map>
#include <memory>
#include <optional>

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include "base/clock.h"

class QScrollArea;
class QVBoxLayout;

namespace qorv {

class ControlMotion;
class Label;

class ConnectionStatusLine : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double pixelSize = 14;
        int weight = 400;
        double lineHeight = 1.4;
        // Invalid: the palette's muted colour.
        QColor color;
        bool operator==(const Style &) const = default;
    };
    struct Props {
        QString text;
        QString idleText;
        bool pending = false;
        Style style;
        std::map<QString, QString> textsByKey;
        QString statusKey;
        QString idleKey = QStringLiteral("idle");
        bool operator==(const Props &) const = default;
    };

    explicit ConnectionStatusLine(QWidget *parent = nullptr);
    ~ConnectionStatusLine() override;

    void setProps(Props props);
    const Props &props() const { return props_; }

    // What is on screen now.
    const QString &shownText() const { return shownText_; }
    const QString &shownKey() const { return shownKey_; }
    double opacity() const { return opacity_; }
    bool holding() const { return debounce_ && debounce_->isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void request();
    void replace(QString text, int generation, QString key);
    void fadeTo(double target, int ms, QEasingCurve::Type curve, std::function<void()> then);
    void setOpacityNow(double value);
    void showText(QString text, QString key);
    void readReduceMotion();
    void checkReduceMotion();
    void cancelTimer();
    double lineHeight() const;

    Props props_;
    bool created_ = false;
    ControlMotion *motion_;
    QVariantAnimation fade_;
    std::function<void()> afterFade_;
    double opacity_ = 1.0;
    QString shownText_;
    QString shownKey_;
    std::unique_ptr<Timer> debounce_;
    int generation_ = 0;
    std::optional<bool> lastReduceMotion_;
};

// The status view, then (when a notice exists) a 4 px gap and the notice text in a scroll area
// of its own, so a long error scrolls inside its slot. An error is drawn in the danger colour and
// keyed "connection-error"; the slow-connect hint is muted and unkeyed.
class ConnectionNotice : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::optional<QString> notice;
        bool error = false;
        bool operator==(const Props &) const = default;
    };

    // Takes `status` as its first child.
    explicit ConnectionNotice(QWidget *status, QWidget *parent = nullptr);

    void setProps(Props props);
    const Props &props() const { return props_; }
    QWidget *status() const { return status_; }
    // Null without a notice.
    Label *noticeLabel() const;

private:
    Props props_;
    QWidget *status_;
    QVBoxLayout *layout_;
    QScrollArea *scroll_ = nullptr;
};

}  // namespace qorv
