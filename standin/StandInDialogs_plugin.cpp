// The Qt dialogs live in a module of their own beside this library, loaded
// only when the process already runs Qt Widgets (DialogModule_*.cpp), so that
// a program without Qt never pulls it in.

#include "StandIn.h"
#include "dialog/DialogModule.h"

#include <cstring>

namespace standin {
namespace {

// Looks up `name` in the dialog module. With no module loaded it gives a null function, which each
// caller treats as "no dialog" and then falls back.
template <class Fn>
Fn DialogEntry(const char* name)
{
    void* module = DialogModule();
    return module == nullptr ? nullptr : reinterpret_cast<Fn>(DialogModuleEntry(module, name));
}

// Only the two known answers are kept. kNoDialog (-1) and any other number become NoDialog, so the
// caller asks on the terminal instead.
DialogResult ToResult(int answer)
{
    if (answer == dialog::kAccepted)
        return DialogResult::Accepted;
    return answer == dialog::kCancelled ? DialogResult::Cancelled : DialogResult::NoDialog;
}

}  // namespace

DialogResult AskKeyInDialog(const std::string& startFolder, KeyChoice& choice)
{
    const auto ask = DialogEntry<dialog::AskKeyFn>(dialog::kAskKeyEntry);
    if (ask == nullptr)
        return DialogResult::NoDialog;
    // The buffers start zeroed and at most 4095 bytes of the last key file are copied in, so the
    // offered text always ends with a zero byte, however long `choice.keyFile` is.
    std::vector<char> keyFile(4096), password(1024);
    choice.keyFile.copy(keyFile.data(), keyFile.size() - 1);
    const DialogResult result = ToResult(
        ask(startFolder.c_str(), keyFile.data(), keyFile.size(), password.data(), password.size()));
    if (result == DialogResult::Accepted) {
        choice.keyFile = keyFile.data();
        choice.password = password.data();
    }
    // The local password copy is zeroed after any answer, once its text has reached `choice` on
    // acceptance.
    std::memset(password.data(), 0, password.size());
    return result;
}

void ShowErrorInDialog(const std::string& text)
{
    if (const auto show = DialogEntry<dialog::ShowErrorFn>(dialog::kShowErrorEntry))
        show(text.c_str());
}

DialogResult EditSettingsInDialog(Settings& settings)
{
    const auto edit = DialogEntry<dialog::EditFolderFn>(dialog::kEditFolderEntry);
    if (edit == nullptr)
        return DialogResult::NoDialog;
    std::vector<char> folder(4096);
    const DialogResult result = ToResult(edit(settings.keyFolder.c_str(), folder.data(),
                                              folder.size()));
    // On Cancelled or NoDialog the key folder stays as it was.
    if (result == DialogResult::Accepted)
        settings.keyFolder = folder.data();
    return result;
}

}  // namespace standin
