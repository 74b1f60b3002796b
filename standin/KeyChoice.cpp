// Where the key to read comes from: the control file's key and password
// files, else the library's key dialog, else the terminal.

#include "StandIn.h"

#include <algorithm>
#include <utility>

namespace standin {
namespace {

// Only the first line of the password file is the password: "secret\r\nmore" gives "secret". The
// discarded rest is copied out and wiped before the erase, since erase leaves those bytes in
// line's buffer.
std::string FirstLine(const std::vector<unsigned char>& bytes)
{
    std::string line(bytes.begin(), bytes.end());
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) {
        std::string rest = line.substr(end);
        platform::WipeString(rest);
        line.erase(end);
    }
    return line;
}

Code ChooseKeyOnTerminal(KeyChoice& choice)
{
    // An empty key file name or end of input at either prompt cancels; an empty password is
    // accepted.
    const auto file = platform::ReadTerminalLine("Файл особистого ключа: ", false);
    if (!file || file->empty())
        return kCancelled;
    auto password = platform::ReadTerminalLine("Пароль захисту ключа: ", true);
    if (!password)
        return kCancelled;
    choice.keyFile = *file;
    choice.password = std::move(*password);
    return kOk;
}

}  // namespace

Code ChooseKey(const Control& control, bool uiMode, KeyChoiceMemory& memory, KeyChoice& choice)
{
    memory.chosenInDialog = false;
    // Both control-file entries must be set for this unattended path; an unreadable password file
    // fails rather than falling back to a prompt.
    if (!control.keyFile.empty() && !control.passwordFile.empty()) {
        std::vector<unsigned char> bytes;
        if (!ReadWholeFile(control.passwordFile, bytes))
            return kKeyFileUnreadable;
        choice.keyFile = control.keyFile;
        choice.password = FirstLine(bytes);
        // bytes held the password file's content, so it is zeroed before the vector frees it.
        std::fill(bytes.begin(), bytes.end(), 0);
        return kOk;
    }
    if (!uiMode)
        return kNoMediumWithoutUI;
    // The dialog's file field starts with the file last chosen in it.
    choice.keyFile = memory.lastKeyFile;
    switch (AskKeyInDialog(LoadSettings(control).keyFolder, choice)) {
    case DialogResult::Accepted:
        memory.lastKeyFile = choice.keyFile;
        memory.chosenInDialog = true;
        return kOk;
    case DialogResult::Cancelled: return kCancelled;
    // With no dialog in the process, the terminal prompts are used instead.
    case DialogResult::NoDialog: break;
    }
    return ChooseKeyOnTerminal(choice);
}

}  // namespace standin
