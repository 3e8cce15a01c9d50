// The home page's side of support: the report road from the sheet's choice to the queue, the
// requests page and its stores, and the flush that sends what was queued offline. The views are
// the dialogs' business; here only the choice, the stores and the notices.
#include "app/connection/controller/home_controller.h"

#include "app/support/diagnostics.h"
#include "app/support/support_stores.h"
#include "base/log.h"

namespace qorv {

// What a report sender keeps for the life of its sheet: the last draft and the choice it was
// built from, so a resend of an unchanged sheet carries the same submission id.
namespace {
Task<bool> answer(bool value) { co_return value; }
}  // namespace

struct HomeController::ReportSenderState {
    std::optional<ReportChoice> choice;
    std::optional<SupportDraft> draft;
};

SupportStores &HomeController::_stores() const {
    if (!supportStores_) {
        // The flush's own stores when it is the real one: one queue object per key, shared with the
        // start-up flush and with retiring a forgotten link.
        supportStores_ = std::dynamic_pointer_cast<SupportStores>(deps_.support);
        if (!supportStores_) {
            SupportStoresOptions options;
            options.linkSettings = deps_.linkSettings;
            options.client.context = deps_.requestContext;
            supportStores_ = std::make_shared<SupportStores>(secureStore, std::move(options));
        }
    }
    return *supportStores_;
}

std::optional<SupportClient> HomeController::_supportClient() const {
    if (!subscription) return std::nullopt;
    return _stores().clientFor(*subscription);
}

std::shared_ptr<SupportQueue> HomeController::_queueFor(const QString &link) { return _stores().queueFor(link); }

std::shared_ptr<SupportReplyJournal> HomeController::_repliesFor(const QString &link) {
    return _stores().repliesFor(link);
}

std::optional<RequestsPageSetup> HomeController::requestsPage() {
    const std::optional<SupportClient> client = _supportClient();
    if (!client) return std::nullopt;
    try {
        return RequestsPageSetup{*client, _queueFor(*subscription), _repliesFor(*subscription)};
    } catch (const std::exception &) {
        return std::nullopt;  // a link without an identity has no stores
    }
}

void HomeController::_supportNotice(SupportNotice notice) {
    if (mounted_ && deps_.dialogs) deps_.dialogs->supportToast(std::move(notice));
}

Task<> HomeController::_holdPanel(std::function<Task<>()> open) {
    const Token alive = lifetime_.token();
    const bool turnedOn = !panelOpen;
    if (turnedOn) {
        panelOpen = true;
        _repaint();
    }
    std::exception_ptr failure;
    try {
        auto panel = open();
        co_await panel;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && mounted_ && turnedOn) {
        panelOpen = false;
        _repaint();
    }
    if (failure) std::rethrow_exception(failure);
}

Task<> HomeController::_report(std::optional<QString> initialDomain, std::optional<std::int64_t> expectedEpoch) {
    if (!mounted_ || !deps_.dialogs) co_return;
    if (expectedEpoch && *expectedEpoch != identityEpoch) co_return;
    if (!subscription || !_supportClient()) co_return;
    ReportSheetSetup setup;
    setup.submit = _reportSender(*subscription, identityEpoch);
    if (errorMessage) setup.initialCategory = QStringLiteral("cannot_connect");
    setup.initialDomain = std::move(initialDomain);
    auto dialogs = deps_.dialogs;
    auto open = [dialogs, setup = std::move(setup)]() { return dialogs->showReport(setup); };
    auto held = _holdPanel(std::move(open));
    co_await held;
}

ReportSheetSetup HomeController::_reportPage(std::int64_t epoch) {
    ReportSheetSetup setup;
    if (errorMessage) setup.initialCategory = QStringLiteral("cannot_connect");
    if (subscription) {
        setup.submit = _reportSender(*subscription, epoch);
    } else {
        // Reachable only in a race (the page shows with an access): Send must still say something.
        const Token alive = lifetime_.token();
        setup.submit = [this, alive](ReportChoice) {
            if (alive) _supportNotice({SupportNotice::Kind::failed});
            return answer(false);
        };
    }
    return setup;
}

ReportSubmit HomeController::_reportSender(QString link, std::int64_t epoch) {
    auto state = std::make_shared<ReportSenderState>();
    const Token alive = lifetime_.token();
    // The coroutine takes everything by value: the sheet may drop this function while it runs.
    return [this, alive, link = std::move(link), epoch, state](ReportChoice choice) {
        return _sendReport(alive, link, epoch, state, std::move(choice));
    };
}

Task<bool> HomeController::_sendReport(Token alive, QString link, std::int64_t epoch,
                                       std::shared_ptr<ReportSenderState> state, ReportChoice choice) {
    const auto current = [&] { return alive && mounted_ && subscription == link && identityEpoch == epoch; };
    if (!alive || !mounted_) co_return false;
    if (subscription != link || identityEpoch != epoch) co_return false;
    std::optional<SupportClient> client = _supportClient();
    std::shared_ptr<SupportQueue> queue;
    try {
        if (client) queue = _queueFor(link);
    } catch (const std::exception &) {
        queue.reset();
    }
    if (!client || !queue) {
        _supportNotice({SupportNotice::Kind::failed});
        co_return false;
    }

    SupportDraft draft;
    if (state->draft && state->choice == choice) {
        draft = *state->draft;
    } else {
        const QString language = deps_.dialogs ? deps_.dialogs->supportLanguage() : QStringLiteral("en");
        const bool domainReport = choice.domain.has_value();
        const bool connected = phase == Phase::connected;
        const CoreStats statsNow = stats;
        std::optional<QString> errorText;
        if (errorMessage && deps_.dialogs) errorText = deps_.dialogs->supportMessageText(*errorMessage);
        else if (errorMessage) errorText = QString::fromLatin1(name(errorMessage->key));
        std::optional<DiagnosticsFailure> failure;
        if (lastFailure) failure = DiagnosticsFailure{lastFailure->reason, lastFailure->stage};
        std::optional<QString> trace;
        if (!domainReport) {
            auto fetch = supportTrace_ ? supportTrace_() : fetchTrace();
            trace = co_await fetch;
            if (!current()) co_return false;
        }
        std::optional<Json> diagnostics;
        if (!domainReport) diagnostics = buildDiagnostics(connected, failure, errorText, statsNow, trace);
        else if (choice.includeDiagnostics) diagnostics = Json{{"connected", connected}};
        draft = SupportDraft{};
        draft.category = choice.category;
        if (!choice.text.isEmpty()) draft.text = choice.text;
        draft.domain = choice.domain;
        draft.diagnostics = std::move(diagnostics);
        draft.language = language;
        state->draft = draft;
        state->choice = choice;
    }

    std::optional<SupportRequestView> view;
    std::optional<SupportError> refused;
    bool otherFailure = false;
    try {
        auto submit = queue->submit(*client, draft);
        view = co_await submit;
    } catch (const SupportError &error) {
        refused = error;
    } catch (const std::exception &error) {
        QORV_WARN() << "support: report not queued:" << error.what();
        otherFailure = true;
    }
    if (!current()) co_return false;
    if (view) {
        if (view->title) _supportNotice({SupportNotice::Kind::incident, 0, *view->title});
        else if (view->id) _supportNotice({SupportNotice::Kind::sent, *view->id});
        else _supportNotice({SupportNotice::Kind::failed});
        co_return true;
    }
    if (otherFailure || !refused) {
        _supportNotice({SupportNotice::Kind::failed});
        co_return false;
    }
    switch (refused->problem()) {
    case SupportProblem::network:
        _supportNotice({SupportNotice::Kind::queued});
        co_return true;
    case SupportProblem::limit:
        _supportNotice({SupportNotice::Kind::limit});
        co_return false;
    case SupportProblem::rejected:
        if (refused->status() == 400 || refused->status() == 422) {
            // A final refusal: the report would be refused again on every flush.
            try {
                auto remove = queue->remove(draft.submissionId);
                co_await remove;
            } catch (const std::exception &) {
                // It stays queued; the next flush drops it on the same answer.
            }
            if (!current()) co_return false;
        }
        _supportNotice({SupportNotice::Kind::failed});
        co_return false;
    case SupportProblem::queueFull:
        _supportNotice({SupportNotice::Kind::queueFull});
        co_return false;
    }
    co_return false;
}

Task<> HomeController::_openRequests() {
    if (!mounted_ || !deps_.dialogs) co_return;
    std::optional<RequestsPageSetup> setup = requestsPage();
    if (!setup) co_return;
    auto dialogs = deps_.dialogs;
    auto open = [dialogs, setup = std::move(*setup)]() { return dialogs->showRequests(setup); };
    auto held = _holdPanel(std::move(open));
    co_await held;
}

Task<> HomeController::_flushSupportAndTell(QString link) {
    const Token alive = lifetime_.token();
    const std::int64_t epoch = identityEpoch;
    auto support = deps_.support;
    if (support && !std::dynamic_pointer_cast<SupportStores>(support)) {
        // Another flush (tests): it sends on its own and names nothing.
        try {
            auto flush = support->flush(link);
            co_await flush;
        } catch (...) {
        }
        co_return;
    }
    _stores();
    const std::shared_ptr<SupportStores> stores = supportStores_;
    auto flush = stores->flushQueue(link);  // never fails
    const std::vector<SupportRequestView> sent = co_await flush;
    if (!alive || !mounted_ || subscription != link || identityEpoch != epoch) co_return;
    if (!sent.empty() && sent.back().id) _supportNotice({SupportNotice::Kind::sent, *sent.back().id});
}

}  // namespace qorv
