#pragma once
// The add-access sheet: one field for an access link or token and an "Add" button. The whole text
// goes through extractSubscription (a link inside a pasted message counts); a link closes the
// surrounding panel with its canonical form, anything else shows the invalid-link text, which
// stays until the next submission or until the field holds a link. The field holds a bearer secret: no suggestions, never logged,
// and the error never repeats the input.
#include <optional>

#include <QWidget>

class QLineEdit;

namespace qorv {

class FilledButton;
class Label;

// The longest text the field takes (a pasted megabyte is cut, not parsed whole).
inline constexpr int kMaxAccessInput = 32767;

class AddSubscriptionSheet : public QWidget {
    Q_OBJECT
public:
    explicit AddSubscriptionSheet(QWidget *parent = nullptr);

    // Parses the field: the canonical link (the panel closes with it), or none (the error shows).
    std::optional<QString> submit();
    QLineEdit *field() const { return field_; }
    // The error text, empty when none is shown.
    QString errorText() const;

signals:
    void linkAccepted(const QString &link);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();
    void retranslate();

    QWidget *box_;
    QLineEdit *field_;
    Label *error_;
    FilledButton *add_;
    bool invalid_ = false;
};

}  // namespace qorv
