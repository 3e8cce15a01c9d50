#pragma once
// The per-user application folder that holds the secure store and the preferences: the user's
// application data (roaming on Windows), then the company's folder, then the product's.
#include <QString>

namespace qorv {

inline constexpr char kOrganizationName[] = "QORV";
inline constexpr char kApplicationName[] = "QORV Client";

// Sets the organisation and application names that Qt's standard paths are built from.
void applyApplicationIdentity();

// QStandardPaths::AppDataLocation under the names above (applied first); not created here.
QString applicationFolder();

}  // namespace qorv
