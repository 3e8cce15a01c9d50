#pragma once
// The stream of incoming links of the app's own scheme ("qorv:"): the link that launched the app
// (from the program's arguments) and links that arrive while it runs (forwarded by a second
// instance). Links that arrive before anyone listens wait for the first listener. Arguments are
// untrusted: only "qorv:" ones are taken; one over 64 KiB or one the URL parser refuses arrives
// as the bare "qorv:", which carries no access; what a link means is the listener's to decide.
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <vector>

namespace qorv {

class AppLinkStream : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLinkBytes = 64 * 1024;

    explicit AppLinkStream(QObject *parent = nullptr);

    // Takes the "qorv:" arguments.
    void feedArguments(const QStringList &arguments);
    // One link (ignored unless it is a "qorv:" link).
    void deliver(const QString &link);

    // Starts delivery to `onLink`; links that waited are delivered on the next turn.
    QMetaObject::Connection listen(QObject *context, std::function<void(QUrl)> onLink);

signals:
    void linkArrived(QUrl link);

private:
    std::vector<QUrl> waiting_;
    bool listened_ = false;
};

}  // namespace qorv
