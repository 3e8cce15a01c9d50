#pragma once
// The "What's new" button: opens the release notes in a client panel of their own, as plain
// text laid out left to right. On a television the notes take the focus and the arrow keys
// scroll the panel one line at a time.
#include <QString>

#include "app/screens/update_controls.h"

namespace qorv {

class ReleaseNotesButton : public UpdateButton {
    Q_OBJECT
public:
    explicit ReleaseNotesButton(QString notes, QWidget *parent = nullptr);
    const QString &notes() const { return notes_; }
    void setNotes(QString notes);

protected:
    void changeEvent(QEvent *event) override;

private:
    void open();
    void applyLabel();
    QString notes_;
};

// The page of the notes panel (key "release-notes-body" on its text).
QWidget *buildReleaseNotesPage(const QString &notes, QWidget *parent = nullptr);

}  // namespace qorv
