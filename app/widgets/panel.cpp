#include "app/widgets/panel.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/l10n/panel_labels.h"
#include "app/ui/focus_order.h"
#include "app/ui/page_surface.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "app/widgets/tv_focus.h"

namespace qorv {

namespace {

// The key of a control below `page`: its own object name, else its nearest named ancestor's.
std::optional<QString> controlKeyBelow(const QWidget *page, const QWidget *widget) {
    if (!page || !widget || !page->isAncestorOf(widget)) return std::nullopt;
    for (const QWidget *w = widget; w && w != page; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) return w->objectName();
    }
    return std::nullopt;
}

constexpr int kDesktopInset = 12;
constexpr int kTvInset = 32;
constexpr int kTvBoxWidth = 460;
constexpr int kTvGrowMs = 340;
constexpr int kTvShrinkMs = 280;
constexpr int kTvShapeMs = 200;

// A rectangle with its own radius for the top and for the bottom corners.
QPainterPath panelShape(const QRectF &r, double top, double bottom) {
    QPainterPath path;
    top = std::clamp(top, 0.0, std::min(r.width(), r.height()) / 2);
    bottom = std::clamp(bottom, 0.0, std::min(r.width(), r.height()) / 2);
    path.moveTo(r.left() + top, r.top());
    path.lineTo(r.right() - top, r.top());
    path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(r.left(), r.top() + top);
    path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

PaintedButton::Props headerButton(bool tv, Glyph glyph) {
    PaintedButton::Props p;
    p.glyph = glyph;
    if (tv) {
        // A stadium on the raised colour with a border, read at a distance.
        p.height = 48;
        p.minWidth = 48;
        p.iconSize = 22;
        p.fill = Fill::raised;
        p.outline = true;
    } else {
        // The desktop icon button: 28 × 28 with an 18 px icon.
        p.height = 28;
        p.minWidth = 28;
        p.iconSize = 18;
        p.radius = 6;
    }
    return p;
}

}  // namespace

ControlSizes tvPanelControlSizes() {
    return {.listRowTitle = 18,
            .listRowMinHeight = 64,
            .textButtonLabel = 18,
            .textButtonMinWidth = 48,
            .textButtonMinHeight = 48,
            .buttonLabel = 18,
            .buttonMinWidth = 48,
            .buttonMinHeight = 52};
}

PanelCorners tvPanelCorners(QSize window) {
    const bool tablet = std::min(window.width(), window.height()) >= 600 || window.width() > window.height();
    return tablet ? PanelCorners{22, 22} : PanelCorners{28, 0};
}

// ---- header

ClientPanelHeader::ClientPanelHeader(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("panel-header"));
    auto *row = new QHBoxLayout(this);
    row->setSpacing(4);
    back_ = new IconButton(headerButton(false, Glyph::chevronStart), this);
    back_->setObjectName(QStringLiteral("panel-back"));
    title_ = new Label(Label::Props{.text = {}, .tone = Tone::text, .pixelSize = 13.5, .weight = 600,
                                    .lineHeight = 1.2, .letterSpacing = -0.2, .wrap = false},
                       this);
    title_->setObjectName(QStringLiteral("panel-title"));
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    close_ = new IconButton(headerButton(false, Glyph::close), this);
    close_->setObjectName(QStringLiteral("panel-close"));
    backItem_ = back_;
    closeItem_ = close_;
    row->addWidget(back_);
    row->addWidget(title_, 1);
    row->addWidget(close_);
    connect(back_, &QAbstractButton::clicked, this, &ClientPanelHeader::backRequested);
    connect(close_, &QAbstractButton::clicked, this, &ClientPanelHeader::closeRequested);
    setProps(Props{});
}

void ClientPanelHeader::setProps(const Props &props) {
    props_ = props;
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (props.tv) {
        row->setContentsMargins(kTvInset, 16, kTvInset, 0);
        setMinimumHeight(48);
    } else {
        row->setContentsMargins(kDesktopInset, 6, kDesktopInset, 4);
        setMinimumHeight(28);
    }
    auto titleProps = title_->props();
    titleProps.text = props.title.value_or(QString());
    titleProps.pixelSize = props.tv ? 22 : 13.5;
    title_->setProps(titleProps);
    if (props.tv) frameForTv();
    backItem_->setVisible(props.back);
    closeItem_->setVisible(props.close);
    applyLabels();
}

