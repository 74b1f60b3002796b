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

// Tells every build of this library from a real one to the build's copy
// step (PlaceStandIn.cmake), which replaces only its own files.
[[gnu::used]] const char kBuildMark[] = "EUSTANDIN-BUILD";

// Each mark opens a record this library fills in, so a later call can recognise its own records: a
// media record must carry kMediaMark before EUReadPrivateKey takes the key file name stored after
// it.
const char kMediaMark[] = "EUSTANDIN-KEYMEDIA";
const char kOwnerMark[] = "EUSTANDIN-OWNER";
const char kSenderMark[] = "EUSTANDIN-SENDER";

// The one state of the library, shared by every export and reached only through State(), so it is
// built on first use and destroyed when the library unloads or the process exits.
struct LibraryState {
    bool initialized = false;
    bool uiMode = false;
    eu::Bool32 offlineMode = 0;
    // Owned here: replaced only after a successful read, released by DropKey and by the
    // destructor.
    HeldKey* key = nullptr;
    // The password entered in the key dialog, kept only until EUReadPrivateKey.
    std::string pendingPassword;
    KeyChoiceMemory keyChoices;
    // Texts handed out by EUGetErrorLangDesc stay valid for the library's life.
    std::map<std::string, std::string> descriptions;

    LibraryState() = default;
    // Copying is deleted so the owned key pointer can never be released by two states.
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;
    // A key still held when the library is unloaded goes with it.
    ~LibraryState()
    {
        KeyBackend::Release(key);
        platform::WipeString(pendingPassword);
    }
};

LibraryState& State()
{
    // A function-local static is constructed on its first call, after any other library statics it
    // may need.
    static LibraryState state;
    return state;
}

void ForgetPassword(LibraryState& state)
{
    // The text is overwritten before it is cleared, since clear alone leaves the bytes in the
    // buffer.
    platform::WipeString(state.pendingPassword);
    state.pendingPassword.clear();
}

// The key and any pending password always go together; EUFinalize and EUResetPrivateKey use this.
void DropKey(LibraryState& state)
{
    KeyBackend::Release(state.key);
    ForgetPassword(state);
}

// Writes a mark and a text into the start of a caller-held record.
template <class Record>
bool Stamp(Record* record, const char* mark, const std::string& text)
{
    // The block holds the mark, its NUL, the text and its NUL. For the 15-character owner mark,
    // markLength is 16, so a 10-byte text needs 27 bytes of block; a text too long leaves the
    // record untouched and gives false.
    const std::size_t markLength = std::strlen(mark) + 1;
    if (markLength + text.size() + 1 > sizeof(record->block))
        return false;
    // The whole block is zeroed first so no earlier content survives past the new text.
    std::memset(record->block, 0, sizeof(record->block));
    std::memcpy(record->block, mark, markLength);
    std::memcpy(record->block + markLength, text.c_str(), text.size() + 1);
    return true;
}

template <class Record>
bool HasMark(const Record* record, const char* mark)
{
    // strncmp stops at the mark's NUL, which Stamp wrote, so any record stamped with this mark
    // compares equal whatever text follows it.
    return std::strncmp(reinterpret_cast<const char*>(record->block), mark,
                        sizeof(record->block)) == 0;
}

template <class Record>
std::string StampedText(const Record* record, const char* mark)
{
    const char* text = reinterpret_cast<const char*>(record->block) + std::strlen(mark) + 1;
    // strnlen is bounded by the rest of the block, so a block without a terminator is never read
    // past its end.
    return std::string(text, strnlen(text, sizeof(record->block) - std::strlen(mark) - 1));
}

template <class Record>
void Unstamp(Record* record)
{
    if (record != nullptr)
        std::memset(record->block, 0, sizeof(record->block));
}

// settings is a copy; an empty answer or end of input keeps the old folder and saves nothing.
void EditSettingsOnTerminal(const Control& control, Settings settings)
{
    const auto folder = platform::ReadTerminalLine(
        "Каталог файлів особистих ключів [" + settings.keyFolder + "]: ", false);
    if (!folder || folder->empty())
        return;
    settings.keyFolder = *folder;
    SaveSettings(control, settings);
}

