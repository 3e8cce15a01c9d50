#pragma once
// The home page's panels and dialogs, as the controller asks for them. Each opener shows its view
// over the page and answers when the view closes.
#include <QPointer>
#include <QWidget>

#include "app/connection/controller/controller_deps.h"

namespace qorv {

class PageDialogs final : public HomeDialogs {
public:
    explicit PageDialogs(QWidget *page) : page_(page) {}
    Task<bool> confirmReplace() override;
    Task<bool> confirmRemove() override;
    Task<std::optional<QString>> enterManually() override;
    Task<std::optional<QString>> scan() override;
    Task<std::optional<QString>> openSettings() override;
    void closeRoutesAboveFirst() override;
    void toast(ControllerMessage message) override;

private:
    QPointer<QWidget> page_;

public:
    // ---- the support pages (home_dialogs_support.cpp)
    Task<> showReport(ReportSheetSetup setup) override;
    Task<> showRequests(RequestsPageSetup setup) override;
    void supportToast(SupportNotice notice) override;
    QString supportLanguage() override;
    QString supportMessageText(ControllerMessage message) override;
};

}  // namespace qorv
