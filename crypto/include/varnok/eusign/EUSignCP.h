#pragma once

// Run-time binding to the IIT crypto library "EUSignCP.dll": its table of
// entry points, the loader, and typed calls for the operations the program
// uses. Plain C++ so that it builds for Windows as it is.

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok::eusign {

// Result code of the library: 0 is success, anything else a failure.
using Code = std::uint32_t;
// The library's Booleans: all bits set is true.
using Bool32 = std::int32_t;
constexpr Bool32 kTrue = -1;
constexpr Bool32 kFalse = 0;

constexpr std::size_t kEntryCount = 320;

// The narrow file name the program asks for, and the default folder.
extern const char* const kCryptoLibraryFileName;  // "EUSignCP.dll"
extern const char* const kDefaultCryptoFolder;    // "iit64"
// The file actually loaded on this platform.
const char* PlatformLibraryFileName();

// An entry address as the platform resolver gives it.
using EntryAddress = void (*)();

// One pointer-sized slot per export, in slot order, and nothing else.
struct CryptoEntryTable {
#define VARNOK_EU_CALLED(name) EntryAddress name;
#define VARNOK_EU_OTHER(name)  EntryAddress name;
#include <varnok/eusign/Exports.def>
#undef VARNOK_EU_CALLED
#undef VARNOK_EU_OTHER
};
static_assert(sizeof(CryptoEntryTable) == kEntryCount * sizeof(EntryAddress),
              "the table is exactly its 320 slots");

// The export names in slot order.
extern const char* const kExportNames[kEntryCount];
// Slot i of a table.
EntryAddress& Slot(CryptoEntryTable& table, std::size_t index);
EntryAddress Slot(const CryptoEntryTable& table, std::size_t index);

// Records that the library fills and the program never reads. Their layout is
// the library's; each is a generous zeroed block it can fill.
struct KeyMedia {
    alignas(16) unsigned char block[8 * 1024] = {};
};
struct CertOwnerInfo {
    alignas(16) unsigned char block[16 * 1024] = {};
};
struct SenderInfo {
    alignas(16) unsigned char block[16 * 1024] = {};
};

// Signatures of the 16 operations the program calls.
namespace fn {
using EUInitialize = Code (*)();
using EUFinalize = void (*)();
using EUGetModeSettings = Code (*)(Bool32* offlineMode);
using EUSetModeSettings = Code (*)(Bool32 offlineMode);
using EUSetUIMode = void (*)(Bool32 on);
using EUSetSettings = void (*)();
using EUGetPrivateKeyMedia = Code (*)(KeyMedia* media);
using EUReadPrivateKey = Code (*)(KeyMedia* media, CertOwnerInfo* owner);
using EUIsPrivateKeyReaded = Bool32 (*)();
using EUFreeCertOwnerInfo = void (*)(CertOwnerInfo* owner);
using EUResetOperation = void (*)();
using EUResetPrivateKey = void (*)();
using EUDevelopData = Code (*)(const char* envelopedText, const unsigned char* enveloped,
                               std::uint32_t envelopedLength, unsigned char** data,
                               std::uint32_t* dataLength, SenderInfo* sender);
using EUGetErrorLangDesc = const char* (*)(Code code, std::uint32_t language);
using EUFreeSenderInfo = void (*)(SenderInfo* sender);
using EUFreeMemory = void (*)(unsigned char* data);
}  // namespace fn

// Typed calls through a complete table.
class CryptoCalls {
public:
    explicit CryptoCalls(const CryptoEntryTable& table) : table_(table) {}

    Code Initialize() const { return As<fn::EUInitialize>(table_.EUInitialize)(); }
    void Finalize() const { As<fn::EUFinalize>(table_.EUFinalize)(); }
    Code GetModeSettings(Bool32* offlineMode) const
    {
        return As<fn::EUGetModeSettings>(table_.EUGetModeSettings)(offlineMode);
    }
    Code SetModeSettings(Bool32 offlineMode) const
    {
        return As<fn::EUSetModeSettings>(table_.EUSetModeSettings)(offlineMode);
    }
    void SetUIMode(bool on) const { As<fn::EUSetUIMode>(table_.EUSetUIMode)(on ? kTrue : kFalse); }
    void SetSettings() const { As<fn::EUSetSettings>(table_.EUSetSettings)(); }
    Code GetPrivateKeyMedia(KeyMedia* media) const
    {
        return As<fn::EUGetPrivateKeyMedia>(table_.EUGetPrivateKeyMedia)(media);
    }
    Code ReadPrivateKey(KeyMedia* media, CertOwnerInfo* owner) const
    {
        return As<fn::EUReadPrivateKey>(table_.EUReadPrivateKey)(media, owner);
    }
    bool IsPrivateKeyReaded() const
    {
        return As<fn::EUIsPrivateKeyReaded>(table_.EUIsPrivateKeyReaded)() != kFalse;
    }
    void FreeCertOwnerInfo(CertOwnerInfo* owner) const
    {
        As<fn::EUFreeCertOwnerInfo>(table_.EUFreeCertOwnerInfo)(owner);
    }
    void ResetOperation() const { As<fn::EUResetOperation>(table_.EUResetOperation)(); }
    void ResetPrivateKey() const { As<fn::EUResetPrivateKey>(table_.EUResetPrivateKey)(); }
    Code DevelopData(const char* envelopedText, const unsigned char* enveloped,
                     std::uint32_t envelopedLength, unsigned char** data,
                     std::uint32_t* dataLength, SenderInfo* sender) const
    {
        return As<fn::EUDevelopData>(table_.EUDevelopData)(envelopedText, enveloped,
                                                           envelopedLength, data, dataLength,
                                                           sender);
    }
    const char* GetErrorLangDesc(Code code, std::uint32_t language) const
    {
        return As<fn::EUGetErrorLangDesc>(table_.EUGetErrorLangDesc)(code, language);
    }
    void FreeSenderInfo(SenderInfo* sender) const
    {
        As<fn::EUFreeSenderInfo>(table_.EUFreeSenderInfo)(sender);
    }
    void FreeMemory(unsigned char* data) const { As<fn::EUFreeMemory>(table_.EUFreeMemory)(data); }

private:
    template <class F>
    static F As(EntryAddress address)
    {
        return reinterpret_cast<F>(address);
    }
    const CryptoEntryTable& table_;
};

// The loaded library: its platform handle and its table, owned together.
// The program keeps one, process-wide (ProcessCryptoLibrary). Nothing reaches
// it except through a CryptoLibraryLoan: the first loan loads the library, the
// last one given back unloads it, so that no holder pulls the library away
// from another.
class CryptoLibrary {
public:
    CryptoLibrary() = default;
    // An instance of its own releases what it loaded; the process-wide one
    // lives to the end of the program and releases nothing then.
    ~CryptoLibrary();
    CryptoLibrary(const CryptoLibrary&) = delete;
    CryptoLibrary& operator=(const CryptoLibrary&) = delete;

    // The table while the library is loaded, else null.
    const CryptoEntryTable* Table() const { return loaded_ ? &table_ : nullptr; }
    // After a failed load: one line "full path: reason" for every file tried,
    // or for the file that lacked an export (UTF-8). Empty after a success.
    const std::string& LoadFailure() const { return loadFailure_; }
    // The full path of the file loaded (UTF-8) while loaded, else empty.
    const std::string& LoadedPath() const { return loadedPath_; }

private:
    friend class CryptoLibraryLoan;

    // True once every one of the 320 exports was found; true at once while
    // loaded. A file that lacks an export stays mapped, held by this object
    // until its next load attempt or its end.
    bool Load(const std::string& folder);
    void Borrowed() { ++borrowers_; }
    void GivenBack();
    void ReleaseHandle();

    CryptoEntryTable table_{};
    void* handle_ = nullptr;
    bool loaded_ = false;
    int borrowers_ = 0;
    std::string loadFailure_;
    std::string loadedPath_;
};

// The one instance the program holds.
CryptoLibrary& ProcessCryptoLibrary();

// One holder's use of the library. Its table is there only while the loan is
// held, so a holder never keeps a table the library was unloaded under.
class CryptoLibraryLoan {
public:
    explicit CryptoLibraryLoan(CryptoLibrary& library = ProcessCryptoLibrary()) : library_(library) {}
    ~CryptoLibraryLoan() { GiveBack(); }
    CryptoLibraryLoan(const CryptoLibraryLoan&) = delete;
    CryptoLibraryLoan& operator=(const CryptoLibraryLoan&) = delete;

    // Holds the library, loading it from `folder` when no one holds it yet;
    // true at once while held. `folder` is narrow text (the ANSI code page on
    // Windows); empty loads the bare file name through the platform's search
    // order.
    bool Take(const std::string& folder);
    // Gives the library back if held; the last loan given back unloads it.
    void GiveBack();
    bool Held() const { return held_; }
    // The complete table while held, else null.
    const CryptoEntryTable* Table() const { return held_ ? library_.Table() : nullptr; }
    const std::string& LoadFailure() const { return library_.LoadFailure(); }
    const std::string& LoadedPath() const { return library_.LoadedPath(); }

private:
    CryptoLibrary& library_;
    bool held_ = false;
};

// The loader's routines by their usual names. Together they hold one loan on
// the process-wide library, so they never unload it under another holder.

// Makes the library available: true once every one of the 320 exports was
// found. A second call after a success returns true at once.
bool LoadCryptoLibrary(const std::string& folder);
// LoadCryptoLibrary("iit64").
bool LoadDefaultCryptoLibrary();
// After a failed load: one line "full path: reason" for every file tried, or
// for the file that lacked an export (UTF-8). Empty after a success.
const std::string& LastLoadFailure();
// The table while the library is loaded, else null. It is not to be used
// after UnloadCryptoLibrary.
const CryptoEntryTable* GetCryptoInterface();
// Gives back what LoadCryptoLibrary took; the library is released unless
// another holder still uses it. A library whose load failed for a missing
// export stays mapped.
void UnloadCryptoLibrary();

}  // namespace varnok::eusign
