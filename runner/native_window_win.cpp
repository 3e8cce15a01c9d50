/*
 * Reaches the registry, the console, COM and the window manager for the runner. Both theme queries
 * read a registry value through readPersonalize(), and applySystemTheme() passes what it read on
 * to setDarkAttribute(). Window attributes are requested without looking at the result, so a
 * system that does not know one leaves the window as it was.
 */
#include "runner/native_window.h"

#include <cstdio>
#include <io.h>
#include <iostream>

#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>

namespace qorv::runner::native {
namespace {

constexpr const wchar_t *kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr DWORD kImmersiveDarkMode = 20;     // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD kCornerPreference = 33;      // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD kCornerRound = 2;            // DWMWCP_ROUND

// RRF_RT_REG_DWORD makes a value of another type fail just as a missing one does, so true means
// that out holds a real DWORD.
bool readPersonalize(const wchar_t *value, DWORD &out) {
    DWORD size = sizeof out;
    return ::RegGetValueW(HKEY_CURRENT_USER, kPersonalize, value, RRF_RT_REG_DWORD, nullptr, &out, &size) ==
           ERROR_SUCCESS;
}

void attachOrCreateConsole() {
    if (!::AllocConsole()) return;
    FILE *unused = nullptr;
    if (::freopen_s(&unused, "CONOUT$", "w", stdout) != 0) ::_dup2(::_fileno(stdout), 1);
    // stderr falls back to stdout's descriptor, as the console has only one output.
    if (::freopen_s(&unused, "CONOUT$", "w", stderr) != 0) ::_dup2(::_fileno(stdout), 2);
    // Runs after the C streams are reopened, so that std::cout and std::cerr reach the new console
    // too.
    std::ios::sync_with_stdio();
}

}  // namespace

const char *prepareDisplay() { return ""; }

// Attaching fails when the parent has no console, as with a start from the desktop; without a
// debugger the streams then stay as they were.
void prepareConsole() {
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE *unused = nullptr;
        ::freopen_s(&unused, "CONOUT$", "w", stdout);
        ::freopen_s(&unused, "CONOUT$", "w", stderr);
        std::ios::sync_with_stdio();
        return;
    }
    if (::IsDebuggerPresent()) attachOrCreateConsole();
}

void initComApartment() {
    // The result is not examined: an apartment Qt or a caller already set up serves as well.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void releaseComApartment() { ::CoUninitialize(); }

bool applySystemTheme(void *window) {
    DWORD light = 1;
    if (!readPersonalize(L"AppsUseLightTheme", light)) return false;
    // The registry value states whether light is used, so 0 means dark.
    setDarkAttribute(window, light == 0);
    return true;
}

void setDarkAttribute(void *window, bool dark) {
    if (!window) return;
    // The attribute is read as a four-byte BOOL, so passing the address and size of the one-byte
    // bool would not do.
    const BOOL value = dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(static_cast<HWND>(window), kImmersiveDarkMode, &value, sizeof value);
}

void requestRoundCorners(void *window) {
    if (!window) return;
    const DWORD value = kCornerRound;
    ::DwmSetWindowAttribute(static_cast<HWND>(window), kCornerPreference, &value, sizeof value);
}

bool taskbarIsDark() {
    DWORD light = 1;
    if (!readPersonalize(L"SystemUsesLightTheme", light)) return false;
    return light == 0;
}

}  // namespace qorv::runner::native
