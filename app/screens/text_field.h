#pragma once
// A one-line text field in the colours of the current palette (re-read when painting, so a theme
// change, which repaints the tree, reaches it). Its text is plain by nature; it keeps the inner
// padding of the app's other fields, and on a television the sizes read at a distance.
#include <QLineEdit>

namespace qorv {

class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace qorv
