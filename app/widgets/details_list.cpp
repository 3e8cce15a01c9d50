#include "app/widgets/details_list.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/ui_context.h"
#include "app/widgets/label.h"
#include "app/widgets/traffic_panel.h"

namespace qorv {

namespace {

constexpr double kLabelSize = 13;

// "↓ received  ↑ sent" with painted 14 px arrows, end-aligned; read out as one sentence. When the
// column is too narrow for both, the sent half moves to a second line, each line end-aligned.
class TrafficValue : public QWidget {
public:
    explicit TrafficValue(QWidget *parent = nullptr) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void set(QString received, QString sent, QString spoken, double size) {
        received_ = std::move(received);
        sent_ = std::move(sent);
        size_ = size;
        setAccessibleName(spoken);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(font_());
        return {static_cast<int>(std::ceil(lineWidth(fm))), lineHeight(fm)};
    }
    // Narrower than one line it takes two; never narrower than its wider half.
    QSize minimumSizeHint() const override {
        const QFontMetricsF fm(font_());
        const double half = std::max(halfWidth(fm, received_), halfWidth(fm, sent_));
        return {static_cast<int>(std::ceil(half)), lineHeight(fm)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QFontMetricsF fm(font_());
        return (twoLines(fm, width) ? 2 : 1) * lineHeight(fm);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const UiContext &ui = UiContext::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont f = font_();
        const QFontMetricsF fm(f);
        p.setFont(f);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double space = fm.horizontalAdvance(QChar(u' '));
        const int step = lineHeight(fm);
        // One half: the arrow, a space, the count; mirrored right to left.
        const auto paintHalf = [&](double x, double top, ReadingIcon icon, const QColor &color, const QString &count) {
            const double iconX = rtl ? x + fm.horizontalAdvance(count) + space : x;
            const double textX = rtl ? x : x + kIcon + space;
            drawArrow(p, QRectF(iconX, top + (step - kIcon) / 2.0, kIcon, kIcon), icon, color);
            p.setPen(ui.palette().text);
            p.drawText(QPointF(textX, top + (step - fm.height()) / 2.0 + fm.ascent()), count);
        };
        const double down = halfWidth(fm, received_);
        const double up = halfWidth(fm, sent_);
        // End-aligned: the right edge left to right, the left edge right to left.
        const auto start = [&](double w) { return rtl ? 0.0 : width() - w; };
        if (!twoLines(fm, width())) {
            const double x = start(lineWidth(fm));
            if (rtl) {
                paintHalf(x, 0, ReadingIcon::up, ui.palette().upload, sent_);
                paintHalf(x + up + 2 * space, 0, ReadingIcon::down, ui.palette().success, received_);
            } else {
                paintHalf(x, 0, ReadingIcon::down, ui.palette().success, received_);
                paintHalf(x + down + 2 * space, 0, ReadingIcon::up, ui.palette().upload, sent_);
            }
            return;
        }
        paintHalf(start(down), 0, ReadingIcon::down, ui.palette().success, received_);
        paintHalf(start(up), step, ReadingIcon::up, ui.palette().upload, sent_);
    }

private:
    static constexpr double kIcon = 14;
    QFont font_() const { return UiContext::of(this).font(size_, 600); }
    double halfWidth(const QFontMetricsF &fm, const QString &count) const {
        return kIcon + fm.horizontalAdvance(QChar(u' ')) + fm.horizontalAdvance(count);
    }
    double lineWidth(const QFontMetricsF &fm) const {
        return halfWidth(fm, received_) + 2 * fm.horizontalAdvance(QChar(u' ')) + halfWidth(fm, sent_);
    }
    int lineHeight(const QFontMetricsF &fm) const {
        return static_cast<int>(std::ceil(std::max(fm.height(), kIcon)));
    }
    bool twoLines(const QFontMetricsF &fm, int width) const { return std::ceil(lineWidth(fm)) > width; }

    QString received_, sent_;
    double size_ = 13;
};

}  // namespace

DetailRowView::DetailRowView(QWidget *parent) : QWidget(parent), label_(new Label), value_(nullptr) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    // Label and value take the row's whole height (an aligned layout would keep them at their
    // one-line size hint, cutting wrapped lines); each draws its text from the top.
    Label::Props lp;
    lp.tone = Tone::muted;
    lp.pixelSize = kLabelSize;
    lp.alignment = Qt::AlignLeading | Qt::AlignTop;
    label_->setProps(lp);
    row->addWidget(label_, 5);
}

void DetailRowView::setRow(const DetailRow &r, bool tv) {
    auto *row = static_cast<QHBoxLayout *>(layout());
    const bool kindChanged = !value_ || r.kind != row_.kind;
    row_ = r;
    label_->setText(r.label);
    if (kindChanged) {
        delete value_;
        if (r.kind == DetailRow::Kind::traffic) value_ = new TrafficValue;
        else value_ = new Label;
        row->addWidget(value_, 6);
    }
    value_->setObjectName(r.key);
    const double size = tv ? 18 : 13;
    if (r.kind == DetailRow::Kind::traffic) {
        static_cast<TrafficValue *>(value_)->set(r.received, r.sent, r.accessibleValue, size);
        return;
    }
    Label::Props vp;
    vp.text = r.value;
    vp.tone = Tone::text;
    vp.pixelSize = size;
    vp.weight = 600;
    vp.alignment = Qt::AlignTrailing | Qt::AlignTop;
    vp.wrap = true;
    // On a television the settings time is two lines, date above time: a line separator, which the
    // text layout breaks at (a newline it would draw as nothing) and which keeps each line's own order.
    if (tv && r.key == QStringLiteral("profile-synced-at")) vp.text.replace(QStringLiteral(", "), QChar(QChar::LineSeparator));
    static_cast<Label *>(value_)->setProps(vp);
}

DetailsList::DetailsList(QWidget *parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuild();
}

void DetailsList::setProps(DetailsInput input) {
    input_ = std::move(input);
    rebuild();
}

DetailRowView *DetailsList::rowByLabel(const QString &label) const {
    for (auto *r : rows_)
        if (r->row().label == label) return r;
    return nullptr;
}

void DetailsList::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

bool DetailsList::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange) rebuild();
    return QWidget::event(event);
}

void DetailsList::rebuild() {
    if (!UiContext::find(this)) return;
    const UiContext &ui = UiContext::of(this);
    const WallTime now = wallTimeFromMs(ui.clock().nowMs());
    const auto rows = detailRows(ui.l10n(), input_, now, systemUses24Hour());
    while (rows_.size() > rows.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < rows.size()) {
        rows_.push_back(new DetailRowView(this));
        layout_->addWidget(rows_.back());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) rows_[i]->setRow(rows[i], ui.tv());
}

}  // namespace qorv
