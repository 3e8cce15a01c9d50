/*
 * Sets the application's identity in Qt and derives the per-user data folder from it.
 */
#include "app_folder.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace qorv {

void applyApplicationIdentity() {
    if (QCoreApplication::organizationName() != QLatin1String(kOrganizationName))
        QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    if (QCoreApplication::applicationName() != QLatin1String(kApplicationName))
        QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

QString applicationFolder() {
    // Must come first: AppDataLocation is built from these names, and other names would give
    // another folder.
    applyApplicationIdentity();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace qorv
