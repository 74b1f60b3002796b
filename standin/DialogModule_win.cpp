// Windows: the module is EUStandInDialog.dll beside this library.

#include "StandIn.h"

#include <windows.h>

#include <vector>

namespace standin {

void* DialogModule()
{
    // GetModuleHandleW only finds a module already loaded, so the dialog module is tried only in a
    // process that already uses Qt Widgets.
    if (GetModuleHandleW(L"Qt6Widgets.dll") == nullptr)
        return nullptr;
    HMODULE self = nullptr;
    // The address of this function finds the module holding this library; the unchanged-refcount
    // flag takes no reference that would need releasing.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&DialogModule), &self))
        return nullptr;
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size means the name was cut off, so nothing is loaded from a
    // partial path.
    if (length == 0 || length >= path.size())
        return nullptr;
    std::wstring module(path.data(), length);
    module = module.substr(0, module.find_last_of(L"\\/") + 1) + L"EUStandInDialog.dll";
    // Never released; the handle stays with the process.
    return LoadLibraryW(module.c_str());
}

void* DialogModuleEntry(void* module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace standin
