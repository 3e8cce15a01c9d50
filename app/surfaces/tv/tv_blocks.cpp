/*
 * Builds and paints the shared pieces of the television screens: glyphs, QR codes, buttons, a
 * scrolling column and the common screen frame. Icons are described in fractions of a square, so
 * one drawing serves the capsule and the icon button at their different sizes. A QR text becomes a
 * module grid once, and the view turns that grid into pixel rectangles at each paint, whatever its
 * size. The buttons measure a label in their size hints and repeat the same paddings when
 * painting, so the two sets of numbers must change together. Fonts, colours and reading direction
 * are read from the UI context at paint time rather than stored.
 */
#include "app/surfaces/tv/tv_blocks.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QPainterPath>
#include <QVBoxLayout>

#include <qrencode.h>

#include "app/ui/ui_context.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/route_mark.h"

namespace qorv {

// ---- icons

void drawTvGlyph(QPainter &p, const QRectF &box, TvGlyph glyph, const QColor &color) {
    // Handed to the shared glyph code before the painter state is saved, so the switch below has
    // nothing to draw for it.
    if (glyph == TvGlyph::tune) {
        drawGlyph(p, box, Glyph::tune, color);
        return;
    }
    // The glyph is fitted into the largest centred square, so it is not stretched: a 40 × 20 box
    // gives s = 20, starting 10 px in from the left. The helper at() maps 0..1 coordinates onto
    // that square.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke scales with the glyph but keeps at least 1.5 px: a 24 px glyph gets 2 px, and the
    // floor applies below 18 px.
    QPen pen(color, std::max(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case TvGlyph::info:
        p.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        p.drawLine(at(0.5, 0.46), at(0.5, 0.7));
        // The dot is filled without a pen, since a stroke would add half its width to the small
        // radius. The restore at the end undoes both changes.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(at(0.5, 0.32), s * 0.05, s * 0.05);
        break;
    case TvGlyph::keyboard: {
        p.drawRoundedRect(QRectF(at(0.06, 0.2), at(0.94, 0.8)), s * 0.1, s * 0.1);
        // Two rows of keys and the space bar, filled so they read at 20 px.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Keys are 0.1 wide at a pitch of 0.13, so five of them run from 0.2 to 0.82. The second
        // row ends at 0.56, just above the space bar at 0.6.
        const double key = 0.1;
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 5; ++col)
                p.drawRect(QRectF(at(0.2 + col * 0.13, 0.32 + row * 0.14), QSizeF(key * s, key * s)));
        }
        p.drawRect(QRectF(at(0.33, 0.6), at(0.67, 0.69)));
        p.restore();
        break;
    }
    case TvGlyph::paste:
        p.drawRoundedRect(QRectF(at(0.2, 0.18), at(0.8, 0.9)), s * 0.06, s * 0.06);
        p.drawRoundedRect(QRectF(at(0.36, 0.1), at(0.64, 0.26)), s * 0.04, s * 0.04);
        p.drawLine(at(0.34, 0.48), at(0.66, 0.48));
        p.drawLine(at(0.34, 0.64), at(0.58, 0.64));
        break;
    case TvGlyph::wifiOff: {
        // Three arcs and a dot, crossed out.
        for (int i = 0; i < 3; ++i) {
            // The radii are 0.16, 0.30 and 0.44 around one centre at (0.5, 0.72). Qt counts arc
            // angles in sixteenths of a degree, so each arc starts at 45° and sweeps 90° across
            // the top.
            const double rad = 0.16 + i * 0.14;
            const QRectF arc(at(0.5 - rad, 0.72 - rad), at(0.5 + rad, 0.72 + rad));
            p.drawArc(arc, 45 * 16, 90 * 16);
        }
        p.setBrush(color);
        p.drawEllipse(at(0.5, 0.72), s * 0.045, s * 0.045);
        p.setBrush(Qt::NoBrush);
        p.drawLine(at(0.16, 0.16), at(0.84, 0.86));
        break;
    }
    case TvGlyph::tune:
        break;
    }
    p.restore();
}

// ---- QR code

