#pragma once
// The television's first-run view and its no-access view.
//
// TvOnboardingView owns the pairing server: it starts it when first shown and disposes of it
// with itself. The pairing card shows the QR code of the server's address with the PIN, the
// address and the PIN, or what is missing (a network, or a fresh code after expiry); beside it
// the instructions and the three ways to add an access link with the remote. A link a phone
// submits goes to onSubmit (the home page's import).
//
// TvNoAccessView shows, as a QR code for a phone, where to ask for access: the support chat bot
// or the help page; the two buttons switch between them (nothing opens on the TV itself).
#include <functional>
#include <memory>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "app/surfaces/tv/tv_pairing_server.h"

class QBoxLayout;

namespace qorv {

class Label;
class PaintedButton;
class TvCapsule;
class TvIconButton;
class TvQrView;
class TvScrollColumn;

class TvOnboardingView : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::function<void(QString link)> onSubmit;
        std::function<void()> onSettings;
        std::function<void()> onPaste;
        std::function<void()> onManual;
        std::function<void()> onNoAccess;
        // The pairing server's options (tests inject the address finder and the clock).
        TvPairingOptions pairing;
    };
    explicit TvOnboardingView(Props props, QWidget *parent = nullptr);
    ~TvOnboardingView() override;

    LocalTvPairingServer *server() const { return server_; }
    TvQrView *qr() const { return qr_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startServer();
    void refresh();
    // Sizes the row of the card and the column to the space below the top row.
    void layoutRow();

    Props props_;
    LocalTvPairingServer *server_ = nullptr;
    bool started_ = false;
    TvCapsule *settings_;
    QWidget *bodyArea_;
    QWidget *rowBox_;
    QWidget *card_;
    TvScrollColumn *cardScroll_;
    TvScrollColumn *columnScroll_;
    QWidget *qrBox_;
    TvQrView *qr_;
    QWidget *noNetwork_;
    Label *step1_;
    Label *step2_;
    Label *pin_;
    QWidget *refresh_;
    PaintedButton *refreshButton_;
    Label *title_;
    Label *body_;
    TvIconButton *manual_;
    TvIconButton *paste_;
    PaintedButton *noAccess_;
};

struct TvNoAccessLinks {
    QUrl bot;
    QUrl site;  // the help page's FAQ section
    static TvNoAccessLinks builtIn();
};

class TvNoAccessView : public QWidget {
    Q_OBJECT
public:
    explicit TvNoAccessView(TvNoAccessLinks links = TvNoAccessLinks::builtIn(), QWidget *parent = nullptr);
    bool showSite() const { return showSite_; }
    // The link the QR code shows now.
    QUrl currentLink() const { return showSite_ ? links_.site : links_.bot; }
    TvQrView *qr() const { return qr_; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    TvNoAccessLinks links_;
    bool showSite_ = false;
    QBoxLayout *buttonRow_;
    PaintedButton *bot_;
    PaintedButton *site_;
    TvQrView *qr_;
    Label *link_;
    Label *body_;
};

}  // namespace qorv