// Every export's frame: the control file is read, the call logged (its name
// and what details() adds), and for the operations with a code a result that
// the control file forces is returned before body runs. No exception leaves
// the library: fallback is returned instead.
template <class Result, class Details, class Body>
Result Entry(Result fallback, const char* name, Details details, Body body) noexcept
{
    // The control file is read afresh on each call, so a test can change it between calls; the log
    // line is the name plus details, such as "EUSetModeSettings 1".
    try {
        const Control control = ReadControl();
        Log(control, name + details());
        // Only code and Bool32 results can be forced; EUGetErrorLangDesc returns a pointer and is
        // never forced. With "result.EUInitialize=9" that export returns 9 without setting
        // initialized.
        if constexpr (std::is_same_v<Result, Code> || std::is_same_v<Result, eu::Bool32>) {
            if (const auto forced = control.Forced(name))
                return static_cast<Result>(*forced);
        }
        return body(control);
    } catch (...) {
        // Also catches what ReadControl or Log throw, such as a failed allocation, before the body
        // runs.
        return fallback;
    }
}

template <class Details, class Body>
void EntryWithoutResult(const char* name, Details details, Body body) noexcept
{
    try {
        const Control control = ReadControl();
        Log(control, name + details());
        body(control);
    } catch (...) {
    }
}

std::string NoDetails()
{
    return {};
}

template <class Number>
auto Argument(Number number)
{
    // The number is captured by value and added after a space to the logged name.
    return [number] { return " " + std::to_string(number); };
}

}  // namespace

// Logs the name only; the result is always kNotSupported, even when the control file names one for
// it, since EntryWithoutResult never asks Forced.
Code Unsupported(const char* name) noexcept
{
    EntryWithoutResult(name, NoDetails, [](const Control&) {});
    return kNotSupported;
}

}  // namespace standin

using namespace standin;

STANDIN_EXPORT Code EUInitialize()
{
    // kOutOfMemory is what the caller gets when anything throws. Calling this again only sets the
    // flag, so a key already read is kept.
    return Entry(Code{kOutOfMemory}, "EUInitialize", NoDetails, [](const Control&) {
        State().initialized = true;
        return Code{kOk};
    });
}

STANDIN_EXPORT void EUFinalize()
{
    // Only the key and pending password go; uiMode, offlineMode and the remembered key file stay
    // for a later EUInitialize.
    EntryWithoutResult("EUFinalize", NoDetails, [](const Control&) {
        LibraryState& state = State();
        DropKey(state);
        state.initialized = false;
    });
}

STANDIN_EXPORT Code EUGetModeSettings(eu::Bool32* offlineMode)
{
    return Entry(Code{kOutOfMemory}, "EUGetModeSettings", NoDetails, [&](const Control&) {
        if (!State().initialized)
            return Code{kNotInitialized};
        if (offlineMode == nullptr)
            return Code{kInvalidArgument};
        *offlineMode = State().offlineMode;
        return Code{kOk};
    });
}

STANDIN_EXPORT Code EUSetModeSettings(eu::Bool32 offlineMode)
{
    return Entry(Code{kOutOfMemory}, "EUSetModeSettings", Argument(offlineMode),
                 [&](const Control&) {
                     if (!State().initialized)
                         return Code{kNotInitialized};
                     State().offlineMode = offlineMode;
                     return Code{kOk};
                 });
}

STANDIN_EXPORT void EUSetUIMode(eu::Bool32 on)
{
    // Any value other than kFalse turns the UI on.
    EntryWithoutResult("EUSetUIMode", Argument(on),
                       [&](const Control&) { State().uiMode = on != eu::kFalse; });
}

