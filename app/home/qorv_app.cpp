/*
 * Holds the app's shared UI context and feeds it theme, language, motion, text scale and
 * foreground state, first from the constructor and later from change signals. The context is
 * filled before the navigator and home page are built, so the page finds complete values.
 * Television detection runs afterwards and may switch which language choice applies. Theme changes
 * run through an animation that publishes a blended palette at each step, while language changes
 * end in an event that widgets answer by renewing their texts.
 */
#include "app/home/qorv_app.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPainter>
#include <QTranslator>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/l10n/language_choice.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"
#include "base/log.h"

namespace qorv {

namespace {

// Qt's own texts of its standard controls, for the language in force where Qt ships them.
void installToolkitTranslations(const QString &code) {
    static QTranslator *current = nullptr;
    // At most one translator from here is installed at a time, so the previous one goes before the
    // next is loaded. If loading fails, none remains and Qt's controls show their built-in texts.
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
        current = nullptr;
    }
    auto *t = new QTranslator;
    if (t->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        current = t;
    } else {
        delete t;
    }
}

}  // namespace

QorvApp::QorvApp(QorvAppProps props, QWidget *parent) : QWidget(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("qorv-app"));
    setWindowTitle(QStringLiteral("QORV"));
    // After these defaults the platform, lifecycle and locales are used without null checks. The
    // theme choice stays optional and is tested at each use.
    if (!props_.platform) props_.platform = &PlatformSettings::instance();
    if (!props_.lifecycle) props_.lifecycle = &AppLifecycle::instance();
    if (!props_.desktopLocale) props_.desktopLocale = &DesktopLocale::instance();
    if (!props_.tvLocale) props_.tvLocale = &DesktopLocale::tv();
    if (!props_.systemLanguages) props_.systemLanguages = [] { return QLocale::system().uiLanguages(); };

    ui_ = new UiContext(this);
    ui_->setClock(props_.clock);
    ui_->setTv(false);
    ui_->setForeground(props_.lifecycle->foreground());
    ui_->setTextScale(props_.platform->textScale());
    applyMotion();

    themeAnimation_ = new QVariantAnimation(this);
    themeAnimation_->setStartValue(0.0);
    themeAnimation_->setEndValue(1.0);
    // The theme change keeps its duration under reduced motion.
    themeAnimation_->setDuration(kThemeAnimationMs);
    connect(themeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        ui_->setTheme(buildTheme(animationFrom_.lerp(&animationTo_, v.toDouble()), targetBrightness_));
        update();
    });
    // The animation object must exist by now, because even the unanimated path stops it.
    applyTheme(false);
    applyLocale();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator(this);
    layout->addWidget(navigator_);

    if (props_.themeChoice) connect(props_.themeChoice, &ThemeChoice::changed, this, [this] { applyTheme(true); });
    connect(props_.platform, &PlatformSettings::brightnessChanged, this, [this] {
        // The platform's brightness matters only while no explicit light or dark mode is chosen.
        if (!props_.themeChoice || props_.themeChoice->mode() == ThemeMode::system) applyTheme(true);
    });
    connect(props_.platform, &PlatformSettings::reduceMotionChanged, this, [this] { applyMotion(); });
    connect(props_.platform, &PlatformSettings::textScaleChanged, this, [this] {
        ui_->setTextScale(props_.platform->textScale());
        // The language has not changed, so applyLocale would return early. Sending the event
        // directly makes widgets that rebuild on a language change do so with the new scale;
        // QWidget passes it on to its children.
        QEvent relayout(QEvent::LanguageChange);
        QCoreApplication::sendEvent(this, &relayout);
    });
    connect(props_.lifecycle, &AppLifecycle::foregroundChanged, this,
            [this](bool foreground) { ui_->setForeground(foreground); });
    connect(props_.desktopLocale, &DesktopLocale::changed, this, [this] {
        // Only the choice for the current mode is followed; the other one is read afresh if
        // detection switches the mode.
        if (!ui_->tv()) applyLocale();
    });
    connect(props_.tvLocale, &DesktopLocale::changed, this, [this] {
        if (ui_->tv()) applyLocale();
    });

    // The home page is built last, inside everything it reads.
    if (props_.homePage) navigator_->setHome(props_.homePage(*this, navigator_));
    if (props_.tvMode) spawn(detectTv(), "television detection");
}

