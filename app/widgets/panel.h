#pragma once
// The stacked panel shell in which every secondary page opens. On the desktop the panel is the
// whole popup (a page surface that sizes the window); on a television it is a side panel at the
// right edge over a dimmed page. A panel's first page can stack inner pages; back removes the
// top inner page first and only then closes the panel.
//
//   auto choice = co_await showClientPanel<QString>(this, buildSettings, ui.l10n().settings());
//   if (!alive) co_return;                 // the opener may be gone meanwhile
//
//   // inside a page:
//   ClientPanel::of(this).push(buildLanguages, {.title = ui.l10n().language()});
//   ClientPanel::of(this).close(QStringLiteral("paste"));
#include <any>
#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/ui/navigator.h"
#include "app/ui/ui_context.h"

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace qorv {

class ClientPanelState;
class Label;
class PaintedButton;
class PageSurface;

// Builds a page; the panel parents it.
using PageBuilder = std::function<QWidget *(ClientPanelState &panel)>;
// A title from the context the page shows in; none: fall back to the next source.
using TitleFn = std::function<std::optional<QString>(const UiContext &)>;

struct ClientPanelOptions {
    bool showTitle = true;
    TitleFn titleBuilder;
    bool tvReadFromTop = false;
};

struct PushOptions {
    std::optional<QString> title;
    TitleFn titleBuilder;
};

// The panel's header: back, title, close.
class ClientPanelHeader : public QWidget {
    Q_OBJECT
public:
    struct Props {
        bool desktop = true;
        bool tv = false;
        int inset = 12;
        std::optional<QString> title;
        bool back = false;
        bool close = false;
        bool operator==(const Props &) const = default;
    };
    explicit ClientPanelHeader(QWidget *parent = nullptr);
    void setProps(const Props &props);
    // The header's control that holds the focus for a page without a control yet: Back, else
    // Close; null when neither shows.
    QWidget *holdingControl() const;

signals:
    void backRequested();
    void closeRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLabels();
    void frameForTv();
    Props props_;
    PaintedButton *back_;
    PaintedButton *close_;
    // What the row holds for each control: the control, or on a television its focus frame.
    QWidget *backItem_;
    QWidget *closeItem_;
    Label *title_;
};

class ClientPanelState : public QWidget {
    Q_OBJECT
public:
    ClientPanelState(PageBuilder builder, QString title, ClientPanelOptions options, QWidget *parent = nullptr);
    ~ClientPanelState() override;

    // Adds an inner page on top (the scroll jumps to the top).
    void push(PageBuilder builder, PushOptions options = {});
    // Removes the top inner page; nothing at all without one.
    void back();
    int innerPages() const { return static_cast<int>(pages_.size()); }

    // Closes the panel with a result for its opener (or none).
    template <typename T>
    void close(T value) {
        closeWith(std::any(std::move(value)));
    }
    void close() { closeWith(std::nullopt); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The title of step "top page, then titleBuilder, then title".
    QString resolvedTitle() const;
    QScrollArea *body() const { return scroll_; }
    QWidget *currentPage() const { return page_; }
    // The key of the control to focus when the current page shows (set by back, cleared by push).
    const std::optional<QString> &refocusKey() const { return refocusKey_; }

    // Where the focus goes when the current page shows: the control that opened the page above,
    // else the page's first focus (on a television the page read from the top itself); a page
    // without a control yet gives it to the header's Back or Close (on a television's first page,
    // to the page itself, named by the panel).
    QWidget *firstFocusTarget();
    // The focus rests on the page itself, where the panel put it for a page that had no control
    // yet (a television's first page), and the user has not moved it since: the page gives its
    // first control the focus once it has one. (The header's Back or Close is a control: it keeps
    // the focus.)
    bool holdsFocusForPage() const;
    // The header's Back, else its Close, when shown: where a page's focus goes with no control left.
    QWidget *holdingControl() const;

signals:
    void pagesChanged();
    // The natural height of the page shown may have changed.
    void contentHeightChanged();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct InnerPage {
        PageBuilder builder;
        std::optional<QString> opener;
        TitleFn title;
    };
    void closeWith(std::optional<std::any> result);
    void rebuild();
    void refreshHeader();
    void scrollToTop();
    void syncBodyBar();
    // The first focus of the page as it is; null without a control.
    QWidget *pageFirstFocus() const;

    PageBuilder builder_;
    QString title_;
    ClientPanelOptions options_;
    std::vector<InnerPage> pages_;
    std::optional<QString> refocusKey_;
    ClientPanelHeader *header_;
    QScrollArea *scroll_;
    QWidget *bodyContent_;
    QVBoxLayout *bodyLayout_;
    QPointer<QWidget> page_;
    // Holds the focus for a page without a control (header control or the page itself).
    QPointer<QWidget> holding_;
};

// Lookups from inside a panel's pages.
struct ClientPanel {
    // The nearest enclosing panel, or null.
    static ClientPanelState *maybeOf(const QWidget *widget);
    // The same, which must exist (asserts in debug builds; a release build gets a detached panel
    // on which every call does nothing).
    static ClientPanelState &of(const QWidget *widget);
};

// The sizes the TV side panel gives list rows and buttons, read at a distance.
ControlSizes tvPanelControlSizes();

// The TV side panel's corner radii: 22 px all round on a tablet-sized or wide window, else
// 28 px at the top and square at the bottom.
struct PanelCorners {
    double top = 0;
    double bottom = 0;
    bool operator==(const PanelCorners &) const = default;
};
PanelCorners tvPanelCorners(QSize window);

// The route that holds a panel: a page surface on the desktop, a side box on a television.
class ClientPanelRoute : public Route {
    Q_OBJECT
public:
    ClientPanelRoute(PageBuilder builder, QString title, ClientPanelOptions options, bool tv, Navigator *navigator);
    ClientPanelState *panel() const { return panel_; }
    bool opaque() const override { return !tv_; }
    // Back removes inner pages first; without them it closes the panel.
    void handleBack() override;
    // The panel's first focus (ClientPanelState::firstFocusTarget).
    QWidget *firstFocus() const override;

    // On a television: the side box as shown now (its height animates towards the panel's).
    QWidget *tvBox() const { return tvBox_; }
    PanelCorners corners() const { return corners_; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();
    void applyBoxGeometry();
    int tvTargetHeight(int width, int limit) const;
    bool tv_;
    ClientPanelState *panel_;
    PageSurface *surface_ = nullptr;
    QWidget *tvBox_ = nullptr;
    // The side box: where it stands, the height shown now and its animations.
    int boxLeft_ = 0;
    int boxTop_ = 0;
    int boxWidth_ = 0;
    int shownHeight_ = 0;
    bool placed_ = false;
    QVariantAnimation *heightAnimation_ = nullptr;
    PanelCorners corners_;
    PanelCorners cornerFrom_;
    PanelCorners cornerTarget_;
    bool cornersSet_ = false;
    QVariantAnimation *shapeAnimation_ = nullptr;
};

inline constexpr int kPanelTransitionMs = 160;

namespace detail {
// Opens the panel over the navigator that holds `context`; without one the result is none at once.
SharedFuture<RouteResult> openClientPanel(QWidget *context, PageBuilder builder, QString title,
                                          ClientPanelOptions options);
}  // namespace detail

// Opens a panel and completes when it closes: with the value a page closed it with, or none (back,
// close, a value of another type, or the navigator destroyed).
template <typename T>
Task<std::optional<T>> showClientPanel(QWidget *context, PageBuilder builder, QString title,
                                       ClientPanelOptions options = {}) {
    SharedFuture<RouteResult> done = detail::openClientPanel(context, std::move(builder), std::move(title),
                                                             std::move(options));
    RouteResult result = co_await done;
    if (!result) co_return std::nullopt;
    if (const T *value = std::any_cast<T>(&*result)) {
        std::optional<T> out(*value);
        co_return out;
    }
    co_return std::nullopt;
}

}  // namespace qorv
