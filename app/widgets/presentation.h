#pragma once
// The texts the views make of numbers and failures: speeds, byte counts, delays, elapsed time and
// the error text of a failed import or connect. Numbers are written in the locale of the active
// catalogue (never the system locale). A formatted quantity keeps its number and unit together:
// formatSpeed, formatBytes and formatDelay turn every space into a no-break space.
#include <chrono>
#include <cstdint>
#include <exception>

#include <QString>

#include "app/connection/controller/controller_deps.h"
#include "app/l10n/l10n.h"

namespace qorv {

// The number with grouping and exactly one decimal ("1,024.0").
QString formatSpeedValue(const L10n &texts, double value);
// The rate in MB/s (megabyte flag) or KB/s, number only.
QString formatSpeedNumber(const L10n &texts, bool megabytes, double bytesPerSecond);
// "MB/s" or "KB/s" as the catalogue spells it, without surrounding spaces.
QString formatSpeedUnit(const L10n &texts, bool megabytes);
// "12.3 MB/s"; MB/s above 1,048,575 B/s, else KB/s.
QString formatSpeed(const L10n &texts, std::int64_t bytesPerSecond);
// "512 B", "1.5 KB", "13 MB", "2 GB": at most one decimal below 10, none from 10 on.
QString formatBytes(const L10n &texts, std::int64_t bytes);
// "1,234 ms"; a negative delay reads "no response".
QString formatDelay(const L10n &texts, std::int64_t milliseconds);
// "HH:MM:SS" in ASCII digits, hours not wrapped; a negative duration reads 00:00:00 (clock skew
// between the service's start time and ours must not show "-1:-59:-59").
QString formatElapsed(std::chrono::milliseconds duration);

// The words of a controller message in the catalogue's language.
QString messageText(const L10n &texts, const ControllerMessage &message);
// What a failed import or connect shows (the controller's errorMessageOf, in words).
QString errorText(const L10n &texts, std::exception_ptr error);

// Every U+0020 replaced by U+00A0.
QString unbroken(QString text);

}  // namespace qorv
