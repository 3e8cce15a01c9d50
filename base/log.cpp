/*
 * Defines the logging category and cuts URLs down to what may be logged.
 */
#include "log.h"

#include <QUrl>

Q_LOGGING_CATEGORY(qorvLog, "qorv")

namespace qorv {

QString redactUrl(const QString &url) {
    const QUrl u(url, QUrl::StrictMode);
    // Text that cannot be split into scheme and host is hidden whole, not echoed.
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty()) return QStringLiteral("<url>");
    QString out = u.scheme() + QStringLiteral("://") + u.host();
    if (u.port() != -1) out += QLatin1Char(':') + QString::number(u.port());
    // A lone "/" hides nothing, so it gets no ellipsis.
    const bool more = !u.path().isEmpty() && u.path() != QLatin1String("/");
    if (more || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty()) out += QStringLiteral("/…");
    return out;
}

}  // namespace qorv
