#pragma once
// The support API of the service as the views use it, on the loopback HTTPS fixture: reports
// filed once per submission id, the request list as set by the test, replies, ratings and
// closes counted per request. Any kind of call can be answered with a scripted status instead,
// and the list can be held back for a time. Thread-safe: answers run on the server's thread.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "base/json.h"
#include "support/https_server/https_server.h"

namespace qorv::test {

class FakeSupportServer {
public:
    enum class Call { open, list, reply, rate, close };

    explicit FakeSupportServer(HttpsServer &server) : server_(server) {
        server.handle([this](const RecordedRequest &request) { return answer(request); });
    }
    ~FakeSupportServer() {
        server_.handle([](const RecordedRequest &) { return ScriptedResponse::empty(404); });
        std::lock_guard lock(mutex_);
    }
    FakeSupportServer(const FakeSupportServer &) = delete;
    FakeSupportServer &operator=(const FakeSupportServer &) = delete;

    // The body of GET support (a JSON array).
    void setList(const std::string &json) {
        std::lock_guard lock(mutex_);
        list_ = json;
    }
    // The next list call gets this body after this delay (before the one set with setList).
    void scriptList(const std::string &json, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        script_.push_back({json, delay});
    }
    // Calls of this kind get this status (none: served).
    void fail(Call call, std::optional<int> status) {
        std::lock_guard lock(mutex_);
        if (status) failures_[call] = *status;
        else failures_.erase(call);
    }
    int count(Call call) const {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(call);
        return it == counts_.end() ? 0 : it->second;
    }
    std::vector<std::string> filed() const {
        std::lock_guard lock(mutex_);
        return filed_;
    }
    // Bodies of the served calls of a kind, in order.
    std::vector<Json> bodies(Call call) const {
        std::lock_guard lock(mutex_);
        auto it = bodies_.find(call);
        return it == bodies_.end() ? std::vector<Json>{} : it->second;
    }

private:
    static std::optional<Call> kindOf(const RecordedRequest &request) {
        const QByteArray &path = request.path;
        if (path.endsWith("/support")) return request.method == "GET" ? Call::list : Call::open;
        if (path.endsWith("/messages")) return Call::reply;
        if (path.endsWith("/rating")) return Call::rate;
        if (path.endsWith("/close")) return Call::close;
        return std::nullopt;
    }
    static std::int64_t idOf(const RecordedRequest &request) {
        const QList<QByteArray> parts = request.path.split('/');
        return parts.size() >= 2 ? parts.at(parts.size() - 2).toLongLong() : 0;
    }

    ScriptedResponse answer(const RecordedRequest &request) {
        std::lock_guard lock(mutex_);
        const std::optional<Call> call = kindOf(request);
        if (!call) return ScriptedResponse::empty(404);
        ++counts_[*call];
        if (auto it = failures_.find(*call); it != failures_.end())
            return ScriptedResponse::text(it->second, R"({"detail":"no"})", "application/json");
        Json body;
        if (!request.body.isEmpty()) {
            try {
                body = parseJson(request.body);
            } catch (...) {
                return ScriptedResponse::text(400, R"({"detail":"bad"})", "application/json");
            }
        }
        bodies_[*call].push_back(body);
        auto json = [](QByteArray text) { return ScriptedResponse::text(200, std::move(text), "application/json"); };
        switch (*call) {
        case Call::list: {
            if (!script_.empty()) {
                ScriptedResponse r = json(QByteArray::fromStdString(script_.front().first));
                r.headDelay = script_.front().second;
                script_.erase(script_.begin());
                return r;
            }
            return json(QByteArray::fromStdString(list_));
        }
        case Call::open: {
            const std::string id = body.value("submission_id", std::string());
            auto it = ids_.find(id);
            if (it == ids_.end()) {
                it = ids_.emplace(id, next_++).first;
                filed_.push_back(id);
            }
            return json(QByteArray(R"({"id":)") + QByteArray::number(it->second) + R"(,"status":"open"})");
        }
        case Call::reply:
            return json(QByteArray(R"({"id":)") + QByteArray::number(qint64(idOf(request))) + R"(,"status":"open"})");
        case Call::rate:
        case Call::close:
            return json("{}");
        }
        return ScriptedResponse::empty(404);
    }

    HttpsServer &server_;
    mutable std::mutex mutex_;
    std::string list_ = "[]";
    std::vector<std::pair<std::string, std::chrono::milliseconds>> script_;
    std::map<Call, int> failures_;
    std::map<Call, int> counts_;
    std::map<Call, std::vector<Json>> bodies_;
    std::map<std::string, int> ids_;
    std::vector<std::string> filed_;
    int next_ = 100;
};

}  // namespace qorv::test
