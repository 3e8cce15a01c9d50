/*
 * Supplies what a view needs around it in a test. MemoryPreferences answers from a hash, has flags
 * that make reads or writes throw, and logs string writes in order. UiHarness sets up the context
 * before it creates the navigator and the home page; tests then add views and call pump so that
 * queued events and deletions take effect.
 */
#pragma once
// Shared pieces of the view tests: preferences in memory, and a popup-sized root with a UI
// context, a navigator and a virtual clock.
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include "app/l10n/lookup.h"
#include "app/platform/preferences.h"
#include "app/ui/navigator.h"
#include "app/ui/ui_context.h"
#include "base/clock.h"

namespace qorv::test {

class MemoryPreferences : public Preferences {
public:
    QHash<QString, PreferenceValue> values;
    QStringList writes;  // "key=value" in the order stored
    bool failReads = false;
    bool failWrites = false;

    Task<std::optional<PreferenceValue>> get(QString key) override {
        if (failReads) throw std::runtime_error("read failed");
        if (auto it = values.constFind(key); it != values.constEnd()) co_return *it;
        co_return std::nullopt;
    }
    Task<> set(QString key, PreferenceValue value) override {
        if (failWrites) throw std::runtime_error("write failed");
        values.insert(key, value);
        // Only strings are logged, as in "theme_mode=dark"; a number is stored without an entry,
        // and remove leaves none either.
        if (const QString *s = std::get_if<QString>(&value)) writes << key + u'=' + *s;
        co_return;
    }
    Task<> remove(QString key) override {
        values.remove(key);
        co_return;
    }
};

// A 340 × 480 popup: context (English, dark), navigator, a plain home page.
struct UiHarness {
    // Declared before root and so destroyed after it, because the context made on root keeps using
    // this clock's address.
    VirtualClock clock;
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    UiContext *ui = nullptr;
    Navigator *nav = nullptr;
    QWidget *home = nullptr;

    explicit UiHarness(const QString &language = QStringLiteral("en")) {
        ui = new UiContext(root.get());
        ui->setL10n(l10nDelegate().load(language), Qt::LeftToRight);
        ui->setTheme(buildTheme(Palette::dark(), Brightness::dark));
        ui->setClock(&clock);
        nav = new Navigator(root.get());
        home = new QWidget;
        home->setObjectName(QStringLiteral("test-home"));
        nav->setHome(home);
        root->resize(340, 480);
        nav->resize(340, 480);
        root->show();
    }

    static void pump() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // processEvents can leave deleteLater requests pending when no event loop has been
        // entered, so they are sent explicitly; the last round handles what the deletions posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

}  // namespace qorv::test
