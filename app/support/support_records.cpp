/*
 * Converts support records to and from JSON and decides which server replies count. A draft has
 * two forms: toJson and fromJson carry it through storage unchanged, while body() builds the
 * trimmed request. Replies are decoded by readView, strictly for the request list, where a wrong
 * type raises, and leniently for a receipt, whose essential members readReceipt has checked
 * beforehand. Times travel as UTC text through formatSupportTime and parseSupportTime, which agree
 * to the microsecond, so a stored draft reads back equal.
 */
#include "app/support/support_records.h"

#include <cstdio>
#include <limits>

#include "app/connection/records/access_link.h"
#include "base/base64url.h"
#include "base/random.h"

namespace qorv {

namespace {

using std::chrono::microseconds;

const char kWrongKind[] = "Unexpected support reply shape";

std::string utf8(const QString &text) { return text.toStdString(); }
QString fromUtf8(const std::string &text) { return QString::fromStdString(text); }

// A member: absent and null both give nullptr.
const Json *present(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

bool isInteger(const Json &value) {
    // An unsigned value above the signed 64-bit maximum would change its value in the later get,
    // so it counts as no integer: 9223372036854775807 passes, 9223372036854775808 does not.
    // Fractional number types such as 5.0 fail as well.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value.is_number_integer();
}

// Reads a member of one kind. Strict: another kind raises; lenient: it reads as absent.
struct MemberReader {
    // Borrowed: the reader, and the pointers ofKind returns, must not outlive this object.
    const Json &object;
    bool strict;

    std::optional<QString> text(const char *key) const {
        const Json *value = present(object, key);
        if (!value) return std::nullopt;
        if (!value->is_string()) return wrong();
        return fromUtf8(value->get<std::string>());
    }
    std::optional<std::int64_t> integer(const char *key) const {
        const Json *value = present(object, key);
        if (!value) return std::nullopt;
        if (!isInteger(*value)) return wrong();
        return value->get<std::int64_t>();
    }
    // `is` is one of Json's own type tests, such as &Json::is_array, called on the member found.
    const Json *ofKind(const char *key, bool (Json::*is)() const noexcept) const {
        const Json *value = present(object, key);
        if (!value) return nullptr;
        if (!(value->*is)()) {
            // Called for its exception in strict mode; its return value does not fit a pointer, so
            // the lenient case returns nullptr itself.
            wrong();
            return nullptr;
        }
        return value;
    }
    // nullopt_t converts to an optional of either type, which lets text() and integer() return
    // this call directly.
    std::nullopt_t wrong() const {
        if (strict) throw SupportFormatError(kWrongKind);
        return std::nullopt;
    }
};

SupportRequestView readView(const Json &value, bool strict) {
    // Raised in lenient mode too: leniency covers the members, not the value itself.
    if (!value.is_object()) throw SupportFormatError(kWrongKind);
    const MemberReader read{value, strict};
    SupportRequestView view;
    view.id = read.integer("id");
    // Without a status the view keeps its default; the optional members are assigned directly and
    // become empty.
    if (auto status = read.text("status")) view.status = *status;
    view.category = read.text("category");
    view.domain = read.text("domain");
    view.rating = read.text("rating");
    // The result is dropped on purpose: in strict mode the call still raises if the member is not
    // a string. The same holds for the messages below.
    read.text("created_at");
    if (const Json *incident = read.ofKind("incident", &Json::is_object))
        view.title = MemberReader{*incident, strict}.text("title");
    if (const Json *messages = read.ofKind("messages", &Json::is_array)) {
        for (const Json &item : *messages) {
            // An item that is not an object is skipped even in strict mode, while a wrong type
            // inside an object raises there.
            if (!item.is_object()) continue;
            const MemberReader message{item, strict};
            SupportMessageView entry;
            if (auto author = message.text("author")) entry.author = *author;
            if (auto text = message.text("text")) entry.text = *text;
            message.text("created_at");
            view.messages.push_back(std::move(entry));
        }
    }
    return view;
}

// Gives -1 as soon as one character is not an ASCII digit, so signs and spaces are refused. The
// caller must make sure that at + count stays within the text.
int digits(const QString &text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

const char *name(SupportProblem problem) {
    switch (problem) {
    case SupportProblem::network: return "network";
    case SupportProblem::limit: return "limit";
    case SupportProblem::rejected: return "rejected";
    case SupportProblem::queueFull: return "queueFull";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new problem lacks its case.
    return "network";
}

namespace {
// Gives "rejected 422" with a status and "network" without one; this becomes the exception's
// what().
std::string errorText(SupportProblem problem, std::optional<int> status) {
    std::string text = name(problem);
    if (status) text += " " + std::to_string(*status);
    return text;
}
}  // namespace

SupportError::SupportError(SupportProblem problem, std::optional<int> status)
    : std::runtime_error(errorText(problem, status)), problem_(problem), status_(status) {}

QString SupportError::text() const { return QString::fromLatin1(what()); }

SupportTime supportNow() {
    // Cut to microseconds, the finest step the text form writes. A finer rest would be lost in
    // storage, and the time read back would differ.
    return std::chrono::floor<microseconds>(std::chrono::system_clock::now());
}

QString formatSupportTime(SupportTime time) {
    using namespace std::chrono;
    // floor, unlike a cast, rounds towards the past: one second before 1970 falls on 1969-12-31
    // with a clock of 23:59:59, not on a negative time of day.
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<microseconds> clock(time - day);
    const auto micros = clock.subseconds().count();
    char buffer[48];
    // Whole milliseconds take three digits, others six: 250000 microseconds give ".250Z" and
    // 250001 give ".250001Z".
    if (micros % 1000 == 0) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                      int(clock.minutes().count()), int(clock.seconds().count()), int(micros / 1000));
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%06dZ", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                      int(clock.minutes().count()), int(clock.seconds().count()), int(micros));
    }
    return QString::fromLatin1(buffer);
}

std::optional<SupportTime> parseSupportTime(const QString &text) {
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SS is 19 characters.
    if (text.size() < 20 || text.size() > 64) return std::nullopt;
    // The length test above guarantees indexes 0 to 19, so the fixed positions, and the character
    // after the seconds, can be read without further checks.
    if (text[4] != u'-' || text[7] != u'-' || text[13] != u':' || text[16] != u':') return std::nullopt;
    const char16_t t = text[10].unicode();
    if (t != u'T' && t != u't' && t != u' ') return std::nullopt;
    const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
    // Refuses dates the calendar lacks, such as month 0 or 30 February.
    if (!date.ok()) return std::nullopt;

    qsizetype at = 19;
    std::int64_t micros = 0;
    if (text[at] == u'.' || text[at] == u',') {
        ++at;
        int count = 0;
        while (at < text.size() && text[at].unicode() >= u'0' && text[at].unicode() <= u'9') {
            // Digits after the sixth are read but dropped, not rounded: ".1234567" gives 123456.
            if (count < 6) micros = micros * 10 + (text[at].unicode() - u'0');
            ++count;
            ++at;
        }
        if (count == 0) return std::nullopt;
        // Pads a short fraction to microseconds: ".5" is read as 5 and becomes 500000.
        for (int i = count; i < 6; ++i) micros *= 10;
    }
    // A time without a zone is refused, not taken as UTC.
    if (at >= text.size()) return std::nullopt;

    std::int64_t offsetMinutes = 0;
    const char16_t zone = text[at].unicode();
    if (zone == u'Z' || zone == u'z') {
        if (at + 1 != text.size()) return std::nullopt;
    } else if (zone == u'+' || zone == u'-') {
        // Characters after the sign: "+03:00" has 5 and "+0300" has 4. Other lengths leave both
        // parts at -1 and are refused below.
        const qsizetype rest = text.size() - at - 1;
        int oh = -1, om = -1;
        if (rest == 5 && text[at + 3] == u':') {
            oh = digits(text, at + 1, 2);
            om = digits(text, at + 4, 2);
        } else if (rest == 4) {
            oh = digits(text, at + 1, 2);
            om = digits(text, at + 3, 2);
        }
        if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = (zone == u'+' ? 1 : -1) * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    const SupportTime local = sys_days(date) + hours(h) + minutes(mi) + seconds(s) + microseconds(micros);
    // The offset is subtracted to reach UTC: 12:00+03:00 has 180 minutes and gives 09:00, while
    // 12:00-05:30 has -330 and gives 17:30.
    return local - minutes(offsetMinutes);
}

QString supportSubmissionId() {
    // Twelve bytes encode to exactly 16 characters without padding, inside the 12 to 64 that
    // validSubmissionId accepts.
    return QString::fromLatin1(base64UrlNoPad(secureRandomBytes(12)));
}

Json SupportDraft::body() const {
    Json body = Json::object();
    body["category"] = utf8(category);
    if (text) {
        const QString trimmed = trimWhiteSpace(*text);
        // A blank text is left out of the request, although toJson stores it as typed.
        if (!trimmed.isEmpty()) body["text"] = utf8(trimmed);
    }
    if (domain) body["domain"] = utf8(*domain);
    if (domain && diagnostics) body["include_diagnostics"] = true;
    if (diagnostics) {
        // Changed in a copy, so the draft's own diagnostics, and with them its stored form, stay
        // the same for a retry.
        Json copy = *diagnostics;
        // "queued_at" is always the last key.
        if (copy.is_object()) copy.erase("queued_at");
        // The creation time, not the time of sending, so a later resend carries the same value.
        copy["queued_at"] = utf8(formatSupportTime(createdAt));
        body["diagnostics"] = std::move(copy);
    }
    body["language"] = utf8(language);
    body["submission_id"] = utf8(submissionId);
    return body;
}

Json SupportDraft::toJson() const {
    // Absent values are written as null, which fromJson reads as absent. addDraft compares drafts
    // by this output, so every member that tells two reports apart has to be in it.
    Json stored = Json::object();
    stored["category"] = utf8(category);
    stored["text"] = text ? Json(utf8(*text)) : Json(nullptr);
    stored["domain"] = domain ? Json(utf8(*domain)) : Json(nullptr);
    stored["diagnostics"] = diagnostics ? *diagnostics : Json(nullptr);
    stored["language"] = utf8(language);
    stored["created_at"] = utf8(formatSupportTime(createdAt));
    stored["submission_id"] = utf8(submissionId);
    return stored;
}

SupportDraft SupportDraft::fromJson(const Json &value) {
    if (!value.is_object()) throw SupportFormatError(kWrongKind);
    const MemberReader read{value, true};
    // The one required member. It is read without MemberReader because there null would pass as
    // absent.
    const Json *category = member(value, "category");
    if (!category || !category->is_string()) throw SupportFormatError(kWrongKind);
    SupportDraft draft;
    draft.category = fromUtf8(category->get<std::string>());
    draft.text = read.text("text");
    draft.domain = read.text("domain");
    if (const Json *diagnostics = read.ofKind("diagnostics", &Json::is_object)) draft.diagnostics = *diagnostics;
    if (auto language = read.text("language")) draft.language = *language;
    if (auto created = read.text("created_at")) {
        // A text that is no valid time keeps the draft's default and the report survives; a
        // created_at of another type raises.
        if (auto time = parseSupportTime(*created)) draft.createdAt = *time;
    }
    if (auto id = read.text("submission_id")) draft.submissionId = *id;
    return draft;
}

SupportRequestView SupportRequestView::fromJson(const Json &value) { return readView(value, true); }

SupportRequestView SupportRequestView::fromJsonLenient(const Json &value) { return readView(value, false); }

SupportRequestView readReceipt(const std::optional<Json> &reply, std::optional<std::int64_t> expectedId) {
    // Unusable receipts count as a network problem, which finalRefusal does not match, so a flush
    // keeps the report for a later try.
    const SupportError unusable(SupportProblem::network);
    if (!reply || !reply->is_object()) throw unusable;
    const Json &object = *reply;
    const auto status = stringMember(object, "status");
    const Json *id = member(object, "id");
    // An integer id settles the form: if it is 0, differs from the expected one or comes with an
    // unknown status, the reply is refused and never tried as an incident.
    if (id && isInteger(*id)) {
        const std::int64_t value = id->get<std::int64_t>();
        const bool known = status && (*status == "open" || *status == "answered" || *status == "closed");
        if (value > 0 && (!expectedId || *expectedId == value) && known)
            return SupportRequestView::fromJsonLenient(object);
        throw unusable;
    }
    // The incident form exists only when no id is expected, as for a new report. It needs an
    // absent or null id and a title that is not blank.
    if (!expectedId && (!id || id->is_null()) && status == "incident") {
        const Json *incident = member(object, "incident");
        if (incident && incident->is_object()) {
            const auto title = stringMember(*incident, "title");
            if (title && !trimWhiteSpace(fromUtf8(*title)).isEmpty())
                return SupportRequestView::fromJsonLenient(object);
        }
    }
    throw unusable;
}

std::vector<SupportRequestView> readRequestList(const std::optional<Json> &reply) {
    if (!reply || !reply->is_array()) throw SupportFormatError(kWrongKind);
    std::vector<SupportRequestView> views;
    views.reserve(reply->size());
    for (const Json &item : *reply) {
        // One wrong item refuses the whole list; no partial list is returned.
        if (!item.is_object()) throw SupportFormatError(kWrongKind);
        views.push_back(SupportRequestView::fromJson(item));
    }
    return views;
}

RouteEstimate readRouteEstimate(const std::optional<Json> &reply) {
    RouteEstimate estimate;
    // Nothing here raises for an unexpected shape: what is missing or unknown leaves the
    // estimate's default in place.
    if (!reply || !reply->is_object()) return estimate;
    if (const auto route = stringMember(*reply, "route")) {
        if (*route == "blocked") estimate.route = EstimatedExit::blocked;
        else if (*route == "server_direct") estimate.route = EstimatedExit::serverDirect;
        else if (*route == "managed") estimate.route = EstimatedExit::managed;
    }
    if (const auto country = stringMember(*reply, "country")) {
        // Checks the form alone, two ASCII capitals: "DE" is kept, "de" and "DEU" are ignored.
        if (country->size() == 2 && (*country)[0] >= 'A' && (*country)[0] <= 'Z' && (*country)[1] >= 'A' &&
            (*country)[1] <= 'Z')
            estimate.country = fromUtf8(*country);
    }
    return estimate;
}

}  // namespace qorv
