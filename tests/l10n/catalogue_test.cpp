// The catalogue check over all 20 languages: every text present, the fixed texts and units exact,
// the typographic rules kept, arguments placed once and verbatim.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLocale>
#include <QSet>

#include <qorv/settings.h>

#include "app/l10n/l10n.h"
#include "app/l10n/lookup.h"

using namespace qorv;
using namespace Qt::StringLiterals;

// Checks the catalogues that lookupL10n returns, text by text. kGetters pairs a key with a member
// function of L10n, so the helpers can walk all argument-free texts or fetch one by key;
// allTemplateTexts does the same for texts with one string argument. The TEST_P cases run once for
// each code in supportedLanguages(), while the plain TEST cases hold exact wordings and rules for
// groups of languages. Two bidi helpers serve the right-to-left checks and have a test of their
// own. PrintTo sits in QString's namespace, where gtest finds it by argument-dependent lookup and
// prints readable text on failure.
void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

using Getter = QString (L10n::*)() const;

// The key is plain data for lookups and failure messages; the compiler checks the member pointer
// but not that the two agree. Calling through the pointer works like an ordinary call on the
// object, so one table serves each catalogue.
struct GetterEntry {
    const char* key;
    Getter get;
};

// Holds the texts without arguments. A new one needs a row here and a higher count in
// GetterTableCoversEveryKey; without a row, the checks that walk this table pass it by. Texts that
// take a string go into allTemplateTexts, and those that take a number are called by name in the
// tests.
const GetterEntry kGetters[] = {
    {"accessAdded", &L10n::accessAdded},
    {"accessAlready", &L10n::accessAlready},
    {"add", &L10n::add},
    {"cameraDenied", &L10n::cameraDenied},
    {"cameraUnavailable", &L10n::cameraUnavailable},
    {"cancel", &L10n::cancel},
    {"catAccess", &L10n::catAccess},
    {"catCannotConnect", &L10n::catCannotConnect},
    {"catDomain", &L10n::catDomain},
    {"catOther", &L10n::catOther},
    {"catService", &L10n::catService},
    {"catSlow", &L10n::catSlow},
    {"clipboardEmpty", &L10n::clipboardEmpty},
    {"connect", &L10n::connect},
    {"connectSlow", &L10n::connectSlow},
    {"deepLinkHint", &L10n::deepLinkHint},
    {"delayNone", &L10n::delayNone},
    {"desktopOpen", &L10n::desktopOpen},
    {"desktopQuit", &L10n::desktopQuit},
    {"desktopResetAccess", &L10n::desktopResetAccess},
    {"desktopSystem", &L10n::desktopSystem},
    {"desktopVersion", &L10n::desktopVersion},
    {"detailAddress", &L10n::detailAddress},
    {"detailDelay", &L10n::detailDelay},
    {"detailDuration", &L10n::detailDuration},
    {"detailPrivateNetworks", &L10n::detailPrivateNetworks},
    {"detailRouting", &L10n::detailRouting},
    {"detailSettingsUpdated", &L10n::detailSettingsUpdated},
    {"detailState", &L10n::detailState},
    {"detailTraffic", &L10n::detailTraffic},
    {"detailVpnEntry", &L10n::detailVpnEntry},
    {"detailsShow", &L10n::detailsShow},
    {"disconnect", &L10n::disconnect},
    {"enterManually", &L10n::enterManually},
    {"errorConnectTimeout", &L10n::errorConnectTimeout},
    {"errorCore", &L10n::errorCore},
    {"errorNetwork", &L10n::errorNetwork},
    {"errorNotProfile", &L10n::errorNotProfile},
    {"errorRevoked", &L10n::errorRevoked},
    {"helpTitle", &L10n::helpTitle},
    {"installedVersion", &L10n::installedVersion},
    {"linkNoAccess", &L10n::linkNoAccess},
    {"manualHint", &L10n::manualHint},
    {"manualInvalid", &L10n::manualInvalid},
    {"manualTitle", &L10n::manualTitle},
    {"networksTitle", &L10n::networksTitle},
    {"noAccess", &L10n::noAccess},
    {"noAccessBody", &L10n::noAccessBody},
    {"noAccessBot", &L10n::noAccessBot},
    {"noAccessSite", &L10n::noAccessSite},
    {"onboardBody", &L10n::onboardBody},
    {"onboardTitle", &L10n::onboardTitle},
    {"pasteLink", &L10n::pasteLink},
    {"permissionDenied", &L10n::permissionDenied},
    {"quickTileAdded", &L10n::quickTileAdded},
    {"quickTileManual", &L10n::quickTileManual},
    {"releaseNotes", &L10n::releaseNotes},
    {"removeAction", &L10n::removeAction},
    {"removeBody", &L10n::removeBody},
    {"removeTitle", &L10n::removeTitle},
    {"replace", &L10n::replace},
    {"replaceBody", &L10n::replaceBody},
    {"replaceTitle", &L10n::replaceTitle},
    {"retry", &L10n::retry},
    {"routeEstimateAddress", &L10n::routeEstimateAddress},
    {"routeEstimateBlocked", &L10n::routeEstimateBlocked},
    {"routeEstimateCheck", &L10n::routeEstimateCheck},
    {"routeEstimateDirect", &L10n::routeEstimateDirect},
    {"routeEstimateHint", &L10n::routeEstimateHint},
    {"routeEstimateInvalid", &L10n::routeEstimateInvalid},
    {"routeEstimateManaged", &L10n::routeEstimateManaged},
    {"routeEstimateTitle", &L10n::routeEstimateTitle},
    {"routeEstimateUnavailable", &L10n::routeEstimateUnavailable},
    {"routeEstimateUnknown", &L10n::routeEstimateUnknown},
    {"routingAllowedOnly", &L10n::routingAllowedOnly},
    {"routingSeparateVpn", &L10n::routingSeparateVpn},
    {"routingVpnDefault", &L10n::routingVpnDefault},
    {"scanAim", &L10n::scanAim},
    {"scanForeign", &L10n::scanForeign},
    {"scannerTitle", &L10n::scannerTitle},
    {"settings", &L10n::settings},
    {"settingsForget", &L10n::settingsForget},
    {"settingsLanguage", &L10n::settingsLanguage},
    {"settingsTheme", &L10n::settingsTheme},
    {"speedDown", &L10n::speedDown},
    {"speedTestApproximate", &L10n::speedTestApproximate},
    {"speedTestAverage", &L10n::speedTestAverage},
    {"speedTestConnect", &L10n::speedTestConnect},
    {"speedTestFailed", &L10n::speedTestFailed},
    {"speedTestInfo", &L10n::speedTestInfo},
    {"speedTestMbps", &L10n::speedTestMbps},
    {"speedTestRunning", &L10n::speedTestRunning},
    {"speedTestStart", &L10n::speedTestStart},
    {"speedTestStopped", &L10n::speedTestStopped},
    {"speedTestTitle", &L10n::speedTestTitle},
    {"speedUp", &L10n::speedUp},
    {"statusConnected", &L10n::statusConnected},
    {"statusConnecting", &L10n::statusConnecting},
    {"statusDisconnecting", &L10n::statusDisconnecting},
    {"statusError", &L10n::statusError},
    {"statusIdle", &L10n::statusIdle},
    {"statusReconnecting", &L10n::statusReconnecting},
    {"supportChoose", &L10n::supportChoose},
    {"supportComment", &L10n::supportComment},
    {"supportDiagnostics", &L10n::supportDiagnostics},
    {"supportDiscardReply", &L10n::supportDiscardReply},
    {"supportDomain", &L10n::supportDomain},
    {"supportDomainDiagnostics", &L10n::supportDomainDiagnostics},
    {"supportDomainInvalid", &L10n::supportDomainInvalid},
    {"supportEmpty", &L10n::supportEmpty},
    {"supportFailed", &L10n::supportFailed},
    {"supportLimit", &L10n::supportLimit},
    {"supportLoadFailed", &L10n::supportLoadFailed},
    {"supportMine", &L10n::supportMine},
    {"supportPending", &L10n::supportPending},
    {"supportQueueFull", &L10n::supportQueueFull},
    {"supportQueued", &L10n::supportQueued},
    {"supportRate", &L10n::supportRate},
    {"supportRateDown", &L10n::supportRateDown},
    {"supportRateUp", &L10n::supportRateUp},
    {"supportRated", &L10n::supportRated},
    {"supportReplyHint", &L10n::supportReplyHint},
    {"supportReplySaved", &L10n::supportReplySaved},
    {"supportReport", &L10n::supportReport},
    {"supportResumeReply", &L10n::supportResumeReply},
    {"supportSend", &L10n::supportSend},
    {"supportSolved", &L10n::supportSolved},
    {"supportStateAnswered", &L10n::supportStateAnswered},
    {"supportStateClosed", &L10n::supportStateClosed},
    {"supportStateOpen", &L10n::supportStateOpen},
    {"supportTeam", &L10n::supportTeam},
    {"supportYou", &L10n::supportYou},
    {"targetProbeConnect", &L10n::targetProbeConnect},
    {"targetProbeFailed", &L10n::targetProbeFailed},
    {"targetProbeSuccess", &L10n::targetProbeSuccess},
    {"targetProbeTcp", &L10n::targetProbeTcp},
    {"targetProbeUnavailable", &L10n::targetProbeUnavailable},
    {"themeDark", &L10n::themeDark},
    {"themeLight", &L10n::themeLight},
    {"torch", &L10n::torch},
    {"tvNetworkRequired", &L10n::tvNetworkRequired},
    {"tvPairingExpired", &L10n::tvPairingExpired},
    {"tvPairingInstructions", &L10n::tvPairingInstructions},
    {"tvRefreshCode", &L10n::tvRefreshCode},
    {"tvRequestsLoadFailed", &L10n::tvRequestsLoadFailed},
    {"updateCheck", &L10n::updateCheck},
    {"updateCheckFailed", &L10n::updateCheckFailed},
    {"updateChecking", &L10n::updateChecking},
    {"updateCurrent", &L10n::updateCurrent},
    {"updateDownloading", &L10n::updateDownloading},
    {"updateFailed", &L10n::updateFailed},
    {"updateLater", &L10n::updateLater},
    {"updateManualInstall", &L10n::updateManualInstall},
    {"updateNotNow", &L10n::updateNotNow},
    {"updateNow", &L10n::updateNow},
    {"updatePermission", &L10n::updatePermission},
    {"updateReady", &L10n::updateReady},
    {"updateRequired", &L10n::updateRequired},
    {"updateSecurity", &L10n::updateSecurity},
};

