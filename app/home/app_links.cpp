#include "app/home/app_links.h"

#include <QTimer>

namespace qorv {

AppLinkStream::AppLinkStream(QObject *parent) : QObject(parent) {}

void AppLinkStream::feedArguments(const QStringList &arguments) {
    for (const QString &a : arguments) deliver(a);
}

void AppLinkStream::deliver(const QString &link) {
    if (!link.startsWith(QLatin1String("qorv:"), Qt::CaseInsensitive)) return;
    QUrl url;
    if (link.size() <= kMaxLinkBytes && link.toUtf8().size() <= kMaxLinkBytes) url = QUrl(link, QUrl::StrictMode);
    // Too long, or text the URL parser refuses (raw line breaks, spaces): still a link the user
    // opened, so it goes on as one that carries nothing, and the listener says it has no access.
    if (!url.isValid()) url = QUrl(QStringLiteral("qorv:"));
    if (!listened_) {
        waiting_.push_back(url);
        return;
    }
    emit linkArrived(url);
}

QMetaObject::Connection AppLinkStream::listen(QObject *context, std::function<void(QUrl)> onLink) {
    auto connection = connect(this, &AppLinkStream::linkArrived, context, onLink);
    if (!listened_) {
        listened_ = true;
        auto waiting = std::move(waiting_);
        waiting_.clear();
        QTimer::singleShot(0, this, [this, waiting] {
            for (const QUrl &u : waiting) emit linkArrived(u);
        });
    }
    return connection;
}

}  // namespace qorv
