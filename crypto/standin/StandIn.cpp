// The 16 operations the program calls, with the library's own behaviour:
// state, key reading through its dialogs, decryption, error texts.

#include "StandIn.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace eu = varnok::eusign;
using standin::Code;

namespace standin {
namespace {

// Each record filled here starts with one of these marks, so a later call can tell it apart from a
// zeroed or foreign block. EUReadPrivateKey checks for the media mark before reading.
const char kMediaMark[] = "EUSTANDIN-KEYMEDIA";
const char kOwnerMark[] = "EUSTANDIN-OWNER";
const char kSenderMark[] = "EUSTANDIN-SENDER";

// Shared by every export. State() keeps a single function-local static, built on first use and
// destroyed along with the module's other statics.
struct LibraryState {
    bool initialized = false;
    // While false, ChooseKey refuses a choice not supplied through the control files,
    // EUSetSettings does nothing, and read errors get no dialog.
    bool uiMode = false;
    eu::Bool32 offlineMode = 0;
    // Null means no key is held, which is exactly what EUIsPrivateKeyReaded reports.
    HeldKey* key = nullptr;
    // The password entered in the key dialog, kept only until EUReadPrivateKey.
    std::string pendingPassword;
    // The key file last chosen in the dialog, offered again by the next one.
    std::string lastKeyFile;
    // The pending choice came from the dialog: a key it fails to open is
    // reported in the library's own message box, as the real library does.
    bool chosenInDialog = false;
    // Texts handed out by EUGetErrorLangDesc stay valid for the library's life.
    std::map<std::string, std::string> descriptions;

