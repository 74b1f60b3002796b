#include "PathRules.h"

#include <windows.h>

#include <algorithm>

namespace varnok {

QChar FolderSeparator() { return QLatin1Char('\\'); }

QString InputFileNamePart(const QString& typedName)
{
    const qsizetype cut = std::max(typedName.lastIndexOf(QLatin1Char('\\')), typedName.lastIndexOf(QLatin1Char(':')));
    return typedName.mid(cut + 1);
}

bool CreateOneFolder(const QString& path, QString& systemError)
{
    if (CreateDirectoryW(reinterpret_cast<LPCWSTR>(path.utf16()), nullptr))
        return true;
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    systemError = length ? QString::fromWCharArray(text, int(length)).trimmed()
                         : QStringLiteral("системна помилка %1").arg(code);
    LocalFree(text);
    return false;
}

} // namespace varnok