// Expected texts are put together from this constant, so a changed handle in the settings does not
// need new wording in the tests.
const QString kHandle = QString::fromUtf8(settings::kBotHandle);

// The caller owns the result. Where it is used as a temporary, it lives to the end of the full
// expression, which is enough because the texts are collected as QString values.
std::unique_ptr<L10n> catalogue(const QString& code) { return lookupL10n(code); }

// Every text of a catalogue that takes no argument, by key.
QList<std::pair<QString, QString>> allGetterTexts(const L10n& l) {
    // The result keeps the order of kGetters, so entry i of two catalogues is the same key. The
    // comparisons with English near the end depend on that.
    QList<std::pair<QString, QString>> out;
    for (const auto& g : kGetters) out.append({QString::fromLatin1(g.key), (l.*g.get)()});
    return out;
}

// A linear search by content. An unknown key is reported with ADD_FAILURE rather than FAIL,
// because FAIL returns without a value and cannot be used in a function that returns one. The null
// string returned afterwards lets the calling test carry on with its other keys.
QString getterText(const L10n& l, const char* key) {
    for (const auto& g : kGetters) {
        if (qstrcmp(g.key, key) == 0) return (l.*g.get)();
    }
    ADD_FAILURE() << "no getter " << key;
    return {};
}

// The argument operations filled with a marker that must come out once and verbatim.
QList<std::pair<QString, QString>> allTemplateTexts(const L10n& l, const QString& arg) {
    // updateVersionLine is taken with its flag off; ArgumentsArePlacedOnceAndVerbatim compares the
    // two flag values. switchLabel is absent because it takes two arguments, and has its own test.
    return {
        {u"routeEstimateCountry"_s, l.routeEstimateCountry(arg)},
        {u"sizeB"_s, l.sizeB(arg)},
        {u"sizeKB"_s, l.sizeKB(arg)},
        {u"sizeMB"_s, l.sizeMB(arg)},
        {u"sizeGB"_s, l.sizeGB(arg)},
        {u"speedKB"_s, l.speedKB(arg)},
        {u"speedMB"_s, l.speedMB(arg)},
        {u"supportIncident"_s, l.supportIncident(arg)},
        {u"updateAvailable"_s, l.updateAvailable(arg)},
        {u"updateRequiredBody"_s, l.updateRequiredBody(arg)},
        {u"updateVersionLine"_s, l.updateVersionLine(arg, false)},
    };
}

// Only the two strong right-to-left classes count. Arabic-Indic digits, Arabic vowel signs and the
// Arabic comma U+060C have other classes, so the scan below collects them into words like any
// other character.
bool isRightToLeft(QChar c) { return c.direction() == QChar::DirR || c.direction() == QChar::DirAL; }
// The three characters that open an isolate: left-to-right, right-to-left and first-strong. The
// older embedding and override controls are not counted.
bool isIsolateOpening(QChar c) { return c == QChar(0x2066) || c == QChar(0x2067) || c == QChar(0x2068); }
constexpr char16_t kPopIsolate = 0x2069;

