#include "app/ui/button_activation.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QToolButton>

#include "app/ui/ui_context.h"

namespace qorv {

namespace {

// Role and states as Qt gives a button; the actions do what a click does.
class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override {
        const QAbstractButton *b = button();
        if (!b->isCheckable()) return QAccessible::Button;
        return b->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QAbstractButton *b = button();
        s.checkable = b->isCheckable();
        s.checked = b->isChecked();
        if (auto *box = qobject_cast<const QCheckBox *>(b); box && box->checkState() == Qt::PartiallyChecked)
            s.checkStateMixed = true;
        s.pressed = b->isDown();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        // The buttons draw their text as it is (no mnemonics): unnamed, they are read as shown.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return button()->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << (button()->isCheckable() ? toggleAction() : pressAction());
        names << QAccessibleWidget::actionNames();
        return names;
    }
    void doAction(const QString &name) override {
        if (name == pressAction() || name == toggleAction()) {
            // A click, now: a checkable button changes its state and the view's handlers run.
            if (widget()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *buttonAccessibleFactory(const QString &className, QObject *object) {
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (!button || qobject_cast<QToolButton *>(button)) return nullptr;
    // Asked for the button's own class first; a class above it is asked only when nothing took it.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    return new ButtonAccessible(button);
}

// Enter or Return (the keypad's too): pressed once when enabled, a held key does not repeat it.
bool pressOnEnter(QAbstractButton *button, QKeyEvent *event) {
    if (event->key() != Qt::Key_Enter && event->key() != Qt::Key_Return) return false;
    if (event->modifiers() & ~(Qt::KeypadModifier)) return false;
    if (!event->isAutoRepeat() && button->isEnabled()) button->click();
    event->accept();
    return true;
}

class EnterPress final : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        // Once, at the focused button (the event travels on to its parents when ignored).
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || button != QApplication::focusWidget()) return false;
        if (const UiContext *ui = UiContext::find(button); ui && ui->tv()) return false;
        return pressOnEnter(button, static_cast<QKeyEvent *>(event));
    }
};

}  // namespace

void installButtonActivation() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) return;
    static const bool factory = [] {
        QAccessible::installFactory(buttonAccessibleFactory);
        return true;
    }();
    (void)factory;
    // The filter goes with the application it was installed on.
    static QPointer<EnterPress> filter;
    if (filter) return;
    filter = new EnterPress;
    filter->setParent(app);
    app->installEventFilter(filter);
}

}  // namespace qorv
