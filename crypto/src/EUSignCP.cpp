#include <varnok/eusign/EUSignCP.h>

#include "PlatformLibrary.h"

#include <utility>

namespace varnok::eusign {

const char* const kCryptoLibraryFileName = "EUSignCP.dll";
const char* const kDefaultCryptoFolder = "iit64";

const char* const kExportNames[kEntryCount] = {
#define VARNOK_EU_CALLED(name) #name,
#define VARNOK_EU_OTHER(name)  #name,
#include <varnok/eusign/Exports.def>
#undef VARNOK_EU_CALLED
#undef VARNOK_EU_OTHER
};

namespace {

constexpr EntryAddress CryptoEntryTable::*kSlotMembers[kEntryCount] = {
#define VARNOK_EU_CALLED(name) &CryptoEntryTable::name,
#define VARNOK_EU_OTHER(name)  &CryptoEntryTable::name,
#include <varnok/eusign/Exports.def>
#undef VARNOK_EU_CALLED
#undef VARNOK_EU_OTHER
};

}  // namespace

EntryAddress& Slot(CryptoEntryTable& table, std::size_t index)
{
    return table.*kSlotMembers[index];
}

EntryAddress Slot(const CryptoEntryTable& table, std::size_t index)
{
    return table.*kSlotMembers[index];
}

CryptoLibrary::~CryptoLibrary()
{
    ReleaseHandle();
}

void CryptoLibrary::ReleaseHandle()
{
    if (handle_ != nullptr)
        platform::ReleaseLibrary(handle_);
    handle_ = nullptr;
    loaded_ = false;
    loadedPath_.clear();
}

bool CryptoLibrary::Load(const std::string& folder)
{
    if (loaded_)
        return true;
    loadFailure_.clear();
    std::string path;
    // A file kept mapped by a failed attempt is let go only after the new
    // attempt, so that loading the same file again does not map it anew.
    platform::LibraryHandle earlier = std::exchange(handle_, nullptr);
    handle_ = platform::LoadLibraryFile(folder, path, loadFailure_);
    if (earlier != nullptr)
        platform::ReleaseLibrary(earlier);
    if (handle_ == nullptr)
        return false;
    // Every name is resolved, even after a missing one, so the table always
    // reflects the file last loaded.
    for (std::size_t i = 0; i < kEntryCount; ++i)
        Slot(table_, i) = platform::FindEntry(handle_, kExportNames[i]);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (Slot(table_, i) == nullptr) {
            loadFailure_ = path + ": " + kExportNames[i] + " not exported\n";
            return false;
        }
    }
    loadFailure_.clear();
    loadedPath_ = path;
    loaded_ = true;
    return true;
}

void CryptoLibrary::GivenBack()
{
    if (borrowers_ > 0 && --borrowers_ == 0)
        ReleaseHandle();
}

CryptoLibrary& ProcessCryptoLibrary()
{
    // Never destroyed: the library is released at window close, not at exit.
    static CryptoLibrary* const library = new CryptoLibrary;
    return *library;
}

bool CryptoLibraryLoan::Take(const std::string& folder)
{
    if (held_)
        return true;
    if (!library_.Load(folder))
        return false;
    library_.Borrowed();
    held_ = true;
    return true;
}

void CryptoLibraryLoan::GiveBack()
{
    if (!held_)
        return;
    held_ = false;
    library_.GivenBack();
}

namespace {

CryptoLibraryLoan& LoaderRoutinesLoan()
{
    // Never destroyed, like the library it holds.
    static CryptoLibraryLoan* const loan = new CryptoLibraryLoan;
    return *loan;
}

}  // namespace

bool LoadCryptoLibrary(const std::string& folder)
{
    return LoaderRoutinesLoan().Take(folder);
}

bool LoadDefaultCryptoLibrary()
{
    return LoadCryptoLibrary(kDefaultCryptoFolder);
}

const std::string& LastLoadFailure()
{
    return ProcessCryptoLibrary().LoadFailure();
}

const CryptoEntryTable* GetCryptoInterface()
{
    return ProcessCryptoLibrary().Table();
}

void UnloadCryptoLibrary()
{
    LoaderRoutinesLoan().GiveBack();
}

}  // namespace varnok::eusign
