/*
 * Turns raw program arguments into text and sets the application's identity. Bytes pass a UTF-8
 * decoder and UTF-16 passes a surrogate check; both answer malformed input with an empty text, not
 * a repaired one, so callers cannot tell it from an empty argument.
 */
#include "runner/arguments.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include "app/platform/app_folder.h"
#include "qorv/settings.h"

namespace qorv::runner {

std::string narrowUtf16(std::u16string_view text) {
    std::size_t length = 0;
    while (length < text.size() && length < kMaxArgumentUnits && text[length] != u'\0') ++length;
    // Strict: an unpaired surrogate (also a pair cut by the length limit) fails the whole text.
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
            // Steps over the low half just checked; otherwise the next round would refuse it as
            // unpaired.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
    }
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(length)).toStdString();
}

QString argumentFromBytes(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Stateless makes a sequence cut off at the end an error. Naming the type QString runs the
    // lazy conversion here, before hasError is read.
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return {};
    return text;
}

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1+%2").arg(QLatin1String(settings::kVersion)).arg(settings::kBuild));
}

QStringList argumentsUtf8(int argc, const char *const *argv) {
    QStringList out;
    // A null entry still takes its place as an empty text.
    for (int i = 1; i < argc && argv; ++i) out.push_back(argv[i] ? argumentFromBytes(argv[i]) : QString());
    return out;
}

}  // namespace qorv::runner
