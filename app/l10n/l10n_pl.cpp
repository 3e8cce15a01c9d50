// Polish texts.
#include <memory>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_languages.h"

namespace qorv {
namespace {

using namespace Qt::StringLiterals;

// Supplies the Polish interface texts by overriding the text methods of L10n, and hands the class
// out as an L10n through the factory at the end. Two kinds of method share the work: fixed texts
// return a ready QString literal, while texts with a variable part pass their pieces to place in
// the order prefix, value, suffix. The class has no fields and its overrides are const, so a text
// depends on the arguments and on what the base helpers return. Being in an unnamed namespace, the
// class can't be named from other source files, which leaves makeL10nPl as the way in.
class L10nPl final : public L10n {
public:
    // The language code is the one thing this class hands to its base constructor. Nothing here
    // checks that it matches the texts below, so a class copied for another language has to change
    // both.
    L10nPl() : L10n(u"pl"_s) {}

    // The empty first argument means there is no prefix, and the unit brings its own leading
    // space. The delay goes through localeNumber, unlike the codes and request numbers below,
    // which use plainNumber because they are identifiers to be quoted, not quantities.
    QString delayMs(qint64 ms) const override { return place({}, localeNumber(ms), u" ms"); }
    // The prefix carries the trailing space, since the number follows it directly. For 503 the
    // pieces are this prefix and plainNumber(503); the code isn't range-checked, so zero or a
    // negative value is passed on too.
    QString errorStatus(qint64 code) const override { return place(u"Serwer odpowiedział kodem ", plainNumber(code)); }
    // The colon lets the region stand in its basic form. Polish nouns change their endings inside
    // a sentence, and a name that arrives as a parameter can't be inflected here.
    QString routeEstimateCountry(const QString& region) const override { return place(u"Skonfigurowany region wyjścia: ", region); }
    // The size methods add a unit and do no arithmetic: value must arrive already scaled and
    // formatted for the unit chosen. With "1,5" sizeKB supplies "1,5" and " KB"; a raw byte count
    // passed to it would be labelled as kilobytes.
    QString sizeB(const QString& value) const override { return place({}, value, u" B"); }
    QString sizeKB(const QString& value) const override { return place({}, value, u" KB"); }
    QString sizeMB(const QString& value) const override { return place({}, value, u" MB"); }
    QString sizeGB(const QString& value) const override { return place({}, value, u" GB"); }
    // As with the sizes, the caller does the scaling and picks the method. These are bytes per
    // second with a capital B, unlike the megabits in speedTestMbps.
    QString speedKB(const QString& value) const override { return place({}, value, u" KB/s"); }
    QString speedMB(const QString& value) const override { return place({}, value, u" MB/s"); }
    QString supportIncident(const QString& title) const override { return place(u"Znany problem: ", title); }
    QString supportNumber(qint64 id) const override { return place(u"Zgłoszenie nr ", plainNumber(id)); }
    // The section name in quotes repeats the text of supportMine, so renaming that section means
    // editing this sentence too. The Polish quotation marks are characters of their own, not the
    // ASCII quote, and therefore need no escaping inside the literal.
    QString supportSent(qint64 id) const override { return place(u"Zgłoszenie nr ", plainNumber(id), u" zostało wysłane. Odpowiedź pojawi się w sekcji „Moje zgłoszenia”."); }
    QString updateAvailable(const QString& version) const override { return place(u"Dostępna jest wersja ", version); }
    // The full stop is passed as the suffix so that it stays outside the version argument. The
    // version follows "do wersji", where the noun takes the case ending and the number itself
    // stays unchanged.
    QString updateRequiredBody(const QString& version) const override { return place(u"Zaktualizuj aplikację do wersji ", version, u"."); }
    // The flag has no name because Polish ignores it: true and false give the same line. It stays
    // in the signature because override requires the parameter types to match the base method.
    QString updateVersionLine(const QString& version, bool /*flag*/) const override { return place(u"QORV Client ", version); }
    // Only the status goes through place; the action is appended to the result as it stands. With
    // "Połączono" and "Rozłącz" the pieces come in the order status, full stop with a space,
    // action, so the state is read before what the switch will do.
    QString switchLabel(const QString& status, const QString& action) const override { return place({}, status, u". ") + action; }

