/*
 * Drives the crypto library for one session. InitCrypto takes a loan on the process-wide library,
 * initializes it and sets its mode; PressReadKey switches a private key between read and
 * discarded; DevelopData decrypts an envelope into a QByteArray. Each call goes through a
 * CryptoCalls built from the loan's table at the moment of use, so no table is kept past the loan.
 * Failures come back as user-facing text, and an empty string means success. ReleaseAtClose, also
 * run by the destructor, discards a held key and gives the loan back.
 */
#include <varnok/CryptoSession.h>

#include <varnok/EnvelopeFormat.h>
#include <varnok/eusign/EUSignCP.h>

#include <limits>
#include <new>

namespace varnok {

namespace eu = varnok::eusign;

namespace {

const char* const kLoadFailed = "Виникла помилка при завантаженні криптографічної бібліотеки";
const char* const kModeSettingsFailed = "Помилка встановлення параметрів взаємодії з серверами ЦСК";
// Ours, for the cases the library cannot word itself.
const char* const kNotInitialized = "Криптографічну бібліотеку не ініціалізовано";
// The numeric code is appended when the library offers no description of its own.
const char* const kDecryptFailed = "Помилка розшифрування даних: код ";
const char* const kTooLarge = "Зашифровані дані завеликі для криптографічної бібліотеки";
const char* const kDecryptedNotMoved = "Помилка переміщення розшифрованих даних в пам`яті: ";

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// What a successful EUDevelopData handed over goes back to the library when
// this leaves scope, however the copy of the data went.
class DevelopedData {
public:
    // `sender` must outlive this object; DevelopData declares it first, so it is destroyed after
    // this destructor has handed it back.
    DevelopedData(const eu::CryptoCalls& calls, eu::SenderInfo& sender)
        : calls_(calls), sender_(sender) {}
    ~DevelopedData()
    {
        // Before HandedOver the library has filled nothing, so a failed call frees nothing.
        if (!handedOver_)
            return;
        calls_.FreeSenderInfo(&sender_);
        calls_.FreeMemory(data_);
    }
    DevelopedData(const DevelopedData&) = delete;
    DevelopedData& operator=(const DevelopedData&) = delete;

    unsigned char** Data() { return &data_; }
    std::uint32_t* Length() { return &length_; }
    // Called once EUDevelopData returned 0.
    void HandedOver() { handedOver_ = true; }

    // A zero length or null pointer gives an empty array. A bad_alloc thrown here still leaves the
    // library's buffer to the destructor.
    QByteArray Copy() const
    {
        if (length_ == 0 || data_ == nullptr)
            return {};
        return QByteArray(reinterpret_cast<const char*>(data_), static_cast<qsizetype>(length_));
    }

private:
    const eu::CryptoCalls& calls_;
    eu::SenderInfo& sender_;
    unsigned char* data_ = nullptr;
    std::uint32_t length_ = 0;
    bool handedOver_ = false;
};

}  // namespace

struct CryptoSession::State {
    bool cryptoInitialized = false;
    bool privateKeyRead = false;
    // Whether CertOwnerInfo holds what EUReadPrivateKey put there and has not
    // been handed back yet: it is freed once, never twice, never unfilled.
    bool certOwnerInfoFilled = false;
    // Held from the first successful load to the release at close; the table
    // is asked of it at every call.
    eu::CryptoLibraryLoan library;
    eu::KeyMedia keyMedia;
    eu::CertOwnerInfo certOwnerInfo;

    // Calls() dereferences the table, so every path that builds it either checks Usable first or
    // is reached only after such a check.
    bool Usable() const { return cryptoInitialized && library.Table() != nullptr; }
    eu::CryptoCalls Calls() const { return eu::CryptoCalls(*library.Table()); }

