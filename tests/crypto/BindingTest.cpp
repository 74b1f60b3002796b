// The binding: the slot list, the loader's state rules (each suite runs in a
// process of its own, as the loader's state is process-wide and a failed load
// leaves the library mapped), and the typed calls into the stand-in.

#include "ControlFile.h"
#include "TestPlatform.h"

#include <varnok/eusign/EUSignCP.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace eu = varnok::eusign;
using cryptotest::ControlFile;
using cryptotest::IsCryptoLibraryMapped;

namespace {

// Turns every backslash into a forward slash, so a path built on Windows compares equal to one
// written with "/"; the string is taken by value and changed in place.
std::string WithSlashes(std::string text)
{
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// What a failed load says: the full path of each file tried, first the one
// beside the program.
void ExpectFailureNames(const std::string& folder, const std::string& reason)
{
    // Both sides are normalised first. rfind with start 0 only tests whether the text begins with
    // "<program folder>/<folder>/", which proves the first path tried lies beside the program and
    // not in the working folder.
    const std::string failure = WithSlashes(eu::LastLoadFailure());
    EXPECT_EQ(failure.rfind(WithSlashes(cryptotest::ProgramFolder()) + "/" + folder + "/", 0), 0u) << failure;
    // The message must name the library file and the given reason. In the tests the reason is
    // either the missing export or the folder name itself.
    EXPECT_NE(failure.find("EUSignCP"), std::string::npos) << failure;
    EXPECT_NE(failure.find(reason), std::string::npos) << failure;
}

// True only if each of the kEntryCount slots holds a non-null address, which is what a successful
// load leaves in the table.
bool AllSlotsFilled(const eu::CryptoEntryTable& table)
{
    for (std::size_t i = 0; i < eu::kEntryCount; ++i) {
        if (eu::Slot(table, i) == nullptr)
            return false;
    }
    return true;
}

TEST(Slots, CountNamesAndFieldOrder)
{
    // The count and four sampled names pin the export list: the first, two in the middle, and the
    // last at index 319, which is kEntryCount - 1.
    ASSERT_EQ(eu::kEntryCount, 320u);
    EXPECT_STREQ(eu::kExportNames[0], "EUInitialize");
    EXPECT_STREQ(eu::kExportNames[72], "EUDevelopData");
    EXPECT_STREQ(eu::kExportNames[143], "EUGetErrorLangDesc");
    EXPECT_STREQ(eu::kExportNames[319], "EUGetFileSigner");

    // Putting all names into a set and comparing its size with kEntryCount catches any duplicate
    // export name.
    std::set<std::string> distinct(eu::kExportNames, eu::kExportNames + eu::kEntryCount);
    EXPECT_EQ(distinct.size(), eu::kEntryCount);

    // Slot(table, i) must address the i-th field: each slot sits exactly i * sizeof(EntryAddress)
    // bytes from the start, so the table has no gaps. With an 8-byte address, for example, slot 72
    // would start at byte 576.
    eu::CryptoEntryTable table{};
    const auto* base = reinterpret_cast<const unsigned char*>(&table);
    for (std::size_t i = 0; i < eu::kEntryCount; ++i) {
        const auto* slot = reinterpret_cast<const unsigned char*>(&eu::Slot(table, i));
        ASSERT_EQ(static_cast<std::size_t>(slot - base), i * sizeof(eu::EntryAddress)) << i;
    }
    // The named fields tie the index walk to the struct members, so a field out of order shows
    // here even when every offset is right.
    EXPECT_EQ(&eu::Slot(table, 0), &table.EUInitialize);
    EXPECT_EQ(&eu::Slot(table, 72), &table.EUDevelopData);
    EXPECT_EQ(&eu::Slot(table, 143), &table.EUGetErrorLangDesc);
    EXPECT_EQ(&eu::Slot(table, 319), &table.EUGetFileSigner);
}

TEST(Slots, RecordsAreGenerousZeroedBlocks)
{
    // make_unique value-initialises the records, so their blocks must come out all zero. They live
    // on the heap because each is required to be at least 4096 bytes.
    const auto media = std::make_unique<eu::KeyMedia>();
    const auto owner = std::make_unique<eu::CertOwnerInfo>();
    const auto sender = std::make_unique<eu::SenderInfo>();
    EXPECT_GE(sizeof(eu::KeyMedia), 4096u);
    EXPECT_GE(sizeof(eu::CertOwnerInfo), 4096u);
    EXPECT_GE(sizeof(eu::SenderInfo), 4096u);
    const unsigned char zero[sizeof(eu::KeyMedia)] = {};
    EXPECT_EQ(std::memcmp(media->block, zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(owner->block, zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(sender->block, zero, sizeof zero), 0);
}

// Runs from a working folder that holds no library: "iit64" is found beside
// the program.
TEST(LoaderDefault, LoadAgainUnloadAndReload)
{
    // Before any load the interface is null, and unloading nothing changes nothing and maps
    // nothing.
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
    eu::UnloadCryptoLibrary();
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
    EXPECT_FALSE(IsCryptoLibraryMapped("iit64"));

    // The default load takes the "iit64" folder beside the program; the loaded path is compared
    // with both sides normalised to forward slashes.
    ASSERT_TRUE(eu::LoadDefaultCryptoLibrary());
    const eu::CryptoEntryTable* table = eu::GetCryptoInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(AllSlotsFilled(*table));
    EXPECT_TRUE(IsCryptoLibraryMapped("iit64"));
    EXPECT_EQ(WithSlashes(eu::ProcessCryptoLibrary().LoadedPath()),
              WithSlashes(cryptotest::ProgramFolder()) + "/iit64/" + eu::PlatformLibraryFileName());

    // A second load returns at once: it would fail if it looked at the folder.
    EXPECT_TRUE(eu::LoadCryptoLibrary("folder-that-does-not-exist"));
    // The very same table pointer comes back, so the second call reused the loaded library instead
    // of building a new table.
    EXPECT_EQ(eu::GetCryptoInterface(), table);

    // An unload clears the interface, unmaps the library and empties LoadedPath; a second unload
    // on that state leaves everything as it is.
    eu::UnloadCryptoLibrary();
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
    EXPECT_FALSE(IsCryptoLibraryMapped("iit64"));
    EXPECT_EQ(eu::ProcessCryptoLibrary().LoadedPath(), "");
    eu::UnloadCryptoLibrary();
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);

    // After the unload a load runs in full again.
    EXPECT_FALSE(eu::LoadCryptoLibrary("folder-that-does-not-exist"));
    // A failed load with nothing mapped leaves no state behind, so the default load that follows
    // still succeeds in full.
    ASSERT_TRUE(eu::LoadDefaultCryptoLibrary());
    EXPECT_TRUE(IsCryptoLibraryMapped("iit64"));
    EXPECT_TRUE(AllSlotsFilled(*eu::GetCryptoInterface()));
    eu::UnloadCryptoLibrary();
    EXPECT_FALSE(IsCryptoLibraryMapped("iit64"));
}

// "nofilesigner" holds a build without the last export, EUGetFileSigner.
TEST(LoaderMissingExport, FailsAndStaysMapped)
{
    // A library whose exports lack EUGetFileSigner is rejected: no table is published and the
    // failure names the missing export.
    EXPECT_FALSE(eu::LoadCryptoLibrary("nofilesigner"));
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
    ExpectFailureNames("nofilesigner", "EUGetFileSigner");
    // The library stays mapped after the failure, and neither a second load attempt nor an unload
    // changes that.
    EXPECT_TRUE(IsCryptoLibraryMapped("nofilesigner"));

    EXPECT_FALSE(eu::LoadCryptoLibrary("nofilesigner"));
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);

    eu::UnloadCryptoLibrary();
    EXPECT_TRUE(IsCryptoLibraryMapped("nofilesigner"));
}

TEST(LoaderAbsent, NothingFoundNothingMapped)
{
    // For a folder that does not exist the folder name itself appears as the reason. An empty
    // name, which asks for the bare file name, fails too in this run.
    EXPECT_FALSE(eu::LoadCryptoLibrary("folder-that-does-not-exist"));
    ExpectFailureNames("folder-that-does-not-exist", "folder-that-does-not-exist");
    EXPECT_FALSE(eu::LoadCryptoLibrary(""));
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
    EXPECT_FALSE(IsCryptoLibraryMapped("iit64"));
    EXPECT_FALSE(IsCryptoLibraryMapped("nofilesigner"));
    eu::UnloadCryptoLibrary();
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
}

// Run with the library's folder on the platform's library path.
TEST(LoaderSearchOrder, EmptyFolderLoadsTheBareName)
{
    // With an empty folder the loader asks for the bare file name, so the platform's library
    // search path decides where it is found.
    ASSERT_TRUE(eu::LoadCryptoLibrary(""));
    EXPECT_NE(eu::GetCryptoInterface(), nullptr);
    eu::UnloadCryptoLibrary();
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
}

// Run from a working folder holding "cwdonly" that the program's folder lacks:
// a library planted in the working folder is never loaded.
TEST(LoaderSearchOrder, RelativeFolderIsNeverTakenFromTheWorkingFolder)
{
    // A relative folder is looked up beside the program only, so "cwdonly", present only in the
    // working folder, does not load.
    EXPECT_FALSE(eu::LoadCryptoLibrary("cwdonly"));
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
    const std::string failure = eu::LastLoadFailure();
    // One path tried, beside the program, none in the working folder "cwd".
    EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << failure;
    // Both separators are checked, so the test holds on Windows and on other platforms.
    EXPECT_NE(failure.find("cwdonly"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("cwd/cwdonly"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("cwd\\cwdonly"), std::string::npos) << failure;
}

class TypedCalls : public ::testing::Test {
protected:
    // Each typed-call test loads the library afresh and wraps its table in CryptoCalls. TearDown
    // unloads it, so every test starts with nothing loaded.
    void SetUp() override
    {
        ASSERT_TRUE(eu::LoadDefaultCryptoLibrary());
        calls_ = std::make_unique<eu::CryptoCalls>(*eu::GetCryptoInterface());
        keyFile_ = cryptotest::ProgramFolder() + "/demo-key.p12";
    }
    void TearDown() override { eu::UnloadCryptoLibrary(); }

    // control_ is built before SetUp runs, so EUSTANDIN_CONTROL already names its file when the
    // library is loaded.
    ControlFile control_;
    std::unique_ptr<eu::CryptoCalls> calls_;
    std::string keyFile_;
};

TEST_F(TypedCalls, ArgumentsAndResultsCrossTheBoundary)
{
    // The control file names the key, the password file and the file DevelopData must return, so
    // the result is "<paymentlists/>" whatever the input.
    const std::string output = control_.MakeFile("plain.xml", "<paymentlists/>");
    control_.Write({"keyfile=" + keyFile_,
                    "passwordfile=" + control_.MakeFile("password.txt", "varnok-demo\n"),
                    "develop.output=" + output});
    const eu::CryptoCalls& eu = *calls_;

    ASSERT_EQ(eu.Initialize(), 0u);
    // mode starts at a non-zero marker, so the check proves GetModeSettings really wrote 0 into
    // it.
    eu::Bool32 mode = 12345;
    EXPECT_EQ(eu.GetModeSettings(&mode), 0u);
    EXPECT_EQ(mode, 0);
    // The log records true as "EUSetUIMode -1" and false as "EUSetUIMode 0", so a true Bool32
    // reaches the library as -1.
    eu.SetUIMode(true);
    EXPECT_EQ(eu.SetModeSettings(0), 0u);
    EXPECT_FALSE(eu.IsPrivateKeyReaded());

    auto media = std::make_unique<eu::KeyMedia>();
    auto owner = std::make_unique<eu::CertOwnerInfo>();
    ASSERT_EQ(eu.GetPrivateKeyMedia(media.get()), 0u);
    ASSERT_EQ(eu.ReadPrivateKey(media.get(), owner.get()), 0u);
    EXPECT_TRUE(eu.IsPrivateKeyReaded());

    // A short fixed byte string serves as input; its content does not matter because the control
    // file fixes the output.
    const unsigned char enveloped[] = {0x30, 0x03, 0x02, 0x01, 0x00};
    unsigned char* data = nullptr;
    std::uint32_t length = 0;
    auto sender = std::make_unique<eu::SenderInfo>();
    // The UI is switched off only around DevelopData and back on afterwards, matching the pair of
    // SetUIMode entries in the expected log.
    eu.SetUIMode(false);
    ASSERT_EQ(eu.DevelopData(nullptr, enveloped, sizeof enveloped, &data, &length, sender.get()),
              0u);
    eu.SetUIMode(true);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "<paymentlists/>");
    // The sender record and the returned buffer are handed back through the library's own free
    // calls.
    eu.FreeSenderInfo(sender.get());
    eu.FreeMemory(data);

    // A description is asked for code 7 in language 0; any non-empty text passes.
    const char* description = eu.GetErrorLangDesc(7, 0);
    ASSERT_NE(description, nullptr);
    EXPECT_GT(std::strlen(description), 0u);

    eu.FreeCertOwnerInfo(owner.get());
    eu.ResetOperation();
    eu.ResetPrivateKey();
    EXPECT_FALSE(eu.IsPrivateKeyReaded());
    eu.Finalize();

    // Each entry is logged as called, with numeric arguments appended. The list must match
    // exactly, so an extra, missing or reordered call fails.
    const std::vector<std::string> expected = {
        "EUInitialize", "EUGetModeSettings", "EUSetUIMode -1", "EUSetModeSettings 0",
        "EUIsPrivateKeyReaded", "EUGetPrivateKeyMedia", "EUReadPrivateKey",
        "EUIsPrivateKeyReaded", "EUSetUIMode 0", "EUDevelopData", "EUSetUIMode -1",
        "EUFreeSenderInfo", "EUFreeMemory", "EUGetErrorLangDesc 7 0", "EUFreeCertOwnerInfo",
        "EUResetOperation", "EUResetPrivateKey", "EUIsPrivateKeyReaded", "EUFinalize"};
    EXPECT_EQ(control_.TakeLog(), expected);
}

TEST_F(TypedCalls, CodesAreFullThirtyTwoBitsAndOtherEntriesAreUnsupported)
{
    // Forcing 4294967295, the largest 32-bit value, shows the code comes back unsigned and
    // unchanged in all its bits.
    control_.Write({"result.EUInitialize=4294967295", "result.EUIsPrivateKeyReaded=1"});
    EXPECT_EQ(calls_->Initialize(), 4294967295u);
    EXPECT_TRUE(calls_->IsPrivateKeyReaded());

    // EUGetFileSigner has no typed wrapper, so its slot is cast to a function with no arguments.
    // The library answers 10 for it, and the call is still logged.
    const auto unsupported =
        reinterpret_cast<eu::Code (*)()>(eu::GetCryptoInterface()->EUGetFileSigner);
    EXPECT_EQ(unsupported(), 10u);
    EXPECT_EQ(control_.TakeLog(),
              (std::vector<std::string>{"EUInitialize", "EUIsPrivateKeyReaded",
                                        "EUGetFileSigner"}));
}

TEST_F(TypedCalls, KeyPasswordIsCheckedAndNeverLogged)
{
    // The wrong password's file ends in CR LF. Whatever the outcome, the log must never contain
    // the password text.
    const std::string password = "wrong-password-417";
    control_.Write({"keyfile=" + keyFile_,
                    "passwordfile=" + control_.MakeFile("password.txt", password + "\r\n")});
    ASSERT_EQ(calls_->Initialize(), 0u);
    auto media = std::make_unique<eu::KeyMedia>();
    auto owner = std::make_unique<eu::CertOwnerInfo>();
    ASSERT_EQ(calls_->GetPrivateKeyMedia(media.get()), 0u);
    const eu::Code code = calls_->ReadPrivateKey(media.get(), owner.get());
#if VARNOK_STANDIN_HAS_OPENSSL
    // With OpenSSL the key file is really opened, so a wrong password gives code 5 and no key;
    // without OpenSSL any password is taken and the read returns 0.
    EXPECT_EQ(code, 5u);
    EXPECT_FALSE(calls_->IsPrivateKeyReaded());
#else
    EXPECT_EQ(code, 0u);
#endif
    EXPECT_EQ(control_.LogText().find(password), std::string::npos);
    calls_->Finalize();
}

TEST_F(TypedCalls, CancelledAndUnavailableMediumReturnNonZero)
{
    // A forced 3 from GetPrivateKeyMedia comes back unchanged as that exact code.
    control_.Write({"result.EUGetPrivateKeyMedia=3"});
    ASSERT_EQ(calls_->Initialize(), 0u);
    auto media = std::make_unique<eu::KeyMedia>();
    EXPECT_EQ(calls_->GetPrivateKeyMedia(media.get()), 3u);
    // Without UI and without a key file from the control file nothing is asked.
    control_.Write();
    // With the UI off and no key file named, the medium call has nothing to offer and must return
    // some non-zero code.
    calls_->SetUIMode(false);
    EXPECT_NE(calls_->GetPrivateKeyMedia(media.get()), 0u);
    calls_->Finalize();
}

}  // namespace
