#pragma once
// The Win32 half of the atomic whole-file replace (atomic_file.h), free of Qt so that it builds
// and is tested on its own.
#include <functional>
#include <string>
#include <string_view>

namespace qorv {

// Writes `bytes` to `path` + ".tmp" beside the target (a leftover of an interrupted write is
// discarded first), flushes it to disk, runs `beforeRename` (may be empty), then moves it over
// `path`, write-through. False on any failure, with the target untouched and the temporary file
// gone; an exception from `beforeRename` passes through, after the temporary file is removed.
bool replaceFileContents(const std::wstring &path, std::string_view bytes, const std::function<void()> &beforeRename);

}  // namespace qorv
