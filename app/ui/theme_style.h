#pragma once
// The parts of standard controls that the platform style would paint in its own colours: check box
// indicators and scroll bars. Inside a view with a UI context they take the palette's colours (a
// see-through track with a rounded thumb, so a bar never covers a rounded corner behind it); any
// other widget keeps the platform's look.
#include <QProxyStyle>

namespace qorv {

class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit ThemeStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};

// Puts the theme style over the application's style once; later calls do nothing.
void installThemeStyle();

}  // namespace qorv
