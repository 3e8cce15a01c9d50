/*
 * Lays out the television home screen and moves the focus between its controls with the arrow
 * keys. A fixed neighbour table turns the focused control's name and a key into the next name; the
 * key handler given to the controls finds that widget and focuses it. Pressing a capsule runs a
 * coroutine from the props and afterwards restores the focus if no control has it. Whether the
 * side panel shows follows from the connection state and the middle row's width, so a change of
 * either ends in layoutMiddle().
 */
#include "app/surfaces/tv/tv_surface.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/surfaces/tv/tv_blocks.h"
#include "app/ui/focus_order.h"
#include "app/ui/ui_context.h"
#include "app/widgets/label.h"

namespace qorv {

namespace {

const QString kToggle = QStringLiteral("tv-toggle");
const QString kSettings = QStringLiteral("tv-settings");
const QString kDetails = QStringLiteral("tv-details");

}  // namespace

// Returns none for an unknown name, a key other than the four arrows, or an edge without a
// neighbour; the caller then leaves the key unhandled. For example, Down on kSettings gives
// kToggle, while Right there gives none.
std::optional<QString> tvHomeKeyTarget(const QString &focused, int key) {
    struct Row {
        const QString &node;
        std::optional<QString> up, right, down, left;
    };
    // Columns are node, up, right, down, left. Each node is held by reference, so it must name a
    // string that outlives this static table, as the constants above do.
    static const Row map[] = {
        {kToggle, kSettings, kSettings, kDetails, kDetails},
        {kSettings, kToggle, std::nullopt, kToggle, kToggle},
        {kDetails, kToggle, kSettings, std::nullopt, std::nullopt},
    };
    for (const Row &row : map) {
        if (row.node != focused) continue;
        switch (key) {
        case Qt::Key_Up: return row.up;
        case Qt::Key_Right: return row.right;
        case Qt::Key_Down: return row.down;
        case Qt::Key_Left: return row.left;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

TvHomeSurface::TvHomeSurface(Props props, QWidget *sidePanel, QWidget *parent)
    : QWidget(parent), props_(std::move(props)), sidePanel_(sidePanel) {
    setObjectName(QStringLiteral("tv-home"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TvScreenFrame(this);
    fill->addWidget(frame);
    auto keys = [this](QKeyEvent &e) { return this->keys(e); };

    settings_ = new TvCapsule({.icon = TvGlyph::tune,
                               .onPressed = [this] { runAndRefocus(props_.onSettings, kSettings); },
                               .focusNode = kSettings,
                               .onKey = keys},
                              frame);
    settings_->setObjectName(QStringLiteral("footer-settings"));
    frame->topRow()->addWidget(settings_, 0, Qt::AlignVCenter);

    middle_ = new QWidget(frame);
    auto *row = new QHBoxLayout(middle_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The panel is optional. Reparenting hands it to this widget tree and also hides it, so its
    // visibility is left to layoutMiddle().
    if (sidePanel_) {
        sidePanel_->setParent(middle_);
        row->addWidget(sidePanel_, 0, Qt::AlignVCenter);
    }
    // The gap is a widget of its own, with the row's spacing at 0, so that it can vanish together
    // with the panel.
    sideGap_ = new QWidget(middle_);
    sideGap_->setFixedWidth(48);
    row->addWidget(sideGap_);
    auto *centre = new QWidget(middle_);
    auto *column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addStretch(1);
    if (props_.toggleBuilder) {
        // The builder may return null. keys() recognises the toggle only if the focused widget
        // carries the given name in its tvFocusNode property.
        if (QWidget *toggle = props_.toggleBuilder(kToggle, keys)) {
            toggle->setParent(centre);
            column->addWidget(toggle, 0, Qt::AlignHCenter);
        }
    }
    summaryPill_ = new TvRaisedBox(-1, centre);
    summaryPill_->setObjectName(QStringLiteral("tv-session-summary"));
    auto *pillRow = new QHBoxLayout(summaryPill_);
    pillRow->setContentsMargins(22, 10, 22, 10);
    summary_ = new Label(Label::Props{.tone = Tone::muted, .pixelSize = 18, .alignment = Qt::AlignCenter, .wrap = false},
                         summaryPill_);
    pillRow->addWidget(summary_);
    summaryPill_->hide();
    column->addWidget(summaryPill_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    row->addWidget(centre, 1);
    frame->body()->addWidget(middle_, 1);

    details_ = new TvCapsule({.icon = TvGlyph::info,
                              .onPressed = [this] { runAndRefocus(props_.onDetails, kDetails); },
                              .focusNode = kDetails,
                              .onKey = keys},
                             frame);
    details_->setObjectName(QStringLiteral("footer-status"));
    frame->body()->addWidget(details_, 0, Qt::AlignHCenter);
    // Both calls use widgets created above, so they must stay last.
    applyTexts();
    layoutMiddle();
}

QWidget *TvHomeSurface::node(const QString &name) const { return TvFocusFrame::findNode(this, name); }

KeyResult TvHomeSurface::keys(QKeyEvent &event) {
    // Ignoring auto-repeat makes a held arrow move the focus one step only.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return KeyResult::ignored;
    QWidget *focused = QApplication::focusWidget();
    if (!focused) return KeyResult::ignored;
    // The map is written for left to right, where the settings capsule stands top right; a
    // mirrored screen mirrors its Left and Right.
    int key = event.key();
    if (layoutDirection() == Qt::RightToLeft && (key == Qt::Key_Left || key == Qt::Key_Right))
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    // On a mirrored screen, Left on the toggle arrives here as Right and leads to the settings
    // capsule.
    const auto target = tvHomeKeyTarget(focused->property("tvFocusNode").toString(), key);
    if (!target) return KeyResult::ignored;
    QWidget *to = node(*target);
    if (!to) return KeyResult::ignored;
    to->setFocus(Qt::OtherFocusReason);
    return KeyResult::handled;
}

void TvHomeSurface::runAndRefocus(const std::function<Task<>()> &action, const QString &name) {
    if (!action) return;
    // The lambda captures nothing: parameters are copied into the coroutine's frame, whereas
    // captures would die with the closure when this function returns.
    auto run = [](std::function<Task<>()> action, QPointer<TvHomeSurface> self, Lifetime::Token alive,
                  QString name) -> Task<> {
        co_await action();
        // The surface may have been destroyed during the wait, so this check must precede any use
        // of self.
        if (!alive || !self) co_return;
        // A route that closed gave the focus back itself (or holds it for what its answer does
        // next): the node takes it only when it rests on no control.
        QWidget *to = self->node(name);
        if (to && to->isVisible() && !focusRestsOnControl(to)) moveFocus(to);
    };
    spawn(run(action, QPointer<TvHomeSurface>(this), lifetime_.token(), name), "tv home action");
}

void TvHomeSurface::setConnected(bool connected) {
    if (connected_ == connected) return;
    connected_ = connected;
    layoutMiddle();
}

// None hides the pill; an empty but present string still shows it.
void TvHomeSurface::setSummary(std::optional<QString> summary) {
    summaryPill_->setVisible(summary.has_value());
    summary_->setText(summary.value_or(QString()));
}

// Asks for the panel's own hidden flag, so the answer holds even while the whole surface is off
// screen.
bool TvHomeSurface::sidePanelShown() const { return sidePanel_ && !sidePanel_->isHidden(); }

void TvHomeSurface::layoutMiddle() {
    // Measures the whole row, panel included, not the space left beside it.
    const bool show = sidePanel_ && connected_ && TvBreakpoints::sidePanel(middle_->width());
    if (sidePanel_) sidePanel_->setVisible(show);
    sideGap_->setVisible(show);
}

void TvHomeSurface::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The middle row has its width once the frame's layout ran.
    layoutMiddle();
    // With this as the context object, Qt drops the queued call if the surface is destroyed first.
    QMetaObject::invokeMethod(this, [this] { layoutMiddle(); }, Qt::QueuedConnection);
}

void TvHomeSurface::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) applyTexts();
    QWidget::changeEvent(event);
}

void TvHomeSurface::applyTexts() {
    const L10n &l10n = UiContext::of(this).l10n();
    settings_->setLabel(l10n.settings());
    details_->setLabel(l10n.detailsShow());
}

}  // namespace qorv
