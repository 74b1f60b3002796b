#include <varnok/CryptoSession.h>

#include <varnok/eusign/EUSignCP.h>

#include <limits>

namespace varnok {

namespace eu = varnok::eusign;

namespace {

const char* const kLoadFailed = "Виникла помилка при завантаженні криптографічної бібліотеки";
const char* const kModeSettingsFailed = "Помилка встановлення параметрів взаємодії з серверами ЦСК";
// Ours, for the cases the library cannot word itself.
const char* const kNotInitialized = "Криптографічну бібліотеку не ініціалізовано";
const char* const kDecryptFailed = "Помилка розшифрування даних: код ";
const char* const kTooLarge = "Зашифровані дані завеликі для криптографічної бібліотеки";

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

struct CryptoSession::State {
    bool cryptoLoaded = false;
    bool cryptoInitialized = false;
    bool privateKeyRead = false;
    // Whether CertOwnerInfo holds what EUReadPrivateKey put there and has not
    // been handed back yet: it is freed once, never twice, never unfilled.
    bool certOwnerInfoFilled = false;
    const eu::CryptoEntryTable* cryptoInterface = nullptr;
    eu::KeyMedia keyMedia;
    eu::CertOwnerInfo certOwnerInfo;

    bool Usable() const { return cryptoInitialized && cryptoInterface != nullptr; }
    eu::CryptoCalls Calls() const { return eu::CryptoCalls(*cryptoInterface); }
};

CryptoSession::CryptoSession() : state_(std::make_unique<State>()) {}

CryptoSession::~CryptoSession() {
    ReleaseAtClose();
}

bool CryptoSession::CryptoLoaded() const {
    return state_->cryptoLoaded;
}

bool CryptoSession::CryptoInitialized() const {
    return state_->cryptoInitialized;
}

bool CryptoSession::PrivateKeyRead() const {
    return state_->privateKeyRead;
}

QString CryptoSession::InitCrypto() {
    State& s = *state_;
    if (s.cryptoInitialized)
        return {};
    if (!s.cryptoLoaded) {
        s.cryptoLoaded = eu::LoadDefaultCryptoLibrary();
        if (!s.cryptoLoaded)
            return Text(kLoadFailed);
    }
    s.cryptoInterface = eu::GetCryptoInterface();
    if (s.cryptoInterface == nullptr)
        return Text(kLoadFailed);

    const eu::CryptoCalls calls = s.Calls();
    const eu::Code initCode = calls.Initialize();
    if (initCode != 0)
        return Text(kLoadFailed) + QStringLiteral(": ") + QString::number(initCode);

    eu::Bool32 mode = 0;
    if (calls.GetModeSettings(&mode) != 0) {
        calls.Finalize();
        return Text(kLoadFailed);
    }
    calls.SetUIMode(true);
    if (calls.SetModeSettings(0) != 0) {
        calls.Finalize();
        return Text(kModeSettingsFailed);
    }
    s.cryptoInitialized = true;
    return {};
}

QString CryptoSession::LoadFailureDetail() const {
    if (state_->cryptoInitialized)
        return {};
    return QString::fromStdString(eu::LastLoadFailure()).trimmed();
}

KeyButtonOutcome CryptoSession::PressReadKey() {
    State& s = *state_;
    if (!s.Usable())
        return KeyButtonOutcome::NotRead;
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

bool CryptoSession::ReadKey() {
    State& s = *state_;
    const eu::CryptoCalls calls = s.Calls();
    if (calls.GetPrivateKeyMedia(&s.keyMedia) != 0)
        return false;
    if (s.certOwnerInfoFilled) {
        calls.FreeCertOwnerInfo(&s.certOwnerInfo);
        s.certOwnerInfo = eu::CertOwnerInfo{};
        s.certOwnerInfoFilled = false;
    }
    if (calls.ReadPrivateKey(&s.keyMedia, &s.certOwnerInfo) != 0)
        return false;
    s.certOwnerInfoFilled = true;
    return true;
}

void CryptoSession::DiscardKey() {
    State& s = *state_;
    const eu::CryptoCalls calls = s.Calls();
    if (s.certOwnerInfoFilled) {
        calls.FreeCertOwnerInfo(&s.certOwnerInfo);
        s.certOwnerInfo = eu::CertOwnerInfo{};
        s.certOwnerInfoFilled = false;
    }
    calls.ResetOperation();
    calls.ResetPrivateKey();
    s.privateKeyRead = false;
}

void CryptoSession::ShowLibrarySettings() {
    if (state_->Usable())
        state_->Calls().SetSettings();
}

void CryptoSession::ReleaseAtClose() {
    State& s = *state_;
    if (s.Usable() && s.Calls().IsPrivateKeyReaded())
        DiscardKey();
    if (s.cryptoLoaded)
        eu::UnloadCryptoLibrary();
    // The table is stale once the library is released.
    s.cryptoInterface = nullptr;
    s.cryptoLoaded = false;
    s.cryptoInitialized = false;
    s.privateKeyRead = false;
}

QString CryptoSession::DevelopData(const QByteArray& enveloped, QByteArray& decrypted) {
    decrypted.clear();
    const State& s = *state_;
    if (!s.Usable())
        return Text(kNotInitialized);
    if (static_cast<unsigned long long>(enveloped.size()) >
        std::numeric_limits<std::uint32_t>::max())
        return Text(kTooLarge);

    const eu::CryptoCalls calls = s.Calls();
    const auto length = static_cast<std::uint32_t>(enveloped.size());
    unsigned char* data = nullptr;
    std::uint32_t dataLength = 0;
    auto sender = std::make_unique<eu::SenderInfo>();

    calls.SetUIMode(false);
    const eu::Code code =
        calls.DevelopData(nullptr, reinterpret_cast<const unsigned char*>(enveloped.constData()),
                          length, &data, &dataLength, sender.get());
    calls.SetUIMode(true);

    if (code != 0) {
        const char* description = calls.GetErrorLangDesc(code, 0);
        if (description == nullptr || *description == '\0')
            return Text(kDecryptFailed) + QString::number(code);
        return QString::fromLocal8Bit(description);
    }
    if (dataLength > 0 && data != nullptr)
        decrypted = QByteArray(reinterpret_cast<const char*>(data),
                               static_cast<qsizetype>(dataLength));
    calls.FreeSenderInfo(sender.get());
    calls.FreeMemory(data);
    return {};
}

}  // namespace varnok
