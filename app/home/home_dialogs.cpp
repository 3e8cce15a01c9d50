/*
 * Runs the home page's dialogs as coroutines: each opens a route or panel, waits for it to close
 * and hands back the answer, if it has one. A missing page, or a route closed without an answer,
 * yields false or no value. After a confirmed removal and after a typed or scanned link, the
 * return of the focus is held, because the page is about to change. A toast, a change of screen or
 * a time limit then lets it go. releaseFocus_ and screenWatch_ carry that hold, and a new hold
 * first ends the one before.
 */
#include "app/home/home_dialogs.h"

#include <utility>
#include <variant>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/home/home_page.h"
#include "app/screens/add_access_sheet.h"
#include "app/screens/no_access.h"
#include "app/screens/qr_scan_page.h"
#include "app/screens/settings_sheet.h"
#include "app/support/support_stores.h"
#include "app/surfaces/desktop_widgets.h"
#include "app/surfaces/tv/tv_language.h"
#include "app/ui/focus_order.h"
#include "app/ui/navigator.h"
#include "app/ui/ui_context.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "app/widgets/presentation.h"
#include "app/widgets/toast.h"
#include "app/widgets/tv_focus.h"

namespace qorv {

namespace {

// How long the focus waits on a closed route for what its answer does at most.
constexpr int kHoldMs = 10000;

constexpr double kRequestsBoxShare = 0.55;

// Takes a pointer to an L10n method rather than a finished string, so each call of the builder
// reads the title in the context's current language.
TitleFn titleOf(QString (L10n::*text)() const) {
    return [text](const UiContext &ui) -> std::optional<QString> { return (ui.l10n().*text)(); };
}

// "Replace connection?" / "Remove connection?": a card over the dimmed page; the action answers
// true, Cancel, back and a tap beside the card false.
class ConfirmRoute : public Route {
public:
    explicit ConfirmRoute(bool remove, QWidget *parent = nullptr) : Route(parent) {
        setObjectName(remove ? QStringLiteral("confirmRemove") : QStringLiteral("confirmReplace"));
        const L10n &l10n = UiContext::of(parent).l10n();
        // On a television the card is read at a distance, like the side panels.
        tv_ = UiContext::of(parent).tv();
        if (tv_) {
            // Made before the card and its children, which can then find this context above them.
            // The scale multiplies the surrounding one: 1.2 becomes 1.38.
            auto *ui = new UiContext(this);
            ui->setTextScale(UiContext::of(parent).textScale() * 1.15);
            ui->setControlSizes(tvPanelControlSizes());
        }
        card_ = new QWidget(this);
        card_->setObjectName(QStringLiteral("confirmCard"));
        auto *column = new QVBoxLayout(card_);
        column->setContentsMargins(20, 18, 20, 14);
        column->setSpacing(8);
        column->addWidget(new Label({.text = remove ? l10n.removeTitle() : l10n.replaceTitle(), .pixelSize = 16,
                                     .weight = 600},
                                    card_));
        column->addWidget(new Label({.text = remove ? l10n.removeBody() : l10n.replaceBody(), .tone = Tone::muted,
                                     .pixelSize = 13, .lineHeight = 1.35},
                                    card_));
        column->addSpacing(6);
        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto *cancel = new TextButton({.label = l10n.cancel(), .pixelSize = 13, .foreground = Tone::muted}, card_);
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        // Removal gets the danger colour; for a replacement no colour is passed and the button
        // uses its own.
        auto *action = new FilledButton({.label = remove ? l10n.removeAction() : l10n.replace(), .pixelSize = 13,
                                         .weight = 600, .height = 34, .radius = 8,
                                         .background = remove ? std::optional<Tone>(Tone::danger) : std::nullopt},
                                        card_);
        action->setObjectName(QStringLiteral("confirmAction"));
        // On a television each button carries the remote's focus ring.
        buttons->addWidget(tvFocusable(card_, cancel));
        buttons->addWidget(tvFocusable(card_, action));
        column->addLayout(buttons);
        // Both answers must be a std::any holding exactly a bool, since confirm() casts to that
        // type and takes anything else as no.
        QObject::connect(cancel, &QAbstractButton::clicked, this, [this] { pop(std::any(false)); });
        QObject::connect(action, &QAbstractButton::clicked, this, [this] { pop(std::any(true)); });
        // A destructive question starts on the answer that keeps things as they are.
        markFirstFocus(remove ? static_cast<QWidget *>(cancel) : action);
    }
    // The page underneath has to stay visible, as this route only dims it.
    bool opaque() const override { return false; }

protected:
    // Places the card in the centre, at a width capped by the window. A desktop width of 390 gives
    // min(358, 340) = 340 and x = 25; a television 1920 wide gives min(1792, 520) = 520.
    void resizeEvent(QResizeEvent *event) override {
        Route::resizeEvent(event);
        // A television keeps the screen's outer insets (64 px at the sides when wide, else 32).
        const int w = tv_ ? std::min(width() - 2 * (width() >= 800 ? 64 : 32), 520) : std::min(width() - 32, 340);
        // The wrapped texts make the height depend on the width. A layout without such items
        // answers -1, and then the plain size hint serves.
        const int h = card_->layout()->heightForWidth(w) > 0 ? card_->layout()->heightForWidth(w)
                                                             : card_->sizeHint().height();
        card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }
    // The route paints the card's background itself, from card_'s geometry; card_ only holds the
    // contents. The half-pixel inset puts the 1 px border on whole pixels.
    void paintEvent(QPaintEvent *) override {
        const Palette &palette = UiContext::of(this).palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
        painter.setPen(QPen(palette.border, 1));
        painter.setBrush(palette.surface);
        painter.drawRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    // Empty but needed: the inherited handler would ignore the press and let it travel on to the
    // parent. Accepting it also brings the matching release here.
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *card_;
    bool tv_ = false;
};

// Clicks on the card's bare areas reach this handler too, because a plain QWidget passes them to
// its parent, so the position decides whether the question closes.
void ConfirmRoute::mouseReleaseEvent(QMouseEvent *event) {
    if (!card_->geometry().contains(event->position().toPoint())) pop(std::any(false));
}

}  // namespace

// Shared by both questions. It resumes only when the route has closed, and no navigator means the
// answer is no.
Task<bool> PageDialogs::confirm(bool remove) {
    Navigator *nav = page_ ? Navigator::of(page_) : nullptr;
    if (!nav) co_return false;
    auto *route = new ConfirmRoute(remove, nav);
    SharedFuture<RouteResult> done = nav->push(route, motion(page_, 120));
    const RouteResult result = co_await done;
    if (!result) co_return false;
    // The pointer form of any_cast gives null for another type instead of throwing.
    const bool *yes = std::any_cast<bool>(&*result);
    // Only a confirmed removal holds the focus here; a declined one leaves the page as it was, so
    // the focus can return at once.
    if (remove && yes && *yes) holdFocusUntilThePageChanges();
    co_return yes && *yes;
}

Task<bool> PageDialogs::confirmReplace() { return confirm(false); }
Task<bool> PageDialogs::confirmRemove() { return confirm(true); }

// Gives the link entered in the sheet, or nothing when the panel closes without one. What is done
// with the link is up to the caller.
Task<std::optional<QString>> PageDialogs::enterManually() {
    if (!page_) co_return std::nullopt;
    const QString title = UiContext::of(page_).l10n().manualTitle();
    auto open = showClientPanel<QString>(
        page_, [](ClientPanelState &panel) -> QWidget * { return new AddSubscriptionSheet(&panel); }, title,
        {.titleBuilder = titleOf(&L10n::manualTitle)});
    std::optional<QString> link = co_await open;
    // Held only when there is a link, since a cancelled sheet changes nothing on the page.
    if (link) holdFocusUntilThePageChanges();
    co_return link;
}

Task<std::optional<QString>> PageDialogs::scan() {
    Navigator *nav = page_ ? Navigator::of(page_) : nullptr;
    if (!nav) co_return std::nullopt;
    // The source stays null when no factory is set, and the scanner page opens all the same.
    std::unique_ptr<QrScanSource> source = options_.scanSource ? options_.scanSource() : nullptr;
    auto *route = new ScannerPage(std::move(source), nav);
    SharedFuture<RouteResult> done = nav->push(route, motion(page_, 160));
    const RouteResult result = co_await done;
    if (!result) co_return std::nullopt;
    // A result of another type counts as no link and falls through to the empty answer below.
    if (const QString *link = std::any_cast<QString>(&*result)) {
        std::optional<QString> out(*link);
        holdFocusUntilThePageChanges();
        co_return out;
    }
    co_return std::nullopt;
}

namespace {
// The language list: on a television the TV language choice, on the desktop the desktop one.
QWidget *languagePage(ClientPanelState &panel) {
    if (UiContext::of(&panel).tv()) return new TvLanguagePage(nullptr, &panel);
    return new DesktopLanguagePage(nullptr, &panel);
}
}  // namespace

// An empty request carries no link, so the sheet is told there is no access and gets no requests
// page.
Task<std::optional<QString>> PageDialogs::openSettings() { return openSettings(SettingsRequest{}); }

// Collects the sheet's inputs from the options and the request when it opens. The page builders
// capture copies, because they may run long after this point, when the user opens a page from the
// sheet.
Task<std::optional<QString>> PageDialogs::openSettings(SettingsRequest request) {
    if (!page_) co_return std::nullopt;
    SettingsSheet::Props props;
    props.hasAccess = request.link.has_value();
    props.theme = options_.theme;
    props.versionRow = options_.versionRow;
    props.quit = options_.quit ? options_.quit : std::function<void()>(quitDesktop);
    props.languagePage = languagePage;
    if (auto report = options_.reportPage) {
        // Copied out so that the report page gets the epoch of this request, even if the identity
        // has changed by the time it is built.
        const std::int64_t epoch = request.identityEpoch;
        props.reportPage = [report, epoch](ClientPanelState &panel) { return report(panel, epoch); };
    }
    // The requests page only for a link whose support client exists.
    std::optional<SupportClient> client;
    if (request.link && options_.support) client = options_.support->clientFor(*request.link);
    if (client && options_.requestsPage) {
        auto requests = options_.requestsPage;
        const QString link = *request.link;
        // Measured once, on opening; the box keeps this height if the work area changes while the
        // sheet is open.
        const int boxHeight = requestsBoxHeight(workArea());
        SupportClient c = *client;
        props.requestsPage = [requests, link, boxHeight, c](ClientPanelState &panel) -> QWidget * {
            auto *box = new QWidget(&panel);
            box->setFixedHeight(boxHeight);
            auto *layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            // Without an inner page the box stays empty but keeps its fixed height.
            if (QWidget *inner = requests(panel, c, link)) {
                inner->setParent(box);
                layout->addWidget(inner);
            }
            return box;
        };
    }
    const QString title = UiContext::of(page_).l10n().settings();
    auto open = showClientPanel<QString>(
        page_, [props](ClientPanelState &panel) -> QWidget * { return new SettingsSheet(props, &panel); }, title,
        {.showTitle = false, .titleBuilder = titleOf(&L10n::settings)});
    co_return co_await open;
}

// Opens the details for the stored link. Without a link or support stores the client stays empty,
// and the panel then hides the route estimate.
Task<> PageDialogs::openDetails(HomeController &home) {
    if (!page_) co_return;
    std::optional<SupportClient> client;
    if (home.storedLink() && options_.support) client = options_.support->clientFor(*home.storedLink());
    QPointer<HomeController> weak(&home);
    // Tools given in the options replace the standard set as a whole; the two are not merged.
    DetailsTools tools = options_.tools ? *options_.tools : standardDetailsTools(options_.reportDomain);
    const UiContext &ui = UiContext::of(page_);
    auto open = showClientPanel<std::monostate>(
        page_,
        [weak, client, tools](ClientPanelState &panel) -> QWidget * {
            // The controller may have gone between this call and the building of the panel, so an
            // empty widget takes its place.
            if (!weak) return new QWidget(&panel);
            return new DetailsPanel(*weak, client, tools, &panel);
        },
        ui.l10n().detailsShow(), {.showTitle = false, .titleBuilder = titleOf(&L10n::detailsShow), .tvReadFromTop = ui.tv()});
    co_await open;
}

Task<> PageDialogs::openNoAccess() {
    if (!page_) co_return;
    auto open = showNoAccess(page_);
    co_await open;
}

Task<> PageDialogs::openLanguage() {
    if (!page_) co_return;
    const QString title = UiContext::of(page_).l10n().settingsLanguage();
    auto open = showClientPanel<std::monostate>(
        page_, languagePage, title,
        {.titleBuilder = titleOf(&L10n::settingsLanguage)});
    co_await open;
}

// The fraction is cut off, not rounded: a height of 801 gives 440.55 and so 440. An empty area
// gives 0.
int PageDialogs::requestsBoxHeight(const QRectF &area) { return static_cast<int>(area.height() * kRequestsBoxShare); }

// An area from the options wins unless it is empty, then the page's screen is used. With neither,
// the result is an empty rectangle.
QRectF PageDialogs::workArea() const {
    if (options_.workArea) {
        const QRectF area = options_.workArea();
        if (!area.isEmpty()) return area;
    }
    if (page_ && page_->screen()) {
        const QScreen *screen = page_->screen();
        // A television uses the whole screen; a desktop leaves out what the system reserves, such
        // as a taskbar.
        return UiContext::of(page_).tv() ? QRectF(screen->geometry()) : QRectF(screen->availableGeometry());
    }
    return {};
}

void PageDialogs::closeRoutesAboveFirst() {
    if (page_)
        if (auto *nav = Navigator::of(page_)) nav->popToFirst();
}

void PageDialogs::toast(ControllerMessage message) {
    if (page_) showQorvToast(page_, messageText(UiContext::of(page_).l10n(), message));
    // Every import ends in a toast ("Access added", or what went wrong); the page the import
    // changed is rebuilt on the turn after the change, so the focus goes back after that.
    QObject::disconnect(screenWatch_);
    // std::exchange empties the member first, so a later toast finds nothing to release again. The
    // call is queued on the application object because the page may be deleted before the next
    // turn.
    if (auto release = std::exchange(releaseFocus_, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(release), Qt::QueuedConnection);
}

// Keeps the navigator from handing the focus back to a page that is about to be rebuilt. Call it
// once an answer that changes the page is known; without a navigator nothing is held.
void PageDialogs::holdFocusUntilThePageChanges() {
    // A hold left from an earlier dialog ends first, as the members have room for one only.
    releaseFocus();
    Navigator *nav = page_ ? Navigator::of(page_) : nullptr;
    if (!nav) return;
    std::function<void()> release = nav->holdHandBack();
    // The member and the timer below each keep a copy, so the function can run a second time and
    // must allow that. The timer calls its own copy, so an old timer leaves a newer hold's entry
    // in releaseFocus_ alone.
    releaseFocus_ = release;
    // The page's screen is rebuilt when the controller's change arrives; the focus goes back on
    // the turn after (to what replaced the page, when it was replaced).
    if (auto *home = qobject_cast<QorvHomePage *>(page_.data())) {
        // The screen is noted now, as the one to compare with later. With the page as context, the
        // connection ends when the page is destroyed.
        screenWatch_ = QObject::connect(home, &QorvHomePage::screenChanged, home, [this, home, screen = home->screen()] {
            // The signal alone is not enough: while the screen is still the noted one, the hold
            // goes on.
            if (home->screen() == screen) return;
            if (auto release = std::exchange(releaseFocus_, {}))
                QMetaObject::invokeMethod(home, std::move(release), Qt::QueuedConnection);
            QObject::disconnect(screenWatch_);
        });
    }
    // An answer that ends without a word (the controller went away, a newer import took over)
    // lets the focus go back after a while all the same.
    QTimer::singleShot(kHoldMs, nav, [release] { release(); });
}

// Ends the hold at once, without waiting a turn, and does nothing when there is none.
void PageDialogs::releaseFocus() {
    QObject::disconnect(screenWatch_);
    // The member is emptied before the call, so code that comes back here during the release finds
    // no hold.
    if (auto release = std::exchange(releaseFocus_, {})) release();
}

}  // namespace qorv