    // Copying is deleted because the destructor releases `key`; a copy would release it a second
    // time.
    LibraryState() = default;
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;
    // A key still held when the library is unloaded goes with it.
    ~LibraryState() {
        KeyBackend::Release(key);
        platform::WipeString(pendingPassword);
    }
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

void ForgetPassword(LibraryState& state) {
    // clear() alone leaves the characters in the string's buffer, so the string goes through
    // WipeString first.
    platform::WipeString(state.pendingPassword);
    state.pendingPassword.clear();
}

void DropKey(LibraryState& state) {
    // Used by EUFinalize and EUResetPrivateKey: both the key and any pending password go.
    KeyBackend::Release(state.key);
    ForgetPassword(state);
}

// Writes a mark and a text into the start of a caller-held record.
template <class Record>
bool Stamp(Record* record, const char* mark, const std::string& text) {
    // Layout: mark, nul, text, nul, then zeros. The media mark is 18 characters, so markLength is
    // 19, and an 8192-byte KeyMedia takes a key path of up to 8172 bytes (19 + 8172 + 1 = 8192).
    const std::size_t markLength = std::strlen(mark) + 1;
    if (markLength + text.size() + 1 > sizeof(record->block))
        return false;
    // The whole block is zeroed first, so nothing from an earlier, longer stamp survives after the
    // new text.
    std::memset(record->block, 0, sizeof(record->block));
    std::memcpy(record->block, mark, markLength);
    std::memcpy(record->block + markLength, text.c_str(), text.size() + 1);
    return true;
}

template <class Record>
bool HasMark(const Record* record, const char* mark) {
    // strncmp stops at the mark's own nul, so this matches only when the block begins with the
    // mark followed by a nul; a zeroed block never matches.
    return std::strncmp(reinterpret_cast<const char*>(record->block), mark,
                        sizeof(record->block)) == 0;
}

template <class Record>
std::string StampedText(const Record* record, const char* mark) {
    // The text starts just after the mark's nul. strnlen is bounded by the rest of the block, so
    // reading never goes past the block even if it holds no terminator.
    const char* text = reinterpret_cast<const char*>(record->block) + std::strlen(mark) + 1;
    return std::string(text, strnlen(text, sizeof(record->block) - std::strlen(mark) - 1));
}

template <class Record>
void Unstamp(Record* record) {
    // Freeing an owner or sender record only zeroes it, and a null record is accepted.
    if (record != nullptr)
        std::memset(record->block, 0, sizeof(record->block));
}

std::string FirstLine(const std::vector<unsigned char>& bytes) {
    std::string line(bytes.begin(), bytes.end());
    // Only the first line counts as the password. For "secret\r\n" the result is "secret", and the
    // part from the first CR or LF on is wiped.
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) {
        std::string rest = line.substr(end);
        platform::WipeString(rest);
        line.erase(end);
    }
    return line;
}

Code ChooseKeyOnTerminal(KeyChoice& choice) {
    const auto file = platform::ReadTerminalLine("Файл особистого ключа: ", false);
    // An empty file name is treated as a cancel, as is a failed read of either line.
    if (!file || file->empty())
        return kCancelled;
    auto password = platform::ReadTerminalLine("Пароль захисту ключа: ", true);
    if (!password)
        return kCancelled;
    choice.keyFile = *file;
    choice.password = std::move(*password);
    return kOk;
}

Code ChooseKey(const Control& control, LibraryState& state, KeyChoice& choice) {
    // A key file together with a password file from the control settings takes priority and needs
    // no UI mode. The caller then zeroes the password file's bytes.
    if (!control.keyFile.empty() && !control.passwordFile.empty()) {
        std::vector<unsigned char> bytes;
        if (!ReadWholeFile(control.passwordFile, bytes))
            return kKeyFileUnreadable;
        choice.keyFile = control.keyFile;
        choice.password = FirstLine(bytes);
        std::fill(bytes.begin(), bytes.end(), 0);
        return kOk;
    }
    if (!state.uiMode)
        return kNoMediumWithoutUI;
    // The dialog opens with the last accepted file. A choice made on the terminal updates neither
    // lastKeyFile nor chosenInDialog.
    choice.keyFile = state.lastKeyFile;
    switch (AskKeyInDialog(LoadSettings(control).keyFolder, choice)) {
    case DialogResult::Accepted:
        state.lastKeyFile = choice.keyFile;
        state.chosenInDialog = true;
        return kOk;
    case DialogResult::Cancelled: return kCancelled;
    case DialogResult::NoDialog: break;
    }
    return ChooseKeyOnTerminal(choice);
}

// `settings` is taken by value. An empty answer keeps the current folder and saves nothing.
void EditSettingsOnTerminal(const Control& control, Settings settings) {
    const auto folder = platform::ReadTerminalLine(
        "Каталог файлів особистих ключів [" + settings.keyFolder + "]: ", false);
    if (!folder || folder->empty())
        return;
    settings.keyFolder = *folder;
    SaveSettings(control, settings);
}

// No exception leaves the library.
template <class Body>
auto Guarded(decltype(std::declval<Body>()()) fallback, Body body) noexcept {
    // The fallback has the body's return type, and every exception becomes it; for example, a
    // bad_alloc inside EUInitialize returns kOutOfMemory.
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <class Body>
void GuardedVoid(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

// kNotSupported is returned even when logging throws.
Code Unsupported(const char* name) noexcept {
    GuardedVoid([&] { Log(ReadControl(), name); });
    return kNotSupported;
}

}  // namespace standin

using namespace standin;

STANDIN_EXPORT Code EUInitialize() {
    return Guarded<>(kOutOfMemory, [] {
        const Control control = ReadControl();
        Log(control, "EUInitialize");
        // A forced code is returned before any state change, so a forced EUInitialize leaves
        // `initialized` false. The other exports put their forced check ahead of their own checks
        // in the same way.
        if (const auto forced = control.Forced("EUInitialize"))
            return *forced;
        State().initialized = true;
        return Code{kOk};
    });
}

STANDIN_EXPORT void EUFinalize() {
    GuardedVoid([] {
        Log(ReadControl(), "EUFinalize");
        LibraryState& state = State();
        // uiMode, offlineMode and lastKeyFile survive finalization; only the key, the password and
        // `initialized` are reset.
        DropKey(state);
        state.initialized = false;
    });
}

STANDIN_EXPORT Code EUGetModeSettings(eu::Bool32* offlineMode) {
    return Guarded<>(kOutOfMemory, [&] {
        const Control control = ReadControl();
        Log(control, "EUGetModeSettings");
        if (const auto forced = control.Forced("EUGetModeSettings"))
            return *forced;
        if (!State().initialized)
            return Code{kNotInitialized};
        // The initialization check comes first, so an uninitialized library reports
        // kNotInitialized even for a null pointer.
        if (offlineMode == nullptr)
            return Code{kInvalidArgument};
        *offlineMode = State().offlineMode;
        return Code{kOk};
    });
}

STANDIN_EXPORT Code EUSetModeSettings(eu::Bool32 offlineMode) {
    return Guarded<>(kOutOfMemory, [&] {
        const Control control = ReadControl();
        Log(control, "EUSetModeSettings " + std::to_string(offlineMode));
        if (const auto forced = control.Forced("EUSetModeSettings"))
            return *forced;
        if (!State().initialized)
            return Code{kNotInitialized};
        State().offlineMode = offlineMode;
        return Code{kOk};
    });
}

STANDIN_EXPORT void EUSetUIMode(eu::Bool32 on) {
    GuardedVoid([&] {
        Log(ReadControl(), "EUSetUIMode " + std::to_string(on));
        // Any nonzero value turns UI mode on, not just kTrue.
        State().uiMode = on != eu::kFalse;
    });
}

STANDIN_EXPORT void EUSetSettings() {
    GuardedVoid([] {
        const Control control = ReadControl();
        Log(control, "EUSetSettings");
        if (!State().uiMode)
            return;
        Settings settings = LoadSettings(control);
        switch (EditSettingsInDialog(settings)) {
        case DialogResult::Accepted: SaveSettings(control, settings); break;
        case DialogResult::Cancelled: break;
        case DialogResult::NoDialog: EditSettingsOnTerminal(control, settings); break;
        }
    });
}

STANDIN_EXPORT Code EUGetPrivateKeyMedia(eu::KeyMedia* media) {
    return Guarded<>(kOutOfMemory, [&] {
        const Control control = ReadControl();
        Log(control, "EUGetPrivateKeyMedia");
        if (const auto forced = control.Forced("EUGetPrivateKeyMedia"))
            return *forced;
        LibraryState& state = State();
        if (!state.initialized)
            return Code{kNotInitialized};
        if (media == nullptr)
            return Code{kInvalidArgument};
        KeyChoice choice;
        // Reset before each choice, so only a dialog choice made during this call marks it.
        state.chosenInDialog = false;
        const Code chosen = ChooseKey(control, state, choice);
        // The pending password is replaced only on success. choice.password is wiped on both
        // paths; after the move it holds whatever the move left behind.
        if (chosen == kOk) {
            ForgetPassword(state);
            state.pendingPassword = std::move(choice.password);
        }
        platform::WipeString(choice.password);
        if (chosen != kOk)
            return chosen;
        // A path too long to stamp gives kInvalidArgument, but the password taken above stays
        // pending until the next read.
        return Stamp(media, kMediaMark, choice.keyFile) ? Code{kOk} : Code{kInvalidArgument};
    });
}

STANDIN_EXPORT Code EUReadPrivateKey(eu::KeyMedia* media, eu::CertOwnerInfo* owner) {
    return Guarded<>(kOutOfMemory, [&] {
        const Control control = ReadControl();
        Log(control, "EUReadPrivateKey");
        LibraryState& state = State();
        // Its destructor runs on every exit, including forced codes and exceptions, so each read
        // consumes the pending password. A second read without a new EUGetPrivateKeyMedia uses an
        // empty one.
        struct PasswordGone {
            LibraryState& state;
            ~PasswordGone() { ForgetPassword(state); }
        } passwordGone{state};
        if (const auto forced = control.Forced("EUReadPrivateKey"))
            return *forced;
        if (!state.initialized)
            return Code{kNotInitialized};
        if (media == nullptr || owner == nullptr || !HasMark(media, kMediaMark))
            return Code{kInvalidArgument};
        HeldKey* key = nullptr;
        std::string ownerName;
        const Code code = KeyBackend::Read(StampedText(media, kMediaMark), state.pendingPassword,
                                           key, ownerName);
        // Cleared whatever the outcome; the error dialog appears only for a dialog choice while UI
        // mode is on.
        const bool fromDialog = std::exchange(state.chosenInDialog, false);
        if (code != kOk) {
            if (fromDialog && state.uiMode)
                ShowErrorInDialog(Describe(code));
            return code;
        }
        // The old key is released only after the new read succeeded, so a failed read keeps the
        // earlier key.
        KeyBackend::Release(state.key);
        state.key = key;
        // The name is cut to 256 bytes. With the 16-byte marked prefix, 16 + 256 + 1 = 273 always
        // fits the 16 KiB record, so Stamp's result is not needed.
        Stamp(owner, kOwnerMark, ownerName.substr(0, 256));
        return Code{kOk};
    });
}

STANDIN_EXPORT eu::Bool32 EUIsPrivateKeyReaded() {
    return Guarded<>(eu::kFalse, [] {
        const Control control = ReadControl();
        Log(control, "EUIsPrivateKeyReaded");
        if (const auto forced = control.Forced("EUIsPrivateKeyReaded"))
            return static_cast<eu::Bool32>(*forced);
        return State().key != nullptr ? eu::kTrue : eu::kFalse;
    });
}

STANDIN_EXPORT void EUFreeCertOwnerInfo(eu::CertOwnerInfo* owner) {
    GuardedVoid([&] {
        Log(ReadControl(), "EUFreeCertOwnerInfo");
        Unstamp(owner);
    });
}

STANDIN_EXPORT void EUResetOperation() {
    // Only logs; no operation state is kept here.
    GuardedVoid([] { Log(ReadControl(), "EUResetOperation"); });
}

STANDIN_EXPORT void EUResetPrivateKey() {
    GuardedVoid([] {
        Log(ReadControl(), "EUResetPrivateKey");
        DropKey(State());
    });
}

STANDIN_EXPORT Code EUDevelopData(const char* envelopedText, const unsigned char* enveloped,
                                  std::uint32_t envelopedLength, unsigned char** data,
                                  std::uint32_t* dataLength, eu::SenderInfo* sender) {
    return Guarded<>(kOutOfMemory, [&] {
        const Control control = ReadControl();
        // The log line flags a non-null text argument and a non-null *data on entry.
        std::string line = "EUDevelopData";
        if (envelopedText != nullptr)
            line += " firstarg-not-null";
        if (data != nullptr && *data != nullptr)
            line += " out-not-null";
        Log(control, line);
        if (const auto forced = control.Forced("EUDevelopData"))
            return *forced;
        const LibraryState& state = State();
        if (!state.initialized)
            return Code{kNotInitialized};
        // A null envelope is accepted only when its length is 0.
        if ((enveloped == nullptr && envelopedLength > 0) || data == nullptr ||
            dataLength == nullptr || sender == nullptr)
            return Code{kInvalidArgument};
        if (state.key == nullptr)
            return Code{kNoKey};
        std::vector<unsigned char> plain;
        // When developOutput is set, that file's bytes are returned as the plaintext instead of
        // decrypting, but a key must still be held.
        if (control.developOutput) {
            if (!ReadWholeFile(*control.developOutput, plain))
                return Code{kCannotDecrypt};
        } else {
            const Code code = KeyBackend::Decrypt(*state.key, enveloped, envelopedLength, plain);
            if (code != kOk)
                return code;
        }
        // The length goes back through a uint32, so results above 4294967295 bytes are refused.
        if (plain.size() > 0xFFFFFFFFu)
            return Code{kOutOfMemory};
        // At least one byte is allocated, so an empty result still yields a non-null pointer with
        // dataLength 0; EUFreeMemory releases it with free.
        auto* out = static_cast<unsigned char*>(std::malloc(plain.empty() ? 1 : plain.size()));
        if (out == nullptr)
            return Code{kOutOfMemory};
        if (!plain.empty())
            std::memcpy(out, plain.data(), plain.size());
        *data = out;
        *dataLength = static_cast<std::uint32_t>(plain.size());
        Stamp(sender, kSenderMark, "");
        return Code{kOk};
    });
}

STANDIN_EXPORT const char* EUGetErrorLangDesc(Code code, std::uint32_t language) {
    return Guarded<>(static_cast<const char*>(""), [&] {
        const Control control = ReadControl();
        Log(control, "EUGetErrorLangDesc " + std::to_string(code) + " " + std::to_string(language));
        // An empty text sends the caller to its own wording, which CryptoSession builds from the
        // numeric code.
        if (control.emptyErrorDescription)
            return "";
        const std::string text = platform::ToSystemCodePage(Describe(code));
        auto& descriptions = State().descriptions;
        // The map is keyed by the text itself, so a repeated description returns the existing
        // node. std::map nodes do not move and the map never shrinks, so each handed-out pointer
        // stays valid.
        return descriptions.emplace(text, text).first->second.c_str();
    });
}

STANDIN_EXPORT void EUFreeSenderInfo(eu::SenderInfo* sender) {
    GuardedVoid([&] {
        Log(ReadControl(), "EUFreeSenderInfo");
        Unstamp(sender);
    });
}

STANDIN_EXPORT void EUFreeMemory(unsigned char* data) {
    GuardedVoid([&] {
        Log(ReadControl(), "EUFreeMemory");
        // free on a null pointer does nothing.
        std::free(data);
    });
}

// Each export has exactly the signature the binding calls it with.
#define STANDIN_SAME_SIGNATURE(name) \
    static_assert(std::is_same_v<decltype(&::name), eu::fn::name>, #name);
// A mismatch between an export and the binding's signature stops compilation.
STANDIN_SAME_SIGNATURE(EUInitialize)
STANDIN_SAME_SIGNATURE(EUFinalize)
STANDIN_SAME_SIGNATURE(EUGetModeSettings)
STANDIN_SAME_SIGNATURE(EUSetModeSettings)
STANDIN_SAME_SIGNATURE(EUSetUIMode)
STANDIN_SAME_SIGNATURE(EUSetSettings)
STANDIN_SAME_SIGNATURE(EUGetPrivateKeyMedia)
STANDIN_SAME_SIGNATURE(EUReadPrivateKey)
STANDIN_SAME_SIGNATURE(EUIsPrivateKeyReaded)
STANDIN_SAME_SIGNATURE(EUFreeCertOwnerInfo)
STANDIN_SAME_SIGNATURE(EUResetOperation)
STANDIN_SAME_SIGNATURE(EUResetPrivateKey)
STANDIN_SAME_SIGNATURE(EUDevelopData)
STANDIN_SAME_SIGNATURE(EUGetErrorLangDesc)
STANDIN_SAME_SIGNATURE(EUFreeSenderInfo)
STANDIN_SAME_SIGNATURE(EUFreeMemory)
