#pragma once
// The status lines of the update screens, from the watcher's view. Pure.
#include <optional>

#include <QString>

#include "app/l10n/l10n.h"
#include "app/updates/update_decision.h"

namespace qorv {

// The installed version as every update screen shows it.
QString installedVersionName();

// The gate's line while checking or busy, or after a failed attempt.
QString updateStatusText(const L10n &l10n, const UpdateView &view);

// The version page's line, the first that applies: busy, checking, check failed, a problem,
// ready, an offer, checked; none otherwise.
std::optional<QString> versionStatusText(const L10n &l10n, const UpdateView &view);

// Whether the version page's line reports a failure (a failed check or installation): it then
// reads in the palette's error colour.
bool versionStatusIsError(const UpdateView &view);

// The notes to show in this language (trimmed; empty: none).
QString notesShown(const L10n &l10n, const UpdateOffer &offer);

}  // namespace qorv
