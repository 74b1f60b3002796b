#pragma once

#include <QMessageBox>
#include <QString>
#include <QVector>

class QWidget;

// Every message box and file dialog of the window goes through here, so that
// tests can answer them without showing anything (in the way of KeePassXC's
// MessageBox::setNextAnswer).
namespace varnok::dialogs {

// A modal message box with one OK button, its text shown as plain text;
// returns when it is dismissed.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// The system's open-file dialog, no file-type filter. Empty when cancelled.
QString ChooseOpenFile(QWidget* parent, const QString& startPath);

// The folder dialog with the given caption. Empty when cancelled.
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& startPath);

// Test hooks: the next message box is answered with `button` without being
// shown; the next file or folder dialog returns `fileName` without being shown.
struct AnsweredMessage {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};
void SetNextMessageAnswer(QMessageBox::StandardButton button);
void SetNextFileName(const QString& fileName);
// The boxes answered through the hook since the last call, oldest first.
QVector<AnsweredMessage> TakeAnsweredMessages();
bool HooksPending();

}  // namespace varnok::dialogs