    void ReleaseCertOwnerInfo(const eu::CryptoCalls& calls)
    {
        if (!certOwnerInfoFilled)
            return;
        calls.FreeCertOwnerInfo(&certOwnerInfo);
        // The record is zeroed, so the next fill starts from the same state as a fresh one.
        certOwnerInfo = eu::CertOwnerInfo{};
        certOwnerInfoFilled = false;
    }
};

CryptoSession::CryptoSession() : state_(std::make_unique<State>()) {}

CryptoSession::~CryptoSession()
{
    ReleaseAtClose();
}

bool CryptoSession::CryptoLoaded() const
{
    return state_->library.Held();
}

bool CryptoSession::CryptoInitialized() const
{
    return state_->cryptoInitialized;
}

bool CryptoSession::PrivateKeyRead() const
{
    return state_->privateKeyRead;
}

QString CryptoSession::InitCrypto()
{
    State& s = *state_;
    if (s.cryptoInitialized)
        return {};
    // If an earlier attempt failed at Initialize, the loan is still held and Take returns true at
    // once, so a retry goes straight to Initialize.
    if (!s.library.Take(eu::kDefaultCryptoFolder))
        return Text(kLoadFailed);

    const eu::CryptoCalls calls = s.Calls();
    const eu::Code initCode = calls.Initialize();
    if (initCode != 0)
        return Text(kLoadFailed) + QStringLiteral(": ") + QString::number(initCode);

    eu::Bool32 mode = 0;
    // On a failed mode query or set, Finalize undoes Initialize, but the loan stays held and
    // cryptoInitialized stays false.
    if (calls.GetModeSettings(&mode) != 0) {
        calls.Finalize();
        return Text(kLoadFailed);
    }
    calls.SetUIMode(true);
    // Passes 0 as the offline-mode flag, whatever GetModeSettings reported.
    if (calls.SetModeSettings(0) != 0) {
        calls.Finalize();
        return Text(kModeSettingsFailed);
    }
    s.cryptoInitialized = true;
    return {};
}

QString CryptoSession::LoadFailureDetail() const
{
    if (state_->cryptoInitialized)
        return {};
    // Each failure line ends in a newline, which trimmed drops. The text is cleared by a
    // successful load, so after a failed Initialize this returns empty.
    return QString::fromStdString(state_->library.LoadFailure()).trimmed();
}

QString CryptoSession::LoadedLibraryPath() const
{
    if (!state_->library.Held())
        return {};
    return QString::fromStdString(state_->library.LoadedPath());
}

KeyButtonOutcome CryptoSession::PressReadKey()
{
    State& s = *state_;
    if (!s.Usable())
        return KeyButtonOutcome::NotRead;
    // The library, not the cached flag, decides whether this press reads or discards, and the
    // cached flag is brought in line first.
    s.privateKeyRead = s.Calls().IsPrivateKeyReaded();
    if (s.privateKeyRead) {
        DiscardKey();
        return KeyButtonOutcome::Discarded;
    }
    if (!ReadKey())
        return KeyButtonOutcome::NotRead;
    s.privateKeyRead = true;
    return KeyButtonOutcome::Read;
}

bool CryptoSession::ReadKey()
{
    State& s = *state_;
    const eu::CryptoCalls calls = s.Calls();
    if (calls.GetPrivateKeyMedia(&s.keyMedia) != 0)
        return false;
    // The previous owner record goes back to the library before ReadPrivateKey can overwrite it. A
    // failed media choice returns earlier and leaves that record untouched.
    s.ReleaseCertOwnerInfo(calls);
    if (calls.ReadPrivateKey(&s.keyMedia, &s.certOwnerInfo) != 0)
        return false;
    s.certOwnerInfoFilled = true;
    return true;
}

void CryptoSession::DiscardKey()
{
    State& s = *state_;
    const eu::CryptoCalls calls = s.Calls();
    s.ReleaseCertOwnerInfo(calls);
    // Order: the owner record first, then the pending operation, then the key itself.
    calls.ResetOperation();
    calls.ResetPrivateKey();
    s.privateKeyRead = false;
}

void CryptoSession::ShowLibrarySettings()
{
    if (state_->Usable())
        state_->Calls().SetSettings();
}

void CryptoSession::ReleaseAtClose()
{
    State& s = *state_;
    // A second call finds no held loan, so Usable is false and GiveBack does nothing.
    if (s.Usable() && s.Calls().IsPrivateKeyReaded())
        DiscardKey();
    s.library.GiveBack();
    s.cryptoInitialized = false;
    s.privateKeyRead = false;
}

QString CryptoSession::DevelopData(const QByteArray& enveloped, QByteArray& decrypted)
{
    decrypted.clear();
    const State& s = *state_;
    if (!s.Usable())
        return Text(kNotInitialized);
    // The length reaches the library as uint32: 4294967295 bytes passes, 4294967296 is refused.
    if (static_cast<unsigned long long>(enveloped.size()) >
        std::numeric_limits<std::uint32_t>::max())
        return Text(kTooLarge);

    const eu::CryptoCalls calls = s.Calls();
    const auto length = static_cast<std::uint32_t>(enveloped.size());
    // The 16 KiB record is placed on the heap rather than the stack.
    auto sender = std::make_unique<eu::SenderInfo>();
    DevelopedData developed(calls, *sender);

    // UI mode is off for the call and switched back on before the result is examined, so it is
    // restored on either outcome.
    calls.SetUIMode(false);
    const eu::Code code =
        calls.DevelopData(nullptr, reinterpret_cast<const unsigned char*>(enveloped.constData()),
                          length, developed.Data(), developed.Length(), sender.get());
    calls.SetUIMode(true);

    if (code != 0) {
        // The language argument is 0, and the description comes in the local 8-bit encoding, hence
        // fromLocal8Bit.
        const char* description = calls.GetErrorLangDesc(code, 0);
        if (description == nullptr || *description == '\0')
            return Text(kDecryptFailed) + QString::number(code);
        return QString::fromLocal8Bit(description);
    }
    // Only a zero code marks the outputs as filled, which arms the destructor to free them.
    developed.HandedOver();
    try {
        decrypted = developed.Copy();
    } catch (const std::bad_alloc&) {
        return Text(kDecryptedNotMoved) + OutOfMemoryText();
    }
    return {};
}

}  // namespace varnok