QWidget *ClientPanelHeader::holdingControl() const {
    for (PaintedButton *b : {back_, close_}) {
        if (b->isVisibleTo(window()) && b->isEnabled()) return b;
    }
    return nullptr;
}

void ClientPanelHeader::frameForTv() {
    if (backItem_ != back_) return;
    auto *row = static_cast<QHBoxLayout *>(layout());
    auto frame = [&](PaintedButton *button) -> QWidget * {
        const int at = row->indexOf(button);
        QWidget *item = tvFocusable(this, button);
        if (item == button) return button;  // no television above: nothing to frame
        item->setParent(this);
        row->insertWidget(at, item);
        button->show();
        return item;
    };
    backItem_ = frame(back_);
    closeItem_ = frame(close_);
}

void ClientPanelHeader::applyLabels() {
    const UiContext *ui = UiContext::find(this);
    const PanelLabels labels = panelLabels(ui ? ui->l10n().localeName() : QStringLiteral("en"));
    auto b = headerButton(props_.tv, Glyph::chevronStart);
    b.label = labels.back;
    back_->setProps(b);
    auto c = headerButton(props_.tv, Glyph::close);
    c.label = labels.close;
    close_->setProps(c);
}

void ClientPanelHeader::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) applyLabels();
    QWidget::changeEvent(event);
}

// ---- panel

ClientPanelState::ClientPanelState(PageBuilder builder, QString title, ClientPanelOptions options, QWidget *parent)
    : QWidget(parent), builder_(std::move(builder)), title_(std::move(title)), options_(std::move(options)) {
    setObjectName(QStringLiteral("client-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new ClientPanelHeader(this);
    column->addWidget(header_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("panel-body"));
    // The keyboard stops at controls only, never at the body that scrolls them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    bodyContent_ = new QWidget;
    bodyLayout_ = new QVBoxLayout(bodyContent_);
    bodyLayout_->setSpacing(0);
    bodyLayout_->addStretch(1);
    scroll_->setWidget(bodyContent_);
    // QScrollArea fills its widget with the system colour; the surface below shows through.
    bodyContent_->setAutoFillBackground(false);
    // A page whose content changes size changes the panel's natural height.
    bodyContent_->installEventFilter(this);
    column->addWidget(scroll_, 1);
    connect(header_, &ClientPanelHeader::backRequested, this, &ClientPanelState::back);
    connect(header_, &ClientPanelHeader::closeRequested, this, [this] { close(); });
    // Held for a page without a control only until the user moves the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (holding_ && now != holding_) holding_ = nullptr;
    });
}

ClientPanelState::~ClientPanelState() = default;

bool ClientPanelState::eventFilter(QObject *watched, QEvent *event) {
    if (watched == bodyContent_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        emit contentHeightChanged();
        // Once the surface has given the panel its new height (its layout request goes first).
        QMetaObject::invokeMethod(this, &ClientPanelState::syncBodyBar, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ClientPanelState::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    syncBodyBar();
}

void ClientPanelState::syncBodyBar() {
    // A television shows no bar at all (rebuild).
    if (UiContext::of(this).tv()) return;
    // The bar is for a page taller than the room the surface gives the panel. Shown while the
    // panel stands at its natural height, it narrows the page, whose layout at that width is taller
    // and so keeps the bar, and the page's end stays cut off below the window's.
    const bool cut = height() < heightForWidth(width());
    const Qt::ScrollBarPolicy policy = cut ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (scroll_->verticalScrollBarPolicy() != policy) scroll_->setVerticalScrollBarPolicy(policy);
}

int ClientPanelState::heightForWidth(int width) const {
    // Header and the whole body at its natural height: the surface decides how much of it shows.
    const int header = header_->isVisibleTo(this) ? header_->sizeHint().height() : 0;
    const int body = bodyContent_->heightForWidth(width);
    return header + (body >= 0 ? body : bodyContent_->sizeHint().height());
}

QSize ClientPanelState::sizeHint() const {
    const int w = std::max(width(), 340);
    return QSize(w, heightForWidth(w));
}

void ClientPanelState::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!page_) rebuild();
}

void ClientPanelState::push(PageBuilder builder, PushOptions options) {
    InnerPage page;
    page.builder = std::move(builder);
    if (options.titleBuilder) page.title = std::move(options.titleBuilder);
    else page.title = [t = options.title](const UiContext &) { return t; };
    // The control that opens the page takes the focus again when it closes.
    if (auto *shown = qobject_cast<TvPanelPage *>(page_.data()); shown && UiContext::of(this).tv())
        page.opener = shown->focusedControlKey();
    else if (page_)
        page.opener = controlKeyBelow(page_, QApplication::focusWidget());
    pages_.push_back(std::move(page));
    refocusKey_.reset();
    scrollToTop();
    rebuild();
}

