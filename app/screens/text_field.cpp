#include "app/screens/text_field.h"

#include "app/ui/ui_context.h"

namespace qorv {

TextField::TextField(QWidget *parent) : QLineEdit(parent) {}

void TextField::paintEvent(QPaintEvent *event) {
    const Palette &p = UiContext::of(this).palette();
    if (palette().color(QPalette::Base) != p.raised || palette().color(QPalette::Text) != p.text) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, p.raised);
        pal.setColor(QPalette::Text, p.text);
        pal.setColor(QPalette::PlaceholderText, p.muted);
        pal.setColor(QPalette::Highlight, p.brand);
        pal.setColor(QPalette::HighlightedText, p.onBrand);
        pal.setColor(QPalette::Window, p.background);
        pal.setColor(QPalette::WindowText, p.text);
        pal.setColor(QPalette::Button, p.raised);
        pal.setColor(QPalette::Mid, p.border);
        pal.setColor(QPalette::Dark, p.border);
        pal.setColor(QPalette::Shadow, p.border);
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Window})
            pal.setColor(QPalette::Disabled, role, withAlpha(pal.color(QPalette::Active, role), 0.5));
        setPalette(pal);
    }
    QLineEdit::paintEvent(event);
}

}  // namespace qorv
