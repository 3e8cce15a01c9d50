// The support pages the home controller opens: the report sheet in its own panel, the full
// "My requests" page, and the report road's toasts in the catalogue's words.
#include <variant>

#include "app/home/home_dialogs.h"
#include "app/screens/report_sheet.h"
#include "app/screens/requests_page.h"
#include "app/ui/ui_context.h"
#include "app/widgets/panel.h"
#include "app/widgets/presentation.h"
#include "app/widgets/toast.h"

namespace qorv {

// Reads the title and starts the panel while page_ is alive; page_ is a QPointer, so a destroyed
// page ends the task at once with no panel. Nothing after the await touches the page, which may
// therefore go while the panel is up.
Task<> PageDialogs::showReport(ReportSheetSetup setup) {
    if (!page_) co_return;
    const QString title = UiContext::of(page_).l10n().supportReport();
    // The setup is captured by value, so the builder has its own copy and does not lean on this
    // coroutine's frame.
    auto build = [setup](ClientPanelState &panel) -> QWidget * {
        return new ReportSheet({setup.submit, setup.initialCategory, setup.initialDomain}, &panel);
    };
    auto panel = showClientPanel<std::monostate>(page_, build, title);
    co_await panel;
}

Task<> PageDialogs::showRequests(RequestsPageSetup setup) {
    if (!page_) co_return;
    // The panel's header is the page's app bar ("My requests").
    const QString title = UiContext::of(page_).l10n().supportMine();
    auto build = [setup](ClientPanelState &panel) -> QWidget * {
        // Not embedded: here the page fills a panel of its own, so it gets no box height, unlike
        // the requests page wired in the home page.
        return new RequestsPage({.embedded = false, .setup = setup}, &panel);
    };
    auto panel = showClientPanel<std::monostate>(page_, build, title);
    co_await panel;
}

void PageDialogs::supportToast(SupportNotice notice) {
    if (!page_) return;
    const L10n &l10n = UiContext::of(page_).l10n();
    QString text;
    // Only a sent notice uses its id and only an incident its title; the other kinds have fixed
    // words.
    switch (notice.kind) {
    case SupportNotice::Kind::queued: text = l10n.supportQueued(); break;
    case SupportNotice::Kind::sent: text = l10n.supportSent(notice.id); break;
    case SupportNotice::Kind::incident: text = l10n.supportIncident(notice.title); break;
    case SupportNotice::Kind::limit: text = l10n.supportLimit(); break;
    case SupportNotice::Kind::failed: text = l10n.supportFailed(); break;
    case SupportNotice::Kind::queueFull: text = l10n.supportQueueFull(); break;
    }
    showQorvToast(page_, text);
}

QString PageDialogs::supportLanguage() {
    // Without a page there is no UI context to ask for the locale, so English is the answer.
    return page_ ? UiContext::of(page_).l10n().localeName() : QStringLiteral("en");
}

QString PageDialogs::supportMessageText(ControllerMessage message) {
    // With the page gone no catalogue can be reached; the message key's own name stands in for the
    // words.
    if (!page_) return QString::fromLatin1(name(message.key));
    return messageText(UiContext::of(page_).l10n(), message);
}

}  // namespace qorv
