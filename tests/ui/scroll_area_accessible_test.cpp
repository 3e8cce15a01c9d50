// A screen reader (or the end-to-end driver) asks a node for its child count and then for each
// child by index, one message at a time; the client's event loop runs in between, so a scroll bar
// may hide before the last request. The scroll area's node must answer such an index, and any
// other outside its children, with no child.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/ui/scroll_area_accessible.h"

namespace qorv {
namespace {

class ScrollAreaAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        installScrollAreaAccessibility();
        window_.resize(200, 200);
        auto *layout = new QVBoxLayout(&window_);
        area_ = new QScrollArea;
        area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        content_ = new QWidget;
        area_->setWidget(content_);
        layout->addWidget(area_);
        window_.show();
        setContentHeight(1000);
    }

    void setContentHeight(int height) {
        content_->resize(100, height);
        QApplication::processEvents();
    }

    QWidget window_;
    QScrollArea *area_ = nullptr;
    QWidget *content_ = nullptr;
};

TEST_F(ScrollAreaAccessibleTest, ListsTheViewportAndTheBarThatShows) {
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(area_);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Client);
    ASSERT_TRUE(area_->verticalScrollBar()->isVisible());
    ASSERT_EQ(node->childCount(), 2);
    ASSERT_NE(node->child(0), nullptr);
    EXPECT_EQ(node->child(0)->object(), area_->viewport());
    ASSERT_NE(node->child(1), nullptr);
    EXPECT_EQ(node->child(1)->object(), area_->verticalScrollBar()->parentWidget());
    EXPECT_EQ(node->indexOfChild(node->child(1)), 1);

    setContentHeight(50);
    ASSERT_FALSE(area_->verticalScrollBar()->isVisible());
    EXPECT_EQ(node->childCount(), 1);
    EXPECT_EQ(node->child(0)->object(), area_->viewport());
}

TEST_F(ScrollAreaAccessibleTest, AnIndexPastTheChildrenHasNoChild) {
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(area_);
    ASSERT_NE(node, nullptr);
    const int counted = node->childCount();
    ASSERT_EQ(counted, 2);
    // The bar hides after the count was read: the request for the last child counted is stale.
    setContentHeight(50);
    ASSERT_FALSE(area_->verticalScrollBar()->isVisible());
    for (int index : {counted - 1, counted, counted + 2, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(node->child(index), nullptr);
    }
    EXPECT_EQ(node->child(0)->object(), area_->viewport());
}

}  // namespace
}  // namespace qorv