    QString accessAdded() const override { return u"Dodano dostęp"_s; }
    QString accessAlready() const override { return u"Ten dostęp jest już dodany"_s; }
    QString add() const override { return u"Dodaj"_s; }
    // Both camera texts point to pasting a link as the way forward. This one also mentions the
    // system settings, because a refused permission can be granted there, while the next text
    // offers no such step.
    QString cameraDenied() const override { return u"Brak dostępu do aparatu. Zezwól na dostęp w ustawieniach systemu lub wklej link."_s; }
    QString cameraUnavailable() const override { return u"Aparat jest niedostępny. Wklej link dostępu."_s; }
    QString cancel() const override { return u"Anuluj"_s; }
    QString catAccess() const override { return u"Dostęp lub nowe urządzenie"_s; }
    QString catCannotConnect() const override { return u"Nie łączy się"_s; }
    QString catDomain() const override { return u"Dostęp do domeny"_s; }
    QString catOther() const override { return u"Coś innego"_s; }
    QString catService() const override { return u"Nie otwiera się usługa służbowa"_s; }
    QString catSlow() const override { return u"Działa wolno"_s; }
    QString clipboardEmpty() const override { return u"W schowku nie ma linku dostępu"_s; }
    QString connect() const override { return u"Połącz"_s; }
    QString connectSlow() const override { return u"Łączenie trwa dłużej niż zwykle…"_s; }
    QString deepLinkHint() const override { return u"Link qorv://… z e-maila lub od bota otworzy aplikację i automatycznie doda dostęp."_s; }
    QString delayNone() const override { return u"brak odpowiedzi"_s; }
    QString desktopOpen() const override { return u"Otwórz QORV"_s; }
    QString desktopQuit() const override { return u"Zakończ QORV"_s; }
    QString desktopResetAccess() const override { return u"Zresetuj dostęp"_s; }
    // A masculine adjective, matching themeDark and themeLight, so the three read as one set of
    // choices.
    QString desktopSystem() const override { return u"Systemowy"_s; }
    QString desktopVersion() const override { return u"Wersja i aktualizacje"_s; }
    QString detailAddress() const override { return u"IP widziany przez Cloudflare"_s; }
    QString detailDelay() const override { return u"Opóźnienie"_s; }
    QString detailDuration() const override { return u"Czas połączenia"_s; }
    QString detailPrivateNetworks() const override { return u"Sieci prywatne"_s; }
    QString detailRouting() const override { return u"Routing"_s; }
    QString detailSettingsUpdated() const override { return u"Aktualizacja ustawień"_s; }
    QString detailState() const override { return u"Stan"_s; }
    QString detailTraffic() const override { return u"Ruch w sesji"_s; }
    QString detailVpnEntry() const override { return u"Punkt wejścia VPN"_s; }
    QString detailsShow() const override { return u"Szczegóły"_s; }
    QString disconnect() const override { return u"Rozłącz"_s; }
    QString enterManually() const override { return u"Wpisz ręcznie"_s; }
    // The 30 seconds is written into the sentence, not passed in. If the time allowed for
    // connecting changes, this text has to be changed by hand.
    QString errorConnectTimeout() const override { return u"Nie udało się połączyć w ciągu 30 sekund. Sprawdź połączenie z internetem i spróbuj ponownie."_s; }
    // The closing advice uses the same words as supportReport, which lets the user recognise the
    // command it refers to. The next text leaves that advice out and sends the user to check the
    // internet connection first.
    QString errorCore() const override { return u"Nie udało się nawiązać połączenia. Spróbuj ponownie lub zgłoś problem."_s; }
    QString errorNetwork() const override { return u"Brak połączenia z serwerem. Sprawdź internet i spróbuj ponownie."_s; }
    QString errorNotProfile() const override { return u"Serwer nie zwrócił profilu połączenia"_s; }
    QString errorRevoked() const override { return u"Nie znaleziono dostępu lub został on cofnięty"_s; }
    QString helpTitle() const override { return u"Pomoc"_s; }
    QString installedVersion() const override { return u"Zainstalowana wersja"_s; }
    QString linkNoAccess() const override { return u"Link nie zawiera dostępu QORV"_s; }
    QString manualHint() const override { return u"https://…/sub/… lub token"_s; }
    // The angle brackets are part of the visible text. It should be shown as plain text, since a
    // view that parses markup could take <token> for a tag and drop it.
    QString manualInvalid() const override { return u"Wpisz link dostępu https://…/sub/<token> lub sam token"_s; }
    QString manualTitle() const override { return u"Link dostępu"_s; }
    QString networksTitle() const override { return u"Moje sieci"_s; }
    QString noAccess() const override { return u"Nie masz jeszcze dostępu?"_s; }
    // botHandle supplies the account name here and in noAccessBot, so the instruction and the
    // shorter text name the same account. Passing it as the value, with the full stop as suffix,
    // keeps the name out of the translation.
    QString noAccessBody() const override { return place(u"Poproś administratora w swojej organizacji o kod QR lub link. Kody zaproszeń i pytania do pomocy technicznej wysyłaj do ", botHandle(), u"."); }
    QString noAccessBot() const override { return place(u"Otwórz ", botHandle()); }
    QString noAccessSite() const override { return u"Jak to działa"_s; }
    QString onboardBody() const override { return u"Potrzebny będzie kod QR lub link dostępu QORV."_s; }
    QString onboardTitle() const override { return u"Dodaj połączenie"_s; }
    QString pasteLink() const override { return u"Wklej link"_s; }
    QString permissionDenied() const override { return u"Spróbuj połączyć się ponownie i zezwól na połączenie VPN w oknie systemowym."_s; }
    QString quickTileAdded() const override { return u"Przycisk QORV jest w szybkich ustawieniach."_s; }
    // The quoted word names a button in the system's own panel, not a text from this class, so no
    // method here keeps the two in step.
    QString quickTileManual() const override { return u"Przesuń palcem w dół od góry ekranu, dotknij „Edytuj” i przeciągnij kafelek QORV na panel."_s; }
    QString releaseNotes() const override { return u"Co nowego"_s; }
    QString removeAction() const override { return u"Usuń"_s; }
    // The sentence limits the removal to this device. It has to stay true to what the removal
    // does, because the user decides on the strength of it.
    QString removeBody() const override { return u"To zatrzyma QORV i usunie to połączenie tylko z tego urządzenia."_s; }
    QString removeTitle() const override { return u"Usunąć połączenie?"_s; }
    QString replace() const override { return u"Zastąp"_s; }
    QString replaceBody() const override { return u"To zatrzyma bieżące połączenie i zastąpi je na tym urządzeniu."_s; }
    QString replaceTitle() const override { return u"Zastąpić połączenie?"_s; }
    QString retry() const override { return u"Spróbuj ponownie"_s; }
    QString routeEstimateAddress() const override { return u"Domena lub publiczny adres IP"_s; }
    QString routeEstimateBlocked() const override { return u"Zablokowane przez zasady"_s; }
    QString routeEstimateCheck() const override { return u"Sprawdź zasady"_s; }
    QString routeEstimateDirect() const override { return u"Bezpośrednio z serwera VPN"_s; }
    QString routeEstimateHint() const override { return u"Szacunek dla ruchu internetowego przez VPN. Faktyczne wyjście może być inne."_s; }
    QString routeEstimateInvalid() const override { return u"Wpisz prawidłową domenę lub publiczny adres IP."_s; }
    QString routeEstimateManaged() const override { return u"Zarządzane wyjście"_s; }
    QString routeEstimateTitle() const override { return u"Wyjście według zasad"_s; }
    // This reports that the check itself couldn't be made, so retrying is suggested. The next text
    // covers a check that worked but found no single exit, where a retry is not offered.
    QString routeEstimateUnavailable() const override { return u"Sprawdzanie zasad jest niedostępne. Spróbuj ponownie."_s; }
    QString routeEstimateUnknown() const override { return u"Zasady nie wskazują jednoznacznego wyjścia."_s; }
    QString routingAllowedOnly() const override { return u"Tylko dozwolone miejsca docelowe"_s; }
    QString routingSeparateVpn() const override { return u"Oddzielne trasy VPN"_s; }
    QString routingVpnDefault() const override { return u"Domyślnie przez VPN"_s; }
    QString scanAim() const override { return u"Zeskanuj kod QR połączenia QORV"_s; }
    QString scanForeign() const override { return u"To nie jest kod QR dostępu QORV"_s; }
    QString scannerTitle() const override { return u"Kod QR dostępu"_s; }
    QString settings() const override { return u"Ustawienia"_s; }
    QString settingsForget() const override { return u"Usuń połączenie"_s; }
    QString settingsLanguage() const override { return u"Język"_s; }
    QString settingsTheme() const override { return u"Wygląd"_s; }
    QString speedDown() const override { return u"Pobieranie"_s; }
    QString speedTestApproximate() const override { return u"Krótki test: wyniki są przybliżone."_s; }
    QString speedTestAverage() const override { return u"Średnia prędkość"_s; }
    QString speedTestConnect() const override { return u"Połącz się, aby sprawdzić prędkość."_s; }
    QString speedTestFailed() const override { return u"Nie udało się ukończyć testu. Spróbuj ponownie."_s; }
    // The figures are fixed text and must be kept in step with the test by hand. Moving 512 MB in
    // 25 s takes about 20.5 MB/s, or roughly 164 Mb/s, so a slower line stays under that amount in
    // that time, hence "do" (up to).
    QString speedTestInfo() const override { return u"Test do QORV · ok. 25 s · do 512 MB"_s; }
    // Megabits, with a small b: 80 Mb/s equals 10 MB/s. Showing this unit beside a value prepared
    // for speedMB would understate the speed eightfold.
    QString speedTestMbps() const override { return u"Mb/s"_s; }
    QString speedTestRunning() const override { return u"Pomiar…"_s; }
    QString speedTestStart() const override { return u"Rozpocznij test"_s; }
    QString speedTestStopped() const override { return u"Test zatrzymany"_s; }
    QString speedTestTitle() const override { return u"Sprawdź prędkość"_s; }
    QString speedUp() const override { return u"Wysyłanie"_s; }
    QString statusConnected() const override { return u"Połączono"_s; }
    QString statusConnecting() const override { return u"Łączenie…"_s; }
    QString statusDisconnecting() const override { return u"Rozłączanie…"_s; }
    // Worded differently from statusIdle so that a failed connection can be told from one that is
    // simply off. The texts for states in progress end in an ellipsis, and these settled ones
    // don't.
    QString statusError() const override { return u"Brak połączenia"_s; }
    QString statusIdle() const override { return u"Nie połączono"_s; }
    QString statusReconnecting() const override { return u"Przywracanie…"_s; }
    QString supportChoose() const override { return u"Co się stało?"_s; }
    QString supportComment() const override { return u"Opisz problem (opcjonalnie)"_s; }
    // This is a promise about what a report contains. Adding data to the diagnostics means
    // checking that the sentence still holds.
    QString supportDiagnostics() const override { return u"Zawiera diagnostykę połączenia, bez historii przeglądania i treści ruchu."_s; }
    QString supportDiscardReply() const override { return u"Odrzuć zapisaną odpowiedź"_s; }
    QString supportDomain() const override { return u"Domena lub link"_s; }
    QString supportDomainDiagnostics() const override { return u"Przekaż, czy QORV jest połączony"_s; }
    QString supportDomainInvalid() const override { return place(u"Wpisz prawidłową domenę, np. ", exampleDomain(), u"."); }
    QString supportEmpty() const override { return u"Nie ma jeszcze zgłoszeń."_s; }
    QString supportFailed() const override { return u"Nie udało się wysłać. Spróbuj ponownie później."_s; }
    QString supportLimit() const override { return u"Zbyt wiele zgłoszeń w ciągu godziny. Spróbuj ponownie później."_s; }
    QString supportLoadFailed() const override { return u"Nie udało się wczytać zgłoszeń. Przeciągnij w dół, aby ponowić."_s; }
    QString supportMine() const override { return u"Moje zgłoszenia"_s; }
    QString supportPending() const override { return u"Czeka na wysłanie"_s; }
    // The number is spelled out and governs the grammar: five takes "zgłoszeń czeka", but four
    // would need "zgłoszenia czekają". A new queue limit therefore calls for a rewritten sentence,
    // not just another numeral.
    QString supportQueueFull() const override { return u"Pięć zgłoszeń czeka na wysłanie. Spróbuj ponownie, gdy zostaną wysłane."_s; }
    QString supportQueued() const override { return u"Brak połączenia. Zgłoszenie zostanie wysłane, gdy internet wróci."_s; }
    QString supportRate() const override { return u"Czy to pomogło?"_s; }
    QString supportRateDown() const override { return u"Nie, nie pomogło"_s; }
    QString supportRateUp() const override { return u"Tak, pomogło"_s; }
    QString supportRated() const override { return u"Dziękujemy za ocenę!"_s; }
    QString supportReplyHint() const override { return u"Dodaj wiadomość"_s; }
    QString supportReplySaved() const override { return u"Zapisana odpowiedź"_s; }
    QString supportReport() const override { return u"Zgłoś problem"_s; }
    QString supportResumeReply() const override { return u"Kontynuuj odpowiedź"_s; }
    QString supportSend() const override { return u"Wyślij"_s; }
    QString supportSolved() const override { return u"Rozwiązane"_s; }
    QString supportStateAnswered() const override { return u"Odpowiedziano"_s; }
    // The neuter ending agrees with "zgłoszenie", the word for a request used throughout these
    // texts, as does supportStateOpen.
    QString supportStateClosed() const override { return u"Zamknięte"_s; }
    QString supportStateOpen() const override { return u"Otwarte"_s; }
    QString supportTeam() const override { return u"Wsparcie"_s; }
    QString supportYou() const override { return u"Ty"_s; }
    QString targetProbeConnect() const override { return u"Sprawdź połączenie"_s; }
    QString targetProbeFailed() const override { return u"Sprawdzanie nie powiodło się"_s; }
    QString targetProbeSuccess() const override { return u"Sprawdzanie zakończone powodzeniem"_s; }
    QString targetProbeTcp() const override { return u"Testuj TCP na porcie 443"_s; }
    QString targetProbeUnavailable() const override { return u"Nie udało się przeprowadzić sprawdzania. Spróbuj ponownie."_s; }
    QString themeDark() const override { return u"Ciemny"_s; }
    QString themeLight() const override { return u"Jasny"_s; }
    QString torch() const override { return u"Latarka"_s; }
    QString tvNetworkRequired() const override { return u"Połącz się z Wi-Fi lub Ethernetem"_s; }
    QString tvPairingExpired() const override { return u"Kod parowania wygasł"_s; }
    QString tvPairingInstructions() const override { return u"Zeskanuj telefonem połączonym z tą samą siecią."_s; }
    QString tvRefreshCode() const override { return u"Odśwież kod"_s; }
    // Same message as supportLoadFailed without the advice to pull down, a gesture that needs a
    // touch screen.
    QString tvRequestsLoadFailed() const override { return u"Nie udało się wczytać zgłoszeń."_s; }
    QString updateCheck() const override { return u"Sprawdź aktualizacje"_s; }
    QString updateCheckFailed() const override { return u"Nie udało się sprawdzić aktualizacji. Spróbuj ponownie."_s; }
    QString updateChecking() const override { return u"Sprawdzanie aktualizacji…"_s; }
    QString updateCurrent() const override { return u"Najnowsza wersja"_s; }
    QString updateDownloading() const override { return u"Pobieranie aktualizacji…"_s; }
    QString updateFailed() const override { return u"Nie udało się zainstalować aktualizacji."_s; }
    QString updateLater() const override { return u"Później"_s; }
    // The script path is relative, so the command works only from the directory holding the
    // extracted script. The file name is fixed here and must match the one in the archive.
    QString updateManualInstall() const override { return u"Archiwum zostało pobrane. Rozpakuj je i uruchom sudo ./install.sh."_s; }
    QString updateNotNow() const override { return u"Nie teraz"_s; }
    QString updateNow() const override { return u"Aktualizuj"_s; }
    // The word in quotes is the text of updateNow; the two must change together or the instruction
    // will point to a button that doesn't exist.
    QString updatePermission() const override { return u"Zezwól aplikacji QORV na instalowanie aktualizacji, a potem ponownie dotknij „Aktualizuj”."_s; }
    QString updateReady() const override { return u"Gotowe do instalacji"_s; }
    QString updateRequired() const override { return u"Aplikacja wymaga aktualizacji"_s; }
    QString updateSecurity() const override { return u"Ta aktualizacja usuwa problem z bezpieczeństwem. Połączenie pozostanie wyłączone do czasu aktualizacji aplikacji."_s; }
};

}  // namespace

// Each call builds a new object and passes ownership to the caller. The pointer is converted to
// one to the base, so deletion goes through L10n, which needs a virtual destructor for that.
std::unique_ptr<L10n> makeL10nPl() { return std::make_unique<L10nPl>(); }

}  // namespace qorv
