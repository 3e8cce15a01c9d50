#include "runner/arguments.h"

#include <windows.h>
#include <shellapi.h>

namespace qorv::runner {

std::vector<std::string> commandLineArgumentsUtf8(int, const char *const *) {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR *words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return out;
    // From index 1: the program name is not an argument. One entry per argument, "" where it
    // does not convert.
    for (int i = 1; i < count; ++i) {
        const auto *text = reinterpret_cast<const char16_t *>(words[i]);
        out.push_back(text ? narrowUtf16(std::u16string_view(text)) : std::string());
    }
    ::LocalFree(words);
    return out;
}

void hideLinkArguments(int, char **) {}

}  // namespace qorv::runner
