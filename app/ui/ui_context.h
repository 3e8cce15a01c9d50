#pragma once
// The values every view reads from its surroundings, provided by the root view and found by
// walking up the parent widgets to the nearest provider:
//
//   const UiContext &ui = UiContext::of(this);
//   painter.setPen(ui.palette().muted);
//   label->setText(ui.l10n().connect());
//
// A subtree may attach its own provider and override some values (the TV side panel enlarges the
// text scale); every value it does not set comes from the provider above it, and the change
// signals of those values are passed down. Read values when they are used (paint, rebuild):
// never keep a reference to the catalogue, it is replaced on a language change.
//
// Dependants learn about changes through the signals; a language change also reaches every
// widget as QEvent::LanguageChange (changeEvent), and a palette change repaints the whole tree.
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include "app/l10n/l10n.h"
#include "app/ui/theme.h"
#include "base/clock.h"

class QWidget;

namespace qorv {

class UiContext : public QObject {
    Q_OBJECT
public:
    // Provides for `owner` and everything below it; owned by `owner`.
    explicit UiContext(QWidget *owner);
    ~UiContext() override;

    // The nearest provider at or above `widget`; null when there is none.
    static UiContext *find(const QWidget *widget);
    // The same, which must exist: asserts in debug builds; a release build falls back to a
    // built-in default (English, dark palette) rather than failing.
    static const UiContext &of(const QWidget *widget);

    QWidget *owner() const { return owner_; }

    const L10n &l10n() const;
    std::shared_ptr<const L10n> l10nShared() const;
    const Theme &theme() const;
    const Palette &palette() const { return theme().palette; }
    Brightness brightness() const { return theme().brightness; }
    bool tv() const;
    bool reduceMotion() const;
    double textScale() const;
    Qt::LayoutDirection layoutDirection() const;
    bool foreground() const;
    Clock &clock() const;

    // Setting a value overrides it for this subtree; each tells (and passes down) only on change.
    void setL10n(std::shared_ptr<const L10n> l10n, Qt::LayoutDirection direction);
    void setTheme(const Theme &theme);
    void setPalette(const Palette &palette);
    void setTv(bool tv);
    void setReduceMotion(bool on);
    void setTextScale(double scale);
    void setForeground(bool foreground);
    void setClock(Clock *clock);

    // A font of the theme for the language's script, with this subtree's text scale applied.
    QFont font(double pixelSize, int weight = 400) const {
        return theme().font(pixelSize * textScale(), weight, fontScriptOfLanguage(l10n().localeName()));
    }
    // The same for a text that may be in another script (a language's own name, a reply).
    QFont fontFor(QStringView text, double pixelSize, int weight = 400) const {
        return theme().font(pixelSize * textScale(), weight,
                            fontScriptOfText(text, fontScriptOfLanguage(l10n().localeName())));
    }

signals:
    void paletteChanged();
    void localeChanged();
    void motionChanged();
    void tvChanged();
    void textScaleChanged();
    void foregroundChanged();

private:
    const UiContext *parentContext() const;
    void attachToParent();
    bool eventFilter(QObject *watched, QEvent *event) override;
    static const UiContext &fallback();

    QWidget *owner_;
    QPointer<UiContext> parent_;
    QMetaObject::Connection parentConnections_[6];

    std::shared_ptr<const L10n> l10n_;
    std::optional<Qt::LayoutDirection> direction_;
    std::optional<Theme> theme_;
    std::optional<bool> tv_;
    std::optional<bool> reduceMotion_;
    std::optional<double> textScale_;
    std::optional<bool> foreground_;
    Clock *clock_ = nullptr;
};

// A duration in milliseconds, zero when the platform asks views to disable animations. The theme
// change is the one animation that ignores this.
int motion(const QWidget *context, int ms);
inline int motion(const UiContext &ui, int ms) { return ui.reduceMotion() ? 0 : ms; }

}  // namespace qorv
