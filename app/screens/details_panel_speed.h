#pragma once
// The speed test page as the details panel builds it.
#include <cstdint>
#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "app/screens/change_source.h"

namespace qorv {

// The connection a speed result belongs to, field by field.
struct SpeedIdentityFields {
    std::int64_t identityEpoch = 0;
    std::int64_t connectEpoch = 0;
    QString configSha256;
    std::int64_t networkEpoch = 0;
    QString selectedTag;
};

QWidget *makeSpeedTestPage(ChangeSource connectionChanges, std::function<bool()> available,
                           std::function<std::optional<SpeedIdentityFields>()> identity, QWidget *parent);

}  // namespace qorv
