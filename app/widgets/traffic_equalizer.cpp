/*
 * Paints the mirrored traffic bars and glides them from the heights on screen to those of new
 * samples. New samples, a resize or a changed column count lead to retarget(), which keeps what is
 * shown as the starting heights, computes the target heights and then either starts the one
 * transition or jumps. Painting blends the two lists by the transition's progress, so a frame
 * stores nothing of its own.
 */
#include "app/widgets/traffic_equalizer.h"

#include <cmath>

#include <QPainter>

#include "app/ui/ui_context.h"
#include "app/widgets/control_motion.h"
#include "app/widgets/painted_backdrop.h"

namespace qorv {

namespace {

constexpr int kGlideMs = 280;

bool sameSamples(const equalizer::Samples &a, const equalizer::Samples &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].has_value() != b[i].has_value()) return false;
        // NaN never equals itself: such a rebuild retargets, which is harmless.
        if (a[i] && !(*a[i] == *b[i])) return false;
    }
    return true;
}

}  // namespace

TrafficEqualizer::TrafficEqualizer(QWidget *parent)
    : QWidget(parent), motion_(new ControlMotion(this)), backdrop_(new PaintedBackdrop(this)) {
    transition_.setEasingCurve(QEasingCurve::OutCubic);
    transition_.setStartValue(0.0);
    transition_.setEndValue(1.0);
    transition_.setDuration(kGlideMs);
    motion_->track(&transition_);
    connect(&transition_, &QVariantAnimation::valueChanged, this, [this] {
        // Setting values on a stopped transition can signal a change too; only a running glide
        // needs a frame.
        if (transition_.state() == QAbstractAnimation::Running) update();
    });
    connect(&transition_, &QVariantAnimation::finished, this, [this] { jumpToEnd(); });
    connect(motion_, &ControlMotion::foregroundChanged, this, [this] { jumpToEnd(); });
    connect(motion_, &ControlMotion::motionChanged, this, [this] {
        if (staticMode()) jumpToEnd();
    });
}

bool TrafficEqualizer::staticMode() const {
    return !motion_->foreground() || motion_->reduceMotion() || !motion_->live();
}

// A stopped transition keeps its last value, which may lie mid-glide, so at rest the answer is 1
// and the targets show in full.
double TrafficEqualizer::progress() const {
    return animating() ? transition_.currentValue().toDouble() : 1.0;
}

equalizer::Heights TrafficEqualizer::shownUpload() const {
    return equalizer::blend(previousUp_, targetUp_, progress(), animating());
}

equalizer::Heights TrafficEqualizer::shownDownload() const {
    return equalizer::blend(previousDown_, targetDown_, progress(), animating());
}

// With both lists equal nothing is left to glide from. stop() emits no finished(), so the handler
// that calls this is not entered again.
void TrafficEqualizer::jumpToEnd() {
    transition_.stop();
    previousUp_ = targetUp_;
    previousDown_ = targetDown_;
    update();
}

void TrafficEqualizer::retarget(bool jump) {
    // Read before the stop, since the blend depends on the running state: a bar halfway from 0.2
    // to 0.8 starts the next glide at 0.5 instead of leaping to 0.8.
    previousUp_ = shownUpload();
    previousDown_ = shownDownload();
    transition_.stop();
    targetUp_ = equalizer::heights(props_.upload, columns_, props_.ceiling);
    targetDown_ = equalizer::heights(props_.download, columns_, props_.ceiling);
    const auto differs = [](const equalizer::Heights &a, const equalizer::Heights &b) {
        return !sameSamples(a, b);
    };
    if (!jump && !staticMode() && (differs(targetUp_, previousUp_) || differs(targetDown_, previousDown_))) {
        transition_.setDuration(motion_->duration(kGlideMs));
        transition_.start();
    } else {
        jumpToEnd();
    }
    update();
}

void TrafficEqualizer::setProps(Props props) {
    const bool first = !built_;
    built_ = true;
    // Opacity and bar width are compared apart, so a change of these alone starts no glide.
    const bool same = !first && sameSamples(props.download, props_.download) && sameSamples(props.upload, props_.upload) &&
                      props.ceiling == props_.ceiling && props.generation == props_.generation;
    const bool replaced = props.generation != props_.generation;
    const bool barChanged = props.barWidth != props_.barWidth;
    if (props.opacity != props_.opacity) update();
    props_ = std::move(props);
    if (barChanged && width() > 0) {
        const int count = equalizer::columns(width(), props_.barWidth);
        if (count != columns_) {
            columns_ = count;
            retarget(true);
            return;
        }
    }
    // columns_ is 0 until the width is first counted; resizeEvent() then builds the heights from
    // the props stored here.
    if (same || columns_ == 0) return;
    retarget(replaced || first);
}

void TrafficEqualizer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int count = equalizer::columns(width(), props_.barWidth);
    if (count == columns_) return;
    columns_ = count;
    retarget(true);  // a resize never animates
}

void TrafficEqualizer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Opaque over a copy of what lies behind: a glide repaints the chart alone.
    backdrop_->paint(p);
    if (width() <= 0 || height() <= 0 || !(props_.ceiling > 0)) return;
    const int count = equalizer::columns(width(), props_.barWidth);
    equalizer::Heights up = shownUpload();
    equalizer::Heights down = shownDownload();
    // bars() ignores a list of another length, so such heights are recomputed from the samples and
    // drawn at their targets.
    if (static_cast<int>(up.size()) != count) up = equalizer::heights(props_.upload, count, props_.ceiling);
    if (static_cast<int>(down.size()) != count) down = equalizer::heights(props_.download, count, props_.ceiling);
    const Palette &palette = UiContext::of(this).palette();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.setOpacity(std::clamp(props_.opacity, 0.0, 1.0));
    sprites_.paint(p, equalizer::bars(size(), props_.barWidth, up, down), devicePixelRatioF(), palette.upload,
                   palette.success);
}

}  // namespace qorv
