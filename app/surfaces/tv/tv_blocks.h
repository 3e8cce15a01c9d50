#pragma once
// The small pieces of the television screens: the brand row, the capsule button, the QR code
// (encoded with libqrencode at level M, painted module by module), the few icons they need, and
// the common frame of the first-run view and the home surface (insets and the top row).
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>

#include "app/widgets/buttons.h"
#include "app/widgets/tv_focus.h"

class QHBoxLayout;
class QVBoxLayout;

namespace qorv {

class Label;

// Layout steps of the TV screens, in logical px.
struct TvBreakpoints {
    static bool wide(int width) { return width >= 800; }
    static bool tall(int height) { return height >= 500; }
    static int horizontalInset(int width) { return wide(width) ? 64 : 32; }
    static int verticalInset(int height) { return tall(height) ? 44 : 20; }
    // The pairing card's QR box.
    static int pairingQrSize(int height) { return height >= 650 ? 220 : tall(height) ? 160 : 112; }
    static int noAccessQrSize(int height) { return tall(height) ? 180 : 112; }
    // The home surface shows its traffic panel beside the toggle from this width.
    static bool sidePanel(int width) { return width >= 900; }
};

enum class TvGlyph { tune, info, keyboard, paste, wifiOff };
void drawTvGlyph(QPainter &painter, const QRectF &box, TvGlyph glyph, const QColor &color);

// The modules of a QR code: `count` × `count`, row by row, true = dark.
struct QrImage {
    int count = 0;
    std::vector<bool> modules;
    bool dark(int row, int column) const { return modules[std::size_t(row) * count + column]; }
    bool operator==(const QrImage &) const = default;
    // Level M, 8-bit data; an empty image when the text cannot be encoded.
    static QrImage encode(const QString &text);
};

// A white square with the code and a 4-module quiet zone; module = shortest side / (count + 8).
// Each module edge is rounded on its own, so fractional modules tile without gaps.
class TvQrView : public QWidget {
    Q_OBJECT
public:
    explicit TvQrView(QWidget *parent = nullptr);
    // Repaints only when the image changes.
    void setImage(QrImage image);
    const QrImage &image() const { return image_; }
    int paints() const { return paints_; }
    // The squares of the dark modules for a paint area of `side` px.
    static std::vector<QRect> moduleRects(const QrImage &image, int side);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QrImage image_;
    int paints_ = 0;
};

// The idle route mark at 24 px, a 10 px gap and "QORV".
class TvBrand : public QWidget {
    Q_OBJECT
public:
    explicit TvBrand(QWidget *parent = nullptr);
};

// A pill-shaped outlined button that is its own focus stop: ring radius 999, zooms when focused.
class TvCapsule : public TvFocusFrame {
    Q_OBJECT
public:
    struct Props {
        QString label;
        TvGlyph icon = TvGlyph::tune;
        std::function<void()> onPressed;
        QString focusNode;
        TvKeyHandler onKey;
    };
    explicit TvCapsule(Props props, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QAbstractButton *button() const { return face_; }

private:
    QAbstractButton *face_;
};

// A full-width button of the TV screens with a painted icon before its label: the standard
// filled (brand) or outlined button's box, the icon and label drawn over it. The label is cut
// with an ellipsis when the button is narrower.
class TvIconButton : public PaintedButton {
    Q_OBJECT
public:
    struct Look {
        TvGlyph glyph = TvGlyph::keyboard;
        bool filled = false;
        double pixelSize = 18;
        int weight = 500;
        int height = 56;
        int radius = 14;
    };
    explicit TvIconButton(Look look, QWidget *parent = nullptr);
    const Look &look() const { return look_; }
    const QString &label() const { return label_; }
    void setLabel(const QString &label);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    Look look_;
    QString label_;
};

// A vertical scroll view without frame or background, with a slim bar that shows only when the
// content is taller than the view.
class TvScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    // Takes `content`.
    explicit TvScrollColumn(QWidget *content, QWidget *parent = nullptr);
    // The height to give the view at `width`, at most `maxHeight`: the content's own height when
    // it fits (no bar), else `maxHeight` with the bar shown.
    int fitTo(int width, int maxHeight);
};

// A rounded box on the raised colour with a border side (radius < 0: a pill).
class TvRaisedBox : public QWidget {
public:
    explicit TvRaisedBox(double radius, QWidget *parent = nullptr) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double radius_;
};

// Insets by size and the top row (brand at the start, a capsule at the end) over a body.
class TvScreenFrame : public QWidget {
    Q_OBJECT
public:
    explicit TvScreenFrame(QWidget *parent = nullptr);
    QHBoxLayout *topRow() const { return top_; }
    QVBoxLayout *body() const { return body_; }
    // The space below the top row: the screens size their content by it.
    QWidget *bodyArea() const { return bodyArea_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *outer_;
    QHBoxLayout *top_;
    QVBoxLayout *body_;
    QWidget *bodyArea_;
};

}  // namespace qorv
