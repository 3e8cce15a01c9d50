#pragma once
// What the details list shows, row by row, as pure data: label, value text and key. The widget
// (details_list.h) only lays these out. The dash "—" stands for an unknown value.
#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "app/connection/records/connection_records.h"
#include "app/connection/core_client/core_readers.h"
#include "app/connection/records/routing_summary.h"
#include "app/l10n/l10n.h"

namespace qorv {

struct DetailsInput {
    CoreStats stats;
    std::optional<ExitInfo> exitInfo;
    std::optional<WallTime> startedAt;
    std::optional<WallTime> profileFetchedAt;
    bool connected = false;
    bool pathFresh = false;
    std::optional<ProfileRoutingSummary> routing;

    bool operator==(const DetailsInput &) const = default;
};

struct DetailRow {
    enum class Kind { text, traffic };
    QString label;
    QString value;
    QString key;  // empty: unkeyed
    Kind kind = Kind::text;
    // Traffic row only: the two byte counts and what assistive technology reads instead.
    QString received;
    QString sent;
    QString accessibleValue;

    bool operator==(const DetailRow &) const = default;
};

QString dash();

// The rows in their order. `now` is the wall time the connection time is measured to.
std::vector<DetailRow> detailRows(const L10n &texts, const DetailsInput &input, WallTime now, bool use24Hour);

// The platform's preference for the time of day: 24-hour when the system locale's short time
// format uses 'H'.
bool systemUses24Hour();
// The compact date in the catalogue's locale, a two-digit year widened to four ("3/5/2024").
QString compactDate(const QString &localeName, const QDate &date);
// The time of day in the catalogue's locale, in 24-hour form when asked for.
QString timeOfDay(const QString &localeName, const QTime &time, bool use24Hour);

}  // namespace qorv
