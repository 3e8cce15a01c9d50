/*
 * Gives a widget and everything below it shared presentation values such as theme, language, text
 * scale and clock. A context is a direct child object of its owner widget, and contexts nest as
 * the widgets do. A getter returns the context's own value if one was set, otherwise asks the
 * nearest context above, and ends at a default. Setters store an override and, apart from the
 * clock, signal a change; signals from above are passed on where the subtree has no override of
 * its own. Widgets reach their context through find or of.
 */
#include "app/ui/ui_context.h"

#include <QEvent>
#include <QWidget>

#include "app/l10n/lookup.h"
#include "app/ui/button_activation.h"
#include "app/ui/focus_order.h"
#include "app/ui/proxied_focus_accessible.h"
#include "app/ui/theme_style.h"

namespace qorv {

UiContext::UiContext(QWidget *owner) : QObject(owner), owner_(owner) {
    Q_ASSERT(owner);
    setObjectName(QStringLiteral("qorv-ui-context"));
    // The owner can be moved to another parent later; the filter notices that and links this
    // context anew.
    owner_->installEventFilter(this);
    attachToParent();
    // Views drawn from a palette want the platform's check boxes and scroll bars in it too.
    installThemeStyle();
    // Every button of the views answers Enter and its accessibility actions as a click.
    installButtonActivation();
    installProxiedFocusAccessibility();
    installFocusInputTracking();
}

UiContext::~UiContext() = default;

// Starts at the widget itself and climbs, so the nearest context wins. Only direct children are
// searched: a recursive search could return the context of a view further down.
UiContext *UiContext::find(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *c = w->findChild<UiContext *>(QString(), Qt::FindDirectChildrenOnly)) return c;
    }
    return nullptr;
}

// A missing context stops a debug build; where asserts are compiled out, the caller gets the
// defaults instead.
const UiContext &UiContext::of(const QWidget *widget) {
    if (auto *c = find(widget)) return *c;
    Q_ASSERT_X(false, "UiContext::of", "no UiContext above this widget");
    return fallback();
}

const UiContext &UiContext::fallback() {
    // A detached provider of the defaults; lives for the process.
    static auto *host = new QWidget;
    static auto *context = [] {
        auto *c = new UiContext(host);
        // Both values must be set here, since l10nShared and theme read them from the fallback
        // without a check. setTheme is used because setPalette calls theme(), which would enter
        // fallback() again while this static is still being initialised.
        c->setL10n(std::shared_ptr<const L10n>(lookupL10n(QStringLiteral("en"))), Qt::LeftToRight);
        c->setTheme(buildTheme(Palette::dark(), Brightness::dark));
        return c;
    }();
    return *context;
}

// Without an attached parent the search is repeated on each call, so a context added to an
// ancestor later still supplies its values.
const UiContext *UiContext::parentContext() const {
    if (parent_) return parent_;
    return owner_->parentWidget() ? find(owner_->parentWidget()) : nullptr;
}

void UiContext::attachToParent() {
    // Cuts the links to the former parent, which would otherwise keep sending its changes here. On
    // the first call the handles are empty and this does nothing.
    for (auto &c : parentConnections_) disconnect(c);
    // The search begins at the owner's parent; from the owner it would find this context itself.
    parent_ = owner_->parentWidget() ? find(owner_->parentWidget()) : nullptr;
    if (!parent_) return;
    // Changes above pass down unless this subtree overrides the value.
    parentConnections_[0] = connect(parent_, &UiContext::paletteChanged, this, [this] {
        if (!theme_) emit paletteChanged();
    });
    parentConnections_[1] = connect(parent_, &UiContext::localeChanged, this, [this] {
        if (!l10n_) emit localeChanged();
    });
    parentConnections_[2] = connect(parent_, &UiContext::motionChanged, this, [this] {
        if (!reduceMotion_) emit motionChanged();
    });
    parentConnections_[3] = connect(parent_, &UiContext::tvChanged, this, [this] {
        if (!tv_) emit tvChanged();
    });
    parentConnections_[4] = connect(parent_, &UiContext::textScaleChanged, this, [this] {
        if (!textScale_) emit textScaleChanged();
    });
    parentConnections_[5] = connect(parent_, &UiContext::foregroundChanged, this, [this] {
        if (!foreground_) emit foregroundChanged();
    });
}

