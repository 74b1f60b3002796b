// The window's crypto routines against the stand-in library in "iit64"
// beside this program: order of calls (from the stand-in's log), flags and
// messages, and a real openssl-made envelope decrypted with the demo key.

#include "ControlFile.h"
#include "TestPlatform.h"

#include <varnok/CryptoSession.h>
#include <varnok/eusign/EUSignCP.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

using cryptotest::ControlFile;
using varnok::CryptoSession;
using varnok::KeyButtonOutcome;
using Log = std::vector<std::string>;

namespace {

// The calls one successful InitCrypto makes, in order: initialise, read the mode settings, switch
// the UI on (logged as -1), write mode settings 0.
const Log kInitCalls = {"EUInitialize", "EUGetModeSettings", "EUSetUIMode -1",
                        "EUSetModeSettings 0"};
// The message for a load or initialisation failure; the tests expect ": <code>" appended when
// EUInitialize itself fails.
const QString kLoadFailed =
    QString::fromUtf8("Виникла помилка при завантаженні криптографічної бібліотеки");

// Sample files and the demo key sit beside the test program.
std::string Example(const std::string& name)
{
    return cryptotest::ProgramFolder() + "/" + name;
}

QByteArray ReadExample(const std::string& name)
{
    return QByteArray::fromStdString(cryptotest::ReadFile(Example(name)));
}

class Session : public ::testing::Test {
protected:
    // Points the library at the demo key and at a password file holding the given password, so a
    // test can force a failed read by passing another.
    void UseDemoKey(const std::string& password = "varnok-demo")
    {
        control_.Write({"keyfile=" + Example("demo-key.p12"),
                        "passwordfile=" + control_.MakeFile("password.txt", password)});
    }
    // The log is dropped afterwards so a test's own checks see only its calls.
    void Initialize()
    {
        ASSERT_EQ(session_.InitCrypto(), QString());
        ASSERT_TRUE(session_.CryptoInitialized());
        control_.TakeLog();
    }
    // Leaves the session initialised with the demo key read and the log empty. A failed ASSERT
    // inside this helper returns only from the helper, not from the test.
    void InitializeWithKey()
    {
        UseDemoKey();
        Initialize();
        ASSERT_EQ(session_.PressReadKey(), KeyButtonOutcome::Read);
        control_.TakeLog();
    }

    // control_ is declared before session_, so the control file exists before the session is made
    // and is removed only after the session is gone.
    ControlFile control_;
    CryptoSession session_;
};

// The first InitCrypto loads and initialises. A second returns an empty message with no library
// call.
TEST_F(Session, InitCryptoRunsOnceInOrder)
{
    EXPECT_FALSE(session_.CryptoLoaded());
    EXPECT_EQ(session_.InitCrypto(), QString());
    EXPECT_TRUE(session_.CryptoLoaded());
    EXPECT_TRUE(session_.CryptoInitialized());
    EXPECT_FALSE(session_.PrivateKeyRead());
    EXPECT_EQ(control_.TakeLog(), kInitCalls);

    EXPECT_EQ(session_.InitCrypto(), QString());
    EXPECT_EQ(control_.TakeLog(), Log{});
}

// One forced failure: the control line, the message InitCrypto must return, and the exact calls it
// must make.
struct InitFailure {
    const char* forced;
    QString message;
    Log calls;
};

TEST_F(Session, InitCryptoFailuresAndRetry)
{
    // The codes are shown in full unsigned form; 2147483648 is not printed as a negative number. A
    // failure after EUInitialize succeeded is followed by EUFinalize, while a failed EUInitialize
    // is not. A failed EUSetModeSettings gets its own message without a code.
    const InitFailure failures[] = {
        {"result.EUInitialize=4294967295", kLoadFailed + QStringLiteral(": 4294967295"), {"EUInitialize"}},
        {"result.EUInitialize=2147483648", kLoadFailed + QStringLiteral(": 2147483648"), {"EUInitialize"}},
        {"result.EUInitialize=7", kLoadFailed + QStringLiteral(": 7"), {"EUInitialize"}},
        {"result.EUGetModeSettings=1", kLoadFailed, {"EUInitialize", "EUGetModeSettings", "EUFinalize"}},
        {"result.EUSetModeSettings=51",
         QString::fromUtf8("Помилка встановлення параметрів взаємодії з серверами ЦСК"),
         {"EUInitialize", "EUGetModeSettings", "EUSetUIMode -1", "EUSetModeSettings 0",
          "EUFinalize"}},
    };
    for (const InitFailure& failure : failures) {
        SCOPED_TRACE(failure.forced);
        control_.Write({failure.forced});
        EXPECT_EQ(session_.InitCrypto(), failure.message);
        // After each failure the library stays loaded; only the initialisation is undone.
        EXPECT_TRUE(session_.CryptoLoaded());
        EXPECT_FALSE(session_.CryptoInitialized());
        EXPECT_EQ(control_.TakeLog(), failure.calls);
    }
    // The retry starts again at the interface, without loading again.
    control_.Write();
    EXPECT_EQ(session_.InitCrypto(), QString());
    EXPECT_TRUE(session_.CryptoInitialized());
    EXPECT_EQ(control_.TakeLog(), kInitCalls);
}

// The key button reads a key when none is held and discards it when one is. The discard frees the
// owner record and then resets the operation and the key.
TEST_F(Session, KeyIsReadThenDiscarded)
{
    UseDemoKey();
    Initialize();
    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::Read);
    EXPECT_TRUE(session_.PrivateKeyRead());
    EXPECT_EQ(control_.TakeLog(),
              (Log{"EUIsPrivateKeyReaded", "EUGetPrivateKeyMedia", "EUReadPrivateKey"}));

    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::Discarded);
    EXPECT_FALSE(session_.PrivateKeyRead());
    EXPECT_EQ(control_.TakeLog(), (Log{"EUIsPrivateKeyReaded", "EUFreeCertOwnerInfo",
                                       "EUResetOperation", "EUResetPrivateKey"}));

    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::Read);
    EXPECT_TRUE(session_.PrivateKeyRead());
}

