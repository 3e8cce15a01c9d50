#pragma once
// Text as the views show it: always plain (server and user text never turns into markup), in a
// palette colour read when painting, in the theme's font at a pixel size with the subtree's text
// scale, wrapped with a line height or cut to one line with an ellipsis.
#include <functional>
#include <optional>

#include <QWidget>

#include "app/ui/theme.h"

namespace qorv {

// Which palette colour a control draws with. onDanger is the label on a danger fill: the page
// background where the fill is light (the dark set's pink), else onBrand.
enum class Tone { text, muted, accent, brand, onBrand, success, danger, onDanger };
QColor toneColor(const Palette &palette, Tone tone);

class Label : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QString text;
        Tone tone = Tone::text;
        double pixelSize = 13;
        int weight = 400;
        double lineHeight = 1.25;       // × the font's height
        double letterSpacing = 0;       // px
        Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter;
        bool wrap = true;               // false: one line, cut with an ellipsis
        bool operator==(const Props &) const = default;
    };

    explicit Label(QWidget *parent = nullptr);
    Label(Props props, QWidget *parent = nullptr);

    const Props &props() const { return props_; }
    // Unchanged props do nothing.
    void setProps(const Props &props);
    void setText(const QString &text);
    const QString &text() const { return props_.text; }
    // Overrides the tone's colour (e.g. a colour animated by the view).
    void setColor(std::optional<QColor> color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return props_.wrap; }
    int heightForWidth(int width) const override;
    // Where the first line's baseline lies below a top-aligned label's top, at its width.
    double firstBaseline() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont currentFont() const;
    // Lays the text out for `width`; returns the height, and paints when a painter is given.
    double layoutText(double width, QPainter *painter, double *baseline = nullptr) const;

    Props props_;
    std::optional<QColor> color_;
};

}  // namespace qorv