bool UiContext::eventFilter(QObject *watched, QEvent *event) {
    // ParentChange arrives after the move, so parentWidget() already gives the new parent.
    // Returning false lets the owner handle the event as usual.
    if (watched == owner_ && event->type() == QEvent::ParentChange) attachToParent();
    return false;
}

// The reference is good only while some context or caller holds the object; take l10nShared to
// keep it across a language change.
const L10n &UiContext::l10n() const { return *l10nShared(); }

std::shared_ptr<const L10n> UiContext::l10nShared() const {
    if (l10n_) return l10n_;
    if (auto *p = parentContext()) return p->l10nShared();
    return fallback().l10n_;
}

const Theme &UiContext::theme() const {
    if (theme_) return *theme_;
    if (auto *p = parentContext()) return p->theme();
    return *fallback().theme_;
}

bool UiContext::tv() const {
    if (tv_) return *tv_;
    if (auto *p = parentContext()) return p->tv();
    return false;
}

bool UiContext::reduceMotion() const {
    if (reduceMotion_) return *reduceMotion_;
    if (auto *p = parentContext()) return p->reduceMotion();
    return false;
}

// An override replaces the scale above and is not multiplied with it: 1.5 below 2.0 gives 1.5.
double UiContext::textScale() const {
    if (textScale_) return *textScale_;
    if (auto *p = parentContext()) return p->textScale();
    return 1.0;
}

const ControlSizes &UiContext::controlSizes() const {
    if (controlSizes_) return *controlSizes_;
    if (auto *p = parentContext()) return p->controlSizes();
    static const ControlSizes none;
    return none;
}

Qt::LayoutDirection UiContext::layoutDirection() const {
    if (direction_) return *direction_;
    if (auto *p = parentContext()) return p->layoutDirection();
    return Qt::LeftToRight;
}

bool UiContext::foreground() const {
    if (foreground_) return *foreground_;
    if (auto *p = parentContext()) return p->foreground();
    return true;
}

Clock &UiContext::clock() const {
    if (clock_) return *clock_;
    if (auto *p = parentContext()) return p->clock();
    return Clock::system();
}

void UiContext::setL10n(std::shared_ptr<const L10n> l10n, Qt::LayoutDirection direction) {
    if (!l10n) return;
    // Equality goes by locale name and direction. The new object is stored even when they match,
    // only without a signal.
    const bool same = l10n_ && l10n_->localeName() == l10n->localeName() && direction_ == direction;
    l10n_ = std::move(l10n);
    direction_ = direction;
    if (!same) emit localeChanged();
}

void UiContext::setTheme(const Theme &theme) {
    // Only palette and brightness count as a change; a theme that differs just in fonts or sizes
    // is stored silently.
    const bool same = theme_ && theme_->palette == theme.palette && theme_->brightness == theme.brightness;
    theme_ = theme;
    if (!same) emit paletteChanged();
}

void UiContext::setPalette(const Palette &palette) {
    // A copy, because theme() may refer to a theme owned by a context above. The sizes, fonts and
    // brightness come along, and from then on this subtree has its own theme.
    Theme t = theme();
    // An equal palette is skipped only if this context already has a theme; otherwise it is
    // stored, so that later changes above no longer reach this subtree.
    if (theme_ && t.palette == palette) return;
    t.palette = palette;
    setTheme(t);
}

void UiContext::setTv(bool tv) {
    // An unset value equals neither true nor false, so the first call stores an override and
    // signals even when the inherited value was the same.
    if (tv_ == tv) return;
    tv_ = tv;
    emit tvChanged();
}

void UiContext::setReduceMotion(bool on) {
    if (reduceMotion_ == on) return;
    reduceMotion_ = on;
    emit motionChanged();
}

void UiContext::setTextScale(double scale) {
    if (textScale_ == scale) return;
    textScale_ = scale;
    emit textScaleChanged();
}

void UiContext::setControlSizes(const ControlSizes &sizes) {
    if (controlSizes_ == sizes) return;
    controlSizes_ = sizes;
    // Text metrics change with them: the same signal as a new text scale.
    emit textScaleChanged();
}

void UiContext::setForeground(bool foreground) {
    if (foreground_ == foreground) return;
    foreground_ = foreground;
    emit foregroundChanged();
}

// Only the pointer is kept, so the clock must outlive its use here. Null removes the override and
// the clock from above applies again.
void UiContext::setClock(Clock *clock) { clock_ = clock; }

int motion(const QWidget *context, int ms) { return motion(UiContext::of(context), ms); }

}  // namespace qorv
