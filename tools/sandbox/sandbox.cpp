/*
 * Runs local HTTPS servers, one for each role, and answers their requests from one shared
 * SandboxState, which works from files in the state directory and from memory. The Sandbox
 * constructor loads the state, sets faults and speed, opens the servers, hands their origins to
 * setOrigins, which signs release manifests naming them, and last starts the intranet portal.
 * handle() takes the mutex once and picks the role's handler; the handlers rely on that lock and
 * take none themselves. The speed test has a server of its own and gets only its rate from the
 * state.
 */
#include "sandbox.h"

#include "intranet_server.h"

#include <algorithm>
#include <stdexcept>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslKey>
#include <QUrlQuery>

namespace qorv::sandbox {

namespace {

using Json = nlohmann::ordered_json;
using test::RecordedRequest;
using test::ScriptedResponse;

// The time between a user's support message and the canned answer. No timer runs: answerDue
// compares it with the clock when requests are listed.
constexpr qint64 kAnswerDelayMs = 5000;

// dump() throws on text that is not valid UTF-8; inside a request handle() turns that into a 500.
ScriptedResponse jsonReply(int status, const Json &body) {
    return ScriptedResponse::text(status, QByteArray::fromStdString(body.dump()), "application/json");
}

ScriptedResponse detail(int status, const char *text) { return jsonReply(status, Json{{"detail", text}}); }

// The service's own denial of an access token, the one answer that revokes a link.
ScriptedResponse notFound() { return detail(404, "Not Found"); }

// The last argument turns off exceptions, so broken input comes back as a discarded value. Callers
// may index the returned object freely: on a non-const Json a missing key reads as null, which
// then fails their type checks and leads to a 422.
std::optional<Json> parseObject(const QByteArray &body) {
    Json j = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// Decodes before it splits, so an encoded slash separates too, and drops empty parts: "/a%2Fb//c/"
// gives a, b, c. Handlers can therefore ignore doubled and trailing slashes.
QStringList segments(const QByteArray &path) {
    QStringList out;
    for (const QString &s : QString::fromUtf8(QByteArray::fromPercentEncoding(path)).split(u'/'))
        if (!s.isEmpty()) out << s;
    return out;
}

// bytes must be a multiple of 4, because fillRange counts 32-bit words and a remainder would stay
// uninitialized. 16 bytes are 4 words and give 32 hex digits.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// The digits are lower case, and "applied" compares them exactly, so a digest sent in upper case
// does not match.
QByteArray sha256Hex(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Throws instead of returning empty bytes, so that a missing file is not taken for an empty one.
// During start this ends the program with a message; within a request it becomes a 500.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// QSaveFile writes beside the target and replaces it at commit(), so an interrupted write leaves
// the earlier content whole. Missing directories are made first.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The alphabet has neither '/' nor '.', which matters because profileOf puts the token into a file
// name. The demo token, with 23 characters, meets the minimum of 16.
bool isToken(const QString &token) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{16,}$"));
    return re.match(token).hasMatch();
}

// The type is tested first: get() on a number or null would throw, and the client would see a 500
// where a 422 is meant.
bool isSubmissionId(const Json &value) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{12,64}$"));
    return value.is_string() && re.match(QString::fromStdString(value.get<std::string>())).hasMatch();
}

// A plausible multi-exit profile of the kind the service hands out, in the shape whose routing the
// client describes: everything through the "select" group of exits by default, and the office's
// private network (the account's network 1 in networksJson) through a group of its own.
QByteArray demoProfile() {
    const auto uuid = [] {
        // Cuts 32 hex digits into the 8-4-4-4-12 groups of a UUID. Each exit gets its own, and
        // each new demo profile gets new ones.
        const QString h = randomHex(16);
        return (h.mid(0, 8) + u'-' + h.mid(8, 4) + u'-' + h.mid(12, 4) + u'-' + h.mid(16, 4) + u'-' + h.mid(20)).toStdString();
    };
    // The server addresses passed in come from a range reserved for documentation, so the profile
    // leads to no real exit.
    const auto exit = [&](const char *tag, const char *server) {
        return Json{{"type", "vless"},
                    {"tag", tag},
                    {"server", server},
                    {"server_port", 443},
                    {"uuid", uuid()},
                    {"flow", "xtls-rprx-vision"},
                    {"tls", {{"enabled", true}, {"server_name", "localhost"}}}};
    };
    // Members are named by tag, so each name must match the tag of an exit in the same "outbounds"
    // list.
    const auto group = [](const char *tag, Json members) {
        return Json{{"type", "urltest"}, {"tag", tag}, {"outbounds", std::move(members)}, {"interval", "3m"}};
    };
    Json profile = {
        {"log", {{"level", "warn"}}},
        {"dns", {{"servers", Json::array({{{"tag", "remote"}, {"address", "tls://9.9.9.9"}, {"detour", "select"}}})}}},
        {"outbounds", Json::array({group("select", Json::array({"DE Frankfurt", "NL Amsterdam"})),
                                   exit("DE Frankfurt", "198.51.100.7"),
                                   exit("NL Amsterdam", "198.51.100.8"),
                                   group("networks-1", Json::array({"Sandbox office gateway"})),
                                   exit("Sandbox office gateway", "198.51.100.20"),
                                   {{"type", "direct"}, {"tag", "direct"}}})},
        {"route",
         {{"rules", Json::array({{{"ip_cidr", Json::array({"10.20.0.0/24"})},
                                  {"domain_suffix", Json::array({"office.sandbox.test"})},
                                  {"action", "route"},
                                  {"outbound", "networks-1"}},
                                 {{"ip_is_private", true}, {"action", "route"}, {"outbound", "direct"}}})},
          {"final", "select"}}},
    };
    return QByteArray::fromStdString(profile.dump(2)) + '\n';
}

// The demo profile that states made before had a selector as its final rule, a shape whose routing
// the client does not describe; such a file is replaced. Any other profile is the user's and stays.
bool isEarlierDemoProfile(const QByteArray &bytes) {
    const auto profile = parseObject(bytes);
    if (!profile || !(*profile)["route"].is_object() || !(*profile)["outbounds"].is_array() ||
        (*profile)["outbounds"].empty())
        return false;
    // All three marks have to be there: the final rule "proxy", and a first outbound that is a
    // selector with the tag "proxy". value() yields null for a missing key, which equals none of
    // them, so a profile lacking one is kept.
    const Json &first = (*profile)["outbounds"][0];
    return (*profile)["route"].value("final", Json()) == "proxy" && first.is_object() &&
           first.value("type", Json()) == "selector" && first.value("tag", Json()) == "proxy";
}

// What the API shows of a stored support request (our own bookkeeping left out).
Json publicView(const Json &request) {
    // Works on a copy, since the stored request still needs both fields: one to recognise repeated
    // submissions, the other to time the answer. Erasing a key that is not there does nothing, as
    // with an answered request.
    Json view = request;
    view.erase("submission_ids");
    view.erase("answer_due_ms");
    return view;
}

}  // namespace

// These names are also what --port accepts and what the control state uses as keys, so renaming
// one changes both.
QString roleName(Role role) {
    switch (role) {
    case Role::subscription: return QStringLiteral("subscription");
    case Role::controlPanel: return QStringLiteral("control-panel");
    case Role::speedTest: return QStringLiteral("speed-test");
    case Role::trace: return QStringLiteral("trace");
    case Role::releasePrimary: return QStringLiteral("release-primary");
    case Role::control: return QStringLiteral("control");
    }
    return {};
}

// Searches kRoles through roleName, so there is no second table to keep in step. A role absent
// from kRoles is not found, and the match is case-sensitive.
std::optional<Role> roleNamed(const QString &name) {
    for (Role r : kRoles)
        if (roleName(r) == name) return r;
    return std::nullopt;
}

// The handlers test for these same strings. setFault and the control endpoint refuse a name that
// is not listed, so a new fault needs an entry here as well as its check in a handler.
const QStringList &faultNames() {
    static const QStringList names = {QStringLiteral("profile-500"),      QStringLiteral("revoked"),
                                      QStringLiteral("manifest-bad-signature"), QStringLiteral("support-500"),
                                      QStringLiteral("support-incident"), QStringLiteral("networks-500")};
    return names;
}

QString demoToken() { return QStringLiteral("sandbox-demo-token-0001"); }

// Replaces the part after "sub" or after "api/v1/client". "/api/v1/sub/abc/applied" splits into an
// empty part, api, v1, sub, abc and applied, and abc is masked. The loop stops one short of the
// end because it writes to the part after the current one.
QByteArray maskedPath(const QByteArray &path) {
    QList<QByteArray> parts = path.split('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const bool clientApi = i >= 2 && parts[i] == "client" && parts[i - 1] == "v1" && parts[i - 2] == "api";
        if (parts[i] == "sub" || clientApi) parts[i + 1] = "<token>";
    }
    return parts.join('/');
}

SandboxState::SandboxState(QString stateDir, Clock clock) : dir_(std::move(stateDir)), clock_(std::move(clock)) {
    // Two files that make-state leaves behind stand for the whole state, so a wrong directory is
    // reported with advice before anything is written to it.
    if (!QFile::exists(dir_ + QStringLiteral("/tls/server.pem")) ||
        !QFile::exists(dir_ + QStringLiteral("/release/minisign.key")))
        throw std::runtime_error("no sandbox state in " + dir_.toStdString() + ": run tools/sandbox/make-state first");
    // The demo profile is written when there is no profile at all or when the existing one has the
    // earlier shape. A directory holding only other profiles stays as it is, and the demo token is
    // then unknown.
    const QDir profiles(dir_ + QStringLiteral("/profiles"));
    const QString demo = profiles.filePath(demoToken() + QStringLiteral(".json"));
    if (!profiles.exists() || profiles.entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty() ||
        (QFile::exists(demo) && isEarlierDemoProfile(readFile(demo))))
        writeFile(demo, demoProfile());

    // The starting point for a new state. A support.json that does not parse or has no "tokens" is
    // passed over, so numbering begins at 1 again and the next save replaces that file.
    support_ = Json{{"next_id", 1}, {"tokens", Json::object()}};
    const QString supportFile = dir_ + QStringLiteral("/support.json");
    if (QFile::exists(supportFile)) {
        if (auto saved = parseObject(readFile(supportFile)); saved && saved->contains("tokens")) support_ = *saved;
    }
}

// The answer delay, the times in support requests and the trace's ts all come through here, so a
// clock passed in the options governs them together. An empty one means the system clock.
std::chrono::system_clock::time_point SandboxState::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

// UTC with milliseconds: 1500 ms after the epoch gives "1970-01-01T00:00:01.500Z".
QString SandboxState::isoNow() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Has to run after the servers listen, because the manifests contain their real addresses. Until
// it is done manifests_ is empty and release() answers 404. The lock is held while minisign runs,
// so requests arriving meanwhile wait.
void SandboxState::setOrigins(std::map<Role, QString> origins) {
    std::lock_guard lock(mutex_);
    origins_ = std::move(origins);
    const QString artifacts = dir_ + QStringLiteral("/releases/artifacts/");
    // Hashes the archive at each start, so the manifest matches what is on disk then. The mirror
    // is the subscription server with "/dl" before the same path; subscription() strips that
    // prefix and calls release().
    const auto entry = [&](const QString &channel, const QString &file) {
        const QByteArray bytes = readFile(artifacts + file);
        const QString path = QStringLiteral("/client/%1/%2").arg(channel, file);
        return Json{{"url", (origins_[Role::releasePrimary] + path).toStdString()},
                    {"mirror", (origins_[Role::subscription] + QStringLiteral("/dl") + path).toStdString()},
                    {"sha256", sha256Hex(bytes).toStdString()},
                    {"size", bytes.size()}};
    };
    // "VERSION+BUILD" of the archives, as make-state wrote them.
    const QString stamp = QString::fromUtf8(readFile(artifacts + QStringLiteral("release-version.txt"))).trimmed();
    // "1.4.0+27" gives version "1.4.0" and build 27. Without a '+' the second section is empty,
    // the conversion fails and the start ends with the message below.
    const QString version = stamp.section(u'+', 0, 0);
    bool numeric = false;
    releaseBuild_ = stamp.section(u'+', 1).toLongLong(&numeric);
    if (version.isEmpty() || !numeric) throw std::runtime_error("unreadable release-version.txt: run make-state again");
    // Stable across restarts, so a watcher's floor of seen releases holds.
    const QDateTime released = QFileInfo(artifacts + QStringLiteral("qorv-client-linux.tar.gz")).lastModified().toUTC();
    for (const QString &channel : {QStringLiteral("beta"), QStringLiteral("stable")}) {
        // Both channels offer the same archives and build; only the channel in the URLs differs.
        const Json windows = entry(channel, QStringLiteral("qorv-client-windows.zip"));
        const Json tar = entry(channel, QStringLiteral("qorv-client-linux.tar.gz"));
        const Json manifest = {
            {"version", version.toStdString()},
            {"build", releaseBuild_},
            {"released_at", released.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString()},
            {"min_supported_build", 1},
            {"security", false},
            {"notes",
             {{"ru", "Песочница: проверочный выпуск, чтобы пройти путь обновления."},
              {"en", "Sandbox: a test release to walk through the update path."}}},
            {"platforms",
             {{"windows", {{"architectures", {{"amd64", windows}, {"arm64", windows}}}}},
              {"linux", {{"formats", {{"tar", tar}}}}},
              {"macos", tar}}},
        };
        const QString file = dir_ + QStringLiteral("/releases/%1/manifest.json").arg(channel);
        // These exact bytes are written, signed, and kept for serving; serializing the manifest
        // again for a reply could break the signature. release() also relies on the spacing of
        // dump(2) when it looks for the build number.
        const QByteArray bytes = QByteArray::fromStdString(manifest.dump(2)) + '\n';
        writeFile(file, bytes);
        // Removes the signature of an earlier run, so that the one read back below comes from this
        // one.
        QFile::remove(file + QStringLiteral(".sig"));
        QProcess minisign;
        // Brings minisign's error output into readAll(), which the exception below quotes.
        minisign.setProcessChannelMode(QProcess::MergedChannels);
        // With an empty input a prompt meets end of file at once and does not wait on the
        // terminal.
        minisign.setStandardInputFile(QProcess::nullDevice());
        minisign.start(QStringLiteral("minisign"),
                       {QStringLiteral("-S"), QStringLiteral("-s"), dir_ + QStringLiteral("/release/minisign.key"),
                        QStringLiteral("-m"), file, QStringLiteral("-x"), file + QStringLiteral(".sig"),
                        QStringLiteral("-t"), QStringLiteral("sandbox release %1 (%2)").arg(version, channel)});
        // waitForFinished also returns false when the program could not be started, so a missing
        // minisign ends here too. The exit status is tested before the code because the code means
        // nothing after a crash.
        if (!minisign.waitForFinished(30000) || minisign.exitStatus() != QProcess::NormalExit || minisign.exitCode() != 0)
            throw std::runtime_error("minisign could not sign the manifest: " + minisign.readAll().toStdString());
        manifests_[channel] = bytes;
        signatures_[channel] = readFile(file + QStringLiteral(".sig"));
    }
}

// Returns false for an unknown name and changes nothing; the Sandbox constructor turns that into
// an exception.
bool SandboxState::setFault(const QString &name, bool on) {
    if (!faultNames().contains(name)) return false;
    std::lock_guard lock(mutex_);
    if (on) faults_.insert(name);
    else faults_.erase(name);
    return true;
}

QStringList SandboxState::faults() const {
    std::lock_guard lock(mutex_);
    return QStringList(faults_.begin(), faults_.end());
}

// Values out of range are moved to the nearest limit, so 0 becomes 1. The control endpoint
// differs: it refuses values below 1.
void SandboxState::setSpeedMbit(int mbit) {
    std::lock_guard lock(mutex_);
    speedMbit_ = std::clamp(mbit, 1, kMaxSpeedMbit);
}

// The speed server calls this through the callback it was given, outside handle(), hence the lock
// of its own.
int SandboxState::speedMbit() const {
    std::lock_guard lock(mutex_);
    return speedMbit_;
}

// A copy, so the caller can read it while new reports come in. It holds the reports since this
// start, whereas reports.jsonl grows across runs.
std::vector<Json> SandboxState::connectionReports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::vector<Json> SandboxState::probeReports() const {
    std::lock_guard lock(mutex_);
    return probes_;
}

// Not const, because looking can change the state: an answer that has come due is added and saved,
// and an unknown token gets an empty list.
Json SandboxState::supportRequests(const QString &token) {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    Json &requests = support_["tokens"][token.toStdString()];
    if (!requests.is_array()) requests = Json::array();
    for (Json &r : requests) {
        answerDue(r);
        list.push_back(publicView(r));
    }
    return list;
}

// One lock covers the whole request, so a handler sees faults, tickets and support requests
// unchanged by others until it returns. Whatever a handler throws, such as an unreadable file,
// becomes a 500 and the server goes on.
ScriptedResponse SandboxState::handle(Role role, const RecordedRequest &request) {
    std::lock_guard lock(mutex_);
    try {
        switch (role) {
        case Role::subscription: return subscription(request);
        case Role::controlPanel: return controlPanel(request);
        case Role::speedTest: break;  // served by the speed server
        case Role::trace: return trace(request);
        case Role::releasePrimary: return release(request, request.path);
        case Role::control: return control(request);
        }
    } catch (const std::exception &) {
        return detail(500, "Internal Server Error");
    }
    return notFound();
}

// Reads the file at each call, so an edited, added or deleted profile counts from the next request
// without a restart. A malformed token and a missing file give the same empty result.
std::optional<QByteArray> SandboxState::profileOf(const QString &token) const {
    if (!isToken(token)) return std::nullopt;
    QFile file(dir_ + QStringLiteral("/profiles/") + token + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// dump() without indentation escapes line breaks within strings, so each record stays on one line.
// If the file cannot be opened the record is still kept in memory.
void SandboxState::append(const QString &file, const Json &line) const {
    QFile out(dir_ + u'/' + file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append)) out.write(QByteArray::fromStdString(line.dump()) + '\n');
}

// Paths below ".../sub/<token>": the profile itself, "applied", "windows-connection", "probe/ticket"
// and "probe".
ScriptedResponse SandboxState::subscription(const RecordedRequest &request) {
    // The second release base.
    if (request.path.startsWith("/dl/")) return release(request, request.path.mid(3));
    // Whatever stands before "sub" is ignored. "/api/v1/sub/T/probe/ticket" gives "sub" at index
    // 2, the token T and the action "probe/ticket".
    const QStringList parts = segments(request.path);
    const qsizetype at = parts.indexOf(QStringLiteral("sub"));
    if (at < 0 || at + 1 >= parts.size()) return notFound();
    const QString token = parts[at + 1];
    const QString action = parts.mid(at + 2).join(u'/');
    // Comes before every action, so a revoked link and an unknown token get the same 404 whatever
    // is asked.
    const auto profile = profileOf(token);
    if (!profile || faults_.count(QStringLiteral("revoked"))) return notFound();

    if (action.isEmpty()) {
        if (request.method != "GET") return detail(405, "Method Not Allowed");
        if (faults_.count(QStringLiteral("profile-500"))) return detail(500, "Internal Server Error");
        // The file's bytes go out unchanged; a client that hashes what it received gets the digest
        // that "applied" expects.
        ScriptedResponse r = ScriptedResponse::text(200, *profile, "application/json; charset=utf-8");
        r.headers.emplace_back("profile-update-interval", "12");
        r.headers.emplace_back("cache-control", "no-store");
        return r;
    }
    // From here on each action needs a body. An unknown action is therefore a 405 with GET and a
    // 404 with POST.
    if (request.method != "POST") return detail(405, "Method Not Allowed");
    auto body = parseObject(request.body);
    if (action == QLatin1String("applied")) {
        // A missing digest is a 422, a different one a 409. The profile was read anew for this
        // request, so a file edited since the client fetched it leads to the 409.
        if (!body || !(*body)["sha256"].is_string()) return detail(422, "sha256 required");
        // Only the profile the service currently hands out can be the one applied.
        if ((*body)["sha256"].get<std::string>() != sha256Hex(*profile).toStdString())
            return detail(409, "profile changed");
        return ScriptedResponse::empty(204);
    }
    if (action == QLatin1String("windows-connection")) {
        // Only these three fields are checked; the rest of the body is kept as it came.
        if (!body || !(*body)["observed_at_ms"].is_number_integer() || !(*body)["stage"].is_string() ||
            !(*body)["outcome"].is_string())
            return detail(422, "observed_at_ms, stage and outcome required");
        reports_.push_back(*body);
        append(QStringLiteral("reports.jsonl"), *body);
        return ScriptedResponse::empty(204);
    }
    if (action == QLatin1String("probe/ticket")) {
        if (!body || !(*body)["target_kind"].is_string() || !(*body)["target"].is_string())
            return detail(422, "target_kind and target required");
        const std::string kind = (*body)["target_kind"];
        Json reply = {{"ticket", randomHex(24).toStdString()}};
        if (kind == "resource") {
            std::optional<Json> destination;
            for (Json &network : networksJson()) {
                if (!network.is_object() || !network["resources"].is_array()) continue;
                for (Json &resource : network["resources"])
                    if (resource.is_object() && resource["id"].is_number_integer() &&
                        std::to_string(resource["id"].get<long long>()) == (*body)["target"].get<std::string>())
                        destination = Json{{"host", resource["address"]}, {"port", resource["port"]}};
            }
            if (!destination) return notFound();
            reply["destination"] = *destination;
        } else if (kind != "connect" && kind != "address") {
            return detail(422, "unknown target_kind");
        }
        // Stored under the ticket that the "probe" report must bring back. Tickets live in memory,
        // so a restart forgets them.
        tickets_[QString::fromStdString(reply["ticket"])] = *body;
        return jsonReply(200, reply);
    }
    if (action == QLatin1String("probe")) {
        if (!body || !(*body)["ticket"].is_string() || !(*body)["ok"].is_boolean()) return detail(422, "ticket and ok required");
        // A ticket is good for one report: it is erased once accepted, and the same report sent
        // again gets a 422. A report without a boolean "ok" was refused above and leaves its
        // ticket usable.
        const auto ticket = tickets_.find(QString::fromStdString((*body)["ticket"]));
        if (ticket == tickets_.end()) return detail(422, "unknown ticket");
        tickets_.erase(ticket);
        probes_.push_back(*body);
        append(QStringLiteral("probes.jsonl"), *body);
        return ScriptedResponse::empty(204);
    }
    return notFound();
}

// A networks.json in the state directory replaces the built-in list and is read again at each
// call. Content that is broken or not an array is passed over in favour of the built-in list.
Json SandboxState::networksJson() const {
    const QString file = dir_ + QStringLiteral("/networks.json");
    if (QFile::exists(file)) {
        const QByteArray bytes = readFile(file);
        Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (j.is_array()) return j;
    }
    // The intranet portal is the reachable resource: plain HTTP on its own port.
    const int port = intranetPort_ ? intranetPort_ : 80;
    // Covers the cases a client has to tell apart: a reachable TCP service, a UDP one, one that
    // cannot be probed, and a closed network whose resources are null and not an empty list. Id 1
    // and the 10.20.0.x addresses belong with "networks-1" and its rule in demoProfile, so change
    // them together.
    return Json::array({
        {{"id", 1},
         {"name", "Sandbox office"},
         {"state", "active"},
         {"closed", false},
         {"resources", Json::array({{{"id", 11},
                                     {"name", "Intranet portal"},
                                     {"address", "127.0.0.1"},
                                     {"port", port},
                                     {"protocol", "tcp"},
                                     {"probe_available", true}},
                                    {{"id", 12},
                                     {"name", "Voice gateway"},
                                     {"address", "10.20.0.5"},
                                     {"port", 5060},
                                     {"protocol", "udp"},
                                     {"probe_available", true}},
                                    {{"id", 13},
                                     {"name", "Build server"},
                                     {"address", "10.20.0.9"},
                                     {"port", 22},
                                     {"protocol", "tcp"},
                                     {"probe_available", false}}})}},
        {{"id", 2}, {"name", "Lab (closed)"}, {"state", "closed"}, {"closed", true}, {"resources", nullptr}},
    });
}

// Paths below "/api/v1/client/<token>/".
ScriptedResponse SandboxState::controlPanel(const RecordedRequest &request) {
    // "/api/v1/client/T/networks" has exactly the five parts required. The size is tested first
    // because the parts are then read by index.
    const QStringList parts = segments(request.path);
    if (parts.size() < 5 || parts[0] != QLatin1String("api") || parts[1] != QLatin1String("v1") ||
        parts[2] != QLatin1String("client"))
        return notFound();
    const QString token = parts[3];
    const QStringList rest = parts.mid(4);
    if (!profileOf(token) || faults_.count(QStringLiteral("revoked"))) return notFound();

    // Compares the whole remainder, so "networks/1" does not match and ends in the 404 below.
    if (rest == QStringList{QStringLiteral("networks")}) {
        if (request.method != "GET") return detail(405, "Method Not Allowed");
        if (faults_.count(QStringLiteral("networks-500"))) return detail(500, "Internal Server Error");
        return jsonReply(200, networksJson());
    }
    if (rest == QStringList{QStringLiteral("route-estimate")}) {
        if (request.method != "POST") return detail(405, "Method Not Allowed");
        auto body = parseObject(request.body);
        if (!body || !(*body)["destination"].is_string() || (*body)["destination"].get<std::string>().empty())
            return detail(422, "destination required");
        // Lower case first, so "Wiki.CORP" is managed. "blocked" is looked for anywhere in the
        // name and before the suffixes, so "blocked.corp" is blocked.
        const QString destination = QString::fromStdString((*body)["destination"]).toLower();
        if (destination.contains(QLatin1String("blocked"))) return jsonReply(200, {{"route", "blocked"}});
        if (destination.endsWith(QLatin1String(".corp")) || destination.endsWith(QLatin1String(".internal")))
            return jsonReply(200, {{"route", "managed"}, {"country", "DE"}});
        return jsonReply(200, {{"route", "server_direct"}, {"country", "DE"}});
    }
    if (rest.value(0) == QLatin1String("support")) {
        if (faults_.count(QStringLiteral("support-500"))) return detail(500, "Internal Server Error");
        return support(token, rest.mid(1), request);
    }
    return notFound();
}

// Adds the canned answer when a listing finds it due. A message at 10000 ms is due at 15000: a
// listing at 14999 still shows it open, one at 15000 shows it answered. A second message sent
// before that moves the due time, so both get one answer.
void SandboxState::answerDue(Json &request) {
    if (request["status"] != "open" || !request.contains("answer_due_ms")) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    if (ms < request["answer_due_ms"].get<long long>()) return;
    // Without the mark the early return above applies, so each due time yields a single answer.
    request.erase("answer_due_ms");
    request["status"] = "answered";
    request["messages"].push_back({{"author", "admin"},
                                   {"text", "Thank you for writing. This is the sandbox's support team: we looked at "
                                            "your connection and everything works on our side."},
                                   {"created_at", isoNow().toStdString()}});
    saveSupport();
}

// Rewrites the whole file after a change. Submission ids and due times are in it, so repeated
// deliveries are still recognised and pending answers still come after a restart.
void SandboxState::saveSupport() const {
    writeFile(dir_ + QStringLiteral("/support.json"), QByteArray::fromStdString(support_.dump(2)) + '\n');
}

ScriptedResponse SandboxState::support(const QString &token, const QStringList &rest, const RecordedRequest &request) {
    // A reference into support_. ordered_json keeps an object's members in a vector, so adding a
    // key to support_ or to "tokens" while this is held could move the list and leave the
    // reference dangling.
    Json &requests = support_["tokens"][token.toStdString()];
    if (!requests.is_array()) requests = Json::array();
    const auto dueMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count() + kAnswerDelayMs;
    };

    if (rest.isEmpty()) {
        if (request.method == "GET") {
            Json list = Json::array();
            for (Json &r : requests) {
                answerDue(r);
                list.push_back(publicView(r));
            }
            return jsonReply(200, list);
        }
        if (request.method != "POST") return detail(405, "Method Not Allowed");
        auto body = parseObject(request.body);
        static const std::set<std::string> categories = {"cannot_connect", "slow", "service", "access", "domain", "other"};
        if (!body || !(*body)["category"].is_string() || !categories.count((*body)["category"].get<std::string>()))
            return detail(422, "unknown category");
        if (!isSubmissionId((*body)["submission_id"])) return detail(422, "submission_id required");
        const std::string submission = (*body)["submission_id"];
        // The same submission delivered again (a retry after a lost receipt) is the same request.
        for (const Json &r : requests)
            for (const Json &id : r.value("submission_ids", Json::array()))
                if (id == submission) return jsonReply(200, publicView(r));
        // Tested after the duplicates, so a retry of a stored request still gets that request
        // while the fault is on. The incident reply stores nothing and uses up no id; the same
        // submission sent once the fault is off creates a request.
        if (faults_.count(QStringLiteral("support-incident")))
            return jsonReply(200, {{"id", nullptr},
                                   {"status", "incident"},
                                   {"incident", {{"title", "Planned maintenance of the sandbox's exits"}}}});
        // One counter serves all tokens, so an id does not occur twice across accounts. It is
        // saved with the requests.
        const long long id = support_["next_id"].get<long long>();
        support_["next_id"] = id + 1;
        Json r = {{"id", id}, {"status", "open"}, {"category", (*body)["category"]}};
        // A domain that is missing or not a string is left out, whereas a missing text is stored
        // as an empty string.
        if ((*body)["domain"].is_string()) r["domain"] = (*body)["domain"];
        r["created_at"] = isoNow().toStdString();
        const std::string text = (*body)["text"].is_string() ? (*body)["text"].get<std::string>() : std::string();
        r["messages"] = Json::array({{{"author", "user"}, {"text", text}, {"created_at", isoNow().toStdString()}}});
        // Begins with the creating submission; later messages add theirs, so one list recognises
        // both kinds of retry.
        r["submission_ids"] = Json::array({submission});
        r["answer_due_ms"] = dueMs();
        requests.push_back(r);
        saveSupport();
        return jsonReply(200, publicView(r));
    }

    bool numeric = false;
    // "abc" converts to 0 with numeric false, so the flag must be tested along with the id.
    const long long id = rest[0].toLongLong(&numeric);
    Json *found = nullptr;
    for (Json &r : requests)
        if (numeric && r["id"] == id) found = &r;
    // Exactly an id and an operation are expected: "7/messages" goes on, "7" alone is a 404.
    if (!found || rest.size() != 2) return notFound();
    Json &r = *found;
    if (request.method != "POST") return detail(405, "Method Not Allowed");
    const QString op = rest[1];
    if (op == QLatin1String("messages")) {
        auto body = parseObject(request.body);
        if (!body || !(*body)["text"].is_string() || !isSubmissionId((*body)["submission_id"]))
            return detail(422, "text and submission_id required");
        const std::string submission = (*body)["submission_id"];
        // Comes before the closed check: a retry of a message that was stored before the request
        // was closed gets its 200 again, not a 409.
        for (const Json &seen : r.value("submission_ids", Json::array()))
            if (seen == submission) return jsonReply(200, publicView(r));
        if (r["status"] == "closed") return detail(409, "request closed");
        r["messages"].push_back({{"author", "user"}, {"text", (*body)["text"]}, {"created_at", isoNow().toStdString()}});
        r["submission_ids"].push_back(submission);
        // A message to an answered request opens it again and starts a new delay, which lets
        // answerDue add a further answer.
        r["status"] = "open";
        r["answer_due_ms"] = dueMs();
        saveSupport();
        return jsonReply(200, publicView(r));
    }
    if (op == QLatin1String("rating")) {
        auto body = parseObject(request.body);
        if (!body || !((*body)["rating"] == "up" || (*body)["rating"] == "down")) return detail(422, "rating is up or down");
        // Accepted in any status; a later rating replaces the earlier one.
        r["rating"] = (*body)["rating"];
        saveSupport();
        return jsonReply(200, publicView(r));
    }
    if (op == QLatin1String("close")) {
        r["status"] = "closed";
        // Drops a pending answer. Closing again gives the same result, which is why this operation
        // needs no submission id.
        r.erase("answer_due_ms");
        saveSupport();
        return jsonReply(200, publicView(r));
    }
    return notFound();
}

ScriptedResponse SandboxState::trace(const RecordedRequest &request) {
    if (request.path == "/generate_204") return ScriptedResponse::empty(204);
    if (request.path == "/cdn-cgi/trace") {
        // The ip below is that of the demo profile's "DE Frankfurt" exit and loc agrees with it,
        // so keep the two in step. A request without a user agent gets an empty uag.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
        QByteArray text = "fl=sandbox\nh=127.0.0.1\nip=198.51.100.7\nts=" + QByteArray::number(qint64(seconds)) +
                          ".000\nvisit_scheme=https\nuag=" + request.header("user-agent").value_or("") +
                          "\ncolo=FRA\nsliver=none\nhttp=http/1.1\nloc=DE\ntls=TLSv1.3\nsni=plaintext\nwarp=off\n";
        return ScriptedResponse::text(200, text, "text/plain");
    }
    return ScriptedResponse::text(404, "not found");
}

// "/client/<channel>/manifest.json", its ".sig", and the release archives beside them.
ScriptedResponse SandboxState::release(const RecordedRequest &request, const QByteArray &path) {
    // Uses the path argument and not request.path, which still has "/dl" on the mirror. The
    // channel must already be in manifests_, so the lookups by index below add no entries.
    const QStringList parts = segments(path);
    if (request.method != "GET" || parts.size() != 3 || parts[0] != QLatin1String("client") ||
        !manifests_.count(parts[1]))
        return ScriptedResponse::text(404, "not found");
    const QString &channel = parts[1];
    if (parts[2] == QLatin1String("manifest.json")) {
        // A copy, so the fault alters the reply and not the stored manifest. With build 27, the
        // text "build": 27 becomes "build": 28 while the signature stays as it was. The opening
        // quote in the search text keeps "min_supported_build" out of the match.
        QByteArray bytes = manifests_[channel];
        // Still a valid manifest, but not the one the key signed (on both bases).
        if (faults_.count(QStringLiteral("manifest-bad-signature")))
            bytes.replace("\"build\": " + QByteArray::number(releaseBuild_),
                          "\"build\": " + QByteArray::number(releaseBuild_ + 1));
        return ScriptedResponse::text(200, bytes, "application/json");
    }
    if (parts[2] == QLatin1String("manifest.json.sig")) return ScriptedResponse::text(200, signatures_[channel], "text/plain");
    // Only these two names are served, so nothing else in the artifacts directory, such as
    // release-version.txt, can be fetched.
    static const QStringList artifacts = {QStringLiteral("qorv-client-linux.tar.gz"), QStringLiteral("qorv-client-windows.zip")};
    if (artifacts.contains(parts[2]))
        return ScriptedResponse::text(200, readFile(dir_ + QStringLiteral("/releases/artifacts/") + parts[2]),
                                      "application/octet-stream");
    return ScriptedResponse::text(404, "not found");
}

// "GET /control/state", "GET /control/faults" (those on and the known ones),
// "POST|DELETE /control/faults/<name>", "POST /control/speed?mbit=N".
ScriptedResponse SandboxState::control(const RecordedRequest &request) {
    // Changes the members directly and does not go through setFault or setSpeedMbit, because those
    // take the mutex that handle() already holds.
    const QStringList parts = segments(request.path);
    if (parts.value(0) != QLatin1String("control")) return notFound();
    if (parts.size() == 2 && parts[1] == QLatin1String("state") && request.method == "GET") {
        Json ports = Json::object();
        // Taken from the origins and thus the ports really in use. The intranet portal has no role
        // and is not listed.
        for (const auto &[role, origin] : origins_) ports[roleName(role).toStdString()] = QUrl(origin).port();
        Json faults = Json::array();
        for (const QString &f : faults_) faults.push_back(f.toStdString());
        Json known = Json::array();
        for (const QString &f : faultNames()) known.push_back(f.toStdString());
        return jsonReply(200, {{"faults", faults},
                               {"known_faults", known},
                               {"speed_mbit", speedMbit_},
                               {"ports", ports},
                               {"demo_link", (origins_[Role::subscription] + QStringLiteral("/api/v1/sub/") + demoToken())
                                                 .toStdString()}});
    }
    if (parts.size() == 2 && parts[1] == QLatin1String("faults")) {
        if (request.method != "GET") return detail(405, "Method Not Allowed");
        Json on = Json::array();
        for (const QString &f : faults_) on.push_back(f.toStdString());
        Json known = Json::array();
        for (const QString &f : faultNames()) known.push_back(f.toStdString());
        return jsonReply(200, {{"faults", on}, {"known_faults", known}});
    }
    if (parts.size() == 3 && parts[1] == QLatin1String("faults")) {
        // An unknown name is a 404 whatever the method.
        if (!faultNames().contains(parts[2])) return detail(404, "unknown fault");
        if (request.method == "POST") faults_.insert(parts[2]);
        else if (request.method == "DELETE") faults_.erase(parts[2]);
        else return detail(405, "Method Not Allowed");
        return ScriptedResponse::empty(204);
    }
    if (parts.size() == 2 && parts[1] == QLatin1String("speed") && request.method == "POST") {
        bool ok = false;
        // "mbit=200" gives 200; a missing or non-numeric value leaves ok false and is refused.
        const int mbit = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("mbit")).toInt(&ok);
        if (!ok || mbit < 1) return detail(422, "mbit required");
        // Values below 1 were refused above, so only the upper limit remains to be applied.
        speedMbit_ = std::min(mbit, kMaxSpeedMbit);
        return ScriptedResponse::empty(204);
    }
    return notFound();
}