TEST_F(Session, FailedOrCancelledKeyReadingChangesNothing)
{
    struct Case {
        std::vector<std::string> control;
        Log calls;
        bool needsOpenssl;  // the stand-in without OpenSSL takes any password
    };
    const std::string password = control_.MakeFile("wrong.txt", "not-the-password");
    // The three failures are a forced 3 at the medium choice, a missing key file, and the real key
    // with a wrong password. The last fails only when OpenSSL checks the password, so it is
    // skipped otherwise.
    const Case cases[] = {
        {{"result.EUGetPrivateKeyMedia=3"}, {"EUIsPrivateKeyReaded", "EUGetPrivateKeyMedia"}, false},
        {{"keyfile=" + Example("no-such-key.p12"), "passwordfile=" + password},
         {"EUIsPrivateKeyReaded", "EUGetPrivateKeyMedia", "EUReadPrivateKey"},
         false},
        {{"keyfile=" + Example("demo-key.p12"), "passwordfile=" + password},
         {"EUIsPrivateKeyReaded", "EUGetPrivateKeyMedia", "EUReadPrivateKey"},
         true},
    };
    Initialize();
    for (const Case& c : cases) {
        if (c.needsOpenssl && !VARNOK_STANDIN_HAS_OPENSSL)
            continue;
        SCOPED_TRACE(c.control.front());
        control_.Write(c.control);
        // Every failed read leaves PrivateKeyRead false, and the log stops at the call that
        // failed.
        EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::NotRead);
        EXPECT_FALSE(session_.PrivateKeyRead());
        EXPECT_EQ(control_.TakeLog(), c.calls);
    }
}

TEST_F(Session, KeyHeldWithoutOurReadingIsResetButNoRecordFreed)
{
    Initialize();
    // The library claims a key is held although the session read none. The button still discards
    // it, but no owner record is freed, since the session filled none.
    control_.Write({"result.EUIsPrivateKeyReaded=1"});
    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::Discarded);
    EXPECT_EQ(control_.TakeLog(),
              (Log{"EUIsPrivateKeyReaded", "EUResetOperation", "EUResetPrivateKey"}));
}

