/*
** Qor used from C: compiled as C99 with -pedantic and warnings as errors, so
** that qor.h stays a header every C compiler takes.  The tests call it, and
** the installed-package check links it against an installed library.
*/
#include "c_example.h"

#include "qor.h"

#include <string.h>

int32_t qor_c_example(uint32_t *mode)
{
    QorHKEY key;
    uint32_t stored = 2, type = QOR_REG_DWORD, size = sizeof *mode;
    int32_t result = QorRegCreateKeyEx(QorHKEY_CURRENT_USER, "Software\\Example", 0, NULL, 0,
                                       QOR_KEY_ALL_ACCESS, NULL, &key);
    if (result != QOR_SUCCESS) return result;
    result = QorRegSetValueEx(key, "Mode", 0, QOR_REG_DWORD, (const unsigned char *)&stored,
                              sizeof stored);
    if (result == QOR_SUCCESS)
        result = QorRegQueryValueEx(key, "Mode", NULL, &type, (unsigned char *)mode, &size);
    QorRegCloseKey(key);
    return result;
}

int qor_c_version_matches(void)
{
    return strcmp(QorVersion(), QOR_VERSION) == 0;
}
