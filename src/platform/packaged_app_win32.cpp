#include "platform/packaged_app.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace easelry::platform {

bool is_packaged_app() {
    // Looked up at run time: systems before Windows 8 have no packages and no such call.
    using GetPackageName = LONG(WINAPI*)(UINT32*, PWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto get_name = kernel ? reinterpret_cast<GetPackageName>(
                                 reinterpret_cast<void*>(GetProcAddress(kernel, "GetCurrentPackageFullName")))
                           : nullptr;
    if (get_name == nullptr) return false;
    UINT32 length = 0;
    constexpr LONG kNoPackage = 15700;  // APPMODEL_ERROR_NO_PACKAGE
    return get_name(&length, nullptr) != kNoPackage;
}

}  // namespace easelry::platform
