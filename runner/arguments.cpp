#include "runner/arguments.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include "app/platform/app_folder.h"
#include "qorv/settings.h"

namespace qorv::runner {

std::string narrowUtf16(std::u16string_view text) {
    std::size_t length = 0;
    while (length < text.size() && length < kMaxArgumentUnits && text[length] != u'\0') ++length;

    std::string out;
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate needs its low half inside the converted length.
            if (i + 1 >= length) return {};
            const std::uint32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return {};
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return {};
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

QString argumentFromBytes(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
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
    for (int i = 1; i < argc && argv; ++i) out.push_back(argv[i] ? argumentFromBytes(argv[i]) : QString());
    return out;
}

}  // namespace qorv::runner
