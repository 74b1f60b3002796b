#include "FolderOpener.h"

#include <QWidget>

#include <windows.h>
#include <shellapi.h>

namespace varnok {

// Explorer gets the folder text as typed, unquoted, as its parameters.
void OpenFolder(QWidget* owner, const QString& folder)
{
    const HWND window = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    ShellExecuteW(window, L"open", L"explorer.exe", reinterpret_cast<const wchar_t*>(folder.utf16()),
                  nullptr, SW_SHOWNORMAL);
}

} // namespace varnok
