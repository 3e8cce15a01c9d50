/*
 * Puts the server, the secure store, the queue, the reply journal and the dialogs into one object,
 * so that a test of the requests page starts with a single declaration. A test seeds the server
 * through service and the device through storeQueue() and storeReplies(), then calls open(), which
 * shows the page and waits for its first load. The page gets the same queue and journal objects
 * that the test holds, so both sides see each other's changes. The lookups go by object name, and
 * page() and sheet() are null while nothing of the kind is open.
 */
#pragma once
// "My requests" on the loopback HTTPS fixture with the real queue and reply journal on the
// in-memory secure store, opened by the home page's dialogs as the controller opens it.
#include <memory>
#include <string>

#include <QPlainTextEdit>
#include <QTest>

#include "app/home/home_dialogs.h"
#include "app/screens/reply_sheet.h"
#include "app/screens/requests_page.h"
#include "app/widgets/panel.h"
#include "app/widgets/toast.h"
#include "fake_support_server.h"
#include "support/fake_secure_store/fake_secure_store.h"
#include "support/run_task.h"
#include "support_client/support_test_support.h"
#include "ui/ui_test_support.h"

namespace qorv::test {

// The text in extra is pasted in as it stands and has to bring its own leading comma: ,"n":1 gives
// {"id":7,"status":"open","category":"slow","n":1}. Nothing is escaped.
inline std::string requestJson(int id, const char *status, const char *extra = "") {
    return std::string(R"({"id":)") + std::to_string(id) + R"(,"status":")" + status + R"(","category":"slow")" +
           extra + "}";
}

// A page on the fixture, opened by the home page's dialogs as the controller opens it.
struct RequestsPageFixture {
    // Declared before service, which registers its handler here and resets it in its destructor;
    // the server has to outlive it.
    HttpsServer server;
    FakeSupportServer service{server};
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    UiHarness ui;
    std::shared_ptr<SupportQueue> queue;
    std::shared_ptr<SupportReplyJournal> journal;
    std::shared_ptr<PageDialogs> dialogs;
    SharedFuture<> closed;

    explicit RequestsPageFixture(const QString &language = QStringLiteral("en")) : ui(language) {
        // The keys "q" here and "r" below are the ones storeQueue() and storeReplies() write to;
        // change them together.
        queue = std::make_shared<SupportQueue>(kSupportToken, SupportStorage::of(ClientSecureStorage(store), QStringLiteral("q")));
        journal = std::make_shared<SupportReplyJournal>(kSupportToken,
                                                        SupportStorage::of(ClientSecureStorage(store), QStringLiteral("r")));
        dialogs = std::make_shared<PageDialogs>(ui.home);
        // Qt gives a widget the keyboard focus only in an active window.
        ui.root->activateWindow();
    }
    // Another token changes only the client; the queue and the journal keep kSupportToken.
    RequestsPageSetup setup(const QString &token = kSupportToken) {
        return {clientOn(server, installIdOf(std::nullopt), fastOptions(), token), queue, journal};
    }
    void open() {
        closed = SharedFuture<>::fromTask(dialogs->showRequests(setup()));
        settle();
    }
    RequestsPage *page() { return ui.root->findChild<RequestsPage *>(); }
    // Waits for the page's loads to settle.
    void settle(int loads = 1) {
        // The page may not exist yet, so it is checked first. A failed ASSERT leaves only this
        // method, not the test.
        ASSERT_TRUE(waitUntil([&] { return page() && page()->loadsFinished() >= loads; }));
        UiHarness::pump();
    }
    // Runs the load to its end, so no settle() is needed; the page has to be open.
    void reload() {
        runTask(page()->load());
        UiHarness::pump();
    }
    // Skips hidden widgets of the same name and gives null if none is visible.
    template <typename T = QWidget>
    T *find(const QString &key) {
        for (T *w : ui.root->findChildren<T *>(key))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QStringList keys(const QString &prefix) {
        QStringList out;
        for (QWidget *w : ui.root->findChildren<QWidget *>())
            if (w->isVisible() && w->objectName().startsWith(prefix)) out << w->objectName();
        return out;
    }
    // Empty if there is no toast; with several, the last one found counts.
    QString toast() {
        const auto toasts = ui.root->findChildren<QorvToast *>();
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    }
    void click(const QString &key) {
        QWidget *w = find(key);
        ASSERT_TRUE(w) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        UiHarness::pump();
    }
    // Writes straight to the store, past the queue, and replaces the whole list under the key.
    void storeQueue(const std::vector<SupportDraft> &drafts) {
        Json list = Json::array();
        for (const SupportDraft &d : drafts) list.push_back(d.toJson());
        store->set(QStringLiteral("q"), QString::fromStdString(dumpJson(list)));
    }
    void storeReplies(const std::vector<SupportReplyDraft> &replies) {
        Json list = Json::array();
        for (const SupportReplyDraft &r : replies) list.push_back(r.toJson());
        store->set(QStringLiteral("r"), QString::fromStdString(dumpJson(list)));
    }
    ReplySheet *sheet() { return ui.root->findChild<ReplySheet *>(); }
    QPlainTextEdit *sheetText() { return find<QPlainTextEdit>(QStringLiteral("reply-text")); }
    // Needs an open sheet, and waits until it has left the widget tree, so that sheet() can't
    // return the old one.
    void closeSheet() {
        ClientPanel::of(sheet()).close();
        UiHarness::pump();
        waitUntil([&] { return !sheet(); });
        UiHarness::pump();
    }
};

}  // namespace qorv::test
