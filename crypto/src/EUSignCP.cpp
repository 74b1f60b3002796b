#include <varnok/eusign/EUSignCP.h>

#include "PlatformLibrary.h"

namespace varnok::eusign {

const char* const kCryptoLibraryFileName = "EUSignCP.dll";
const char* const kDefaultCryptoFolder = "iit64";

const char* const kExportNames[kEntryCount] = {
#define VARNOK_EU_CALLED(name) #name,
#define VARNOK_EU_OTHER(name) #name,
#include <varnok/eusign/Exports.def>
#undef VARNOK_EU_CALLED
#undef VARNOK_EU_OTHER
};

namespace {

constexpr EntryAddress CryptoEntryTable::*kSlotMembers[kEntryCount] = {
#define VARNOK_EU_CALLED(name) &CryptoEntryTable::name,
#define VARNOK_EU_OTHER(name) &CryptoEntryTable::name,
#include <varnok/eusign/Exports.def>
#undef VARNOK_EU_CALLED
#undef VARNOK_EU_OTHER
};

// Process-wide state; touched from the user-interface thread only.
CryptoEntryTable g_table{};
bool g_loaded = false;
platform::LibraryHandle g_handle = nullptr;
std::string g_loadFailure;

}  // namespace

EntryAddress& Slot(CryptoEntryTable& table, std::size_t index) {
    return table.*kSlotMembers[index];
}

EntryAddress Slot(const CryptoEntryTable& table, std::size_t index) {
    return table.*kSlotMembers[index];
}

bool LoadCryptoLibrary(const std::string& folder) {
    if (g_loaded)
        return true;
    g_loadFailure.clear();
    std::string path;
    g_handle = platform::LoadLibraryFile(folder, path, g_loadFailure);
    if (g_handle == nullptr)
        return false;
    // Every name is resolved, even after a missing one, so the table always
    // reflects the file last loaded.
    for (std::size_t i = 0; i < kEntryCount; ++i)
        Slot(g_table, i) = platform::FindEntry(g_handle, kExportNames[i]);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (Slot(g_table, i) == nullptr) {
            g_loadFailure = path + ": " + kExportNames[i] + " not exported\n";
            return false;
        }
    }
    g_loadFailure.clear();
    g_loaded = true;
    return true;
}

bool LoadDefaultCryptoLibrary() {
    return LoadCryptoLibrary(kDefaultCryptoFolder);
}

const std::string& LastLoadFailure() {
    return g_loadFailure;
}

const CryptoEntryTable* GetCryptoInterface() {
    return g_loaded ? &g_table : nullptr;
}

void UnloadCryptoLibrary() {
    if (!g_loaded)
        return;
    platform::ReleaseLibrary(g_handle);
    g_loaded = false;
}

}  // namespace varnok::eusign
