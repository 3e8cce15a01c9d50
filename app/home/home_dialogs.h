#pragma once
// The home page's panels and dialogs, as the controller asks for them. Each opener shows its view
// over the page and answers when the view closes.
//
//   PageDialogs::Options options;  options.theme = choice;  options.support = stores;
//   deps.dialogs = std::make_shared<PageDialogs>(page, std::move(options));
#include <functional>
#include <memory>

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "app/connection/controller/controller_deps.h"
#include "app/screens/details_panel.h"
#include "app/screens/qr_scan.h"
#include "app/ui/theme_choice.h"
#include "app/widgets/panel.h"

namespace qorv {

class SupportStores;

// What the home page hands its dialogs.
struct PageDialogsOptions {
    QPointer<ThemeChoice> theme;
    // The per-link support side (support client, queue, journal); none: no support pages.
    std::shared_ptr<SupportStores> support;
    // The camera; none or a null source: the scanner page says the camera is unavailable.
    std::function<std::unique_ptr<QrScanSource>()> scanSource = createCameraScanSource;
    // The settings sheet's version row (the update screens); none: the installed version.
    std::function<QWidget *(QWidget *parent)> versionRow;
    // The help pages: the report sheet for the identity epoch at opening, and the requests
    // page of a link's support client. None: the report row is left out, the requests row
    // disabled.
    std::function<QWidget *(ClientPanelState &panel, std::int64_t identityEpoch)> reportPage;
    std::function<QWidget *(ClientPanelState &panel, SupportClient client, QString link)> requestsPage;
    // The route estimate's report of a domain: the report sheet for that host, expecting the
    // identity epoch the details panel opened at (none: its report button does nothing).
    std::function<void(QString host, std::int64_t identityEpoch)> reportDomain;
    // The details panel's tools; none: the tools library's pages (standardDetailsTools).
    std::optional<DetailsTools> tools;
    // "Quit QORV" in the settings (none: the desktop's quit road).
    std::function<void()> quit;
    // The popup's work area (the last desktop placement); empty: the screen's.
    std::function<QRectF()> workArea;
};

class PageDialogs final : public HomeDialogs {
public:
    using Options = PageDialogsOptions;

    explicit PageDialogs(QWidget *page, Options options = {}) : page_(page), options_(std::move(options)) {}
    Options &options() { return options_; }

    Task<bool> confirmReplace() override;
    Task<bool> confirmRemove() override;
    Task<std::optional<QString>> enterManually() override;
    Task<std::optional<QString>> scan() override;
    Task<std::optional<QString>> openSettings() override;
    Task<std::optional<QString>> openSettings(SettingsRequest request) override;
    Task<> openDetails(HomeController &home) override;
    Task<> openNoAccess() override;
    Task<> openLanguage() override;
    void closeRoutesAboveFirst() override;
    void toast(ControllerMessage message) override;

    // The height of the box that holds the embedded requests page: 55 % of the work area (the
    // whole screen on a television), not of the popup, which sizes itself to its content.
    static int requestsBoxHeight(const QRectF &workArea);
    // The popup's work area: the option's when it gives one, else the screen's (all of it on a
    // television).
    QRectF workArea() const;

    // ---- the support pages (home_dialogs_support.cpp)
    Task<> showReport(ReportSheetSetup setup) override;
    Task<> showRequests(RequestsPageSetup setup) override;
    void supportToast(SupportNotice notice) override;
    QString supportLanguage() override;
    QString supportMessageText(ControllerMessage message) override;

private:
    Task<bool> confirm(bool remove);
    // An answer that changes the page under the closed route is being carried out: a link from
    // the access sheet or the scanner (its import replaces the first-run page, or ends in a
    // toast), a confirmed removal (the connection page gives way to the first-run page). The
    // focus waits on the closed route until the page's screen changed or a toast came
    // (Navigator::holdHandBack), so the page that goes is never named.
    void holdFocusUntilThePageChanges();
    void releaseFocus();

    QPointer<QWidget> page_;
    Options options_;
    std::function<void()> releaseFocus_;
    QMetaObject::Connection screenWatch_;
};

}  // namespace qorv
