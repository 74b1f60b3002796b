// POSIX: the module is libEUStandInDialog.so beside this library.

#include "StandIn.h"

#include <dlfcn.h>

namespace standin {

void* DialogModule()
{
    // RTLD_NOLOAD only reports whether Qt Widgets is already in the process and never loads it;
    // the reference a success adds is dropped at once.
    void* widgets = dlopen("libQt6Widgets.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (widgets == nullptr)
        return nullptr;
    dlclose(widgets);
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&DialogModule), &self) == 0 || self.dli_fname == nullptr)
        return nullptr;
    std::string path = self.dli_fname;
    // dli_fname is this library's own path; the dialog module's name replaces its last component.
    path = path.substr(0, path.find_last_of('/') + 1) + "libEUStandInDialog.so";
    // RTLD_NODELETE keeps the module mapped even after a later dlclose.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* DialogModuleEntry(void* module, const char* name)
{
    return dlsym(module, name);
}

}  // namespace standin