QrImage QrImage::encode(const QString &text) {
    // The encoder reads up to the first NUL, so the UTF-8 copy must stay alive through the call.
    // Version 0 lets the library choose the smallest symbol that holds the text.
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    QrImage image;
    // Text too long for any symbol ends here with count 0, which moduleRects turns into no
    // rectangles.
    if (!code) return image;
    image.count = code->width;
    image.modules.resize(std::size_t(code->width) * code->width);
    // The library stores one byte per module. Only the lowest bit says dark or light; the others
    // describe the module's role and must be masked off.
    for (std::size_t i = 0; i < image.modules.size(); ++i) image.modules[i] = code->data[i] & 1;
    QRcode_free(code);
    return image;
}

// Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
// rectangle itself.
TvQrView::TvQrView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TvQrView::setImage(QrImage image) {
    // Compares the size and every module, so setting the same code again costs no repaint.
    if (image == image_) return;
    image_ = std::move(image);
    update();
}

std::vector<QRect> TvQrView::moduleRects(const QrImage &image, int side) {
    std::vector<QRect> out;
    if (image.count <= 0 || side <= 0) return out;
    // The 8 extra modules are the quiet zone, 4 on each side. With 21 modules in 220 px, m is 220
    // / 29, about 7.59 px.
    const double m = double(side) / (image.count + 8);
    // Neighbours share the same rounded edge. In the 21-module example the first edges fall at 30,
    // 38, 46 and 53, so modules are 8, 8 and 7 px wide with no gap or overlap. Rounding the width
    // once instead would let the error grow across the row.
    auto edge = [m](int k) { return int(std::lround((k + 4) * m)); };
    for (int i = 0; i < image.count; ++i) {
        for (int j = 0; j < image.count; ++j) {
            if (!image.dark(i, j)) continue;
            // A QRect made from two points includes its bottom right corner, hence the - 1: the
            // first module covers pixels 30 to 37 and the next one starts at 38.
            out.emplace_back(QPoint(edge(j), edge(i)), QPoint(edge(j + 1) - 1, edge(i + 1) - 1));
        }
    }
    return out;
}

void TvQrView::paintEvent(QPaintEvent *) {
    ++paints_;
    QPainter p(this);
    // White goes over the full widget, not only the centred square, so the strips beside the
    // square are painted too. With an empty image this is all that is drawn.
    p.fillRect(rect(), Qt::white);
    const int side = std::min(width(), height());
    p.translate((width() - side) / 2, (height() - side) / 2);
    for (const QRect &r : moduleRects(image_, side)) p.fillRect(r, Qt::black);
}

// ---- brand

