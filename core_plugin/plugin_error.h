// The plug-in's failures: a runtime_error whose text the core channel hands on as the error message.
#pragma once

#include <stdexcept>

namespace qorv::plugin {

[[noreturn]] inline void fail(const char *message) { throw std::runtime_error(message); }

}  // namespace qorv::plugin
