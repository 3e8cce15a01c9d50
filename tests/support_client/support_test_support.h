#pragma once
// Shared pieces of the support tests: a client on the loopback fixture, a fake support service
// that files each submission id once (the service's idempotency), and helpers that catch the
// typed failures.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/support/support_client.h"
#include "base/json.h"
#include "connection/qstring_printer.h"
#include "support/https_server/https_server.h"
#include "support/run_task.h"

namespace qorv::test {

inline const QString kSupportToken = QStringLiteral("AbCdEfGhIjKlMnOp0123");

inline QString supportBase(const HttpsServer &server) { return server.origin() + QStringLiteral("/api/v1/client/"); }
inline QString supportPath(const QString &rest) {
    return QStringLiteral("/api/v1/client/") + kSupportToken + QLatin1Char('/') + rest;
}

inline InstallIdReader installIdOf(std::optional<QString> id) {
    return [id]() -> Task<std::optional<QString>> { co_return std::optional<QString>(id); };
}

inline SupportClientOptions fastOptions() {
    SupportClientOptions options;
    options.context.userAgent = []() -> Task<QString> { co_return QStringLiteral("QORVClient/0.1.58 (Linux test)"); };
    options.context.extraCaCertificates = testCaCertificates();
    options.connect = std::chrono::milliseconds(2000);
    options.overall = std::chrono::milliseconds(3000);
    return options;
}

inline SupportClient clientOn(const HttpsServer &server, InstallIdReader reader = installIdOf(QStringLiteral("abcdefghijk")),
                              SupportClientOptions options = fastOptions(), const QString &token = kSupportToken) {
    return SupportClient(token, supportBase(server), std::move(reader), std::move(options));
}

// The typed failure of a task, or none when it succeeded.
template <typename T>
std::optional<SupportError> supportErrorOf(Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const SupportError &error) {
        return error;
    }
    return std::nullopt;
}

// The message of any failure of a task, or none when it succeeded.
template <typename T>
std::optional<std::string> failureOf(Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// A reply that never comes: the connection is cut after the request, before any answer byte.
inline ScriptedResponse cutBeforeReply() {
    ScriptedResponse cut;
    cut.rawHead = QByteArray();
    cut.body = "x";
    cut.closeAfterBodyBytes = 0;
    cut.closeAbruptly = true;
    return cut;
}

// The support endpoint of the service as far as reports go: each submission id is filed once
// and a repeated one gets its original receipt. Scripted answers (before filing) and cuts (after
// filing, so the server took the report but the client never hears) apply to every request while
// set, Qt's own resends included. Thread-safe: the handler runs on the server's thread.
class FakeSupportService {
public:
    explicit FakeSupportService(HttpsServer &server) : server_(server) {
        server.handle([this](const RecordedRequest &request) { return answer(request); });
    }
    ~FakeSupportService() {
        server_.handle([](const RecordedRequest &) { return ScriptedResponse::empty(404); });
        std::lock_guard lock(mutex_);  // a request being answered ends first
    }
    FakeSupportService(const FakeSupportService &) = delete;
    FakeSupportService &operator=(const FakeSupportService &) = delete;

    // Answers every report with this until cleared (none: file it).
    void refuseWith(std::optional<ScriptedResponse> response) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(response);
    }
    // Answers per submission id (for reports in a flush), taking precedence over filing.
    void refuseId(const std::string &submissionId, std::optional<ScriptedResponse> response) {
        std::lock_guard lock(mutex_);
        if (response) perId_[submissionId] = *response;
        else perId_.erase(submissionId);
    }
    // Files the report, then cuts the connection without answering.
    void cutAfterFiling(bool on) {
        std::lock_guard lock(mutex_);
        cut_ = on;
    }
    // Submission ids in the order they were first filed.
    std::vector<std::string> filed() const {
        std::lock_guard lock(mutex_);
        return filed_;
    }
    int requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    ScriptedResponse answer(const RecordedRequest &request) {
        std::lock_guard lock(mutex_);
        ++requests_;
        if (request.method != "POST" || !request.path.endsWith("/support")) return ScriptedResponse::empty(404);
        std::string id;
        try {
            id = parseJson(request.body).at("submission_id").get<std::string>();
        } catch (...) {
            return ScriptedResponse::text(400, R"({"detail":"bad"})", "application/json");
        }
        if (auto it = perId_.find(id); it != perId_.end()) return it->second;
        if (refusal_) return *refusal_;
        auto it = ids_.find(id);
        if (it == ids_.end()) {
            it = ids_.emplace(id, next_++).first;
            filed_.push_back(id);
        }
        if (cut_) return cutBeforeReply();
        return ScriptedResponse::text(200, QByteArray(R"({"id":)") + QByteArray::number(it->second) + R"(,"status":"open"})",
                                      "application/json");
    }

    HttpsServer &server_;
    mutable std::mutex mutex_;
    std::map<std::string, int> ids_;
    std::map<std::string, ScriptedResponse> perId_;
    std::vector<std::string> filed_;
    std::optional<ScriptedResponse> refusal_;
    bool cut_ = false;
    int next_ = 100;
    int requests_ = 0;
};

}  // namespace qorv::test
