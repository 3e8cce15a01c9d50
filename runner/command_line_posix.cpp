#include "runner/arguments.h"

namespace qorv::runner {

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char *const *argv) {
    std::vector<std::string> out;
    for (const QString &a : argumentsUtf8(argc, argv)) out.push_back(a.toStdString());
    return out;
}

}  // namespace qorv::runner
