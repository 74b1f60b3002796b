#pragma once

// The interface between the stand-in library and its Qt dialog module: the
// entries the module exports, which the library looks up by name, and what
// they answer. Texts are UTF-8; every buffer comes with its size.

#include <cstddef>

#if defined(_WIN32)
#define STANDIN_DIALOG_ENTRY extern "C" __declspec(dllexport)
#else
#define STANDIN_DIALOG_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace standin::dialog {

// The answers of the entries that show a dialog.
constexpr int kAccepted = 1;
constexpr int kCancelled = 0;
// The process runs no QApplication: the caller asks elsewhere.
constexpr int kNoDialog = -1;

constexpr const char* kAskKeyEntry = "EUStandInAskKey";
constexpr const char* kShowErrorEntry = "EUStandInShowError";
constexpr const char* kEditFolderEntry = "EUStandInEditFolder";

}  // namespace standin::dialog

// Asks for the key file (offering the text in `keyFile`, browsing from
// `startFolder`) and its password; on kAccepted both buffers hold the answer.
STANDIN_DIALOG_ENTRY int EUStandInAskKey(const char* startFolder, char* keyFile, std::size_t keyFileSize,
                                         char* password, std::size_t passwordSize);
// Shows `text` as plain text in a warning box.
STANDIN_DIALOG_ENTRY void EUStandInShowError(const char* text);
// Lets the user edit the key folder `current`; on kAccepted `folder` holds it.
STANDIN_DIALOG_ENTRY int EUStandInEditFolder(const char* current, char* folder, std::size_t folderSize);

namespace standin::dialog {

using AskKeyFn = decltype(&EUStandInAskKey);
using ShowErrorFn = decltype(&EUStandInShowError);
using EditFolderFn = decltype(&EUStandInEditFolder);

}  // namespace standin::dialog
