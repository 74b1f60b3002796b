// Builds without Qt: the library asks on the terminal.

#include "StandIn.h"

namespace standin {

DialogResult AskKeyInDialog(const std::string&, KeyChoice&)
{
    return DialogResult::NoDialog;
}

DialogResult EditSettingsInDialog(Settings&)
{
    return DialogResult::NoDialog;
}

void ShowErrorInDialog(const std::string&) {}

}  // namespace standin
