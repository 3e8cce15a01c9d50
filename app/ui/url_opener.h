#pragma once
// Opening a link in an external application (the browser, a chat app), never inside the app.
// Tests install their own opener.
#include <functional>

#include <QUrl>

namespace qorv {

using UrlOpener = std::function<bool(const QUrl &)>;

// False when nothing could open it.
bool openExternalUrl(const QUrl &url);
// Empty restores QDesktopServices::openUrl.
void setUrlOpener(UrlOpener opener);

}  // namespace qorv