// The Latin words of a right-to-left text that carry punctuation of their own (commands, paths,
// links, handles, "Wi-Fi") and stand outside a directional isolate: the bidi algorithm hands that
// punctuation to the right-to-left text around them and the run shows out of order
// ("install.sh/. sudo"). A full stop or comma that ends the word belongs to the sentence, and a
// hyphen that ties the word to a right-to-left prefix (he "ל-QORV") to that prefix.
QStringList unisolatedTechnicalRuns(const QString &text) {
    // Without a single right-to-left letter there is no surrounding text that could pull
    // punctuation out of place, so purely Latin texts give an empty list.
    if (std::none_of(text.begin(), text.end(), isRightToLeft)) return {};
    QStringList out;
    // Number of isolates open at this point; words are collected only at 0.
    int depth = 0;
    QString word;
    // Tells whether the character just before the current word was a right-to-left letter, which
    // makes leading punctuation part of a prefix. It describes the start of the word, so it must
    // not change until that word has been flushed.
    bool afterRightToLeft = false;
    // Ends the current word, judges it and clears it. The judgement uses a trimmed copy, but the
    // whole word is reported: "./install.sh." is trimmed to "./install.sh", still has punctuation,
    // and goes into the list with its full stop. An empty word has no Latin letter, so flushing
    // one adds nothing.
    const auto flush = [&](bool beforeRightToLeft) {
        // One Latin letter is enough. Numbers, a lone "·" or a stray Arabic vowel sign never
        // qualify, whatever punctuation they carry.
        const bool latin = std::any_of(word.begin(), word.end(),
                                       [](QChar c) { return c.isLetter() && c.script() == QChar::Script_Latin; });
        QString core = word;
        const auto punct = [](QChar c) { return c.isPunct() || c.isSymbol(); };
        // In "ל-QORV" the word collected is "-QORV"; the hyphen follows a Hebrew letter and is
        // dropped, which leaves "QORV" with no punctuation. After a space nothing is dropped here,
        // so the leading "./" of a path still counts.
        if (afterRightToLeft)
            while (!core.isEmpty() && punct(core.front())) core.remove(0, 1);
        while (!core.isEmpty() && (QStringView(u".,:;!?\u060C").contains(core.back()) || (beforeRightToLeft && punct(core.back()))))
            core.chop(1);
        // Whatever punctuation is left belongs to the word itself, such as the hyphen in "Wi-Fi"
        // or the slashes of a link.
        if (latin && std::any_of(core.begin(), core.end(), punct)) out << word;
        word.clear();
    };
    for (QChar c : text) {
        // An isolate control ends a word just as a space does, but never ties it to a prefix,
        // hence false both for the flush and for what follows.
        if (isIsolateOpening(c) || c == kPopIsolate) {
            // Inside an isolate nothing has been collected, so a flush is needed only when leaving
            // the outer text.
            if (depth == 0) flush(false);
            // A closing mark without an opening one leaves the depth at 0 instead of going
            // negative, which would let the next opening mark count as outside text. Reporting
            // such a mark is left to isolatesBalance.
            depth = isIsolateOpening(c) ? depth + 1 : std::max(0, depth - 1);
            afterRightToLeft = false;
            continue;
        }
        if (depth > 0) continue;
        if (c.isSpace() || isRightToLeft(c)) {
            // Has to come before afterRightToLeft is updated, since the flush still needs the
            // value from the start of the word. A space passes false, a right-to-left letter true.
            if (!word.isEmpty()) flush(isRightToLeft(c));
            afterRightToLeft = isRightToLeft(c);
            continue;
        }
        // Everything else joins the word, including digits, punctuation and invisible marks. A
        // left-to-right mark in front of a handle is therefore part of the word that gets
        // reported.
        word += c;
    }
    // The last word has no character after it that would flush it.
    if (!word.isEmpty()) flush(false);
    return out;
}

// Every isolate closed, none closed that was not opened.
bool isolatesBalance(const QString &text) {
    int depth = 0;
    for (QChar c : text) {
        if (isIsolateOpening(c)) ++depth;
        else if (c == kPopIsolate && --depth < 0) return false;
    }
    return depth == 0;
}

// Kept by hand. A further right-to-left language has to be added here, or the isolate and digit
// tests will not look at it.
const QStringList kRightToLeft{u"ar"_s, u"fa"_s, u"he"_s, u"ur"_s};

// The parameter is the language code. The fixture has no state; each test loads its own catalogue.
class EveryLanguage : public ::testing::TestWithParam<QString> {};

// gtest accepts only letters, digits and underscores in these names. The bare two-letter codes
// fit; a code with a hyphen, such as "pt-BR", would have to be converted here.
std::string paramName(const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); }

}  // namespace

// The first count notices added or lost rows, the second a key entered twice, which would shrink
// the set below 159. The number changes together with the table.
TEST(Catalogue, GetterTableCoversEveryKey) {
    EXPECT_EQ(std::size(kGetters), 159u);
    QSet<QString> keys;
    for (const auto& g : kGetters) keys.insert(QString::fromLatin1(g.key));
    EXPECT_EQ(keys.size(), 159);
}

TEST_P(EveryLanguage, EveryTextIsPresentAndHasNoNoBreakSpace) {
    auto l = catalogue(GetParam());
    // Shows up a lookup that hands back some other language's catalogue for this code; the text
    // checks alone could pass on it.
    EXPECT_EQ(l->localeName(), GetParam());
    for (const auto& [key, text] : allGetterTexts(*l)) {
        EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
        // U+00A0 and the narrow U+202F look like ordinary spaces in an editor, so they are
        // searched for by code point. Catalogues use plain spaces even where a language's
        // typography would prefer the others.
        EXPECT_FALSE(text.contains(QChar(0x00A0))) << key.toStdString();
        EXPECT_FALSE(text.contains(QChar(0x202F))) << key.toStdString();
        EXPECT_FALSE(text.contains(u"..."_s)) << key.toStdString() << ": typographic ellipsis expected";
        // Stray spaces at either end fail too. The template texts below are not held to this, only
        // to the two no-break spaces.
        EXPECT_EQ(text, text.trimmed()) << key.toStdString();
    }
    for (const auto& [key, text] : allTemplateTexts(*l, u"X"_s)) {
        EXPECT_FALSE(text.contains(QChar(0x00A0))) << key.toStdString();
        EXPECT_FALSE(text.contains(QChar(0x202F))) << key.toStdString();
    }
    // These take a number and so are in neither list. The values serve only to produce a text.
    for (const QString& text : {l->errorStatus(503), l->supportNumber(7), l->supportSent(7)}) {
        EXPECT_FALSE(text.contains(QChar(0x00A0)));
        EXPECT_FALSE(text.contains(QChar(0x202F)));
    }
}

