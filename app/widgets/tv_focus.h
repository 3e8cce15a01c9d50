#pragma once
// Remote-control focus on a television: the only input is a D-pad, select and back.
//
// - TvFocusFrame draws the focus ring (a glow and an accent outline 6 px outside the box) around
//   its whole box while it holds the focus, or, when it follows descendants, around whichever
//   control inside it holds the focus; a nested frame takes the ring over. Focused frames zoom
//   to 1.03 (not with animations off). Select keys run onActivate; onKey is asked first. A
//   frame that is a stop itself takes the role and name of what it wraps for assistive
//   technology; a control inside a frame that disables itself keeps the focus.
// - tvFocusable wraps a control in such a frame in TV mode (and lets text fields leave with
//   Up/Down); elsewhere it returns the control unchanged.
// - TvPanelFrame is a side panel's focus scope: arrows move in view order and wrap, Escape and
//   the remote's back key go back, Select activates the focused control.
// - TvPanelPage gives a panel page its first focus and, with remoteScroll, lets Up/Down page
//   through long content before the first control takes the focus.
//
// One application-wide key router (installed with the first frame) sends arrow keys through the
// frames' onKey handlers and the page's remote scrolling before moving the focus geometrically
// (in view order inside a panel). It acts only where the UI context says TV. Its rules (where an
// arrow goes, who keeps the focus) are in tv_focus_rules.h; the ring's drawing in tv_focus_ring.h.
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

class QGraphicsEffect;
class QKeyEvent;
class QVariantAnimation;

namespace qorv {

// Installs the application-wide key router (idempotent). Every frame and panel page does it; a
// TV root without either calls it itself.
void installTvKeyRouter();

// What a key handler did with a key.
enum class KeyResult { ignored, handled };
using TvKeyHandler = std::function<KeyResult(QKeyEvent &)>;

// Enter, Return, Select, Space and the game pad's A button (see setTvGameButtonAKey).
bool isTvActivateKey(int key);
// Qt has no key code for a game pad's A button; a platform layer that maps one names it here.
void setTvGameButtonAKey(int key);

class TvFocusFrame : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::function<void()> onActivate;
        // The label of the frame's focus node ("tv-toggle"); tests and handlers find nodes by it.
        QString focusNode;
        bool autofocus = false;
        bool followFocusedDescendant = false;
        bool scaleOnFocus = true;
        double ringRadius = 16;
        TvKeyHandler onKey;
    };

    // Takes `child`.
    TvFocusFrame(QWidget *child, Props props, QWidget *parent = nullptr);
    ~TvFocusFrame() override;

    QWidget *child() const { return child_; }
    const Props &props() const { return props_; }
    void setOnActivate(std::function<void()> onActivate) { props_.onActivate = std::move(onActivate); }

    bool focused() const { return focused_; }
    // Where the ring is drawn now, in frame coordinates (none: no ring): the focused descendant,
    // or the held box while the frame itself is focused. The frame keeps 9 px of room around
    // the box for it.
    std::optional<QRect> ringRect() const;
    double scale() const { return scale_; }

    // The frame that holds `widget` (the widget itself when it is a frame), or null.
    static TvFocusFrame *enclosing(const QWidget *widget);
    // The widget labelled `node` at or below `root` (a frame's focus node, else an object name).
    static QWidget *findNode(const QWidget *root, const QString &node);

    // Asks onKey; then, focused or not, select keys with an onActivate.
    KeyResult handleKey(QKeyEvent &event);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Qt hands the focus on along its own chain when the focused control is disabled or hidden
    // (and on Tab); on a television that chain runs through the page under an open panel.
    bool focusNextPrevChild(bool next) override;

private:
    void watchGeometry(QWidget *focused);
    void setFocused(bool focused);
    void recomputeLater();
    void recompute();
    void animateScale();
    void repaintRing();

    QWidget *child_;
    Props props_;
    bool focused_ = false;
    std::optional<QRect> descendantRect_;
    double scale_ = 1.0;
    bool autofocusDone_ = false;
    bool recomputeQueued_ = false;
    QGraphicsEffect *effect_ = nullptr;
    QVariantAnimation *zoom_ = nullptr;
    QMetaObject::Connection focusListener_;
    // The focused control and the boxes up to the frame, watched for geometry changes.
    QList<QPointer<QWidget>> watched_;
};

// In TV mode (UiContext of `context`), `view` in a following, zooming frame with ring radius 16;
// text fields first get Up/Down to the previous/next control. Otherwise `view` itself.
QWidget *tvFocusable(const QWidget *context, QWidget *view);

// The focus scope of a TV side panel.
class TvPanelFrame : public QWidget {
    Q_OBJECT
public:
    explicit TvPanelFrame(QWidget *child, QWidget *parent = nullptr);
    TvFocusFrame *frame() const { return frame_; }
    // The panel that holds `widget`, or null.
    static TvPanelFrame *enclosing(const QWidget *widget);

private:
    TvFocusFrame *frame_;
};

class TvPanelPage : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::optional<QString> openerKey;
        bool remoteScroll = false;
    };
    // Takes `page`.
    TvPanelPage(QWidget *page, Props props, QWidget *parent = nullptr);

    QWidget *page() const { return page_; }
    const Props &props() const { return props_; }
    // Before the page first shows: the client panel hands a page that wraps itself its opener.
    void setProps(Props props);

    // The key of the control holding the focus: its own object name, else the nearest named
    // ancestor's below this page; none when the focus is elsewhere or nothing is named.
    std::optional<QString> focusedControlKey() const;
    std::optional<QString> controlKey(const QWidget *widget) const;
    // The first control the D-pad can reach, in view order.
    QWidget *firstControl() const;

    static TvPanelPage *enclosing(const QWidget *widget);
    // The control the page gives the focus first: the one that opened the page above (openerKey),
    // else the page itself when it is read from the top, else its marked first control
    // (markFirstFocus), else its first control; null without one.
    QWidget *firstFocusTarget() const;
    // Gives the page its first focus now; the route and the panel do when the page shows, so that
    // the focus moves straight across. The page does it after its first frame only when the focus
    // has not reached the route by then.
    void focusFirst();
    // Up/Down while the page (or, for Up, its first control) holds the focus.
    KeyResult scrollWithRemote(QKeyEvent &event);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scrollTo(int value);

    QWidget *page_;
    Props props_;
    bool focusedOnce_ = false;
    QVariantAnimation *scroll_ = nullptr;
};

// The TV pages' scrolling steps, pure: the offset that shows `first` at the bottom of the
// viewport (clamped to 0 … max), and the next offset for a step down or up.
struct RemoteScroll {
    static double limit(std::optional<double> firstBottom, double viewport, double max);
    static double step(double value, double viewport, double limit, bool down);
};

}  // namespace qorv
