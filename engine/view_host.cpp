#include "view_host.h"

#include <QVBoxLayout>

namespace qorv::engine {

ViewHost::ViewHost(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

ViewHost::~ViewHost() = default;

void ViewHost::setRootView(QWidget *root) {
    if (root == root_) return;
    if (QWidget *old = root_) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();  // still our child: goes with us if we go first
    }
    root_ = root;
    if (root) {
        layout()->addWidget(root);
        root->show();  // shown with the host; a hidden host keeps it hidden
    }
    emit rootViewChanged(root);
}

void ViewHost::forceRedraw() {
    if (root_) root_->update();
    update();
    if (isVisible()) repaint();
    emit redrawRequested();
}

}  // namespace qorv::engine
