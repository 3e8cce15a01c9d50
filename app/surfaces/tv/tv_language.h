#pragma once
// The television's language list: one row per supported language (native name, a check on the
// language shown now), no row for following the system. Choosing a row sets the TV language
// choice; the list follows that choice. The first focus lands on the chosen TV language, or on
// the language shown when nothing was chosen.
#include <QPointer>
#include <QWidget>

namespace qorv {

class DesktopLocale;

class TvLanguagePage : public QWidget {
    Q_OBJECT
public:
    // `choice`: the TV language choice; none: DesktopLocale::tv().
    explicit TvLanguagePage(DesktopLocale *choice = nullptr, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QString shownCode() const;

    QPointer<DesktopLocale> choice_;
    bool focused_ = false;
};

}  // namespace qorv
