#pragma once
// The appearance row of the settings sheet. Desktop: a caption over three segments (System,
// Light, Dark); pressing one chooses it, also when it is already chosen. Television: a list row
// that opens a radio page inside the surrounding panel; choosing the current mode there does
// nothing, another one clicks and chooses. Both follow the choice while shown.
#include <QPointer>
#include <QWidget>

#include "app/ui/theme_choice.h"

namespace qorv {

class ListRow;
class Label;
class SegmentButton;

class ThemeRow : public QWidget {
    Q_OBJECT
public:
    explicit ThemeRow(ThemeChoice *choice, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void refresh();
    void openTvPage();

    QPointer<ThemeChoice> choice_;
    bool builtForTv_ = false;
    bool built_ = false;
    Label *caption_ = nullptr;
    SegmentButton *segments_[3] = {};
    ListRow *tvRow_ = nullptr;
};

// The three modes in the order they are listed, with their keys and labels.
QString themeModeLabel(const class L10n &l10n, ThemeMode mode);

}  // namespace qorv
