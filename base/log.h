#pragma once
// Logging for the whole client. Secrets never reach a log line: access links, tokens, profiles,
// install ids, configurations and IPC frames are not logged; URLs go through redactUrl first.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(qorvLog)

namespace qorv {

// Keeps scheme, host and port; the path, query, fragment and user info are replaced by "/…".
QString redactUrl(const QString &url);

}  // namespace qorv

#define QORV_DEBUG() qCDebug(qorvLog).noquote()
#define QORV_INFO() qCInfo(qorvLog).noquote()
#define QORV_WARN() qCWarning(qorvLog).noquote()