QorvApp::~QorvApp() = default;

Brightness QorvApp::effectiveBrightness() const {
    const ThemeMode mode = props_.themeChoice ? props_.themeChoice->mode() : ThemeMode::system;
    switch (mode) {
    case ThemeMode::light: return Brightness::light;
    case ThemeMode::dark: return Brightness::dark;
    case ThemeMode::system: break;
    }
    return props_.platform->brightness();
}

QString QorvApp::localeName() const { return ui_->l10n().localeName(); }

bool QorvApp::themeAnimating() const { return themeAnimation_->state() == QAbstractAnimation::Running; }

void QorvApp::applyTheme(bool animate) {
    targetBrightness_ = effectiveBrightness();
    const Palette &target = Palette::forBrightness(targetBrightness_);
    if (!animate) {
        themeAnimation_->stop();
        ui_->setTheme(buildTheme(target, targetBrightness_));
        update();
        return;
    }
    // A matching palette alone is not enough to stop here. If a dark to light fade is reversed
    // before its first step, the palette still equals dark, yet the running animation would carry
    // on to light.
    if (ui_->palette() == target && !themeAnimating()) return;
    // From wherever the palette is now (also halfway through a previous change).
    animationFrom_ = ui_->palette();
    animationTo_ = target;
    themeAnimation_->stop();
    // The new brightness is published at once with the starting colours; only the palette then
    // moves over the duration.
    ui_->setTheme(buildTheme(animationFrom_, targetBrightness_));
    themeAnimation_->start();
}

void QorvApp::applyMotion() { ui_->setReduceMotion(props_.platform->reduceMotion()); }

DesktopLocale &QorvApp::activeLocale() const { return ui_->tv() ? *props_.tvLocale : *props_.desktopLocale; }

void QorvApp::applyLocale() {
    const std::optional<QString> &chosen = activeLocale().value();
    const QString code = chosen ? canonicalLanguageCode(*chosen)
                                : resolveAppLocale(props_.systemLanguages(), supportedLanguages());
    // A code without texts falls back to English, and the comparison below uses that result, so
    // two unsupported codes in a row cause no second update.
    const QString locale = l10nDelegate().isSupported(code) ? code : QStringLiteral("en");
    if (locale == appliedLocale_) return;
    appliedLocale_ = locale;
    const Qt::LayoutDirection direction = isRightToLeftLanguage(locale) ? Qt::RightToLeft : Qt::LeftToRight;
    QLocale::setDefault(QLocale(locale));
    installToolkitTranslations(locale);
    ui_->setL10n(l10nDelegate().load(locale), direction);
    setLayoutDirection(direction);
    // Sent after the context has the new texts, since handlers such as the language page's read
    // them immediately and would otherwise rebuild in the old language.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(this, &change);
    update();
}

Task<> QorvApp::detectTv() {
    const auto alive = lifetime_.token();
    // This local copy keeps the source alive while the coroutine is suspended, even if the app and
    // its props are destroyed. The token is checked before any member is touched again.
    std::shared_ptr<TvModeSource> source = props_.tvMode;
    const bool tv = co_await source->detect();
    if (!alive) co_return;
    if (tv) {
        // The mode is set first because activeLocale reads it to pick the television's choice.
        // Listeners of tvDetected therefore find mode and language already settled.
        ui_->setTv(true);
        applyLocale();
    }
    emit tvDetected(tv);
}

void QorvApp::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), ui_->palette().background);
    if (painted_) return;
    // Set before queuing, so further paints cannot post the signal twice.
    painted_ = true;
    // Queued: the backing store is flushed to the window after this paint pass.
    QMetaObject::invokeMethod(this, [this] { emit firstFramePainted(); }, Qt::QueuedConnection);
}

}  // namespace qorv
