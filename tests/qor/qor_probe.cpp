// Run from a copy in a folder of its own: opens \Probe under the current-user
// root, which must come from the hive beside this executable, and records
// where it ran by setting a value there.
#include "qor.h"

int main()
{
    QorHKEY key = nullptr;
    if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "Probe", 0, QOR_KEY_ALL_ACCESS, &key) != 0) return 1;
    const char* value = "exe-folder";
    int32_t set = QorRegSetValueEx(key, "ran", 0, QOR_REG_SZ,
                                   reinterpret_cast<const unsigned char*>(value), 0);
    QorRegCloseKey(key);
    return set == 0 ? 0 : 2;
}