TEST_F(Session, ReleaseAtCloseWithKeyThenIdempotent)
{
    InitializeWithKey();
    // The release discards a held key with the same calls as the button, then gives up the
    // library, so the interface becomes null.
    session_.ReleaseAtClose();
    EXPECT_EQ(control_.TakeLog(), (Log{"EUIsPrivateKeyReaded", "EUFreeCertOwnerInfo",
                                       "EUResetOperation", "EUResetPrivateKey"}));
    EXPECT_EQ(varnok::eusign::GetCryptoInterface(), nullptr);
    EXPECT_FALSE(session_.CryptoLoaded());
    EXPECT_FALSE(session_.PrivateKeyRead());

    // After the release, a second release and every later routine make no library call:
    // DevelopData returns a message and the key button reports NotRead.
    session_.ReleaseAtClose();
    QByteArray decrypted;
    EXPECT_FALSE(session_.DevelopData(ReadExample("sample-envelope.enc"), decrypted).isEmpty());
    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::NotRead);
    session_.ShowLibrarySettings();
    EXPECT_EQ(control_.TakeLog(), Log{});
}

TEST_F(Session, ReleaseAtCloseWithoutKeyOrAfterFailedInit)
{
    Initialize();
    // Without a key the release only asks whether one is held.
    session_.ReleaseAtClose();
    EXPECT_EQ(control_.TakeLog(), Log{"EUIsPrivateKeyReaded"});
    EXPECT_EQ(varnok::eusign::GetCryptoInterface(), nullptr);

    // A session whose EUInitialize failed releases without any call.
    CryptoSession failed;
    control_.Write({"result.EUInitialize=1"});
    EXPECT_FALSE(failed.InitCrypto().isEmpty());
    control_.TakeLog();
    failed.ReleaseAtClose();
    EXPECT_EQ(control_.TakeLog(), Log{});
    EXPECT_EQ(varnok::eusign::GetCryptoInterface(), nullptr);
}

TEST_F(Session, SessionsBorrowTheLibraryAndTheLastOneReleasesIt)
{
    Initialize();
    // Each session holds its own loan of the library. The interface stays while the second session
    // still holds one, and that session keeps working.
    CryptoSession second;
    ASSERT_EQ(second.InitCrypto(), QString());
    session_.ReleaseAtClose();
    ASSERT_NE(varnok::eusign::GetCryptoInterface(), nullptr) << "the second session still uses it";
    control_.Write({"result.EUGetPrivateKeyMedia=3"});
    control_.TakeLog();
    EXPECT_EQ(second.PressReadKey(), KeyButtonOutcome::NotRead);
    EXPECT_EQ(control_.TakeLog(), (Log{"EUIsPrivateKeyReaded", "EUGetPrivateKeyMedia"}));

    second.ReleaseAtClose();
    EXPECT_EQ(varnok::eusign::GetCryptoInterface(), nullptr);
}

// The loader's routines hold a loan of their own: their unload never pulls the
// library from under a session, and a session's release leaves theirs.
TEST_F(Session, LoaderRoutinesNeverUnloadUnderASession)
{
    namespace eu = varnok::eusign;
    Initialize();
    // After the loader's own load, two unloads still leave the session's loan: the library stays
    // mapped and the session keeps calling it.
    ASSERT_TRUE(eu::LoadDefaultCryptoLibrary());
    eu::UnloadCryptoLibrary();
    eu::UnloadCryptoLibrary();
    ASSERT_NE(eu::GetCryptoInterface(), nullptr) << "the session still uses it";
    EXPECT_TRUE(cryptotest::IsCryptoLibraryMapped("iit64"));
    control_.Write({"result.EUGetPrivateKeyMedia=3"});
    control_.TakeLog();
    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::NotRead);
    EXPECT_EQ(control_.TakeLog(), (Log{"EUIsPrivateKeyReaded", "EUGetPrivateKeyMedia"}));

    // The order is now reversed. The session releases first, and the loader's unload is the one
    // that finally unmaps the library.
    ASSERT_TRUE(eu::LoadDefaultCryptoLibrary());
    session_.ReleaseAtClose();
    EXPECT_FALSE(session_.CryptoLoaded());
    ASSERT_NE(eu::GetCryptoInterface(), nullptr) << "the loader's routines still hold it";
    eu::UnloadCryptoLibrary();
    EXPECT_EQ(eu::GetCryptoInterface(), nullptr);
    EXPECT_FALSE(cryptotest::IsCryptoLibraryMapped("iit64"));
}

