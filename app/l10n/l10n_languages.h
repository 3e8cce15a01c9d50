#pragma once
// One factory per supported language, each defined in that language's l10n_<code>.cpp.
// Only lookupL10n calls them.
#include <memory>

#include "app/l10n/l10n.h"

namespace qorv {

std::unique_ptr<L10n> makeL10nAr();
std::unique_ptr<L10n> makeL10nDe();
std::unique_ptr<L10n> makeL10nEn();
std::unique_ptr<L10n> makeL10nEs();
std::unique_ptr<L10n> makeL10nFa();
std::unique_ptr<L10n> makeL10nFr();
std::unique_ptr<L10n> makeL10nHe();
std::unique_ptr<L10n> makeL10nHi();
std::unique_ptr<L10n> makeL10nId();
std::unique_ptr<L10n> makeL10nIt();
std::unique_ptr<L10n> makeL10nJa();
std::unique_ptr<L10n> makeL10nKo();
std::unique_ptr<L10n> makeL10nPl();
std::unique_ptr<L10n> makeL10nPt();
std::unique_ptr<L10n> makeL10nRu();
std::unique_ptr<L10n> makeL10nTr();
std::unique_ptr<L10n> makeL10nUk();
std::unique_ptr<L10n> makeL10nUr();
std::unique_ptr<L10n> makeL10nVi();
std::unique_ptr<L10n> makeL10nZh();

}  // namespace qorv
