#pragma once
// A television root for the TV view tests: UI context with TV on (English, dark, animations off
// unless asked), a navigator with a plain home page, a virtual clock.
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"
#include "app/ui/navigator.h"
#include "app/ui/ui_context.h"
#include "app/widgets/tv_focus.h"
#include "base/clock.h"
#include "support/run_task.h"

namespace qorv::test {

struct TvRoot {
    VirtualClock clock;
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    UiContext *ui = nullptr;
    Navigator *nav = nullptr;

    explicit TvRoot(QSize size = QSize(1920, 1080), const QString &language = QStringLiteral("en"),
                    Brightness brightness = Brightness::dark) {
        ui = new UiContext(root.get());
        setLanguage(language);
        ui->setTheme(buildTheme(Palette::forBrightness(brightness), brightness));
        // The page background, as the root view paints it.
        QPalette colours = root->palette();
        colours.setColor(QPalette::Window, Palette::forBrightness(brightness).background);
        root->setPalette(colours);
        root->setAutoFillBackground(true);
        ui->setClock(&clock);
        ui->setTv(true);
        ui->setReduceMotion(true);
        nav = new Navigator(root.get());
        installTvKeyRouter();
        root->resize(size);
        nav->resize(size);
    }

    void setLanguage(const QString &language) {
        const auto direction = isRightToLeftLanguage(language) ? Qt::RightToLeft : Qt::LeftToRight;
        ui->setL10n(l10nDelegate().load(language), direction);
        root->setLayoutDirection(direction);
    }

    // `page` becomes the navigator's home, filling the root.
    template <typename W>
    W *show(W *page) {
        nav->setHome(page);
        root->show();
        root->activateWindow();
        pump();
        return page;
    }

    static void pump() {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // A key press as a remote sends it, to the focused widget.
    static void press(int key, bool repeat = false) {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        if (QWidget *now = QApplication::focusWidget()) QApplication::sendEvent(now, &up);
        pump();
    }

    static QString focusedNode() {
        QWidget *w = QApplication::focusWidget();
        if (!w) return {};
        const QString node = w->property("tvFocusNode").toString();
        return node.isEmpty() ? w->objectName() : node;
    }
};

}  // namespace qorv::test
