#pragma once
// The report sheet: what happened (six category chips), for a domain problem the domain and
// whether to share the connection state, an optional comment, and Send. The sheet knows nothing
// of the network: it hands a ReportChoice to its submit function and closes when that answers
// true; false keeps it open with its content (the sender's toasts say why).
//
//   auto *sheet = new ReportSheet({.submitAction = setup.submit, .initialCategory = ...}, parent);
//
// Also here: the multi-line field the sheets share (a length limit that never cuts a surrogate
// pair, 2 to 5 lines high, the palette's colours).
#include <optional>

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include "app/connection/controller/support_road.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;

namespace qorv {

class L10n;
class Label;
class PaintedButton;

inline constexpr qsizetype kReportCommentMaxLength = 2000;  // UTF-16 units

// The catalogue's label of a category; catOther for any other text.
QString categoryLabel(const L10n &l10n, const QString &category);

// `text` cut to at most `limit` UTF-16 units, one less when the cut would split a surrogate pair.
QString cutToLength(const QString &text, qsizetype limit);

// Gives a text input the palette's colours (raised fill, text, muted placeholder, accent
// selection) and follows palette changes.
void followFieldPalette(QWidget *field);

// The sheets' main button: a full-width filled Send.
PaintedButton *makeSheetSendButton(QWidget *parent);

// A plain-text field of 2 to 5 lines with a hint and a length limit.
class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LimitedTextEdit(qsizetype maxLength, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void enforceLimit();
    // 2 to 5: the laid-out lines of every paragraph together.
    int shownLines() const;
    void remeasure();
    int heightForLines(int lines) const;
    qsizetype maxLength_;
    int measuredLines_ = 2;
};

class ReportSheet : public QWidget {
    Q_OBJECT
public:
    struct Props {
        ReportSubmit submitAction;
        std::optional<QString> initialCategory;
        std::optional<QString> initialDomain;
    };
    explicit ReportSheet(Props props, QWidget *parent = nullptr);

    const std::optional<QString> &category() const { return category_; }
    bool busy() const { return busy_; }
    bool domainInvalid() const { return domainInvalid_; }

signals:
    // After a true answer, just before the sheet asks its panel to close.
    void submitted();

protected:
    void changeEvent(QEvent *event) override;

private:
    void select(const QString &category);
    void submit();
    static Task<> submitStep(QPointer<ReportSheet> self, ReportSubmit action, ReportChoice choice);
    void finish(bool accepted);
    void applyTexts();
    void sync();

    ReportSubmit submitAction_;
    std::optional<QString> category_;
    bool domainInvalid_ = false;
    bool busy_ = false;

    Label *heading_;
    std::vector<QAbstractButton *> chips_;
    QWidget *domainBox_;
    Label *domainLabel_;
    QLineEdit *domain_;
    Label *domainError_;
    LimitedTextEdit *comment_;
    QCheckBox *shareConnected_;
    Label *diagnosticsNote_;
    PaintedButton *send_;
};

}  // namespace qorv
