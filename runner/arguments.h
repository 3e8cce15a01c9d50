#pragma once
// The program's arguments as the application gets them: UTF-8 texts without the program name,
// one entry per argument. An argument that is not valid text becomes an empty entry (never a
// dropped one, so positions keep their meaning).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QStringList>

namespace qorv::runner {

// Longest UTF-16 argument converted; longer input is cut there, as the command line itself is.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// UTF-8 of a UTF-16 text up to its first NUL, at most kMaxArgumentUnits units. Any unpaired
// surrogate gives "". The Windows command line goes through it.
std::string narrowUtf16(std::u16string_view text);

// Valid UTF-8 as it is; anything else (overlong forms, surrogates, stray bytes) gives "".
QString argumentFromBytes(std::string_view bytes);

// The organisation, name and version the per-user folder and the version resource carry:
// "QORV" / "QORV Client" / "<version>+<build>".
void setApplicationIdentity();

// argv[1..argc-1] through argumentFromBytes.
QStringList argumentsUtf8(int argc, const char *const *argv);

// The program's arguments without its name, one UTF-8 entry each: argv's bytes on Linux; on
// Windows the wide command line split by the shell's rules (argv there is in the ANSI code page).
std::vector<std::string> commandLineArgumentsUtf8(int argc, const char *const *argv);

// Wipes the link arguments in the process's own argument memory, which every local user can read
// (/proc/PID/cmdline, ps). Called once the arguments are copied; argv and the application's
// argument list hold empty texts there afterwards. Windows shows a process's command line to
// other users only with administrator rights: nothing is done there.
void hideLinkArguments(int argc, char **argv);

}  // namespace qorv::runner