TEST_P(EveryLanguage, UnitTextsAreExact) {
    struct Units {
        const char* code;
        // The size, speed and delay columns include the space that separates the unit from its
        // number, if the language has one: Korean has "ms" without it. mbps has none because
        // speedTestMbps is a text of its own, not something appended to a number.
        const char16_t *b, *kb, *mb, *gb, *kbs, *mbs, *mbps, *ms;
    };
    static const Units kUnits[] = {
    {"ar", u" بايت", u" ك.ب", u" م.ب", u" غ.ب", u" ك.ب/ث", u" م.ب/ث", u"م.بت/ث", u" ملّي ثانية"},
    {"de", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbit/s", u" ms"},
    {"en", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" ms"},
    {"es", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" ms"},
    {"fa", u" بایت", u" کیلوبایت", u" مگابایت", u" گیگابایت", u" کیلوبایت/ث", u" مگابایت/ث", u"مگابیت/ث", u" میلیثانیه"},
    {"fr", u" o", u" Ko", u" Mo", u" Go", u" Ko/s", u" Mo/s", u"Mbit/s", u" ms"},
    {"he", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" אלפיות שנייה"},
    {"hi", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" ms"},
    {"id", u" B", u" KB", u" MB", u" GB", u" KB/dtk", u" MB/dtk", u"Mbps", u" md"},
    {"it", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" ms"},
    {"ja", u" B", u" KB", u" MB", u" GB", u" KB/秒", u" MB/秒", u"Mbps", u" ms"},
    {"ko", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u"ms"},
    {"pl", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mb/s", u" ms"},
    {"pt", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" ms"},
    {"ru", u" Б", u" КБ", u" МБ", u" ГБ", u" КБ/с", u" МБ/с", u"Мбит/с", u" мс"},
    {"tr", u" B", u" KB", u" MB", u" GB", u" KB/sn", u" MB/sn", u"Mb/sn", u" ms"},
    {"uk", u" Б", u" КБ", u" МБ", u" ГБ", u" КБ/с", u" МБ/с", u"Мбіт/с", u" мс"},
    {"ur", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" ملی سیکنڈ"},
    {"vi", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" ms"},
    {"zh", u" B", u" KB", u" MB", u" GB", u" KB/s", u" MB/s", u"Mbps", u" 毫秒"},
    };
    auto l = catalogue(GetParam());
    const Units* u = nullptr;
    for (const auto& row : kUnits) {
        // Points into the static table, so the row stays valid after the loop.
        if (GetParam() == QLatin1String(row.code)) u = &row;
    }
    // A supported language without a row stops here, before the pointer is used. A new language
    // therefore needs its units entered above.
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(l->sizeB(u""_s), QString::fromUtf16(u->b));
    EXPECT_EQ(l->sizeKB(u""_s), QString::fromUtf16(u->kb));
    EXPECT_EQ(l->sizeMB(u""_s), QString::fromUtf16(u->mb));
    EXPECT_EQ(l->sizeGB(u""_s), QString::fromUtf16(u->gb));
    EXPECT_EQ(l->speedKB(u""_s), QString::fromUtf16(u->kbs));
    EXPECT_EQ(l->speedMB(u""_s), QString::fromUtf16(u->mbs));
    EXPECT_EQ(l->speedTestMbps(), QString::fromUtf16(u->mbps));
    // The number follows the catalogue's own locale; the unit is appended as it stands.
    EXPECT_EQ(l->delayMs(12), QLocale(GetParam()).toString(12) + QString::fromUtf16(u->ms));
    // The argument is an already formatted string and is not reformatted: "1.5" keeps its point in
    // German as well, giving "1.5 MB".
    EXPECT_EQ(l->sizeMB(u"1.5"_s), u"1.5"_s + QString::fromUtf16(u->mb));
}

// 1234 is large enough to need grouping, so English and German differ in the separator, while
// Korean differs in the missing space. Zero is formatted as a number like any other and does not
// turn into the delayNone text.
TEST(Catalogue, DelayFollowsTheCatalogueLocale) {
    EXPECT_EQ(catalogue(u"en"_s)->delayMs(12), u"12 ms"_s);
    EXPECT_EQ(catalogue(u"ko"_s)->delayMs(12), u"12ms"_s);
    EXPECT_EQ(catalogue(u"en"_s)->delayMs(1234), u"1,234 ms"_s);
    EXPECT_EQ(catalogue(u"de"_s)->delayMs(1234), u"1.234 ms"_s);
    EXPECT_EQ(catalogue(u"en"_s)->delayMs(0), u"0 ms"_s);
}

TEST(Catalogue, EnglishTextsAreExact) {
    // Typographic characters are part of the expected text: the apostrophe in "Won’t" is U+2019
    // and the ellipsis is the single character U+2026. Plain ASCII replacements would fail the
    // comparison.
    static const std::pair<const char*, const char16_t*> kEnglish[] = {
    {"accessAdded", u"Access added"},
    {"accessAlready", u"This access is already added"},
    {"add", u"Add"},
    {"cameraDenied", u"No camera access. Allow it in the system settings or paste the link."},
    {"cameraUnavailable", u"Camera unavailable. Paste your access link."},
    {"cancel", u"Cancel"},
    {"catAccess", u"Access or a new device"},
    {"catCannotConnect", u"Won’t connect"},
    {"catDomain", u"Domain access"},
    {"catOther", u"Something else"},
    {"catService", u"A work service won’t open"},
    {"catSlow", u"It’s slow"},
    {"clipboardEmpty", u"No access link in the clipboard"},
    {"connect", u"Connect"},
    {"connectSlow", u"Connecting is taking longer than usual…"},
    {"deepLinkHint", u"A qorv://… link from an email or the bot opens the app and adds the access by itself."},
    {"delayNone", u"no response"},
    {"desktopOpen", u"Open QORV"},
    {"desktopQuit", u"Quit QORV"},
    {"desktopResetAccess", u"Reset access"},
    {"desktopSystem", u"System"},
    {"desktopVersion", u"Version and updates"},
    {"detailAddress", u"IP seen by Cloudflare"},
    {"detailDelay", u"Latency"},
    {"detailDuration", u"Connection time"},
    {"detailPrivateNetworks", u"Private networks"},
    {"detailRouting", u"Routing"},
    {"detailSettingsUpdated", u"Settings updated"},
    {"detailState", u"State"},
    {"detailTraffic", u"Session traffic"},
    {"detailVpnEntry", u"VPN entry"},
    {"detailsShow", u"Details"},
    {"disconnect", u"Disconnect"},
    {"enterManually", u"Enter manually"},
    {"errorConnectTimeout", u"Could not connect within 30 seconds. Check your internet and try again."},
    {"errorCore", u"Could not start the connection. Try again or report a problem."},
    {"errorNetwork", u"No connection to the server. Check the internet and try again."},
    {"errorNotProfile", u"The server did not return a connection profile"},
    {"errorRevoked", u"Access not found or revoked"},
    {"helpTitle", u"Help"},
    {"installedVersion", u"Installed version"},
    {"linkNoAccess", u"The link has no QORV access"},
    {"manualHint", u"https://…/sub/… or token"},
    {"manualInvalid", u"Enter an access link https://…/sub/<token> or the token itself"},
    {"manualTitle", u"Access link"},
    {"networksTitle", u"My networks"},
    {"noAccess", u"No access yet?"},
    {"noAccessSite", u"How it works"},
    {"onboardBody", u"You’ll need your QORV access QR code or link."},
    {"onboardTitle", u"Add connection"},
    {"pasteLink", u"Paste link"},
    {"permissionDenied", u"Try connecting again and allow the VPN connection in the system dialog."},
    {"quickTileAdded", u"The QORV button is in quick settings."},
    {"quickTileManual", u"Swipe down from the top of the screen, tap Edit and drag the QORV tile into the panel."},
    {"releaseNotes", u"What’s new"},
    {"removeAction", u"Remove"},
    {"removeBody", u"This stops QORV and removes this connection only from this device."},
    {"removeTitle", u"Remove connection?"},
    {"replace", u"Replace"},
    {"replaceBody", u"This stops the current connection and replaces it on this device."},
    {"replaceTitle", u"Replace connection?"},
    {"retry", u"Try again"},
    {"routeEstimateAddress", u"Domain or public IP"},
    {"routeEstimateBlocked", u"Blocked by policy"},
    {"routeEstimateCheck", u"Check policy"},
    {"routeEstimateDirect", u"Direct from the VPN server"},
    {"routeEstimateHint", u"Estimate for VPN internet traffic. The actual exit may differ."},
    {"routeEstimateInvalid", u"Enter a valid domain or public IP address."},
    {"routeEstimateManaged", u"Managed exit"},
    {"routeEstimateTitle", u"Exit by policy"},
    {"routeEstimateUnavailable", u"Policy check unavailable. Try again."},
    {"routeEstimateUnknown", u"The policy does not give a definite exit."},
    {"routingAllowedOnly", u"Allowed destinations only"},
    {"routingSeparateVpn", u"Separate VPN routes"},
    {"routingVpnDefault", u"VPN by default"},
    {"scanAim", u"Scan a QORV connection QR code"},
    {"scanForeign", u"This is not a QORV access QR code"},
    {"scannerTitle", u"Access QR code"},
    {"settings", u"Settings"},
    {"settingsForget", u"Remove connection"},
    {"settingsLanguage", u"Language"},
    {"settingsTheme", u"Appearance"},
    {"speedDown", u"Download"},
    {"speedTestApproximate", u"Short test: results are approximate."},
    {"speedTestAverage", u"Average speed"},
    {"speedTestConnect", u"Connect to test the speed."},
    {"speedTestFailed", u"Could not finish the test. Please try again."},
    {"speedTestInfo", u"Test to QORV · about 25 s · up to 512 MB"},
    {"speedTestMbps", u"Mbps"},
    {"speedTestRunning", u"Measuring…"},
    {"speedTestStart", u"Start test"},
    {"speedTestStopped", u"Test stopped"},
    {"speedTestTitle", u"Check speed"},
    {"speedUp", u"Upload"},
    {"statusConnected", u"Connected"},
    {"statusConnecting", u"Connecting…"},
    {"statusDisconnecting", u"Disconnecting…"},
    {"statusError", u"No connection"},
    {"statusIdle", u"Not connected"},
    {"statusReconnecting", u"Restoring…"},
    {"supportChoose", u"What happened?"},
    {"supportComment", u"Describe the problem (optional)"},
    {"supportDiagnostics", u"Includes connection diagnostics, without browsing history or traffic content."},
    {"supportDiscardReply", u"Discard saved reply"},
    {"supportDomain", u"Domain or link"},
    {"supportDomainDiagnostics", u"Share whether QORV is connected"},
    {"supportEmpty", u"No requests yet."},
    {"supportFailed", u"Could not send. Please try again later."},
    {"supportLimit", u"Too many requests in an hour. Please try again later."},
    {"supportLoadFailed", u"Could not load requests. Pull down to retry."},
    {"supportMine", u"My requests"},
    {"supportPending", u"Waiting to send"},
    {"supportQueueFull", u"Five requests are waiting. Try again after they are sent."},
    {"supportQueued", u"No connection. The request will be sent when the internet is back."},
    {"supportRate", u"Did this help?"},
    {"supportRateDown", u"No, it didn’t help"},
    {"supportRateUp", u"Yes, it helped"},
    {"supportRated", u"Thank you for the rating!"},
    {"supportReplyHint", u"Add a message"},
    {"supportReplySaved", u"Saved reply"},
    {"supportReport", u"Report a problem"},
    {"supportResumeReply", u"Continue reply"},
    {"supportSend", u"Send"},
    {"supportSolved", u"Solved"},
    {"supportStateAnswered", u"Answered"},
    {"supportStateClosed", u"Closed"},
    {"supportStateOpen", u"Open"},
    {"supportTeam", u"Support"},
    {"supportYou", u"You"},
    {"targetProbeConnect", u"Check connection"},
    {"targetProbeFailed", u"Check failed"},
    {"targetProbeSuccess", u"Check succeeded"},
    {"targetProbeTcp", u"Test TCP on port 443"},
    {"targetProbeUnavailable", u"Couldn’t run the check. Try again."},
    {"themeDark", u"Dark"},
    {"themeLight", u"Light"},
    {"torch", u"Flashlight"},
    {"tvNetworkRequired", u"Connect to Wi-Fi or Ethernet"},
    {"tvPairingExpired", u"Pairing code expired"},
    {"tvPairingInstructions", u"Scan with a phone on the same network."},
    {"tvRefreshCode", u"Refresh code"},
    {"tvRequestsLoadFailed", u"Could not load requests."},
    {"updateCheck", u"Check for updates"},
    {"updateCheckFailed", u"Could not check for updates. Try again."},
    {"updateChecking", u"Checking for updates…"},
    {"updateCurrent", u"Latest version"},
    {"updateDownloading", u"Downloading the update…"},
    {"updateFailed", u"The update could not be installed."},
    {"updateLater", u"Later"},
    {"updateManualInstall", u"Archive downloaded. Extract it and run sudo ./install.sh."},
    {"updateNotNow", u"Not now"},
    {"updateNow", u"Update"},
    {"updatePermission", u"Allow QORV to install updates, then tap Update again."},
    {"updateReady", u"Ready to install"},
    {"updateRequired", u"The app needs an update"},
    {"updateSecurity", u"This update closes a security problem. The connection stays off until the app is updated."},
    };
    auto l = catalogue(u"en"_s);
    // Looked up by key, so the order of the table is free. The loop checks only the keys listed; a
    // text missing from the table is not noticed here. A mistyped key is reported by getterText as
    // well.
    for (const auto& [key, text] : kEnglish) EXPECT_EQ(getterText(*l, key), QString::fromUtf16(text)) << key;
    // The next two texts contain the bot handle and are built from kHandle instead of standing in
    // the table.
    EXPECT_EQ(l->noAccessBot(), u"Open "_s + kHandle);
    EXPECT_EQ(l->noAccessBody(),
              u"Ask your organization’s administrator for a QR code or link. Send invitation codes or "
              u"support questions to "_s + kHandle + u"."_s);
    EXPECT_EQ(l->supportDomainInvalid(), u"Enter a valid domain, such as example.com."_s);

    EXPECT_EQ(l->errorStatus(503), u"The server responded with code 503"_s);
    EXPECT_EQ(l->routeEstimateCountry(u"DE"_s), u"Configured exit region: DE"_s);
    EXPECT_EQ(l->supportIncident(u"Outage"_s), u"Known problem: Outage"_s);
    // Request numbers stay ungrouped: "#1234", where delayMs would write "1,234" in English.
    EXPECT_EQ(l->supportNumber(1234), u"Request #1234"_s);
    EXPECT_EQ(l->supportSent(1234), u"Request #1234 has been sent. The reply will appear in “My requests”."_s);
    EXPECT_EQ(l->updateAvailable(u"1.2"_s), u"Version 1.2 is available"_s);
    EXPECT_EQ(l->updateRequiredBody(u"1.2"_s), u"Update to version 1.2."_s);
    EXPECT_EQ(l->updateVersionLine(u"0.1.58"_s, false), u"QORV Client 0.1.58"_s);
    EXPECT_EQ(l->speedMB(u""_s), u" MB/s"_s);
    EXPECT_EQ(l->speedMB(u""_s).trimmed(), u"MB/s"_s);
}

// These pieces have to read the same in each language, because users type them, match them against
// what they see or know them as names. The check is for containment only, so isolates around a
// command or link do not disturb it.
TEST_P(EveryLanguage, ProductWordSchemeAndLiteralsStay) {
    auto l = catalogue(GetParam());
    for (const char* key : {"desktopOpen", "desktopQuit", "linkNoAccess", "onboardBody", "quickTileAdded",
                            "quickTileManual", "removeBody", "scanAim", "scanForeign", "speedTestInfo",
                            "supportDomainDiagnostics", "updatePermission"}) {
        EXPECT_TRUE(getterText(*l, key).contains(u"QORV"_s)) << key;
    }
    EXPECT_TRUE(l->updateVersionLine(u"1"_s, false).contains(u"QORV"_s));
    EXPECT_TRUE(l->deepLinkHint().contains(u"qorv://…"_s));
    EXPECT_TRUE(l->updateManualInstall().contains(u"sudo ./install.sh"_s));
    EXPECT_TRUE(l->manualHint().contains(u"https://…/sub/…"_s));
    EXPECT_TRUE(l->manualInvalid().contains(u"https://…/sub/<token>"_s));
    EXPECT_TRUE(l->detailAddress().contains(u"Cloudflare"_s));
    // U+00B7 separates the parts of this line, as in "Test to QORV · about 25 s · up to 512 MB".
    EXPECT_TRUE(l->speedTestInfo().contains(QChar(0x00B7)));
    EXPECT_TRUE(l->supportDomainInvalid().contains(u"example.com"_s));
}

TEST_P(EveryLanguage, BotHandleHasTheMarkOnlyInArabicAndPersian) {
    auto l = catalogue(GetParam());
    // Arabic and Persian only: Hebrew and Urdu are also written right to left, but their texts
    // must not have the mark.
    const bool marked = GetParam() == u"ar"_s || GetParam() == u"fa"_s;
    for (const QString& text : {l->noAccessBot(), l->noAccessBody()}) {
        // Exactly one handle, so that the position found next is the only one to examine.
        ASSERT_EQ(text.count(kHandle), 1);
        const qsizetype at = text.indexOf(kHandle);
        // Compared with marked rather than just expected to be true, so a mark in a language that
        // should have none fails as well. The test for at > 0 keeps the index valid when the
        // handle opens the text.
        EXPECT_EQ(at > 0 && text[at - 1] == QChar(0x200E), marked) << text.toStdString();
    }
    // The mark belongs only in front of the handle.
    for (const auto& [key, text] : allGetterTexts(*l)) {
        const qsizetype marks = text.count(QChar(0x200E));
        const bool handleKey = key == u"noAccessBot"_s || key == u"noAccessBody"_s;
        // Reads as (marked && handleKey) ? 1 : 0. Elsewhere the expected count is zero, which
        // finds invisible marks pasted in by accident.
        EXPECT_EQ(marks, marked && handleKey ? 1 : 0) << key.toStdString();
    }
}

TEST_P(EveryLanguage, ArgumentsArePlacedOnceAndVerbatim) {
    auto l = catalogue(GetParam());
    // Placeholders, format markers and bidi controls in an argument are not substituted again.
    for (const QString& arg : {u"{title}"_s, u"%1"_s, u"{value}%1{version}"_s, u"\u202Eevil\u202C"_s, u" padded "_s}) {
        for (const auto& [key, text] : allTemplateTexts(*l, arg)) {
            // A count of 0 means the argument was changed or dropped, 2 or more that it was
            // inserted again. If "{title}" were run through substitution a second time it would
            // vanish, and " padded " would be lost if the argument were trimmed.
            EXPECT_EQ(text.count(arg), 1) << key.toStdString() << ": " << text.toStdString();
            // With an argument free of braces, a "{" in the result can only be a placeholder that
            // was never filled. Arguments with braces of their own would trigger this wrongly and
            // are left out.
            if (!arg.contains(u'{')) {
                EXPECT_FALSE(text.contains(u'{')) << key.toStdString();
            }
        }
    }
    const QString line = l->updateVersionLine(u"0.1.58"_s, false);
    // For this version the flag must make no difference to the line.
    EXPECT_EQ(l->updateVersionLine(u"0.1.58"_s, true), line);
    // Request numbers and status codes: plain decimal, no grouping, ASCII digits in every language
    // (a request number is quoted to support as it stands).
    for (const QString& text : {l->supportNumber(1234567), l->supportSent(1234567), l->errorStatus(1234567)})
        EXPECT_TRUE(text.contains(u"1234567"_s)) << text.toStdString();
    // A negative number keeps the ASCII minus directly in front of its digits.
    EXPECT_TRUE(l->supportNumber(-5).contains(u"-5"_s));
}

// The first argument must come through unchanged at the very start and the second at the very end,
// whatever the language puts between them.
TEST_P(EveryLanguage, SwitchLabelJoinsStateAndActionOnce) {
    auto l = catalogue(GetParam());
    for (const QString& arg : {u"{status}"_s, u"%1"_s, u"\u202Eevil\u202C"_s}) {
        const QString text = l->switchLabel(arg, u"Z"_s);
        EXPECT_TRUE(text.startsWith(arg)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(u"Z"_s)) << text.toStdString();
        EXPECT_EQ(text.count(arg), 1);
        // Subtracts the argument and the one-character "Z", leaving the joint. For "%1" a result
        // of "%1. Z" has 5 characters, and 5 - 2 - 1 = 2 is just allowed.
        EXPECT_LE(text.size() - arg.size() - 1, 2) << "a stop and a space at most: " << text.toStdString();
    }
}

TEST_P(EveryLanguage, PlacementRules) {
    const QString code = GetParam();
    auto l = catalogue(code);
    const QString v = u"9.8.7"_s;
    // These six languages put the code in the middle of the sentence, as in the Korean "서버가 코드
    // 503로 응답했습니다". Their whole sentences are compared in FixedTextsOfOtherLanguages, so the two
    // lists should change together.
    static const QStringList kCodeInside{u"fa"_s, u"hi"_s, u"ja"_s, u"ko"_s, u"tr"_s, u"ur"_s};
    if (!kCodeInside.contains(code)) {
        EXPECT_TRUE(l->errorStatus(503).endsWith(u"503"_s)) << code.toStdString();
    }
    EXPECT_TRUE(l->routeEstimateCountry(v).endsWith(v));
    EXPECT_TRUE(l->supportIncident(v).endsWith(v));

    // The languages left out here have their full sentence compared in FixedTextsOfOtherLanguages.
    // Most of them end with the version and Turkish begins with it, so the rule that it stands
    // inside the sentence would fail there.
    static const QStringList kAvailableFixed{u"it"_s, u"pl"_s, u"ru"_s, u"uk"_s, u"vi"_s, u"zh"_s, u"tr"_s, u"ko"_s};
    if (!kAvailableFixed.contains(code)) {
        const QString t = l->updateAvailable(v);
        EXPECT_FALSE(t.startsWith(v)) << t.toStdString();
        EXPECT_FALSE(t.endsWith(v)) << t.toStdString();
    }
    // Turkish starts this sentence with the version; it and Korean are compared word for word in
    // FixedTextsOfOtherLanguages.
    if (code != u"tr"_s && code != u"ko"_s) {
        const QString t = l->updateRequiredBody(v);
        EXPECT_FALSE(t.startsWith(v)) << t.toStdString();
        EXPECT_FALSE(t.endsWith(v)) << t.toStdString();
    }

    struct Sign {
        const char* code;
        // Includes the space after the sign where the language writes one: "Nr. " gives "Nr.
        // 1234", "№" gives "№1234".
        const char16_t* sign;
    };
    static const Sign kSigns[] = {
        {"en", u"#"}, {"he", u"#"}, {"hi", u"#"}, {"id", u"#"}, {"ja", u"#"}, {"ko", u"#"},
        {"tr", u"#"}, {"ur", u"#"}, {"vi", u"#"}, {"zh", u"#"}, {"de", u"Nr. "}, {"es", u"n.º "},
        {"fr", u"n° "}, {"it", u"n. "}, {"pl", u"nr "}, {"pt", u"nº "}, {"ar", u"رقم "},
        {"fa", u"شماره "}, {"ru", u"№"}, {"uk", u"№"},
    };
    QString sign;
    for (const auto& s : kSigns) {
        if (code == QLatin1String(s.code)) sign = QString::fromUtf16(s.sign);
    }
    // Without this, a language missing from the table would be checked for the bare "1234" and
    // pass with any sign.
    ASSERT_FALSE(sign.isEmpty());
    const QString number = sign + u"1234"_s;
    // The digits are ASCII here even for Arabic and Persian. supportNumber has to end with the
    // number, while supportSent may carry it anywhere.
    EXPECT_TRUE(l->supportNumber(1234).endsWith(number)) << l->supportNumber(1234).toStdString();
    EXPECT_TRUE(l->supportSent(1234).contains(number)) << l->supportSent(1234).toStdString();
}

// The notice refers to a page by its title. A changed supportMine therefore needs the same change
// inside supportSent, in the same language.
TEST_P(EveryLanguage, SentNoticeQuotesTheRequestsPage) {
    auto l = catalogue(GetParam());
    const QString sent = l->supportSent(7);
    const QString mine = l->supportMine();
    const qsizetype at = sent.indexOf(mine);
    // At least 1 rather than 0: there must be a character in front for the quotation mark. A title
    // that is not found gives -1 and stops here too.
    ASSERT_GE(at, 1) << sent.toStdString();
    // Likewise leaves room for one character after the title, so the two indexes below stay inside
    // the text.
    ASSERT_LE(at + mine.size(), sent.size() - 1) << sent.toStdString();
    // French sets its guillemets off with a (plain) space.
    qsizetype before = at - 1;
    qsizetype after = at + mine.size();
    // Steps over a single space only, and only if another character lies beyond it, so the index
    // cannot leave the text.
    if (sent[before] == u' ' && before > 0) --before;
    if (sent[after] == u' ' && after + 1 < sent.size()) ++after;
    // “ and ” appear in both lists because their role depends on the language: “ opens a quotation
    // in English and closes one in German.
    static const QString kOpen = u"“«„「『”"_s;
    static const QString kClose = u"”»“」』"_s;
    EXPECT_TRUE(kOpen.contains(sent[before])) << sent.toStdString();
    EXPECT_TRUE(kClose.contains(sent[after])) << sent.toStdString();
}

// Holds whole sentences where the general rules make an exception, and forms that word endings or
// prefixes make easy to get wrong.
TEST(Catalogue, FixedTextsOfOtherLanguages) {
    EXPECT_EQ(catalogue(u"tr"_s)->desktopOpen(), u"QORV’yi aç"_s);
    EXPECT_EQ(catalogue(u"tr"_s)->desktopQuit(), u"QORV’den çık"_s);
    // U+05BE is the Hebrew hyphen. It counts as a right-to-left character, so the isolate check
    // sees a plain "QORV" after it, whereas the ASCII hyphen in "ל-QORV" below needs the prefix
    // rule.
    EXPECT_EQ(catalogue(u"he"_s)->desktopQuit(), u"יציאה מ\u05BEQORV"_s);
    EXPECT_TRUE(catalogue(u"he"_s)->onboardBody().contains(u"ל-QORV"_s));
    EXPECT_TRUE(catalogue(u"he"_s)->updatePermission().contains(u"ל-QORV"_s));

    const QString v = u"0.1.58"_s;
    EXPECT_EQ(catalogue(u"he"_s)->updateVersionLine(v, false), u"לקוח QORV 0.1.58"_s);
    EXPECT_EQ(catalogue(u"ur"_s)->updateVersionLine(v, false), u"QORV کلائنٹ 0.1.58"_s);
    for (const QString& code : supportedLanguages()) {
        // Hebrew and Urdu translate the word "Client"; their lines are compared just above.
        if (code == u"he"_s || code == u"ur"_s) continue;
        EXPECT_EQ(catalogue(code)->updateVersionLine(u""_s, false), u"QORV Client "_s) << code.toStdString();
    }

    // The same six languages that PlacementRules skips for errorStatus.
    const std::pair<const char*, const char16_t*> kStatus[] = {
        {"fa", u"سرور با کد 503 پاسخ داد"},      {"hi", u"सर्वर ने कोड 503 के साथ जवाब दिया"},
        {"ja", u"サーバーがコード 503 で応答しました"}, {"ko", u"서버가 코드 503로 응답했습니다"},
        {"tr", u"Sunucu 503 koduyla yanıt verdi"}, {"ur", u"سرور نے کوڈ 503 بھیجا"},
    };
    for (const auto& [code, text] : kStatus)
        EXPECT_EQ(catalogue(QString::fromLatin1(code))->errorStatus(503), QString::fromUtf16(text)) << code;

    // The same eight languages that PlacementRules skips for updateAvailable.
    const std::pair<const char*, const char16_t*> kAvailable[] = {
        {"it", u"È disponibile la versione 2.0"}, {"pl", u"Dostępna jest wersja 2.0"},
        {"ru", u"Доступна версия 2.0"},          {"uk", u"Доступна версія 2.0"},
        {"vi", u"Đã có phiên bản 2.0"},          {"zh", u"已有版本 2.0"},
        {"tr", u"2.0 sürümü hazır"},             {"ko", u"버전 2.0이 있습니다"},
    };
    for (const auto& [code, text] : kAvailable)
        EXPECT_EQ(catalogue(QString::fromLatin1(code))->updateAvailable(u"2.0"_s), QString::fromUtf16(text)) << code;

    EXPECT_EQ(catalogue(u"tr"_s)->updateRequiredBody(u"2.0"_s), u"2.0 sürümüne güncelleyin."_s);
    EXPECT_EQ(catalogue(u"ko"_s)->updateRequiredBody(u"2.0"_s), u"버전 2.0으로 업데이트하세요."_s);
    EXPECT_EQ(catalogue(u"ru"_s)->supportNumber(12), u"Обращение №12"_s);
    EXPECT_EQ(catalogue(u"uk"_s)->supportNumber(12), u"Звернення №12"_s);
    // The quoted page name is the one supportMine returns in Turkish, compared on its own two
    // lines down.
    EXPECT_EQ(catalogue(u"tr"_s)->supportSent(7), u"#7 numaralı talep gönderildi. Yanıt “Taleplerim” bölümünde görünecek."_s);
    EXPECT_EQ(catalogue(u"ko"_s)->supportSent(7), u"문의 #7이(가) 전송되었습니다. 답변은 “내 문의”에 표시됩니다."_s);
    EXPECT_EQ(catalogue(u"tr"_s)->supportMine(), u"Taleplerim"_s);
    EXPECT_EQ(catalogue(u"ko"_s)->supportMine(), u"내 문의"_s);

    // French puts a space before the colon, and it has to be a plain one. Japanese and Chinese
    // below use the full-width colon with no space after it.
    EXPECT_EQ(catalogue(u"fr"_s)->routeEstimateCountry(u"DE"_s), u"Région de sortie configurée : DE"_s);
    EXPECT_EQ(catalogue(u"fr"_s)->supportIncident(u"X"_s), u"Problème connu : X"_s);
    EXPECT_EQ(catalogue(u"ja"_s)->routeEstimateCountry(u"DE"_s), u"設定上の出口地域：DE"_s);
    EXPECT_EQ(catalogue(u"zh"_s)->routeEstimateCountry(u"DE"_s), u"配置的出口区域：DE"_s);
    EXPECT_EQ(catalogue(u"ja"_s)->supportIncident(u"X"_s), u"既知の問題：X"_s);
    EXPECT_EQ(catalogue(u"zh"_s)->supportIncident(u"X"_s), u"已知问题：X"_s);
}

// Tests the helper itself. If it missed such runs, the test over the real catalogues would pass
// without having checked anything.
TEST(Catalogue, TheIsolateCheckFindsTechnicalRunsOutsideIsolates) {
    const struct {
        const char16_t *text;
        // The words expected back, in text order and untrimmed, so a sentence's full stop is still
        // attached to "./install.sh.".
        QStringList found;
    } cases[] = {
        {u"رابط qorv://… من البريد", {u"qorv://…"_s}},
        {u"وشغّل sudo ./install.sh.", {u"./install.sh."_s}},
        {u"أدخل https://…/sub/<token> أو", {u"https://…/sub/<token>"_s}},
        {u"اتصل بشبكة Wi-Fi أو Ethernet", {u"Wi-Fi"_s}},
        {u"افتح \u200E@qorv_bot", {u"\u200E@qorv_bot"_s}},
        // Inside an isolate, a run keeps its order.
        {u"وشغّل \u2066sudo ./install.sh\u2069.", {}},
        {u"افتح \u2066\u200E@qorv_bot\u2069", {}},
        // Plain words, sentence punctuation, separators and prefixes tied by a hyphen are fine.
        {u"مدخل VPN.", {}},
        {u"اختبار إلى QORV · نحو", {}},
        {u"ל-QORV או מ\u05BEQORV", {}},
        {u"\u2066Wi-Fi\u2069 یا Ethernet", {}},
        // A text without right-to-left letters is laid out left to right anyway.
        {u"Run sudo ./install.sh.", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unisolatedTechnicalRuns(QString::fromUtf16(c.text)), c.found) << QString::fromUtf16(c.text).toStdString();
    EXPECT_TRUE(isolatesBalance(u"a \u2066b\u2069 \u2068c\u2069"_s));
    EXPECT_FALSE(isolatesBalance(u"a \u2066b"_s));
    // One opening and one closing mark, but in the wrong order.
    EXPECT_FALSE(isolatesBalance(u"a\u2069 \u2066b"_s));
}

TEST(Catalogue, RightToLeftTextsIsolateTheirTechnicalRuns) {
    for (const QString &code : kRightToLeft) {
        auto l = catalogue(code);
        auto texts = allGetterTexts(*l);
        // "X" is a Latin word without punctuation, so the filled argument is never reported
        // itself; what is found comes from the catalogue's own wording.
        texts << allTemplateTexts(*l, u"X"_s);
        for (const auto &[key, text] : texts) {
            // Compared with an empty list rather than tested for emptiness, so a failure can print
            // the runs that were found.
            EXPECT_EQ(unisolatedTechnicalRuns(text), QStringList()) << code.toStdString() << " " << key.toStdString();
            EXPECT_TRUE(isolatesBalance(text)) << code.toStdString() << " " << key.toStdString();
        }
        // The runs themselves are whole inside their isolates.
        EXPECT_TRUE(l->updateManualInstall().contains(u"\u2066sudo ./install.sh\u2069"_s)) << code.toStdString();
        EXPECT_TRUE(l->manualInvalid().contains(u"\u2066https://…/sub/<token>\u2069"_s)) << code.toStdString();
    }
}

TEST(Catalogue, RightToLeftTextsWriteDigitsAsTheirLocaleFormatsNumbers) {
    for (const QString &code : kRightToLeft) {
        auto l = catalogue(code);
        // The digit zero that Qt uses for this locale, the reference for each digit in the loop.
        const QChar zero = QLocale(code).zeroDigit().front();
        // Only texts without arguments: request numbers and status codes are written in ASCII
        // digits in all languages and would break this rule.
        for (const auto &[key, text] : allGetterTexts(*l)) {
            for (QChar c : text) {
                if (c.category() != QChar::Number_DecimalDigit) continue;
                // Decimal digits of one script follow each other from 0 to 9, so subtracting the
                // value gives that script's zero: "٣" is U+0663 with value 3, which leads back to
                // U+0660. A digit from another script leads to a different zero.
                EXPECT_EQ(c.unicode() - c.digitValue(), zero.unicode()) << code.toStdString() << " " << key.toStdString();
            }
        }
    }
    // Arabic formats with Arabic-Indic digits and Persian with its own; Hebrew and Urdu with ASCII ones.
    EXPECT_TRUE(catalogue(u"ar"_s)->errorConnectTimeout().contains(u"٣٠"_s));
    EXPECT_TRUE(catalogue(u"fa"_s)->errorConnectTimeout().contains(u"۳۰"_s));
    EXPECT_TRUE(catalogue(u"he"_s)->errorConnectTimeout().contains(u"30"_s));
}

TEST(Catalogue, PersianUsesTheZeroWidthNonJoiner) {
    auto l = catalogue(u"fa"_s);
    int withJoiner = 0;
    // Counts texts, not occurrences. The character is invisible, so a tool that strips it changes
    // nothing one would notice in an editor; the count would then drop to 0. The limit of 10 is a
    // lower bound, not the exact number.
    for (const auto& [key, text] : allGetterTexts(*l)) withJoiner += text.contains(QChar(0x200C)) ? 1 : 0;
    EXPECT_GT(withJoiner, 10);
    EXPECT_TRUE(l->supportMine().contains(QChar(0x200C)));  // درخواست‌های من
}

TEST(Catalogue, NonLatinScriptsAreNotEnglishCopies) {
    auto en = catalogue(u"en"_s);
    const auto english = allGetterTexts(*en);
    // Texts that may equal the English one: the unit is "Mbps" in Hebrew, Hindi, Japanese, Korean,
    // Urdu and Chinese too. Another text that rightly stays the same needs its key here.
    static const QStringList kSame{u"speedTestMbps"_s};
    for (const QString& code : {u"ar"_s, u"fa"_s, u"he"_s, u"hi"_s, u"ja"_s, u"ko"_s, u"ru"_s, u"uk"_s, u"ur"_s, u"zh"_s}) {
        const auto texts = allGetterTexts(*catalogue(code));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (kSame.contains(texts[i].first)) continue;
            // Entry i is the same key on both sides because both lists come from kGetters. An
            // equal text means one that was copied and not translated.
            EXPECT_NE(texts[i].second, english[i].second) << code.toStdString() << " " << texts[i].first.toStdString();
        }
    }
}

TEST(Catalogue, LatinScriptsTranslateTheSentences) {
    // Short labels may coincide with English ("Details", "Support"); whole sentences may not.
    auto en = catalogue(u"en"_s);
    const auto english = allGetterTexts(*en);
    // Together with English and the ten languages of the test above, these nine make up the 20. A
    // new language has to be put into one of the two lists by hand.
    for (const QString& code : {u"de"_s, u"es"_s, u"fr"_s, u"id"_s, u"it"_s, u"pl"_s, u"pt"_s, u"tr"_s, u"vi"_s}) {
        const auto texts = allGetterTexts(*catalogue(code));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // Measured on the English text: three spaces mean four words or more. "Check
            // connection" is skipped, "Could not load requests." is compared.
            if (english[i].second.count(u' ') < 3) continue;
            EXPECT_NE(texts[i].second, english[i].second) << code.toStdString() << " " << texts[i].first.toStdString();
        }
    }
}

// Creates each TEST_P case once for each supported language, with names such as
// All/EveryLanguage.PlacementRules/de. A language added to supportedLanguages() is picked up here
// by itself, and then fails until it has rows in kUnits and kSigns.
INSTANTIATE_TEST_SUITE_P(All, EveryLanguage, ::testing::ValuesIn(supportedLanguages()), paramName);
