/*
 * Supplies the window's three calls on Windows. The theme comes from the user's personalisation
 * value in the registry, and the title bar is coloured through four DWM window attributes.
 * Bringing forward moves the root window to the current virtual desktop and restores it. It then
 * makes the window the foreground one, borrowing the foreground thread's input when the first try
 * is refused.
 */
#ifdef _WIN32

#include <dwmapi.h>
#include <shobjidl.h>
#include <windows.h>

#include <cstring>

#include <QWindow>

#include "main/platform/system_desktop.h"

namespace easelry::shell::desktop {

namespace {

// Works on the top-level window that holds the Qt window, or on the Qt window's own handle when
// there is no root.
HWND root_of(QWindow& window) {
    HWND hwnd = reinterpret_cast<HWND>(window.winId());
    HWND root = GetAncestor(hwnd, GA_ROOT);
    return root ? root : hwnd;
}

// "AppsUseLightTheme" is a 4-byte number; 0 means dark apps.
bool apps_use_dark_theme() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof(data);
    const LONG status = RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, &type, data, &size);
    RegCloseKey(key);
    // A value of any other size counts as light.
    if (status != ERROR_SUCCESS || size != 4) return false;
    DWORD value = 0;
    // Both byte orders are read. For example, bytes 00 00 00 00 give 0 and so dark; any other
    // number or type means light.
    if (type == REG_DWORD) value = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    else if (type == REG_DWORD_BIG_ENDIAN)
        value = (static_cast<DWORD>(data[0]) << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
    else return false;
    return value == 0;
}

bool current_desktop_id(GUID& id) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VirtualDesktops", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    BYTE data[16] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, L"CurrentVirtualDesktop", nullptr, &type, data, &size);
    RegCloseKey(key);
    // Only a full 16-byte value is taken, and sixteen zero bytes are refused like a missing value.
    if (status != ERROR_SUCCESS || size != 16) return false;
    static const BYTE zero[16] = {};
    if (std::memcmp(data, zero, 16) == 0) return false;
    std::memcpy(&id, data, 16);
    return true;
}

void move_to_current_desktop(HWND root) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means COM is already set up another way on this thread. The work goes on,
    // but CoUninitialize below is skipped, since this call did not initialise COM.
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) return;
    IVirtualDesktopManager* manager = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_VirtualDesktopManager, nullptr, CLSCTX_ALL, IID_IVirtualDesktopManager,
                                   reinterpret_cast<void**>(&manager)))) {
        BOOL on_current = FALSE;
        GUID current{};
        if (SUCCEEDED(manager->IsWindowOnCurrentVirtualDesktop(root, &on_current)) && !on_current &&
            current_desktop_id(current)) {
            GUID old{};
            bool have_old = false;
            GUID now{};
            static const GUID zero{};
            bool move = true;
            // The window's own desktop is remembered so that a move can be undone. An unreadable
            // or zero id just leaves no way back, and an id equal to the current one skips the
            // move.
            if (SUCCEEDED(manager->GetWindowDesktopId(root, &now)) && !IsEqualGUID(now, zero)) {
                if (IsEqualGUID(now, current)) move = false;
                else {
                    old = now;
                    have_old = true;
                }
            }
            if (move && SUCCEEDED(manager->MoveWindowToDesktop(root, current)) && have_old) {
                BOOL moved = FALSE;
                // The window was moved but is still not on the current desktop, so it goes back
                // where it was.
                if (FAILED(manager->IsWindowOnCurrentVirtualDesktop(root, &moved)) || !moved)
                    manager->MoveWindowToDesktop(root, old);
            }
        }
        manager->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
}

}  // namespace

bool SystemDesktop::system_prefers_dark() { return apps_use_dark_theme(); }

void SystemDesktop::apply_title_bar_colours(QWindow& window, bool dark) {
    HWND hwnd = reinterpret_cast<HWND>(window.winId());
    // COLORREF: red in the low byte.
    const DWORD values[4] = {dark ? 1u : 0u, dark ? 0x33393Bu : 0xC5CED1u, dark ? 0x0F1111u : 0xEBF1F3u,
                             dark ? 0xE9F1F4u : 0x141717u};
    const DWORD attributes[4] = {20, 34, 35, 36};
    for (int i = 0; i < 4; ++i) DwmSetWindowAttribute(hwnd, attributes[i], &values[i], sizeof(DWORD));
}

bool SystemDesktop::bring_forward(QWindow& window) {
    HWND root = root_of(window);
    move_to_current_desktop(root);
    // The root is restored when minimized, and Qt's state is updated to match.
    ShowWindow(root, IsIconic(root) ? SW_RESTORE : SW_SHOW);
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    if (!SetForegroundWindow(root)) {
        HWND foreground = GetForegroundWindow();
        if (foreground) {
            const DWORD thread = GetWindowThreadProcessId(foreground, nullptr);
            // Attaching to the foreground window's thread gives the second SetForegroundWindow
            // that thread's input state; the threads are detached right after.
            if (thread != 0 && thread != GetCurrentThreadId() &&
                AttachThreadInput(GetCurrentThreadId(), thread, TRUE)) {
                SetForegroundWindow(root);
                AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
            }
        }
    }
    // Reports the result of both tries.
    return GetForegroundWindow() == root;
}

}  // namespace easelry::shell::desktop

#endif
