#pragma once
// The standard controls, painted from the palette when they paint (so the theme's cross-fade is a
// repaint and nothing is cached): filled, outlined, text and icon buttons, and the segments of a
// segmented choice. Metrics default to the theme's; a view sets its own through the props.
//
// Keys are object names; the label is the accessible name (icon buttons: the tooltip, escaped).
#include <optional>

#include <QAbstractButton>

#include "app/widgets/icons.h"
#include "app/widgets/label.h"

namespace qorv {

class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { filled, outlined, text, icon, segment };

    struct Props {
        QString label;
        Glyph glyph = Glyph::none;
        double pixelSize = 14;    // label size
        int weight = 500;
        double iconSize = 18;
        int height = 0;           // 0: the kind's default
        int minWidth = 0;         // 0: the kind's default
        int radius = -1;          // -1: the kind's default
        std::optional<Tone> foreground;  // none: the kind's default
        std::optional<Tone> background;  // filled only; none: brand
        bool selected = false;    // segment
        bool badge = false;       // icon: a 5 px dot
        std::optional<Fill> fill; // icon: a filled shape (none: transparent)
        bool outline = false;     // icon: a border side
        bool operator==(const Props &) const = default;
    };

    PaintedButton(Kind kind, QWidget *parent = nullptr);
    PaintedButton(Kind kind, Props props, QWidget *parent = nullptr);

    Kind kind() const { return kind_; }
    const Props &props() const { return props_; }
    void setProps(const Props &props);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The label's font: the props' size, unless the surroundings set one (the TV side panel).
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int defaultHeight() const;
    int radius() const;

    Kind kind_;
    Props props_;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
};

// The five kinds by name, for readable call sites.
class FilledButton : public PaintedButton {
public:
    explicit FilledButton(Props props = {}, QWidget *parent = nullptr) : PaintedButton(Kind::filled, props, parent) {}
};
class OutlinedButton : public PaintedButton {
public:
    explicit OutlinedButton(Props props = {}, QWidget *parent = nullptr) : PaintedButton(Kind::outlined, props, parent) {}
};
class TextButton : public PaintedButton {
public:
    explicit TextButton(Props props = {}, QWidget *parent = nullptr) : PaintedButton(Kind::text, props, parent) {}
};
class IconButton : public PaintedButton {
public:
    explicit IconButton(Props props = {}, QWidget *parent = nullptr) : PaintedButton(Kind::icon, props, parent) {}
};
class SegmentButton : public PaintedButton {
public:
    explicit SegmentButton(Props props = {}, QWidget *parent = nullptr) : PaintedButton(Kind::segment, props, parent) {}
};

}  // namespace qorv
