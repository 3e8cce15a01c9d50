/*
 * Finds the back and close labels for a language by scanning a constant table, and copies them
 * into QStrings for the caller.
 */
#include "app/l10n/panel_labels.h"

namespace qorv {

namespace {

struct Entry {
    // Room for two letters and the terminating null; a three-letter code would not fit.
    char16_t code[3];
    const char16_t* back;
    const char16_t* close;
};

// In the order of supportedLanguages.
constexpr Entry kLabels[] = {
    {u"ar", u"رجوع", u"إغلاق"},
    {u"de", u"Zurück", u"Schließen"},
    {u"en", u"Back", u"Close"},
    {u"es", u"Atrás", u"Cerrar"},
    {u"fa", u"بازگشت", u"بستن"},
    {u"fr", u"Retour", u"Fermer"},
    {u"he", u"חזרה", u"סגירה"},
    {u"hi", u"वापस जाएँ", u"बंद करें"},
    {u"id", u"Kembali", u"Tutup"},
    {u"it", u"Indietro", u"Chiudi"},
    {u"ja", u"戻る", u"閉じる"},
    {u"ko", u"뒤로", u"닫기"},
    {u"pl", u"Wstecz", u"Zamknij"},
    {u"pt", u"Voltar", u"Fechar"},
    {u"ru", u"Назад", u"Закрыть"},
    {u"tr", u"Geri", u"Kapat"},
    {u"uk", u"Назад", u"Закрити"},
    {u"ur", u"واپس", u"بند کریں"},
    {u"vi", u"Quay lại", u"Đóng"},
    {u"zh", u"返回", u"关闭"},
};

PanelLabels labelsOf(const Entry& entry) {
    return {QString::fromUtf16(entry.back), QString::fromUtf16(entry.close)};
}

}  // namespace

PanelLabels panelLabels(QStringView languageCode) {
    for (const Entry& entry : kLabels) {
        // The length 2 leaves out the terminating null. The match is exact, so "de-AT" falls
        // through to English.
        if (languageCode == QStringView(entry.code, 2)) return labelsOf(entry);
    }
    // Index 2 is the English row, so inserting or moving rows before it changes the fallback.
    return labelsOf(kLabels[2]);
}

}  // namespace qorv