// The order of the steps matters: faults and speed are set before a server opens, so the first
// request already meets them, and the origins exist only once the servers listen. A failure at any
// step throws, so a constructed Sandbox is a complete one.
Sandbox::Sandbox(SandboxOptions options)
    : state_(std::make_shared<SandboxState>(options.stateDir, std::move(options.clock))) {
    for (const QString &fault : options.faults)
        if (!state_->setFault(fault, true)) throw std::runtime_error("unknown fault: " + fault.toStdString());
    state_->setSpeedMbit(options.speedMbit);

    const QString tls = options.stateDir + QStringLiteral("/tls/");
    test::TlsMaterial material;
    material.ca = QSslCertificate(readFile(tls + QStringLiteral("ca.pem")), QSsl::Pem);
    material.certificate = QSslCertificate(readFile(tls + QStringLiteral("server.pem")), QSsl::Pem);
    // The key is read as an EC key in PEM form; one of another kind comes out null and is reported
    // below.
    material.key = QSslKey(readFile(tls + QStringLiteral("server.key")), QSsl::Ec, QSsl::Pem);
    if (material.ca.isNull() || material.certificate.isNull() || material.key.isNull())
        throw std::runtime_error("unreadable certificates in " + tls.toStdString());

    // Shared by the handlers, which go on using it after the constructor's options are gone. It
    // may hold an empty function, as with --quiet, so each call tests it first.
    auto log = std::make_shared<decltype(options.log)>(std::move(options.log));
    std::map<Role, QString> origins;
    for (Role role : kRoles) {
        const auto wanted = options.ports.find(role);
        if (role == Role::speedTest) {
            SpeedServer::Options speed;
            // The server's own certificate comes first and its issuer after it, the order TLS
            // expects in a chain.
            speed.certificateChainPem = material.certificate.toPem() + material.ca.toPem();
            speed.keyPem = material.key.toPem();
            // A role without an entry asks for port 0. The origin is read back from the server
            // afterwards and not put together from this number.
            speed.port = wanted == options.ports.end() ? 0 : wanted->second;
            // Asks the state each time it is called, so a speed set through the control port needs
            // no new server. The captured pointer keeps the state alive for as long as the
            // callback.
            speed.mbit = [state = state_] { return state->speedMbit(); };
            speed.log = [log](const RecordedRequest &request, int status) {
                if (*log) (*log)(Role::speedTest, request, status);
            };
            try {
                speed_ = std::make_unique<SpeedServer>(speed);
            } catch (const std::exception &) {
                throw std::runtime_error(QStringLiteral("cannot listen for %1 on 127.0.0.1:%2")
                                             .arg(roleName(role))
                                             .arg(speed.port)
                                             .toStdString());
            }
            origins[role] = speed_->origin();
            continue;
        }
        test::HttpsServer::Options server;
        server.material = material;
        server.port = wanted == options.ports.end() ? 0 : wanted->second;
        server.record = false;
        try {
            servers_[role] = std::make_unique<test::HttpsServer>(server);
        } catch (const std::exception &) {
            throw std::runtime_error(QStringLiteral("cannot listen for %1 on 127.0.0.1:%2")
                                         .arg(roleName(role))
                                         .arg(server.port)
                                         .toStdString());
        }
        // The handler holds the state and the log by shared pointer and does not refer to this
        // object. The log is called after handle() has returned, so outside the state's lock.
        servers_[role]->handle([state = state_, log, role](const RecordedRequest &request) {
            ScriptedResponse response = state->handle(role, request);
            if (*log) (*log)(role, request, response.status);
            return response;
        });
        origins[role] = servers_[role]->origin();
    }
    state_->setOrigins(std::move(origins));
    intranet_ = std::make_unique<IntranetServer>(options.intranetPort);
    // Passes on the port the portal reports and not the one asked for, since 0 asks for a free
    // one. From here on networksJson names the right port.
    state_->setIntranetPort(intranet_->port());
}

// Locks because the HTTPS servers are already answering when the constructor calls this.
void SandboxState::setIntranetPort(quint16 port) {
    std::lock_guard lock(mutex_);
    intranetPort_ = port;
}

// Defined here, where IntranetServer is a complete type, as the unique_ptr needs in order to
// delete it.
Sandbox::~Sandbox() = default;

quint16 Sandbox::intranetPort() const { return intranet_->port(); }

// The speed test is not in servers_, so it has to be singled out; at() would throw for it.
quint16 Sandbox::port(Role role) const { return role == Role::speedTest ? speed_->port() : servers_.at(role)->port(); }

QString Sandbox::origin(Role role) const {
    return role == Role::speedTest ? speed_->origin() : servers_.at(role)->origin();
}

}  // namespace qorv::sandbox