TvBrand::TvBrand(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tv-brand"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *mark = new RouteMark(this);
    mark->setProps({.phase = Phase::idle, .size = 24});
    mark->setFixedSize(24, 24);
    row->addWidget(mark);
    auto *name = new Label(Label::Props{.text = QStringLiteral("QORV"), .pixelSize = 20, .weight = 600,
                                        .letterSpacing = 0.6, .wrap = false},
                           this);
    row->addWidget(name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- capsule

namespace {

// The visible part of a capsule. It paints itself and reports clicks, while focus and keys belong
// to the TvFocusFrame around it.
class CapsuleFace : public QAbstractButton {
public:
    CapsuleFace(TvGlyph icon, QWidget *parent) : QAbstractButton(parent), icon_(icon) {
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(labelFont());
        // Icon 20, gap 10 and 22 of padding at each end around the text: a label 100 px wide asks
        // for 174 px. Rounding up keeps a fractional text width from being cut.
        return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 20 + 10 + 2 * 22, 52);
    }

protected:
    QFont labelFont() const { return UiContext::of(this).font(18, 500); }
    void paintEvent(QPaintEvent *) override {
        const UiContext &ui = UiContext::of(this);
        const Palette &pal = ui.palette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so the 1 px border is centred on the outermost pixels and not
        // clipped by the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(pal.border, 1));
        p.setBrush(pal.raised);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QFont f = labelFont();
        const QFontMetricsF fm(f);
        const double textW = fm.horizontalAdvance(text());
        const double total = 20 + 10 + textW;
        const bool rtl = ui.layoutDirection() == Qt::RightToLeft;
        double x = (width() - total) / 2;
        // At 174 px with a 100 px label the group is 130 px wide and starts at 22. Left to right,
        // the icon is at 22 and the text at 52; right to left, the text is at 22 and the icon at
        // 132.
        const QRectF iconBox(rtl ? x + total - 20 : x, (height() - 20) / 2.0, 20, 20);
        drawTvGlyph(p, iconBox, icon_, pal.text);
        p.setFont(f);
        p.setPen(pal.text);
        const QRectF textBox(rtl ? x : x + 30, 0, textW + 1, height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }

private:
    TvGlyph icon_;
};

}  // namespace

TvCapsule::TvCapsule(Props props, QWidget *parent)
    : TvFocusFrame(new CapsuleFace(props.icon, nullptr),
                   TvFocusFrame::Props{.onActivate = props.onPressed,
                                       .focusNode = props.focusNode,
                                       .autofocus = false,
                                       .followFocusedDescendant = false,
                                       .scaleOnFocus = true,
                                       .ringRadius = 999,
                                       .onKey = props.onKey},
                   parent) {
    // The cast holds because the frame's child is the CapsuleFace passed to the base constructor
    // above. It has to come before setLabel, which writes through face_.
    face_ = static_cast<QAbstractButton *>(child());
    // The frame is the focus stop. If the face took focus as well, a capsule would count as two
    // stops.
    face_->setFocusPolicy(Qt::NoFocus);
    setLabel(props.label);
    // Pointer clicks arrive through the face and activation from the focus frame through
    // onActivate; both run the same callback.
    if (props.onPressed) connect(face_, &QAbstractButton::clicked, this, [f = props.onPressed] { f(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The name goes on the face and on the frame, because the frame is what holds the focus. The
// face's width depends on the text, so the layout is told to measure it again.
void TvCapsule::setLabel(const QString &label) {
    face_->setText(label);
    face_->setAccessibleName(label);
    setAccessibleName(label);
    face_->updateGeometry();
}

// ---- icon button

namespace {
constexpr double kIconSize = 22;
constexpr double kIconGap = 10;
constexpr double kButtonPad = 20;
}  // namespace

TvIconButton::TvIconButton(Look look, QWidget *parent)
    : PaintedButton(look.filled ? Kind::filled : Kind::outlined,
                    {.pixelSize = look.pixelSize, .weight = look.weight, .height = look.height, .radius = look.radius},
                    parent),
      look_(look) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TvIconButton::setLabel(const QString &label) {
    label_ = label;
    // The box underneath paints no label of its own; the name is for assistive technology.
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

QFont TvIconButton::labelFont() const { return UiContext::of(this).font(look_.pixelSize, look_.weight); }

// Asks for room for the uncut label: 100 px of text gives 40 + 22 + 10 + 100 = 172 px.
QSize TvIconButton::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    const double w = 2 * kButtonPad + kIconSize + kIconGap + fm.horizontalAdvance(label_);
    return QSize(int(std::ceil(w)), look_.height);
}

// Leaves the label out, so a layout may shrink the button to 62 px, its padding and icon.
// paintEvent then shortens the label to what is left.
QSize TvIconButton::minimumSizeHint() const { return QSize(int(2 * kButtonPad + kIconSize), look_.height); }

void TvIconButton::paintEvent(QPaintEvent *event) {
    // The base paints the box first; icon and label go on top of it.
    PaintedButton::paintEvent(event);
    const UiContext &ui = UiContext::of(this);
    const Palette &pal = ui.palette();
    QColor fg = look_.filled ? pal.onBrand : pal.text;
    if (!isEnabled()) fg = withAlpha(fg, 0.38);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Icon and label centred together; the icon on the start side.
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    // Clamped because at the minimum width of 62 px the remainder is -10, which is no usable width
    // for eliding.
    const double avail = std::max(0.0, width() - 2 * kButtonPad - kIconSize - kIconGap);
    const QString shown = fm.elidedText(label_, Qt::ElideRight, avail);
    const double textW = fm.horizontalAdvance(shown);
    const double total = kIconSize + kIconGap + textW;
    // Centring uses the shortened text. In a 300 px button with a 100 px label the group is 132 px
    // wide and starts at 84: the icon is at 84 and the text at 116, or mirrored, the text at 84
    // and the icon at 194.
    const double x = (width() - total) / 2.0;
    const bool rtl = ui.layoutDirection() == Qt::RightToLeft;
    const double iconX = rtl ? x + total - kIconSize : x;
    const double textX = rtl ? x : x + kIconSize + kIconGap;
    drawTvGlyph(p, QRectF(iconX, (height() - kIconSize) / 2.0, kIconSize, kIconSize), look_.glyph, fg);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(textX, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

// ---- scroll column

namespace {

// A slim bar for a screen read from a distance: the handle alone, in the muted colour.
class TvScrollBar : public QScrollBar {
public:
    explicit TvScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent) { setFixedWidth(10); }

protected:
    void paintEvent(QPaintEvent *) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The style decides where the handle is, so the painted bar stays where the style places
        // it for dragging.
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(UiContext::of(this).palette().muted, isSliderDown() ? 0.8 : 0.5));
        // A 4 px bar centred in the 10 px widget, with 2 px trimmed from each end of the handle
        // and never shorter than 8 px.
        const QRectF bar(width() / 2.0 - 2, handle.top() + 2, 4, std::max(8, handle.height() - 4));
        p.drawRoundedRect(bar, 2, 2);
    }
};

}  // namespace

TvScrollColumn::TvScrollColumn(QWidget *content, QWidget *parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new TvScrollBar(this));
    // Holds until the first fitTo, which replaces it with always on or always off.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The screen's background shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setWidget(content);
    // Must follow setWidget, which turns background filling on for the widget it takes.
    content->setAutoFillBackground(false);
}

int TvScrollColumn::fitTo(int width, int maxHeight) {
    const QWidget *content = widget();
    if (!content) return 0;
    // Wrapped text grows taller as it gets narrower, so content that supports it is measured at
    // the given width, and other content by its size hint.
    const int natural = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // Decided here, not by the view: a bar left over from a narrower pass would narrow the
    // content, rewrap it and keep itself needed.
    const bool fits = natural <= maxHeight;
    // With maxHeight 400, content of 300 returns 300 without a bar, and content of 500 returns 400
    // with one.
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    return fits ? natural : maxHeight;
}

// ---- raised box

void TvRaisedBox::paintEvent(QPaintEvent *) {
    const Palette &pal = UiContext::of(this).palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.raised);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A negative radius follows the height at each paint: a 48 px tall box has an inner height of
    // 47 and so a radius of 23.5.
    const double r = radius_ < 0 ? box.height() / 2 : radius_;
    p.drawRoundedRect(box, r, r);
}

// ---- screen frame

TvScreenFrame::TvScreenFrame(QWidget *parent) : QWidget(parent) {
    outer_ = new QVBoxLayout(this);
    outer_->setSpacing(0);
    top_ = new QHBoxLayout;
    top_->setSpacing(16);
    top_->addWidget(new TvBrand(this), 0, Qt::AlignVCenter);
    // The stretch takes the free width, so whatever a screen appends to topRow() lands at the far
    // end.
    top_->addStretch(1);
    outer_->addLayout(top_);
    bodyArea_ = new QWidget(this);
    body_ = new QVBoxLayout(bodyArea_);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    // Stretch factor 1 gives the body all the height the top row leaves.
    outer_->addWidget(bodyArea_, 1);
}

void TvScreenFrame::resizeEvent(QResizeEvent *event) {
    // Insets step with the size instead of scaling: 1920 × 1080 gets 64 and 44, while 640 × 480
    // gets 32 and 20.
    const int h = TvBreakpoints::horizontalInset(width());
    const int v = TvBreakpoints::verticalInset(height());
    outer_->setContentsMargins(h, v, h, v);
    QWidget::resizeEvent(event);
}

}  // namespace qorv
