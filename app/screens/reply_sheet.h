#pragma once
// The sheet in which a message to a support request is written. It keeps what was typed through
// the page that opened it (on-change), so closing and reopening shows the same text; every edit
// takes a new submission id, while a reopened text that was not edited keeps its id, so a
// second send of an uncertain reply is recognised by the server.
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "base/async.h"

namespace qorv {

class Label;
class LimitedTextEdit;
class PaintedButton;

class ReplySheet : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QString initialText;
        std::optional<QString> initialSubmissionId;
        std::function<void(QString text, QString submissionId)> onChange;
        // Fails with SupportError on a refusal (queueFull shows its own text).
        std::function<Task<>(QString text, QString submissionId)> send;
        // Only when a reply is saved.
        std::function<Task<>()> discard;
    };
    explicit ReplySheet(Props props, QWidget *parent = nullptr);

    const QString &submissionId() const { return submissionId_; }
    bool busy() const { return busy_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    enum class Failure { none, failed, queueFull };
    void edited();
    void sendNow();
    void discardNow();
    static Task<> run(QPointer<ReplySheet> self, std::function<Task<>()> action);
    void finish(std::exception_ptr failure);
    void applyTexts();
    void sync();

    Props props_;
    QString submissionId_;
    bool busy_ = false;
    Failure failure_ = Failure::none;

    LimitedTextEdit *text_;
    Label *error_;
    PaintedButton *send_;
    PaintedButton *discard_ = nullptr;
};

}  // namespace qorv
