#pragma once
// A one-line text field in the colours of the current palette (re-read when painting, so a theme
// change, which repaints the tree, reaches it). Its text is plain by nature.
#include <QLineEdit>

namespace qorv {

class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace qorv
