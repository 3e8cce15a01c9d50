#pragma once
// Traffic over the last minute as a mirrored bar chart: upload bars rise from the centre line,
// download bars hang below it, one pair per column. Changes glide over 280 ms with one animation;
// a resize, replaced samples (a new generation), the background, disabled animations or a hidden
// control show the new heights at once. No frames are produced between changes.
#include <optional>

#include <QVariantAnimation>
#include <QWidget>

#include "app/widgets/equalizer_bars.h"
#include "app/widgets/traffic_equalizer_math.h"

namespace qorv {

class ControlMotion;
class PaintedBackdrop;

class TrafficEqualizer : public QWidget {
    Q_OBJECT
public:
    struct Props {
        equalizer::Samples download;
        equalizer::Samples upload;
        double ceiling = 0;
        double barWidth = 3;
        int sampleCount = equalizer::kWindow;
        // A change means the samples were replaced, not appended.
        std::int64_t generation = 0;
        // Whole-chart opacity (the home chart dims stale bars).
        double opacity = 1.0;
    };

    explicit TrafficEqualizer(QWidget *parent = nullptr);

    void setProps(Props props);
    const Props &props() const { return props_; }

    int columnCount() const { return columns_; }
    // The heights drawn now, per direction.
    equalizer::Heights shownUpload() const;
    equalizer::Heights shownDownload() const;
    bool animating() const { return transition_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool staticMode() const;
    double progress() const;
    void retarget(bool jump);
    void jumpToEnd();

    Props props_;
    bool built_ = false;
    ControlMotion *motion_;
    PaintedBackdrop *backdrop_;
    QVariantAnimation transition_;
    int columns_ = 0;
    equalizer::Heights previousUp_, targetUp_, previousDown_, targetDown_;
    equalizer::BarSprites sprites_;
};

}  // namespace qorv