void ClientPanelState::back() {
    if (pages_.empty()) return;
    refocusKey_ = pages_.back().opener;
    pages_.pop_back();
    scrollToTop();
    rebuild();
}

void ClientPanelState::scrollToTop() { scroll_->verticalScrollBar()->setValue(0); }

QString ClientPanelState::resolvedTitle() const {
    const UiContext &ui = UiContext::of(this);
    if (!pages_.empty() && pages_.back().title) {
        if (auto t = pages_.back().title(ui)) return *t;
    }
    if (options_.titleBuilder) {
        if (auto t = options_.titleBuilder(ui)) return *t;
    }
    return title_;
}

void ClientPanelState::refreshHeader() {
    const UiContext &ui = UiContext::of(this);
    const bool tv = ui.tv();
    const bool inner = !pages_.empty();
    const QString title = resolvedTitle();
    ClientPanelHeader::Props h;
    h.desktop = !tv;
    h.tv = tv;
    h.inset = tv ? kTvInset : kDesktopInset;
    if (!inner && options_.showTitle) h.title = title;
    h.back = inner;
    h.close = !tv;
    header_->setProps(h);
    header_->setVisible(!tv || inner || h.title.has_value());
    // The panel is named by its title for assistive technology, also on inner pages.
    setAccessibleName(title);
    // A page that takes the focus itself (read from the top, or without a control yet) is named
    // so: opening it says what it is.
    if (auto *page = qobject_cast<TvPanelPage *>(page_.data())) page->setAccessibleName(title);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void ClientPanelState::rebuild() {
    const UiContext &ui = UiContext::of(this);
    const bool tv = ui.tv();
    const int inset = tv ? kTvInset : kDesktopInset;
    bodyLayout_->setContentsMargins(inset, tv ? kTvInset : 0, inset, tv ? kTvInset : 16);
    // The remote scrolls by moving the focus; a television shows no scroll bar.
    if (tv) scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The new page comes in before the old one goes, and the focus moves straight across:
    // hiding the old page with the focus in it would hand it along Qt's chain first (the
    // panel's filler, the page under the panel, a header control about to hide), each announced
    // to a screen reader.
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    QPointer<QWidget> old = page_;
    if (old) bodyLayout_->removeWidget(old);
    const PageBuilder &build = pages_.empty() ? builder_ : pages_.back().builder;
    page_ = build ? build(*this) : nullptr;
    if (page_ && tv) {
        // Each page gets fresh first focus: the control that opened the page above, when one did.
        TvPanelPage::Props focus{.openerKey = refocusKey_, .remoteScroll = pages_.empty() && options_.tvReadFromTop};
        if (auto *own = qobject_cast<TvPanelPage *>(page_.data())) own->setProps(std::move(focus));
        else page_ = new TvPanelPage(page_, std::move(focus), bodyContent_);  // never without a context above
    }
    if (page_) {
        page_->setParent(bodyContent_);
        bodyLayout_->insertWidget(0, page_);
        page_->show();
    }
    // Onto the new page's control before the header changes (Back hides on the first page; with
    // the focus on it, Qt would hand it to Close first); the header shows Back for an inner page
    // before the focus may land on it.
    QWidget *onPage = hadFocus ? pageFirstFocus() : nullptr;
    if (onPage) {
        holding_ = nullptr;
        moveFocus(onPage);
    }
    refreshHeader();
    if (hadFocus && !onPage) moveFocus(firstFocusTarget());
    if (old) {
        old->hide();
        old->deleteLater();
    }
    updateGeometry();
    emit pagesChanged();
}

QWidget *ClientPanelState::pageFirstFocus() const {
    if (!page_) return nullptr;
    if (auto *page = qobject_cast<TvPanelPage *>(page_.data())) return page->firstFocusTarget();
    // On the desktop the keyboard's user lands on the control that opened the page above, else
    // on the page's first control.
    if (refocusKey_) {
        for (QWidget *w : focusStops(page_)) {
            if (controlKeyBelow(page_, w) == refocusKey_) return w;
        }
    }
    return firstFocusIn(page_);
}

QWidget *ClientPanelState::firstFocusTarget() {
    if (QWidget *first = pageFirstFocus()) return first;
    QWidget *hold = header_->isVisibleTo(this) ? header_->holdingControl() : nullptr;
    if (!hold) {
        // A television's first page without a control: the page itself, named by the panel.
        if (auto *page = qobject_cast<TvPanelPage *>(page_.data())) {
            markReadAsPage(page);
            hold = page;
        }
    }
    holding_ = hold;
    return hold;
}

QWidget *ClientPanelState::holdingControl() const {
    return header_->isVisibleTo(window()) ? header_->holdingControl() : nullptr;
}

bool ClientPanelState::holdsFocusForPage() const {
    // A header control that holds it is a control the user is on: it keeps the focus.
    return holding_ && holding_ == page_ && QApplication::focusWidget() == holding_;
}

void ClientPanelState::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) refreshHeader();
    QWidget::changeEvent(event);
}