TEST_F(Session, NoLibraryCallWithoutATable)
{
    // decrypted is preset to "stale" to prove DevelopData clears the output even when it refuses
    // to run on an uninitialised session.
    QByteArray decrypted = "stale";
    EXPECT_EQ(session_.DevelopData(ReadExample("sample-envelope.enc"), decrypted),
              QString::fromUtf8("Криптографічну бібліотеку не ініціалізовано"));
    EXPECT_TRUE(decrypted.isEmpty());
    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::NotRead);
    session_.ShowLibrarySettings();
    EXPECT_EQ(control_.TakeLog(), Log{});
}

// VARNOK_OPENSSL_ENVELOPE names the sample envelope as encrypted by
// `openssl cms -encrypt` at build time; the bundled encrypted sample must
// decrypt too.
TEST_F(Session, OpensslEnvelopesDecryptWithTheDemoKey)
{
    if (!VARNOK_STANDIN_HAS_OPENSSL)
        GTEST_SKIP() << "the stand-in of this build does not decrypt";
    // The variable must be set by the test run; without it the test stops here.
    const char* fresh = std::getenv("VARNOK_OPENSSL_ENVELOPE");
    ASSERT_NE(fresh, nullptr);
    InitializeWithKey();
    QByteArray decrypted;
    EXPECT_EQ(session_.DevelopData(QByteArray::fromStdString(cryptotest::ReadFile(fresh)),
                                   decrypted),
              QString());
    EXPECT_EQ(decrypted, ReadExample("sample-envelope.xml"));
    // A successful decryption switches the UI off around EUDevelopData, then frees the sender
    // record and the library's buffer.
    EXPECT_EQ(control_.TakeLog(), (Log{"EUSetUIMode 0", "EUDevelopData", "EUSetUIMode -1",
                                       "EUFreeSenderInfo", "EUFreeMemory"}));

    // The bundled encrypted sample decrypts with the same held key and overwrites decrypted.
    EXPECT_EQ(session_.DevelopData(ReadExample("sample-envelope.enc"), decrypted), QString());
    EXPECT_TRUE(decrypted.contains("<paymentlists"));
}

// The stand-in built without OpenSSL cannot look into the data: whatever it
// is not told to fake, it reports as an operation it does not support.
#if VARNOK_STANDIN_HAS_OPENSSL
const char* const kUndecryptableCode = "7";
// With OpenSSL the library can tell that the data is not encrypted and answers code 7 with this
// text.
const char* const kUndecryptableText = "Дані не є зашифрованими даними";
#else
// Without OpenSSL the library answers code 10 with its text for an unsupported operation.
const char* const kUndecryptableCode = "10";
const char* const kUndecryptableText = "Операція не підтримується";
#endif

TEST_F(Session, DecryptionFailuresGiveTheLibrarysTextAndFreeNothing)
{
    struct Case {
        const char* what;
        std::string forced;
        QByteArray input;
        QString message;
        std::string code;
    };
    const QString undecryptable = QString::fromUtf8(kUndecryptableText);
    // Plain XML and empty input both give the library's own text. A forced 4294967295 gives a
    // message quoting the full code. errordesc.empty=1 makes the description empty, so the session
    // builds its own message ending with the code.
    const Case cases[] = {
        {"plain envelope", "", ReadExample("sample-envelope.xml"), undecryptable, kUndecryptableCode},
        {"empty input", "", QByteArray(), undecryptable, kUndecryptableCode},
        {"forced top code", "result.EUDevelopData=4294967295", ReadExample("sample-envelope.enc"),
         QString::fromUtf8("Невідома помилка (код 4294967295)"), "4294967295"},
        {"no description", "errordesc.empty=1", ReadExample("sample-envelope.xml"),
         QString::fromUtf8("Помилка розшифрування даних: код ") + kUndecryptableCode, kUndecryptableCode},
    };
    InitializeWithKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control_.Write({c.forced});
        QByteArray decrypted = "stale";
        EXPECT_EQ(session_.DevelopData(c.input, decrypted), c.message);
        EXPECT_TRUE(decrypted.isEmpty());
        // On failure the session asks for the description of the code in language 0 and frees
        // neither the sender record nor the buffer.
        EXPECT_EQ(control_.TakeLog(), (Log{"EUSetUIMode 0", "EUDevelopData", "EUSetUIMode -1",
                                           "EUGetErrorLangDesc " + c.code + " 0"}));
    }
}

