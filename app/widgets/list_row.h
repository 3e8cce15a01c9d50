#pragma once
// A tappable list row: leading icon, title, optional subtitle, optional trailing glyph (chevron,
// check, radio state). Painted from the palette; the title is the accessible name.
#include <optional>

#include <QAbstractButton>

#include "app/widgets/icons.h"
#include "app/widgets/label.h"

namespace qorv {

class ListRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Props {
        Glyph leading = Glyph::none;
        QString title;
        std::optional<QString> subtitle;
        Glyph trailing = Glyph::none;
        bool radio = false;       // draws a radio mark at the end, filled while `selected`
        bool selected = false;
        double titleSize = 15;    // × the text scale
        int minHeight = 52;
        bool operator==(const Props &) const = default;
    };

    explicit ListRow(Props props, QWidget *parent = nullptr);
    const Props &props() const { return props_; }
    void setProps(const Props &props);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The props' size unless the surroundings override it.
    double titleSize() const;
    Props props_;
};

}  // namespace qorv
