#include "app/widgets/toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/focus_order.h"
#include "app/ui/navigator.h"
#include "app/ui/ui_context.h"
#include "app/widgets/label.h"
#include "app/widgets/tv_focus.h"

namespace qorv {

namespace {

constexpr int kMargin = 16;
constexpr int kPadX = 14;
constexpr int kPadY = 12;
constexpr int kDot = 8;
constexpr int kGap = 12;
// Room for the elevation-4 shadow, painted inside the widget's own rectangle.
constexpr int kShadow = 4;
// A television's toast: its widest card, and the room kept around a control for its focus ring.
constexpr int kTvWidth = 720;
constexpr int kRingClear = 16;

class ToastDot : public QWidget {
public:
    explicit ToastDot(QWidget *parent) : QWidget(parent) { setFixedSize(kDot, kDot); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(UiContext::of(this).palette().accent);
        p.drawEllipse(rect());
    }
};

}  // namespace

QorvToast::QorvToast(const QString &text, QWidget *host) : QWidget(host) {
    setObjectName(QStringLiteral("qorv-toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadX + kShadow, kPadY + kShadow / 2, kPadX + kShadow, kPadY + kShadow * 3 / 2);
    row->setSpacing(kGap);
    auto *dot = new ToastDot(this);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    // Read at a distance on a television.
    const double textSize = UiContext::of(host).tv() ? 18 : 13;
    label_ = new Label(
        Label::Props{.text = text, .tone = Tone::text, .pixelSize = textSize, .weight = 500, .lineHeight = 1.35}, this);
    label_->setObjectName(QStringLiteral("toast-text"));
    row->addWidget(label_, 1);
    setAccessibleName(text);
    host->installEventFilter(this);

    timer_ = UiContext::of(host).clock().createTimer();
    QPointer<QorvToast> self(this);
    timer_->start(std::chrono::milliseconds(kDurationMs), [self] {
        if (self) {
            self->hide();
            self->deleteLater();
        }
    });
}

QorvToast::~QorvToast() {
    if (timer_) timer_->stop();
}

QString QorvToast::text() const { return label_->text(); }

void QorvToast::place() {
    QWidget *host = parentWidget();
    if (!host) return;
    // A television keeps the screen's outer insets (inside the overscan-safe area): 64 px at the
    // sides on a wide screen (else 32), 44 px at the bottom on a tall one (else 20).
    int side = kMargin, bottom = kMargin;
    const bool tv = UiContext::of(host).tv();
    if (tv) {
        side = host->width() >= 800 ? 64 : 32;
        bottom = host->height() >= 500 ? 44 : 20;
    }
    int w = std::max(0, host->width() - 2 * side + 2 * kShadow);
    // A television's toast stands at the bottom start corner, no wider than it reads well.
    if (tv) w = std::min(w, kTvWidth + 2 * kShadow);
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
    const bool rtl = UiContext::of(host).layoutDirection() == Qt::RightToLeft;
    const int x = tv && rtl ? host->width() - side - w + kShadow : side - kShadow;
    int y = host->height() - bottom - h + kShadow;
    if (tv) y = clearOfFocusStops(QRect(x, y, w, h), std::max(0, side / 2));
    setGeometry(x, y, w, h);
}

int QorvToast::clearOfFocusStops(QRect box, int top) const {
    // A remote's user must see every control and its ring: the toast rises above any it
    // would cover (ring and glow included).
    QWidget *host = parentWidget();
    const QList<QWidget *> stops = focusStops(host);
    for (int round = 0; round < 8; ++round) {
        bool moved = false;
        for (QWidget *stop : stops) {
            if (!stop->isVisible()) continue;
            const QRect ring = QRect(stop->mapTo(host, QPoint(0, 0)), stop->size()).adjusted(-kRingClear, -kRingClear,
                                                                                             kRingClear, kRingClear);
            if (ring.intersects(box)) {
                box.moveBottom(ring.top() - 1);
                moved = true;
            }
        }
        if (!moved) break;
    }
    return std::max(box.top(), top);
}

bool QorvToast::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return false;
}

void QorvToast::paintEvent(QPaintEvent *) {
    const Palette &pal = UiContext::of(this).palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow / 2.0, -kShadow, -kShadow * 1.5);
    // Elevation: a few widening, fading layers below the card.
    for (int i = kShadow; i >= 1; --i) {
        QColor shade(0, 0, 0, 10 + (kShadow - i) * 6);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-i * 0.5, -i * 0.25 + 1, i * 0.5, i * 0.75 + 1), 14 + i * 0.5, 14 + i * 0.5);
    }
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.raised);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

QorvToast *showQorvToast(QWidget *context, const QString &text) {
    if (!context) return nullptr;
    Navigator *nav = Navigator::of(context);
    QWidget *host = nav ? static_cast<QWidget *>(nav) : context->window();
    // A new toast replaces the current one at once.
    for (auto *old : host->findChildren<QorvToast *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto *toast = new QorvToast(text, host);
    if (nav) nav->addOverlay(toast);
    else {
        toast->show();
        toast->raise();
    }
    toast->place();
    return toast;
}

}  // namespace qorv
