// Every choice of every sheet, in every language, light and dark, in a popup that the runner sizes
// as it sizes the real one: after each change the sheet's primary button stays inside the window,
// and the window is as tall as the page (within the work area), so a sheet that grows grows the
// window and one that shrinks leaves no gap. In ar, fa, hi, de and ja the grown sheets are also
// written as PNGs into <build>/screens/sheets for people to look at.
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPlainTextEdit>

#include "app/home/home_dialogs.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"
#include "app/screens/add_access_sheet.h"
#include "app/surfaces/desktop_layout.h"
#include "app/surfaces/desktop_surface.h"
#include "home/home_fixture.h"
#include "support/placing_runner.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kSheetsLink = u"https://sub.qorv.example/sub/abcdefghijklmnopqrstuvwx"_s;

class SheetRun {
public:
    SheetRun(QString language, Brightness brightness)
        : language_(std::move(language)), theme_(brightness == Brightness::dark ? u"dark"_s : u"light"_s),
          f(language_, brightness) {
        const auto direction = isRightToLeftLanguage(language_) ? Qt::RightToLeft : Qt::LeftToRight;
        f.ui->setL10n(l10nDelegate().load(language_), direction);
        f.root->setLayoutDirection(direction);
        f.adjust = [this](HomeControllerDeps &deps) {
            deps.bridge = std::make_shared<DesktopWindowBridge>(runner.transport.appMessenger());
        };
        runner.host.window = f.root.get();
        runner.host.nav = f.nav;
        f.h.storeLink();
        f.start();
    }

    bool settled() {
        const bool ok = waitUntil([&] { return f.nav->current() && !f.nav->current()->graphicsEffect(); });
        settle();
        return ok;
    }
    // The measure, the runner's answer and the resize each take a turn.
    void settle() {
        for (int i = 0; i < 6; ++i) f.settle();
    }
    template <typename T>
    bool open(Task<T> panel) {
        spawn(std::move(panel));
        return settled();
    }
    void close() {
        f.nav->popToFirst();
        settle();
    }
    template <typename W = QWidget>
    W *shown(const QString &key) {
        for (W *w : f.root->findChildren<W *>(key))
            if (w->isVisible()) return w;
        return nullptr;
    }
    void click(const QString &key) {
        QAbstractButton *button = shown<QAbstractButton>(key);
        if (!button) {
            ADD_FAILURE() << language_.toStdString() << ": no " << key.toStdString() << " to click";
            return;
        }
        button->click();
        settle();
    }

    // After `change` in `sheet`: `primary` lies inside the window, and the window is the page's
    // height (the page surface already cut it to the work area).
    void expectFits(const QString &sheet, const QString &change, const QString &primary) {
        const std::string where = language_.toStdString() + " " + theme_.toStdString() + " " + sheet.toStdString() +
                                  " after " + change.toStdString();
        QWidget *button = shown(primary);
        if (!button) {
            ADD_FAILURE() << where << ": " << primary.toStdString() << " not shown";
            return;
        }
        const QRect box(button->mapTo(f.root.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(f.root->rect().contains(box))
            << where << ": " << primary.toStdString() << " at " << box.top() << " … " << box.bottom() << " in a window of "
            << f.root->height() << " px";
        DesktopPageSurface *surface = nullptr;
        for (auto *s : f.root->findChildren<DesktopPageSurface *>())
            if (s->isVisible() && s->active()) surface = s;
        if (!surface) {
            ADD_FAILURE() << where << ": no active page surface";
            return;
        }
        EXPECT_EQ(f.root->height(), int(std::ceil(surface->pageHeight()))) << where << ": the window follows the page";
    }

    void shot(const QString &name) {
        static const QStringList kShown{u"ar"_s, u"fa"_s, u"hi"_s, u"de"_s, u"ja"_s};
        if (!kShown.contains(language_)) return;
        const QString dir = QStringLiteral(QORV_SHEET_SHOTS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(f.root->grab().save(dir + u'/' + name + u'-' + language_ + u'-' + theme_ + u".png"_s));
    }

    // The report sheet: every category, the domain's check box both ways, and a comment that
    // fills its five lines.
    void reportChoices(const QString &sheet) {
        expectFits(sheet, u"opening"_s, u"report-send"_s);
        for (const QString &category : reportCategories()) {
            click(u"category-"_s + category);
            expectFits(sheet, category, u"report-send"_s);
            if (category == u"domain"_s) {
                shot(u"report-domain"_s);
                click(u"report-domain-diagnostics"_s);
                expectFits(sheet, u"sharing the state"_s, u"report-send"_s);
                click(u"report-domain-diagnostics"_s);
                expectFits(sheet, u"not sharing the state"_s, u"report-send"_s);
            }
        }
        if (auto *comment = shown<QPlainTextEdit>(u"report-text"_s)) {
            comment->setPlainText(u"The page stops loading after a minute. "_s.repeated(50).left(2000));
            settle();
            expectFits(sheet, u"a long comment"_s, u"report-send"_s);
            shot(u"report-long-comment"_s);
            comment->clear();
            settle();
            expectFits(sheet, u"clearing the comment"_s, u"report-send"_s);
        }
    }

    QString language_;
    QString theme_;
    PlacingRunner runner;  // the runner's placement over a 1920 × 1080 screen above a 40 px taskbar
    HomeFixture f;
};

class SheetChoices : public ::testing::TestWithParam<QString> {};

TEST_P(SheetChoices, ThePrimaryButtonStaysInsideTheWindow) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SheetRun run(GetParam(), b);
        auto dialogs = run.f.pageDialogs;
        ASSERT_TRUE(dialogs);

        // The settings sheet: each appearance; its last row is the one that must stay reachable.
        ASSERT_TRUE(run.open(dialogs->openSettings(HomeDialogs::SettingsRequest{kSheetsLink, 0})));
        run.expectFits(u"settings"_s, u"opening"_s, u"settings-quit"_s);
        for (const char *mode : {"theme-dark", "theme-light", "theme-system"}) {
            run.click(QString::fromLatin1(mode));
            run.expectFits(u"settings"_s, QString::fromLatin1(mode), u"settings-quit"_s);
        }
        // Its report page.
        run.click(u"settings-help"_s);
        run.click(u"settings-report"_s);
        run.reportChoices(u"settings report page"_s);
        run.close();

        // The report sheet in its own panel.
        auto submit = [](ReportChoice) -> Task<bool> { co_return false; };
        ASSERT_TRUE(run.open(dialogs->showReport(ReportSheetSetup{submit, std::nullopt, std::nullopt})));
        run.reportChoices(u"report"_s);
        run.close();

        // The add-access sheet, empty and then with its error.
        ASSERT_TRUE(run.open(dialogs->enterManually()));
        run.expectFits(u"add-access"_s, u"opening"_s, u"subscription-save"_s);
        if (auto *sheet = run.f.root->findChild<AddSubscriptionSheet *>()) {
            sheet->submit();
            run.settle();
            run.expectFits(u"add-access"_s, u"an invalid link"_s, u"subscription-save"_s);
            run.shot(u"add-access-invalid"_s);
        }
        run.close();

        // The no-access page (the bot's handle in its texts).
        ASSERT_TRUE(run.open(dialogs->openNoAccess()));
        run.shot(u"no-access"_s);
        run.close();
    }
}

std::vector<QString> sheetLanguages() {
    std::vector<QString> out;
    for (const QString &l : supportedLanguages()) out.push_back(l);
    return out;
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, SheetChoices, ::testing::ValuesIn(sheetLanguages()),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

}  // namespace
