/*
 * Turns numbers, durations and controller failures into the words the views show, taking patterns
 * from the L10n catalogue passed in. Quantities pass through three steps: a unit is picked from
 * the raw integer, the scaled value is written in the catalogue's locale, and the finished phrase
 * gets its no-break spaces. Elapsed time bypasses the catalogue and is built from plain digits.
 * Failures are first reduced to a message key, which then selects the text. The only state kept
 * between calls is a per-thread cached locale.
 */
#include "app/widgets/presentation.h"

#include <cmath>

#include <QLocale>

namespace qorv {

namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Reading a locale's name is most of what formatting a number costs, and a count formats one on
// every frame: the locale of the last name asked for is kept.
QLocale localeOf(const L10n &texts) {
    // Each thread has its own pair, so no lock is needed. Name and locale must change together, or
    // a later call would get the wrong locale for its name.
    thread_local QString name;
    thread_local QLocale locale;
    if (const QString wanted = texts.localeName(); wanted != name) {
        locale = QLocale(wanted);
        name = wanted;
    }
    return locale;
}

// The locale's decimal pattern with at most 0 fraction digits from 10 on, at most 1 below.
QString decimal(const L10n &texts, double value) {
    const QLocale locale = localeOf(texts);
    if (std::abs(value) >= 10.0 || !std::isfinite(value)) return locale.toString(std::round(value), 'f', 0);
    const double tenths = std::round(value * 10.0) / 10.0;
    // Compares after rounding, so 1.04 reads "1" and 9.96 reads "10", while 1.46 keeps its digit
    // as "1.5".
    if (tenths == std::round(tenths)) return locale.toString(tenths, 'f', 0);
    return locale.toString(tenths, 'f', 1);
}

}  // namespace

QString unbroken(QString text) {
    text.replace(QChar(u' '), QChar(0x00A0));
    return text;
}

QString formatSpeedValue(const L10n &texts, double value) { return localeOf(texts).toString(value, 'f', 1); }

QString formatSpeedNumber(const L10n &texts, bool megabytes, double bytesPerSecond) {
    return formatSpeedValue(texts, bytesPerSecond / (megabytes ? kMiB : kKiB));
}

QString formatSpeedUnit(const L10n &texts, bool megabytes) {
    // Formatting with an empty number leaves the unit and any separating space, which the trim
    // removes. Pass the same flag as to formatSpeedNumber so number and unit agree.
    return (megabytes ? texts.speedMB(QString()) : texts.speedKB(QString())).trimmed();
}

QString formatSpeed(const L10n &texts, std::int64_t bytesPerSecond) {
    const double v = static_cast<double>(bytesPerSecond);
    if (bytesPerSecond > 1'048'575) return unbroken(texts.speedMB(formatSpeedValue(texts, v / kMiB)));
    return unbroken(texts.speedKB(formatSpeedValue(texts, v / kKiB)));
}

QString formatBytes(const L10n &texts, std::int64_t bytes) {
    const double v = static_cast<double>(bytes);
    // Units are chosen before rounding, so 1,048,575 bytes still counts as KB and rounds up to
    // 1,024 KB; one byte more gives 1 MB. Negative counts stay in bytes.
    if (bytes <= 1023) return unbroken(texts.sizeB(decimal(texts, v)));
    if (bytes <= 1'048'575) return unbroken(texts.sizeKB(decimal(texts, v / kKiB)));
    if (bytes <= 1'073'741'823) return unbroken(texts.sizeMB(decimal(texts, v / kMiB)));
    return unbroken(texts.sizeGB(decimal(texts, v / kGiB)));
}

QString formatDelay(const L10n &texts, std::int64_t milliseconds) {
    return unbroken(milliseconds < 0 ? texts.delayNone() : texts.delayMs(milliseconds));
}

QString formatElapsed(std::chrono::milliseconds duration) {
    const std::int64_t total = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const auto two = [](std::int64_t n) { return QString::number(n).rightJustified(2, QChar(u'0')); };
    // 3,725,900 ms drops to 3,725 whole seconds and gives 01:02:05. Padding never cuts digits, so
    // 100 hours reads 100:00:00.
    return two(total / 3600) + u':' + two(total / 60 % 60) + u':' + two(total % 60);
}

QString messageText(const L10n &texts, const ControllerMessage &message) {
    switch (message.key) {
    case MessageKey::errorCore: return texts.errorCore();
    case MessageKey::errorConnectTimeout: return texts.errorConnectTimeout();
    case MessageKey::errorNetwork: return texts.errorNetwork();
    case MessageKey::errorNotProfile: return texts.errorNotProfile();
    case MessageKey::errorRevoked: return texts.errorRevoked();
    case MessageKey::errorStatus: return texts.errorStatus(message.code.value_or(0));
    case MessageKey::manualInvalid: return texts.manualInvalid();
    case MessageKey::permissionDenied: return texts.permissionDenied();
    case MessageKey::linkNoAccess: return texts.linkNoAccess();
    case MessageKey::accessAlready: return texts.accessAlready();
    case MessageKey::accessAdded: return texts.accessAdded();
    case MessageKey::clipboardEmpty: return texts.clipboardEmpty();
    case MessageKey::quickTileAdded: return texts.quickTileAdded();
    case MessageKey::quickTileManual: return texts.quickTileManual();
    }
    // A key that matches no case reads as the core error.
    return texts.errorCore();
}

QString errorText(const L10n &texts, std::exception_ptr error) {
    return messageText(texts, errorMessageOf(std::move(error)));
}

}  // namespace qorv
