#pragma once
// The support API's value types and reply readers, free of I/O and coroutines: the report record
// a new problem report travels and is queued in, the request and message views the server
// describes, the route estimate, the typed failure, and the idempotency id that makes a repeated
// delivery recognisable. Replies are read strictly: a reply of the wrong shape raises, it never
// becomes a half-filled record.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "base/json.h"

namespace qorv {

// Callers compare by position: declared in this order.
enum class SupportProblem { network, limit, rejected, queueFull };

const char *name(SupportProblem problem);

// The failure of a support operation or store limit. `status` is the HTTP status that caused it,
// none for transport failures, unusable replies and the stores' own limits.
class SupportError : public std::runtime_error {
public:
    explicit SupportError(SupportProblem problem, std::optional<int> status = std::nullopt);
    SupportProblem problem() const { return problem_; }
    std::optional<int> status() const { return status_; }
    // "limit 429", "network".
    QString text() const;

private:
    SupportProblem problem_;
    std::optional<int> status_;
};

// A reply or stored record of the wrong shape (a JSON kind other than the one expected).
class SupportFormatError : public std::runtime_error {
public:
    explicit SupportFormatError(const char *what) : std::runtime_error(what) {}
};

// A store that cannot do what was asked in its present state (other owner, unreadable, retired,
// an uncertain entry changed). The message is fixed English.
class SupportStateError : public std::logic_error {
public:
    explicit SupportStateError(const char *what) : std::logic_error(what) {}
};

// UTC instants with the microseconds the stored form keeps.
using SupportTime = std::chrono::sys_time<std::chrono::microseconds>;

// The current UTC time, truncated to microseconds.
SupportTime supportNow();
// ISO 8601 UTC: "2026-12-16T12:00:00.123Z", six decimals when the time has microseconds.
QString formatSupportTime(SupportTime time);
// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM|±HHMM)" (a blank or "t" in place of "T"
// too); digits after the sixth decimal are dropped. None for anything else.
std::optional<SupportTime> parseSupportTime(const QString &text);

// 12 secure random bytes as unpadded base64url: 16 characters of [A-Za-z0-9_-].
QString supportSubmissionId();

// A new problem report. Two drafts are the same submission when their ids are equal.
struct SupportDraft {
    QString category;
    std::optional<QString> text;    // the comment as typed
    std::optional<QString> domain;  // normalised (supportDomainHost)
    std::optional<Json> diagnostics;  // an object
    QString language = QStringLiteral("en");
    SupportTime createdAt = supportNow();
    QString submissionId = supportSubmissionId();

    // What the server receives: category, text (trimmed, when not empty), domain,
    // include_diagnostics (with a domain and diagnostics), diagnostics with "queued_at" last,
    // language, submission_id.
    Json body() const;
    // The stored form: every key, nulls included, the comment untrimmed.
    Json toJson() const;
    // Reads a stored object; a missing language is "en", a missing or unreadable created_at
    // now, a missing submission_id a fresh one. Raises SupportFormatError on a wrong kind.
    static SupportDraft fromJson(const Json &value);
};

struct SupportMessageView {
    QString author = QStringLiteral("user");  // "admin" is the support team
    QString text;

    bool operator==(const SupportMessageView &) const = default;
};

// A request as the server describes it.
struct SupportRequestView {
    std::optional<std::int64_t> id;  // none for an incident answer
    QString status = QStringLiteral("open");
    std::optional<QString> category;
    std::optional<QString> domain;
    std::optional<QString> rating;
    std::optional<QString> title;  // of a known incident
    std::vector<SupportMessageView> messages;

    bool closed() const { return status == QLatin1String("closed"); }

    // Raises SupportFormatError when a key holds a value of another kind than its own (null counts
    // as absent). Items of "messages" that are not objects are skipped.
    static SupportRequestView fromJson(const Json &value);
    // The same, but a member of the wrong kind reads as absent.
    static SupportRequestView fromJsonLenient(const Json &value);

    bool operator==(const SupportRequestView &) const = default;
};

// Declared in this order.
enum class EstimatedExit { unknown, blocked, serverDirect, managed };

struct RouteEstimate {
    std::optional<QString> country;  // two ASCII capital letters
    EstimatedExit route = EstimatedExit::unknown;

    bool operator==(const RouteEstimate &) const = default;
};

// The acceptance test of the answers to open (no expected id) and reply (the request's id): a
// request receipt, or, without an expected id, an incident answer with a title. Anything else
// raises SupportError(network): a success status with an unusable body is a failed delivery.
SupportRequestView readReceipt(const std::optional<Json> &reply,
                               std::optional<std::int64_t> expectedId = std::nullopt);
// The answer to list(): an array of objects, each a request. Raises SupportFormatError otherwise.
std::vector<SupportRequestView> readRequestList(const std::optional<Json> &reply);
// The route estimate; never fails: unusable answers read as (none, unknown).
RouteEstimate readRouteEstimate(const std::optional<Json> &reply);

}  // namespace qorv
