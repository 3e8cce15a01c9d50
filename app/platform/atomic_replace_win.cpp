/*
 * Replaces a file through Win32 calls by filling a temporary file beside it and moving that over
 * the target. Each failure after the temporary file is created deletes it again before returning
 * or rethrowing.
 */
#include "app/platform/atomic_replace_win.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

namespace qorv {

bool replaceFileContents(const std::wstring &path, std::string_view bytes, const std::function<void()> &beforeRename) {
    const std::wstring temp = path + L".tmp";
    ::DeleteFileW(temp.c_str());
    // CREATE_NEW: a file that appeared in between is never written through.
    const HANDLE file =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (ok && left > 0) {
        DWORD n = 0;
        // WriteFile takes a 32-bit count, so data goes in pieces of at most 1 GiB: 2.5 GiB takes
        // at least three calls. Zero bytes written counts as failure, or the loop might not end.
        ok = ::WriteFile(file, data, static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)), &n, nullptr) && n > 0;
        data += n;
        left -= n;
    }
    ok = ok && ::FlushFileBuffers(file);
    // The file was opened without sharing, so it must be closed before the move.
    ok = ::CloseHandle(file) && ok;
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        return false;
    }
    if (beforeRename) {
        try {
            beforeRename();
        } catch (...) {
            ::DeleteFileW(temp.c_str());
            throw;
        }
    }
    if (!::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace qorv
