/*
 * Turns the connection's state into the ordered rows of the details list, with the date and time
 * formatting they need. The caller passes in the current time and the 24-hour choice. A fact that
 * can't be shown becomes a dash, so its row stays in place; the two routing rows are the exception
 * and appear only while connected.
 */
#include "app/widgets/details_rows.h"

#include <QLocale>
#include <QRegularExpression>

#include "app/connection/records/tun_config.h"
#include "app/widgets/presentation.h"

namespace qorv {

QString dash() { return QStringLiteral("\u2014"); }

bool systemUses24Hour() { return QLocale::system().timeFormat(QLocale::ShortFormat).contains(u'H'); }

QString compactDate(const QString &localeName, const QDate &date) {
    const QLocale locale(localeName);
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The check keeps a four-digit year from being doubled: "M/d/yy" becomes "M/d/yyyy", while
    // "dd.MM.yyyy" is left alone.
    if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return locale.toString(date, format);
}

QString timeOfDay(const QString &localeName, const QTime &time, bool use24Hour) {
    const QLocale locale(localeName);
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (use24Hour && !format.contains(u'H')) {
        // Drop the day-period marker with the spaces around it, then read hours on the 24-hour clock.
        static const QRegularExpression period(QStringLiteral("\\s*[aA][pP]?\\s*"));
        // For example "h:mm AP" becomes "h:mm", then "H:mm", then "HH:mm", so five past nine in
        // the evening reads 21:05.
        format.remove(period);
        format.replace(u'h', u'H');
        // A format with "hh" already holds "HH" by now and must not be widened again to "HHHH".
        if (!format.contains(QStringLiteral("HH"))) format.replace(u'H', QStringLiteral("HH"));
    }
    return locale.toString(time, format.trimmed());
}

std::vector<DetailRow> detailRows(const L10n &texts, const DetailsInput &in, WallTime now, bool use24Hour) {
    std::vector<DetailRow> rows;
    const std::optional<CorePath> path = in.stats.selectedPath();
    const auto row = [&](QString label, QString value, QString key = {}) {
        DetailRow r;
        r.label = std::move(label);
        r.value = std::move(value);
        r.key = std::move(key);
        rows.push_back(std::move(r));
    };

    row(texts.detailState(), in.connected ? texts.statusConnected() : texts.statusIdle());

    // A start time alone is not enough: while disconnected the row shows the dash.
    row(texts.detailDuration(),
        in.connected && in.startedAt ? formatElapsed(now - *in.startedAt) : dash());

    QString entry = dash();
    // Matches two regional indicator characters, which together make a flag, followed by a space
    // at the very start of the tag.
    static const QRegularExpression flagged(QStringLiteral("^[\\x{1F1E6}-\\x{1F1FF}]{2} "));
    if (in.connected && in.pathFresh && path && flagged.match(path->tag).hasMatch()) {
        // The text is built from the country code, not copied from the tag; if no code is found
        // the dash stays.
        if (const auto code = countryFromTag(path->tag)) entry = flagOf(*code) + u' ' + *code;
    }
    row(texts.detailVpnEntry(), entry, QStringLiteral("detail-vpn-entry"));

    row(texts.detailAddress(), in.connected && in.exitInfo && in.exitInfo->ip ? *in.exitInfo->ip : dash());

    // A delay of 0 counts as measured only when a check time is recorded: delay 0 with checkedAt 0
    // gives the dash, delay 0 with a positive checkedAt is formatted. A negative delay gives the
    // dash too.
    const bool measured = path && (path->delay > 0 || (path->delay == 0 && path->checkedAt > 0));
    row(texts.detailDelay(), in.connected && in.pathFresh && measured ? formatDelay(texts, path->delay) : dash(),
        QStringLiteral("detail-route-delay"));

    if (in.connected) {
        QString mode = dash();
        if (in.routing)
            mode = in.routing->mode == ProfileRoutingMode::vpnDefault ? texts.routingVpnDefault() : texts.routingAllowedOnly();
        row(texts.detailRouting(), mode, QStringLiteral("detail-routing-mode"));
        if (in.routing && in.routing->hasNetworkRoutes)
            row(texts.detailPrivateNetworks(), texts.routingSeparateVpn(), QStringLiteral("detail-private-routing"));
    }

    if (in.connected) {
        DetailRow traffic;
        traffic.label = texts.detailTraffic();
        traffic.kind = DetailRow::Kind::traffic;
        traffic.key = QStringLiteral("detail-traffic");
        traffic.received = formatBytes(texts, in.stats.downTotal);
        traffic.sent = formatBytes(texts, in.stats.upTotal);
        // The same two counts as plain text; the row's widget paints `received` and `sent` and
        // does not read this.
        traffic.value = QStringLiteral("\u2193 ") + traffic.received + QStringLiteral("  \u2191 ") + traffic.sent;
        traffic.accessibleValue = texts.speedDown() + QStringLiteral(": ") + traffic.received + QStringLiteral(", ") +
                                  texts.speedUp() + QStringLiteral(": ") + traffic.sent;
        rows.push_back(std::move(traffic));
    } else {
        // This is a text row without a key, so DetailRowView replaces the value widget when the
        // connection comes or goes.
        row(texts.detailTraffic(), dash());
    }

    QString synced = dash();
    if (in.profileFetchedAt) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch(*in.profileFetchedAt)).toLocalTime();
        // DetailRowView::setRow() looks for this ", " under the key "profile-synced-at" to break
        // the line on a television, so separator and key must change in both places.
        synced = compactDate(texts.localeName(), local.date()) + QStringLiteral(", ") +
                 timeOfDay(texts.localeName(), local.time(), use24Hour);
    }
    row(texts.detailSettingsUpdated(), synced, QStringLiteral("profile-synced-at"));
    return rows;
}

}  // namespace qorv
