/*
 * Turns a DetailsInput into a column of label and value rows and keeps it current. New input, a
 * language change and a change of parent all lead to rebuild(), which asks detailRows for the full
 * list, matches the number of row widgets to it and refills them by position. A row keeps its
 * value widget while its kind stays the same, so a refresh with the same rows changes contents,
 * not widgets. Input that arrives before a UiContext can be found is stored and shown by a later
 * rebuild.
 */
#include "app/home/details_list.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/home/traffic_panel.h"
#include "app/ui/ui_context.h"
#include "app/widgets/label.h"

namespace qorv {

namespace {

constexpr double kLabelSize = 13;

// "↓ received  ↑ sent" with painted 14 px arrows, end-aligned; read out as one sentence.
class TrafficValue : public QWidget {
public:
    explicit TrafficValue(QWidget *parent = nullptr) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // The size hint depends on both texts and the font size, so a repaint alone would leave the
    // layout with the old width.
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
        // Rounded up, since a fractional text width cut to whole pixels would leave the last glyph
        // short of room.
        return {static_cast<int>(std::ceil(contentWidth(fm))), static_cast<int>(std::ceil(fm.height()))};
    }
    // Zero width lets the layout squeeze the row rather than widen the panel; the text height is
    // still kept.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const UiContext &ui = UiContext::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont f = font_();
        const QFontMetricsF fm(f);
        p.setFont(f);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Pieces in reading order, the spaces kept as gaps of their own so that they stay between
        // the pieces in either direction.
        struct Piece {
            bool arrow;
            ReadingIcon icon;
            QString text;
            QColor color;
        };
        const double space = fm.horizontalAdvance(QChar(u' '));
        const Piece pieces[] = {{true, ReadingIcon::down, {}, ui.palette().success},
                                {false, {}, received_, ui.palette().text},
                                {true, ReadingIcon::up, {}, ui.palette().upload},
                                {false, {}, sent_, ui.palette().text}};
        // gaps[i] follows pieces[i]. They add up to four spaces, the number contentWidth() counts,
        // so the two must change together.
        const double gaps[] = {space, 2 * space, space, 0};
        // The trailing end is the left edge in right-to-left layouts. Otherwise a width of 200
        // with 150 of content starts at x = 50.
        double x = rtl ? 0 : width() - contentWidth(fm);
        // Centres the text's ascent and descent: height 20, ascent 12 and descent 4 give 14, so
        // the text covers 2 to 18.
        const double baseline = (height() + fm.ascent() - fm.descent()) / 2;
        const auto paintPiece = [&](const Piece &piece) {
            if (piece.arrow) {
                drawArrow(p, QRectF(x, (height() - kIcon) / 2, kIcon, kIcon), piece.icon, piece.color);
                x += kIcon;
            } else {
                p.setPen(piece.color);
                p.drawText(QPointF(x, baseline), piece.text);
                x += fm.horizontalAdvance(piece.text);
            }
        };
        // x grows rightwards in both directions, so right-to-left walks the pieces backwards; the
        // gap between piece i and i - 1 is then gaps[i - 1].
        if (rtl) {
            for (int i = 3; i >= 0; --i) {
                paintPiece(pieces[i]);
                if (i > 0) x += gaps[i - 1];
            }
        } else {
            for (int i = 0; i < 4; ++i) {
                paintPiece(pieces[i]);
                x += gaps[i];
            }
        }
    }

private:
    static constexpr double kIcon = 14;
    QFont font_() const { return UiContext::of(this).font(size_, 600); }
    double contentWidth(const QFontMetricsF &fm) const {
        return 2 * kIcon + 4 * fm.horizontalAdvance(QChar(u' ')) + fm.horizontalAdvance(received_) + fm.horizontalAdvance(sent_);
    }

    QString received_, sent_;
    double size_ = 13;
};

}  // namespace

// The value widget waits for setRow(), which knows the kind it must have.
DetailRowView::DetailRowView(QWidget *parent) : QWidget(parent), label_(new Label), value_(nullptr) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop);
    Label::Props lp;
    lp.tone = Tone::muted;
    lp.pixelSize = kLabelSize;
    lp.alignment = Qt::AlignLeading | Qt::AlignTop;
    label_->setProps(lp);
    row->addWidget(label_, 5);
}

void DetailRowView::setRow(const DetailRow &r, bool tv) {
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Compared before row_ is overwritten below; the null check covers the first call, which has
    // no earlier kind.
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
        // The cast holds because the widget was replaced above whenever the kind changed.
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
    // On a television the settings time is two lines, date above time, never wrapped.
    if (tv && r.key == QStringLiteral("profile-synced-at")) vp.text.replace(QStringLiteral(", "), QStringLiteral("\n"));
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

// Gives the first row whose displayed, translated text matches, or null, so a label looked up must
// be in the current language.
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
    // A new parent can bring the first reachable UiContext, or a different one.
    if (event->type() == QEvent::ParentChange) rebuild();
    return QWidget::event(event);
}

void DetailsList::rebuild() {
    if (!UiContext::find(this)) return;
    const UiContext &ui = UiContext::of(this);
    const WallTime now = wallTimeFromMs(ui.clock().nowMs());
    const auto rows = detailRows(ui.l10n(), input_, now, systemUses24Hour());
    // Surplus rows go from the back, so the remaining widgets keep their positions.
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
