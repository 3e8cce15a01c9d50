/*
 * Hands links to one process-wide replaceable opener, or to the desktop's own handler while none
 * is set.
 */
#include "app/ui/url_opener.h"

#include <QDesktopServices>

namespace qorv {

namespace {
UrlOpener &opener() {
    static UrlOpener o;
    return o;
}
}  // namespace

bool openExternalUrl(const QUrl &url) {
    if (auto &o = opener()) return o(url);
    return QDesktopServices::openUrl(url);
}

void setUrlOpener(UrlOpener o) { opener() = std::move(o); }

}  // namespace qorv