void ClientPanelState::closeWith(std::optional<std::any> result) {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<Route *>(w)) {
            route->pop(std::move(result));
            return;
        }
    }
}

ClientPanelState *ClientPanel::maybeOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *p = qobject_cast<ClientPanelState *>(const_cast<QWidget *>(w))) return p;
    }
    return nullptr;
}

ClientPanelState &ClientPanel::of(const QWidget *widget) {
    if (auto *p = maybeOf(widget)) return *p;
    Q_ASSERT_X(false, "ClientPanel::of", "not inside a client panel");
    static auto *detached = new ClientPanelState({}, {}, {});
    return *detached;
}

// ---- route

ClientPanelRoute::ClientPanelRoute(PageBuilder builder, QString title, ClientPanelOptions options, bool tv,
                                   Navigator *navigator)
    : Route(navigator), tv_(tv) {
    setObjectName(QStringLiteral("client-panel-route"));
    if (!tv) options.tvReadFromTop = false;
    if (tv) {
        tvBox_ = new QWidget(this);
        tvBox_->setObjectName(QStringLiteral("tv-panel-box"));
        // Read at a distance: every text 1.15 times larger inside the side panel.
        auto *ui = new UiContext(tvBox_);
        ui->setTextScale(UiContext::of(this).textScale() * 1.15);
        ui->setControlSizes(tvPanelControlSizes());
        auto *box = new QVBoxLayout(tvBox_);
        box->setContentsMargins(0, 0, 0, 0);
        panel_ = new ClientPanelState(std::move(builder), std::move(title), std::move(options));
        // The remote moves through the panel in view order, wraps, and Back goes back a page.
        box->addWidget(new TvPanelFrame(panel_, tvBox_));
        tvBox_->installEventFilter(this);
        // A page that grows or shrinks changes the surface's height (after its layout ran).
        connect(panel_, &ClientPanelState::contentHeightChanged, this, [this] { place(); }, Qt::QueuedConnection);
        connect(panel_, &ClientPanelState::pagesChanged, this, [this] { place(); }, Qt::QueuedConnection);
        heightAnimation_ = new QVariantAnimation(this);
        heightAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(heightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            shownHeight_ = int(std::lround(v.toDouble()));
            applyBoxGeometry();
        });
        shapeAnimation_ = new QVariantAnimation(this);
        shapeAnimation_->setStartValue(0.0);
        shapeAnimation_->setEndValue(1.0);
        connect(shapeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            const double t = v.toDouble();
            corners_ = {cornerFrom_.top + (cornerTarget_.top - cornerFrom_.top) * t,
                        cornerFrom_.bottom + (cornerTarget_.bottom - cornerFrom_.bottom) * t};
            update();
        });
    } else {
        surface_ = makePageSurface(this);
        surface_->setColor(Fill::surface);
        panel_ = new ClientPanelState(std::move(builder), std::move(title), std::move(options));
        surface_->setPage(panel_);
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(surface_);
        // The page surface sizes the window while no opaque route covers it (a dialog over it
        // leaves it in sight).
        connect(navigator, &Navigator::routesChanged, this, [this, navigator] {
            surface_->setActive(navigator->showsOnTop(this));
        });
    }
}

QWidget *ClientPanelRoute::firstFocus() const { return panel_->firstFocusTarget(); }

void ClientPanelRoute::handleBack() {
    // A pop is refused while inner pages exist: back removes one instead.
    if (panel_->innerPages() > 0) panel_->back();
    else pop();
}