STANDIN_EXPORT void EUSetSettings()
{
    EntryWithoutResult("EUSetSettings", NoDetails, [](const Control& control) {
        // With the UI off nothing is asked, in a dialog or on the terminal.
        if (!State().uiMode)
            return;
        Settings settings = LoadSettings(control);
        switch (EditSettingsInDialog(settings)) {
        // A failed save is not reported, since this export returns nothing.
        case DialogResult::Accepted: SaveSettings(control, settings); break;
        case DialogResult::Cancelled: break;
        case DialogResult::NoDialog: EditSettingsOnTerminal(control, settings); break;
        }
    });
}

STANDIN_EXPORT Code EUGetPrivateKeyMedia(eu::KeyMedia* media)
{
    return Entry(Code{kOutOfMemory}, "EUGetPrivateKeyMedia", NoDetails, [&](const Control& control) {
        LibraryState& state = State();
        if (!state.initialized)
            return Code{kNotInitialized};
        if (media == nullptr)
            return Code{kInvalidArgument};
        KeyChoice choice;
        const Code chosen = ChooseKey(control, state.uiMode, state.keyChoices, choice);
        // On success the password waits in the state until EUReadPrivateKey; any earlier pending
        // password is wiped first.
        if (chosen == kOk) {
            ForgetPassword(state);
            state.pendingPassword = std::move(choice.password);
        }
        // Wipes whatever is left in choice.password, whether the choice succeeded or failed.
        platform::WipeString(choice.password);
        if (chosen != kOk)
            return chosen;
        // A key file name too long for the record gives kInvalidArgument, while the password stays
        // pending.
        return Stamp(media, kMediaMark, choice.keyFile) ? Code{kOk} : Code{kInvalidArgument};
    });
}

STANDIN_EXPORT Code EUReadPrivateKey(eu::KeyMedia* media, eu::CertOwnerInfo* owner)
{
    // The password goes whatever the outcome, also when a result is forced.
    struct PasswordGone {
        // Runs after Entry returns, so also after a forced result or an exception.
        ~PasswordGone() { ForgetPassword(State()); }
    } passwordGone;
    return Entry(Code{kOutOfMemory}, "EUReadPrivateKey", NoDetails, [&](const Control&) {
        LibraryState& state = State();
        if (!state.initialized)
            return Code{kNotInitialized};
        // media must have been stamped by EUGetPrivateKeyMedia.
        if (media == nullptr || owner == nullptr || !HasMark(media, kMediaMark))
            return Code{kInvalidArgument};
        HeldKey* key = nullptr;
        std::string ownerName;
        const Code code = KeyBackend::Read(StampedText(media, kMediaMark), state.pendingPassword,
                                           key, ownerName);
        // The flag is taken and reset on every read attempt, so each dialog choice can raise the
        // error box at most once.
        const bool fromDialog = std::exchange(state.keyChoices.chosenInDialog, false);
        if (code != kOk) {
            // Only a failure of a choice made in the dialog, with the UI still on, shows the
            // library's message box; other failures just return the code.
            if (fromDialog && state.uiMode)
                ShowErrorInDialog(Describe(code));
            return code;
        }
        // The previous key is released only after the new read succeeded, so a failed read keeps
        // the key already held.
        KeyBackend::Release(state.key);
        state.key = key;
        // The owner name is cut to 256 bytes before it is stamped.
        Stamp(owner, kOwnerMark, ownerName.substr(0, 256));
        return Code{kOk};
    });
}

STANDIN_EXPORT eu::Bool32 EUIsPrivateKeyReaded()
{
    return Entry(eu::kFalse, "EUIsPrivateKeyReaded", NoDetails, [](const Control&) {
        // A Bool32 result, so the control file can force it like a code.
        return State().key != nullptr ? eu::kTrue : eu::kFalse;
    });
}

STANDIN_EXPORT void EUFreeCertOwnerInfo(eu::CertOwnerInfo* owner)
{
    // Only clears the record; nothing was allocated for it.
    EntryWithoutResult("EUFreeCertOwnerInfo", NoDetails, [&](const Control&) { Unstamp(owner); });
}

STANDIN_EXPORT void EUResetOperation()
{
    // There is no operation state to reset; the call is only logged.
    EntryWithoutResult("EUResetOperation", NoDetails, [](const Control&) {});
}

