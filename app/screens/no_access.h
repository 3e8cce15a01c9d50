#pragma once
// The panel for a user without an access link: whom to ask, a button to the support chat bot and
// a link to the service's "How it works" page. Opening a link closes the panel first, then hands
// the URL to the system (browser or chat app); a failure to open changes nothing further.
#include <QUrl>
#include <QWidget>

#include "base/async.h"

namespace qorv {

struct NoAccessLinks {
    QUrl bot;
    QUrl site;  // with the "#faq" anchor
    static NoAccessLinks builtIn();
};

// Completes when the panel closes.
Task<> showNoAccess(QWidget *context, NoAccessLinks links = NoAccessLinks::builtIn());

}  // namespace qorv
