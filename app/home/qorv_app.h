#pragma once
// The root view of the app, from the outside in: television detection, the theme (following the
// theme choice and, for "system", the platform's brightness; a change cross-fades the palette over
// 350 ms), the language (the desktop or, on a television, the TV choice; none follows the
// system's languages), then the navigator with the home page at its bottom. Changing theme or
// language updates the UI context in place: the home page and its state stay the same objects.
//
// The home page plugs in through `homePage`: a factory called once with the app built around it.
#include <functional>
#include <memory>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/home/app_links.h"
#include "app/home/app_update_watch.h"
#include "app/surfaces/tv/tv_mode.h"
#include "app/ui/app_lifecycle.h"
#include "app/ui/navigator.h"
#include "app/ui/platform_settings.h"
#include "app/ui/theme_choice.h"
#include "app/ui/ui_context.h"

class QVariantAnimation;

namespace qorv {

class DesktopLocale;
class QorvApp;

// Builds the home page as a child of `parent` (inside every provider it reads).
using HomePageFactory = std::function<QWidget *(QorvApp &app, QWidget *parent)>;

struct QorvAppProps {
    AppLinkStream *links = nullptr;
    ThemeChoice *themeChoice = nullptr;
    AppUpdateWatch *updateWatch = nullptr;
    std::shared_ptr<TvModeSource> tvMode;  // none: not a television
    HomePageFactory homePage;
    PlatformSettings *platform = nullptr;  // none: PlatformSettings::instance()
    AppLifecycle *lifecycle = nullptr;     // none: AppLifecycle::instance()
    DesktopLocale *desktopLocale = nullptr;  // none: DesktopLocale::instance()
    DesktopLocale *tvLocale = nullptr;       // none: DesktopLocale::tv()
    std::function<QStringList()> systemLanguages;  // none: QLocale::system().uiLanguages()
    Clock *clock = nullptr;                         // none: the system clock
};

class QorvApp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThemeAnimationMs = 350;

    explicit QorvApp(QorvAppProps props, QWidget *parent = nullptr);
    ~QorvApp() override;

    const QorvAppProps &props() const { return props_; }
    UiContext &ui() const { return *ui_; }
    Navigator &navigator() const { return *navigator_; }
    QWidget *homePage() const { return navigator_->home(); }

    // The brightness in effect: the chosen mode, or the platform's for "system".
    Brightness effectiveBrightness() const;
    QString localeName() const;
    bool themeAnimating() const;
    // Whether the first frame was painted (firstFramePainted has been or is about to be emitted).
    bool painted() const { return painted_; }

signals:
    // Television detection finished (true or false).
    void tvDetected(bool tv);
    // Once, on the event-loop turn after the first paint, when that frame has reached the window.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme(bool animate);
    void applyLocale();
    void applyMotion();
    Task<> detectTv();
    DesktopLocale &activeLocale() const;

    QorvAppProps props_;
    UiContext *ui_;
    Navigator *navigator_;
    QVariantAnimation *themeAnimation_;
    Palette animationFrom_;
    Palette animationTo_;
    Brightness targetBrightness_ = Brightness::dark;
    QString appliedLocale_;
    bool painted_ = false;
    Lifetime lifetime_;
};

}  // namespace qorv
