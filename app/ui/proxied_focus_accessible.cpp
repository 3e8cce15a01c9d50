#include "app/ui/proxied_focus_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWidget>

namespace qorv {

namespace {

class ProxiedFocusAccessible final : public QAccessibleWidget {
public:
    explicit ProxiedFocusAccessible(QWidget *widget) : QAccessibleWidget(widget) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // QWidget::hasFocus() follows the proxy; the node follows the widget itself.
        if (QApplication::focusWidget() != widget()) s.focused = false;
        return s;
    }
};

QAccessibleInterface *proxiedFocusFactory(const QString &className, QObject *object) {
    // Asked for "QWidget" only when no class below it has a node of its own.
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType()) return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    return widget->focusProxy() ? new ProxiedFocusAccessible(widget) : nullptr;
}

}  // namespace

void installProxiedFocusAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(proxiedFocusFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace qorv
