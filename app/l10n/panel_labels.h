#pragma once
// Texts of the panel shell's standard controls (the back button's tooltip and the close
// button's label). Qt ships no translations of these for every language we support (none for
// hi, id, ur, vi), so the app carries its own for all 20.
#include <QString>
#include <QStringView>

namespace qorv {

struct PanelLabels {
    QString back;
    QString close;
};

// The labels of a language code ("ar" … "zh"); English for any other code.
PanelLabels panelLabels(QStringView languageCode);

}  // namespace qorv