STANDIN_EXPORT void EUResetPrivateKey()
{
    // The key and pending password go; initialized and the other state stay.
    EntryWithoutResult("EUResetPrivateKey", NoDetails, [](const Control&) { DropKey(State()); });
}

STANDIN_EXPORT Code EUDevelopData(const char* envelopedText, const unsigned char* enveloped,
                                  std::uint32_t envelopedLength, unsigned char** data,
                                  std::uint32_t* dataLength, eu::SenderInfo* sender)
{
    // What the caller passed where the library expects null pointers.
    auto details = [&] {
        // Each argument that is not null where the library expects null adds a mark to the log
        // line.
        std::string marks;
        if (envelopedText != nullptr)
            marks += " firstarg-not-null";
        if (data != nullptr && *data != nullptr)
            marks += " out-not-null";
        return marks;
    };
    return Entry(Code{kOutOfMemory}, "EUDevelopData", details, [&](const Control& control) {
        const LibraryState& state = State();
        if (!state.initialized)
            return Code{kNotInitialized};
        // A null enveloped pointer is allowed only with zero length, which decryption then refuses
        // as not enveloped data.
        if ((enveloped == nullptr && envelopedLength > 0) || data == nullptr ||
            dataLength == nullptr || sender == nullptr)
            return Code{kInvalidArgument};
        if (state.key == nullptr)
            return Code{kNoKey};
        std::vector<unsigned char> plain;
        // develop.output replaces decryption: that file's content is returned whatever the input,
        // though a held key is still required.
        if (control.developOutput) {
            if (!ReadWholeFile(*control.developOutput, plain))
                return Code{kCannotDecrypt};
        } else {
            const Code code = KeyBackend::Decrypt(*state.key, enveloped, envelopedLength, plain);
            if (code != kOk)
                return code;
        }
        // The length is reported in 32 bits, so a larger plaintext is refused.
        if (plain.size() > 0xFFFFFFFFu)
            return Code{kOutOfMemory};
        // At least one byte is allocated, so an empty plaintext still gives a buffer that
        // EUFreeMemory can free.
        auto* out = static_cast<unsigned char*>(std::malloc(plain.empty() ? 1 : plain.size()));
        if (out == nullptr)
            return Code{kOutOfMemory};
        if (!plain.empty())
            std::memcpy(out, plain.data(), plain.size());
        *data = out;
        *dataLength = control.developLength.value_or(static_cast<std::uint32_t>(plain.size()));
        // The sender record carries the mark with an empty text.
        Stamp(sender, kSenderMark, "");
        return Code{kOk};
    });
}

STANDIN_EXPORT const char* EUGetErrorLangDesc(Code code, std::uint32_t language)
{
    auto details = [&] { return " " + std::to_string(code) + " " + std::to_string(language); };
    return Entry(static_cast<const char*>(""), "EUGetErrorLangDesc", details,
                 [&](const Control& control) {
                     if (control.emptyErrorDescription)
                         return "";
                     const std::string text = platform::ToSystemCodePage(Describe(code));
                     auto& descriptions = State().descriptions;
                     // emplace returns the existing node for a text already stored, so each
                     // distinct description is kept once; map nodes never move, so the pointer
                     // stays valid while the state lives.
                     return descriptions.emplace(text, text).first->second.c_str();
                 });
}

STANDIN_EXPORT void EUFreeSenderInfo(eu::SenderInfo* sender)
{
    EntryWithoutResult("EUFreeSenderInfo", NoDetails, [&](const Control&) { Unstamp(sender); });
}

STANDIN_EXPORT void EUFreeMemory(unsigned char* data)
{
    // data comes from the malloc in EUDevelopData; free of a null pointer does nothing.
    EntryWithoutResult("EUFreeMemory", NoDetails, [&](const Control&) { std::free(data); });
}

// Each export has exactly the signature the binding calls it with.
#define STANDIN_SAME_SIGNATURE(name) \
    static_assert(std::is_same_v<decltype(&::name), eu::fn::name>, #name);
// Each line stops the build if an export's signature differs from the binding's function type of
// the same name.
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
