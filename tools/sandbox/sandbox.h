#pragma once
// The local sandbox of the service's web endpoints: the subscription endpoint (profile, "applied",
// connection report, probe ticket and probe report), the control-panel client API (networks,
// support, route estimate), the speed-test endpoint (protocol version 2), the trace and
// connectivity-check endpoints and the two release bases with signed manifests (the download host,
// and the subscription host under "/dl"), each on the loopback HTTPS port the sandbox build expects,
// plus a control port that switches faults.
//
// State lives in one folder (tools/sandbox/make-state makes its certificates, release key and
// archives): profiles/<token>.json are the profiles served (a demo profile is written when there is
// none, and over the demo profile of earlier states), support.json the support requests, reports.jsonl and probes.jsonl what clients reported,
// releases/<channel>/manifest.json(.sig) the manifests signed at start with the sandbox key for the
// archives in releases/artifacts (their "VERSION+BUILD" in release-version.txt there).
//
// SandboxState answers requests without sockets and is safe to call from every server thread;
// Sandbox puts it behind one HTTPS listener per role. The speed-test role has a server of its own
// (speed_server.h) that streams its bodies; the state only gives it the pace. The networks'
// reachable resource, the "Intranet portal", is served over plain HTTP on a port of its own
// (intranet_server.h).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "support/https_server/https_server.h"
#include "tools/sandbox/speed_server.h"

namespace qorv::sandbox {

class IntranetServer;

// One listener each. The second release base is the subscription listener's "/dl".
enum class Role { subscription, controlPanel, speedTest, trace, releasePrimary, control };

inline constexpr Role kRoles[] = {Role::subscription, Role::controlPanel,   Role::speedTest,
                                  Role::trace,        Role::releasePrimary, Role::control};

// "subscription", "control-panel", "speed-test", "trace", "release-primary", "control".
QString roleName(Role role);
std::optional<Role> roleNamed(const QString &name);

// The failures that can be switched on, by the control port or on the command line.
//   profile-500             the profile download answers 500
//   revoked                 every subscription request gets the service's denial: 404 {"detail":"Not Found"}
//   manifest-bad-signature  both release bases serve manifests that do not match their signatures
//   support-500             the support API answers 500
//   support-incident        a new report gets the answer of a known incident
//   networks-500            the networks list answers 500
const QStringList &faultNames();

// The demo access token whose profile the sandbox writes when it has none.
QString demoToken();

using Clock = std::function<std::chrono::system_clock::time_point()>;

class SandboxState {
public:
    // Reads the folder; writes the demo profile when there is no profile, and over the demo profile
    // of an earlier state. Throws std::runtime_error when the folder was not made by make-state.
    explicit SandboxState(QString stateDir, Clock clock = {});

    // The origins ("https://127.0.0.1:<port>") of the listeners, for the links that answers carry;
    // writes and signs the release manifests (the minisign program). Throws when signing fails.
    void setOrigins(std::map<Role, QString> origins);

    test::ScriptedResponse handle(Role role, const test::RecordedRequest &request);

    // False for an unknown name.
    bool setFault(const QString &name, bool on);
    QStringList faults() const;
    // Download pace of the speed-test endpoint.
    void setSpeedMbit(int mbit);
    int speedMbit() const;
    // Where the "Intranet portal" resource listens.
    void setIntranetPort(quint16 port);

    // Reports and probe results received so far (as parsed JSON), oldest first.
    std::vector<nlohmann::ordered_json> connectionReports() const;
    std::vector<nlohmann::ordered_json> probeReports() const;
    // Support requests of a device token, as the API lists them.
    nlohmann::ordered_json supportRequests(const QString &token);

    QString stateDir() const { return dir_; }

private:
    using Json = nlohmann::ordered_json;

    test::ScriptedResponse subscription(const test::RecordedRequest &request);
    test::ScriptedResponse controlPanel(const test::RecordedRequest &request);
    test::ScriptedResponse trace(const test::RecordedRequest &request);
    test::ScriptedResponse release(const test::RecordedRequest &request, const QByteArray &path);
    test::ScriptedResponse control(const test::RecordedRequest &request);
    test::ScriptedResponse support(const QString &token, const QStringList &rest, const test::RecordedRequest &request);

    std::optional<QByteArray> profileOf(const QString &token) const;
    Json networksJson() const;
    void answerDue(Json &request);
    void saveSupport() const;
    void append(const QString &file, const Json &line) const;
    std::chrono::system_clock::time_point now() const;
    QString isoNow() const;

    QString dir_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::set<QString> faults_;
    int speedMbit_ = 200;
    quint16 intranetPort_ = 0;
    std::map<Role, QString> origins_;
    qint64 releaseBuild_ = 0;                    // of the offered release
    std::map<QString, QByteArray> manifests_;   // channel: manifest bytes
    std::map<QString, QByteArray> signatures_;  // channel: signature text
    std::map<QString, Json> tickets_;           // ticket: the request it was given for
    Json support_;                              // {"next_id": n, "tokens": {token: [requests]}}
    std::vector<Json> reports_;
    std::vector<Json> probes_;
};

struct SandboxOptions {
    QString stateDir;
    // Ports per role; a role without one (or with 0) gets a free port.
    std::map<Role, quint16> ports;
    QStringList faults;
    int speedMbit = 200;
    Clock clock;
    // Called on the servers' threads for every request with the status it got.
    std::function<void(Role, const test::RecordedRequest &, int status)> log;
    // The "Intranet portal"'s plain HTTP port (0: a free one).
    quint16 intranetPort = 0;
};

class Sandbox {
public:
    // Listens on every role's port (throws std::runtime_error naming the role that could not).
    explicit Sandbox(SandboxOptions options);
    ~Sandbox();

    quint16 port(Role role) const;
    QString origin(Role role) const;
    quint16 intranetPort() const;
    SandboxState &state() { return *state_; }

private:
    std::shared_ptr<SandboxState> state_;
    std::map<Role, std::unique_ptr<test::HttpsServer>> servers_;
    std::unique_ptr<SpeedServer> speed_;  // the speed-test role
    std::unique_ptr<IntranetServer> intranet_;
};

// The path with access tokens replaced by "<token>", for logs.
QByteArray maskedPath(const QByteArray &path);

}  // namespace qorv::sandbox
