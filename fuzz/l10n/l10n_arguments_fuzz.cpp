// Arbitrary text through the 15 argument operations of all 20 catalogues and through the
// language-code resolution: no crash; each argument lands once, verbatim, between the fixed
// parts of its template; resolution always yields a supported language or English.
#include <cstdint>
#include <cstdlib>
#include <functional>

#include <QString>
#include <QStringList>

#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup.h"

using namespace qorv;

namespace {

// A private-use character stands for the argument to find the fixed parts of each template.
const QString kProbe = QString(QChar(0xE000));

void expectPlaced(const std::function<QString(const QString&)>& op, const QString& arg) {
    const QString probe = op(kProbe);
    const qsizetype at = probe.indexOf(kProbe);
    if (at < 0 || probe.indexOf(kProbe, at + 1) >= 0) std::abort();
    const QString expected = probe.left(at) + arg + probe.mid(at + 1);
    if (op(arg) != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString arg = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& code : supportedLanguages()) {
        auto l = lookupL10n(code);
        const L10n& c = *l;
        expectPlaced([&](const QString& a) { return c.routeEstimateCountry(a); }, arg);
        expectPlaced([&](const QString& a) { return c.sizeB(a); }, arg);
        expectPlaced([&](const QString& a) { return c.sizeKB(a); }, arg);
        expectPlaced([&](const QString& a) { return c.sizeMB(a); }, arg);
        expectPlaced([&](const QString& a) { return c.sizeGB(a); }, arg);
        expectPlaced([&](const QString& a) { return c.speedKB(a); }, arg);
        expectPlaced([&](const QString& a) { return c.speedMB(a); }, arg);
        expectPlaced([&](const QString& a) { return c.supportIncident(a); }, arg);
        expectPlaced([&](const QString& a) { return c.updateAvailable(a); }, arg);
        expectPlaced([&](const QString& a) { return c.updateRequiredBody(a); }, arg);
        expectPlaced([&](const QString& a) { return c.updateVersionLine(a, false); }, arg);
        // Integers from the input's first bytes.
        qint64 n = 0;
        for (size_t i = 0; i < size && i < 8; ++i) n = (n << 8) | data[i];
        if (!c.errorStatus(n).contains(QString::number(n))) std::abort();
        if (!c.supportNumber(n).contains(QString::number(n))) std::abort();
        if (!c.supportSent(n).contains(QString::number(n))) std::abort();
        if (c.delayMs(n).isEmpty()) std::abort();
    }
    const QStringList preferred = arg.split(QChar(u'\n'));
    const QString resolved = resolveAppLocale(preferred, supportedLanguages());
    if (!supportedLanguages().contains(resolved)) std::abort();
    // The delegate's test and the lookup agree on every input.
    bool found = true;
    try {
        found = lookupL10n(arg)->localeName() == canonicalLanguageCode(arg);
        if (!found) std::abort();
    } catch (const UnsupportedLocaleError&) {
        found = false;
    }
    if (found != l10nDelegate().isSupported(arg)) std::abort();
    return 0;
}
