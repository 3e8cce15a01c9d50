#pragma once
// The settings sheet's version row and the version page it opens. Both follow the watcher
// themselves; their actions reach it only through beginInstall, later and checkNow.
//
//   auto *row = new SettingsVersion(watch, parent);   // inside the settings panel's page
//
// Activating the row pushes the version page onto the surrounding client panel.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace qorv {

class Label;
class NotesText;
class UpdateButton;
class UpdateWatch;

class SettingsVersion : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsVersion(UpdateWatch &watch, QWidget *parent = nullptr);

    // The subtitle on a television (the version status), empty when none.
    QString subtitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void openPage();
    void refresh();

    QPointer<UpdateWatch> watch_;
};

class VersionPage : public QWidget {
    Q_OBJECT
public:
    explicit VersionPage(UpdateWatch &watch, QWidget *parent = nullptr);

    // Whether the installed version stands under its label (large text).
    bool stacked() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void apply();

    QPointer<UpdateWatch> watch_;
    QWidget *stackedBlock_ = nullptr;
    Label *stackedLabel_ = nullptr;
    Label *stackedValue_ = nullptr;
    QWidget *row_ = nullptr;
    Label *rowLabel_ = nullptr;
    Label *rowValue_ = nullptr;
    QWidget *statusBlock_ = nullptr;
    Label *status_ = nullptr;
    QWidget *offerBlock_ = nullptr;
    NotesText *notes_ = nullptr;
    QWidget *notesGap_ = nullptr;
    // On a television: room between "Update" and "Later" for the focus ring of either.
    QWidget *laterGap_ = nullptr;
    UpdateButton *install_ = nullptr;
    UpdateButton *later_ = nullptr;
    UpdateButton *check_ = nullptr;
    bool focused_ = false;
};

}  // namespace qorv
