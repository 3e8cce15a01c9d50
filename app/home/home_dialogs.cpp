#include "app/home/home_dialogs.h"

#include "app/home/presentation.h"
#include "app/ui/navigator.h"
#include "app/ui/ui_context.h"
#include "app/widgets/toast.h"

namespace qorv {

// Those whose views do not exist yet answer "no" / none.
Task<bool> PageDialogs::confirmReplace() { co_return false; }
Task<bool> PageDialogs::confirmRemove() { co_return false; }
Task<std::optional<QString>> PageDialogs::enterManually() { co_return std::nullopt; }
Task<std::optional<QString>> PageDialogs::scan() { co_return std::nullopt; }
Task<std::optional<QString>> PageDialogs::openSettings() { co_return std::nullopt; }

void PageDialogs::closeRoutesAboveFirst() {
    if (page_)
        if (auto *nav = Navigator::of(page_)) nav->popToFirst();
}

void PageDialogs::toast(ControllerMessage message) {
    if (page_) showQorvToast(page_, messageText(UiContext::of(page_).l10n(), message));
}

}  // namespace qorv
