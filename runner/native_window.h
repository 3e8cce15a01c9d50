#pragma once
// What only the platform's own API can do for the runner's window: the console rule at start,
// the window manager's dark-mode and corner attributes and the taskbar's theme. Qt-free; the
// window is the native handle (HWND on Windows). Elsewhere these do nothing and the taskbar
// reads as light.
namespace qorv::runner::native {

// Before QApplication: empty when a display can be reached, else why not (Qt would abort inside
// QApplication). Where Qt would pick Wayland, which cannot place the popup, it asks for X11.
const char *prepareDisplay();

// Attach to the parent's console; only under a debugger, create one. Failures are ignored.
void prepareConsole();

// The UI thread's COM apartment (single-threaded, as Qt's own OLE use needs); released at exit.
void initComApartment();
void releaseComApartment();

// Dark title attribute from the system's app theme; false (nothing changed) when unreadable.
bool applySystemTheme(void *window);
void setDarkAttribute(void *window, bool dark);
void requestRoundCorners(void *window);

// The taskbar uses the dark theme (white glyphs); unreadable counts as light.
bool taskbarIsDark();

}  // namespace qorv::runner::native
