#pragma once
// The thin indeterminate progress bar the tools show while something runs, in the brand colour
// of the current palette (re-read when the palette changes).
#include <QProgressBar>

namespace qorv {

class BusyBar : public QProgressBar {
    Q_OBJECT
public:
    explicit BusyBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace qorv
