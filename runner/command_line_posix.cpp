#include "runner/arguments.h"

#include <cstring>

#include "runner/single_instance.h"

namespace qorv::runner {

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char *const *argv) {
    std::vector<std::string> out;
    for (const QString &a : argumentsUtf8(argc, argv)) out.push_back(a.toStdString());
    return out;
}

void hideLinkArguments(int argc, char **argv) {
    for (int i = 1; i < argc && argv; ++i) {
        if (!argv[i] || !isLinkArgument(argv[i])) continue;
        // Volatile, so the stores are not dropped as dead: nothing in this process reads them.
        volatile char *bytes = argv[i];
        for (std::size_t n = std::strlen(argv[i]), k = 0; k < n; ++k) bytes[k] = '\0';
    }
}

}  // namespace qorv::runner