int ClientPanelRoute::tvTargetHeight(int width, int limit) const {
    // The column of header and body at its natural height, with the margins of the frames
    // around it (their layouts do not pass a height for a width up), at most the box.
    int horizontal = 0, vertical = 0;
    for (QWidget *w = panel_->parentWidget(); w && w != this; w = w->parentWidget()) {
        if (const QLayout *layout = w->layout()) {
            const QMargins m = layout->contentsMargins();
            horizontal += m.left() + m.right();
            vertical += m.top() + m.bottom();
        }
    }
    const int natural = panel_->heightForWidth(std::max(1, width - horizontal)) + vertical;
    return std::clamp(natural, 1, std::max(1, limit));
}

void ClientPanelRoute::place() {
    if (!tvBox_) return;
    // 5 % of the width and height clear, centred right, 460 px wide and at most 90 % of the
    // height; the surface is as tall as the panel, anchored at the top.
    const int insetX = int(width() * 0.05);
    const int insetY = int(height() * 0.05);
    const int w = std::min(kTvBoxWidth, width() - 2 * insetX);
    const int limit = int(height() * 0.9);
    const int target = tvTargetHeight(w, limit);
    boxLeft_ = width() - insetX - w;
    boxTop_ = insetY;
    boxWidth_ = w;
    if (!placed_ || !isVisible() || graphicsEffect()) {
        // Until the panel has faded in it takes its own size at once; later changes animate.
        placed_ = isVisible();
        heightAnimation_->stop();
        shownHeight_ = target;
    } else if (target != (heightAnimation_->state() == QAbstractAnimation::Running
                              ? int(std::lround(heightAnimation_->endValue().toDouble()))
                              : shownHeight_)) {
        const int ms = motion(this, target > shownHeight_ ? kTvGrowMs : kTvShrinkMs);
        heightAnimation_->stop();
        if (ms == 0) {
            shownHeight_ = target;
        } else {
            heightAnimation_->setDuration(ms);
            heightAnimation_->setStartValue(double(shownHeight_));
            heightAnimation_->setEndValue(double(target));
            heightAnimation_->start();
        }
    }
    // The corners follow the window's shape.
    const PanelCorners corners = tvPanelCorners(size());
    if (!cornersSet_) {
        cornersSet_ = true;
        corners_ = corners;
    } else if (!(corners == cornerTarget_)) {
        const int ms = motion(this, kTvShapeMs);
        shapeAnimation_->stop();
        cornerFrom_ = corners_;
        if (ms == 0) {
            corners_ = corners;
        } else {
            shapeAnimation_->setDuration(ms);
            shapeAnimation_->start();
        }
    }
    cornerTarget_ = corners;
    applyBoxGeometry();
}

void ClientPanelRoute::applyBoxGeometry() {
    tvBox_->setGeometry(boxLeft_, boxTop_, boxWidth_, std::max(1, shownHeight_));
    update();
}

bool ClientPanelRoute::event(QEvent *event) {
    // The panel's content changed its natural height.
    if (tvBox_ && event->type() == QEvent::LayoutRequest) place();
    return Route::event(event);
}

bool ClientPanelRoute::eventFilter(QObject *watched, QEvent *event) {
    if (tvBox_ && watched == tvBox_ && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    return Route::eventFilter(watched, event);
}

void ClientPanelRoute::showEvent(QShowEvent *event) {
    Route::showEvent(event);
    placed_ = false;
    place();
    placed_ = true;
}

void ClientPanelRoute::resizeEvent(QResizeEvent *event) {
    Route::resizeEvent(event);
    place();
}

void ClientPanelRoute::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (tv_) {
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.48)));
        const Palette &pal = UiContext::of(this).palette();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(tvBox_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(pal.border, 1));
        p.setBrush(pal.surface);
        p.drawPath(panelShape(box, corners_.top, corners_.bottom));
    }
}

namespace detail {

SharedFuture<RouteResult> openClientPanel(QWidget *context, PageBuilder builder, QString title,
                                          ClientPanelOptions options) {
    Navigator *nav = Navigator::of(context);
    if (!nav) {
        Completer<RouteResult> none;
        none.complete(RouteResult{});
        return none.future();
    }
    const UiContext &ui = UiContext::of(context);
    auto *route = new ClientPanelRoute(std::move(builder), std::move(title), std::move(options), ui.tv(), nav);
    return nav->push(route, motion(ui, kPanelTransitionMs));
}

}  // namespace detail

}  // namespace qorv
