#pragma once
// Live traffic while connected: an upload reading, a chart of the last minute and a download
// reading (SpeedPanel, keyed "traffic-panel"), stacked by TrafficPanelLayout, which can give both
// readings equal slots. SpeedChart feeds the last 60 samples to the equalizer; TrafficReading is
// one labelled, counting number (also used by the speed-test page).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QLayout>
#include <QVariantAnimation>
#include <QWidget>

#include "app/connection/core_client/core_readers.h"

namespace qorv {

class ControlMotion;
class PaintedBackdrop;
class TrafficEqualizer;

enum class ReadingIcon { up, down };

// Draws the reading and detail arrows: a shaft with a head, in a square box.
void drawArrow(QPainter &painter, const QRectF &box, ReadingIcon icon, const QColor &color);

class TrafficReading : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QString label;
        // None (or not finite): "—".
        std::optional<double> value;
        QColor color;
        ReadingIcon icon = ReadingIcon::up;
        std::function<QString(double)> format;
        QString unit;
        double valueFontSize = 16;
        int valueWeight = 400;
        // None: −0.02 × the value font size.
        std::optional<double> letterSpacing;
        double labelFontSize = 13;
        double iconSize = 16;
        double gap = 6;
        // None: the screen width minus 48.
        std::optional<double> availableWidth;
    };

    explicit TrafficReading(QWidget *parent = nullptr);

    void setProps(Props props);
    const Props &props() const { return props_; }

    // The number drawn now (counting towards the value) and its text.
    std::optional<double> shownNumber() const;
    QString valueText() const;
    // What assistive technology reads as the value: number, space, unit; or "—".
    QString accessibleValue() const;
    bool stacked() const;
    bool counting() const { return count_.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool hasValue() const;
    double width_() const;
    const QFont &valueFont() const;
    const QFont &labelFont() const;
    const QFont &unitFont() const;
    static const QFont &kept(QFont &memo, QFont wanted);
    // What a frame of the count changes when the number's width goes from one to the other.
    QRect countedRect(double beforeWidth, double nowWidth) const;
    double valueWidth(const QString &number) const;
    double headHeight() const;
    double valueHeight(bool stacked) const;
    bool stackedAt(double width) const;
    // The advance of text in font, remembered: the layout and every frame of the count measure
    // the same label, unit and number again.
    struct Advance {
        QFont font;
        QString text;
        double width = 0;
    };
    double advance(Advance &memo, const QFont &font, const QString &text) const;

    Props props_;
    mutable QFont valueFont_;
    mutable QFont labelFont_;
    mutable QFont unitFont_;
    mutable Advance labelAdvance_;
    mutable Advance unitAdvance_;
    mutable Advance numberAdvance_;
    QSize layoutHint_;  // the size hint at the last updateGeometry()
    ControlMotion *motion_;
    PaintedBackdrop *backdrop_;
    QVariantAnimation count_;
    double shown_ = 0;
    bool showing_ = false;
    QString countedText_;  // the number's text at the count's last frame; null outside a count
};

class SpeedChart : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::deque<double> download;
        std::deque<double> upload;
        std::int64_t sampleCount = 0;
        double barWidth = 3;
        double opacity = 1.0;
    };

    explicit SpeedChart(QWidget *parent = nullptr);

    void setProps(Props props);
    std::int64_t generation() const { return generation_; }
    double ceiling() const { return ceiling_; }
    TrafficEqualizer *equalizer() const { return equalizer_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateAccessibleText();

    Props props_;
    bool built_ = false;
    std::int64_t generation_ = 0;
    double ceiling_ = 0;
    TrafficEqualizer *equalizer_;
};

// Upload reading, chart, download reading, top to bottom, at the full width. Balanced: both
// readings get slots of the taller one's height, and a box taller than wanted centres them.
class TrafficPanelLayout : public QLayout {
    Q_OBJECT
public:
    TrafficPanelLayout(QWidget *upload, QWidget *chart, QWidget *download, QWidget *parent);
    ~TrafficPanelLayout() override;

    void setMetrics(double chartHeight, double chartMargin, bool balanced);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int readingWidth() const;

    QList<QLayoutItem *> items_;
    double chartHeight_ = 78;
    double chartMargin_ = 4;
    bool balanced_ = false;
};

class SpeedPanel : public QWidget {
    Q_OBJECT
public:
    struct Props {
        CoreStats stats;
        std::deque<double> downloadHistory;
        std::deque<double> uploadHistory;
        std::int64_t sampleCount = 0;
        // Connected and the statistics report traffic.
        bool traffic = false;
        double readingWidth = 300;
        double barWidth = 112 * 1.9 / 32;
        double chartHeight = 78;
        double chartMargin = 4;
        bool balanced = false;
    };

    explicit SpeedPanel(QWidget *parent = nullptr);

    void setProps(Props props);
    const Props &props() const { return props_; }
    TrafficReading *uploadReading() const { return upload_; }
    TrafficReading *downloadReading() const { return download_; }
    SpeedChart *chart() const { return chart_; }

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();

    Props props_;
    TrafficReading *upload_;
    SpeedChart *chart_;
    TrafficReading *download_;
    TrafficPanelLayout *layout_;
};

}  // namespace qorv
