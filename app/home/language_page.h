#pragma once
// The desktop language page: "System" (follow the system's languages) and the 20 languages by
// their own names; a check marks the choice in force (a stored deprecated code such as "iw" marks
// its current form), a globe the others. Tapping a row chooses it; the page follows the choice.
#include <QWidget>

class QVBoxLayout;

namespace qorv {

class DesktopLocale;

class DesktopLanguagePage : public QWidget {
    Q_OBJECT
public:
    // None: the desktop surfaces' process-wide choice.
    explicit DesktopLanguagePage(DesktopLocale *locale = nullptr, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    DesktopLocale *locale_;
    QVBoxLayout *column_;
};

}  // namespace qorv
