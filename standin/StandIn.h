#pragma once

// Internals of the stand-in crypto library shared by its source files.

#include <varnok/eusign/EUSignCP.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace standin {

using varnok::eusign::Code;

// The codes this library returns; their texts are in Messages.cpp.
enum : Code {
    kOk = 0,
    kNotInitialized = 1,
    kInvalidArgument = 2,
    kCancelled = 3,
    kKeyFileUnreadable = 4,
    kKeyNotOpened = 5,
    kNoKey = 6,
    kNotEnvelopedData = 7,
    kCannotDecrypt = 8,
    kOutOfMemory = 9,
    kNotSupported = 10,
    kSettingsNotSaved = 11,
    kNoMediumWithoutUI = 12,
};

// The Ukrainian description of a code, UTF-8.
std::string Describe(Code code);

// What every entry the program never calls does: logs its name and returns
// kNotSupported.
Code Unsupported(const char* name) noexcept;

// The test control file named by EUSTANDIN_CONTROL, read afresh on each call.
struct Control {
    std::string logPath;
    std::map<std::string, Code> forcedResults;
    std::string keyFile;
    std::string passwordFile;
    std::optional<std::string> developOutput;
    // A decrypted length to report instead of the real one.
    std::optional<std::uint32_t> developLength;
    bool emptyErrorDescription = false;
    std::string settingsFile;

    std::optional<Code> Forced(const std::string& operation) const;
};
Control ReadControl();
// Appends one line to the control file's log, if any.
void Log(const Control& control, const std::string& line);

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// The library's own settings, kept in a file of its own.
struct Settings {
    std::string keyFolder;  // where the key dialog starts
};
Settings LoadSettings(const Control& control);
bool SaveSettings(const Control& control, const Settings& settings);

// Platform layer (StandInPlatform_*.cpp).
namespace platform {
// UTF-8 to the system's narrow code page (UTF-8 itself on POSIX).
std::string ToSystemCodePage(const std::string& utf8);
std::string DefaultSettingsPath();
bool CreateFolderFor(const std::string& filePath);
// A line from the terminal; `hidden` turns echo off. Empty optional on end
// of input.
std::optional<std::string> ReadTerminalLine(const std::string& prompt, bool hidden);
void WipeString(std::string& text);
}  // namespace platform

// The user's answer in a key dialog.
struct KeyChoice {
    std::string keyFile;
    std::string password;
};
// What the library remembers of the key choices made in its dialog.
struct KeyChoiceMemory {
    // The key file last chosen in the dialog, offered again by the next one.
    std::string lastKeyFile;
    // The last choice came from the dialog: a key it fails to open is
    // reported in the library's own message box, as the real library does.
    bool chosenInDialog = false;
};
// Picks the key file and its password (KeyChoice.cpp): from the control
// file, else through the dialog or the terminal while the UI is on.
Code ChooseKey(const Control& control, bool uiMode, KeyChoiceMemory& memory, KeyChoice& choice);
enum class DialogResult {
    Accepted,
    Cancelled,
    NoDialog
};
// The Qt dialogs, when the process runs a QApplication (StandInDialogs_*.cpp).
// The key dialog's file field starts with `choice.keyFile`, the last file.
DialogResult AskKeyInDialog(const std::string& startFolder, KeyChoice& choice);
DialogResult EditSettingsInDialog(Settings& settings);
// The library's message box for a key that the dialog's choice did not open;
// does nothing where there is no dialog.
void ShowErrorInDialog(const std::string& text);
// The dialog module beside this library (DialogModule_*.cpp): loaded once the
// process runs Qt Widgets and never unloaded, as Qt may keep references into
// it; null while the process runs no Qt Widgets or the module is missing.
void* DialogModule();
// An export of the module, null when it has none.
void* DialogModuleEntry(void* module, const char* name);

// The private key and the decryption (KeyBackend_*.cpp).
class HeldKey;
struct KeyBackend {
    // Opens the PKCS#12 file with the password; the key is held on success.
    static Code Read(const std::string& keyFile, const std::string& password, HeldKey*& key,
                     std::string& ownerName);
    static void Release(HeldKey*& key);
    static Code Decrypt(const HeldKey& key, const unsigned char* enveloped, std::uint32_t length,
                        std::vector<unsigned char>& plain);
};

}  // namespace standin