TEST_F(Session, DecryptionWithoutKeyIsTheLibrarysFailure)
{
    // Decrypting before a key is read returns the library's own message for that case.
    Initialize();
    QByteArray decrypted;
    EXPECT_EQ(session_.DevelopData(ReadExample("sample-envelope.enc"), decrypted),
              QString::fromUtf8("Особистий ключ не зчитано"));
}

TEST_F(Session, ZeroLengthResultIsStillHandedBack)
{
    InitializeWithKey();
    // develop.output names an empty file, so the library succeeds with length 0. The session still
    // frees both records and leaves decrypted empty.
    control_.Write({"develop.output=" + control_.MakeFile("empty.bin", "")});
    QByteArray decrypted = "stale";
    EXPECT_EQ(session_.DevelopData(ReadExample("sample-envelope.enc"), decrypted), QString());
    EXPECT_TRUE(decrypted.isEmpty());
    EXPECT_EQ(control_.TakeLog(), (Log{"EUSetUIMode 0", "EUDevelopData", "EUSetUIMode -1",
                                       "EUFreeSenderInfo", "EUFreeMemory"}));
}

// The session tests run with allocations above a limit failing (sanitizer
// builds): a decrypted length above it makes the copy of the data fail.
TEST_F(Session, DecryptedDataThatCannotBeCopiedIsStillHandedBack)
{
#ifndef VARNOK_TEST_ALLOCATION_LIMIT
    GTEST_SKIP() << "allocations are not limited in this build";
#endif
    InitializeWithKey();
    // develop.length makes the library report 4294967295 bytes, far above the allocation limit, so
    // the copy into the QByteArray fails. The session returns the out-of-memory message and still
    // frees the sender record and the buffer.
    control_.Write({"develop.output=" + control_.MakeFile("small.bin", "<a/>"),
                    "develop.length=4294967295"});
    QByteArray decrypted = "stale";
    EXPECT_EQ(session_.DevelopData(ReadExample("sample-envelope.enc"), decrypted),
              QString::fromUtf8("Помилка переміщення розшифрованих даних в пам`яті: "
                                "недостатньо пам'яті"));
    EXPECT_TRUE(decrypted.isEmpty());
    EXPECT_EQ(control_.TakeLog(), (Log{"EUSetUIMode 0", "EUDevelopData", "EUSetUIMode -1",
                                       "EUFreeSenderInfo", "EUFreeMemory"}));
}

// With the UI on and no key file from the control file, the library asks on
// the terminal (here: standard input from a file).
class TerminalSession : public Session {
protected:
    // Reopens standard input on a file holding the text and clears cin's error flags, so the next
    // terminal read starts fresh.
    void Feed(const std::string& text)
    {
        ASSERT_NE(std::freopen(control_.MakeFile("stdin.txt", text).c_str(), "r", stdin), nullptr);
        std::cin.clear();
    }
};

TEST_F(TerminalSession, KeyAndSettingsAreAskedOnTheTerminal)
{
    const std::string settings = control_.Path("settings.ini");
    // settingsfile names where ShowLibrarySettings writes; the line fed in later becomes the
    // keyfolder entry.
    control_.Write({"settingsfile=" + settings});
    Initialize();
    // The key path and the password come from the fed input, and the log must not contain the
    // password line.
    Feed(Example("demo-key.p12") + "\nvarnok-demo\n");
    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::Read);
    EXPECT_EQ(control_.LogText().find("varnok-demo\n"), std::string::npos);

    Feed("/srv/keys\n");
    session_.ShowLibrarySettings();
    EXPECT_NE(cryptotest::ReadFile(settings).find("keyfolder=/srv/keys\n"), std::string::npos);

    // The second press discards the key. With empty input the third press gets no medium and ends
    // after EUGetPrivateKeyMedia.
    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::Discarded);
    Feed("");
    EXPECT_EQ(session_.PressReadKey(), KeyButtonOutcome::NotRead);
    // EUSetSettings, logged by ShowLibrarySettings, sits between the read and the discard.
    EXPECT_EQ(control_.TakeLog(),
              (Log{"EUIsPrivateKeyReaded", "EUGetPrivateKeyMedia", "EUReadPrivateKey",
                   "EUSetSettings", "EUIsPrivateKeyReaded", "EUFreeCertOwnerInfo",
                   "EUResetOperation", "EUResetPrivateKey", "EUIsPrivateKeyReaded",
                   "EUGetPrivateKeyMedia"}));
}

}  // namespace
