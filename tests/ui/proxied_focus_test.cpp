// A widget that hands its focus to a proxy (a sheet to its field) is no second focused node for
// assistive technology: Qt's hasFocus() follows the proxy, the tree must not.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/ui/proxied_focus_accessible.h"
#include "ui/focus_rule.h"

namespace qorv {
namespace {

TEST(ProxiedFocus, OnlyTheProxyIsAFocusedNode) {
    installProxiedFocusAccessibility();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *sheet = new QWidget;
    auto *field = new QLineEdit(sheet);
    field->setAccessibleName(QStringLiteral("Access link"));
    (new QVBoxLayout(sheet))->addWidget(field);
    sheet->setFocusProxy(field);
    column->addWidget(sheet);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    sheet->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    ASSERT_TRUE(sheet->hasFocus()) << "Qt's own answer follows the proxy";
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(sheet)->state().focused);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(field)->state().focused);
    QList<QObject *> focused;
    test::collectFocusedNodes(QAccessible::queryAccessibleInterface(&window), focused);
    EXPECT_EQ(focused, QList<QObject *>{field});
}

}  // namespace
}  // namespace qorv
