#include "FolderOpener.h"

#include <QWidget>

#include <windows.h>
#include <shellapi.h>

namespace varnok {

namespace {

QString SystemReason(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length != 0 && buffer != nullptr ? QString::fromWCharArray(buffer, int(length)).trimmed()
                                                    : QStringLiteral("код %1").arg(code);
    LocalFree(buffer);
    return text;
}

}  // namespace

// The folder is the target of the "open" verb itself, not a parameter line
// for explorer.exe: explorer would split an unquoted name at a comma or a
// semicolon and open a different folder. ShellExecuteW reports failure as a
// value of 32 or less; the reason is the thread's last error.
QString OpenFolderInFileManager(QWidget* owner, const QString& folder)
{
    const HWND window = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        window, L"open", reinterpret_cast<const wchar_t*>(folder.utf16()), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32)
        return {};
    return QStringLiteral("Не вдалося відкрити папку %1: ").arg(folder) + SystemReason(GetLastError());
}

}  // namespace varnok
