/*
 * Routes the window's message boxes and file and folder dialogs through one point where test hooks
 * can answer them. The hooks sit in file-level state that every caller shares, and each one is
 * used up by a single dialog. A pending answer makes the next message box be recorded instead of
 * shown. A pending name becomes the result of the next open-file or folder dialog.
 */
#include "Dialogs.h"

#include <QFileDialog>
#include <optional>

namespace varnok::dialogs {

namespace {
std::optional<QMessageBox::StandardButton> nextAnswer;
std::optional<QString> nextFileName;
QVector<AnsweredMessage> answered;

std::optional<QString> TakeNextFileName()
{
    std::optional<QString> name;
    // Swapping leaves nextFileName empty, so a name that was set answers exactly one dialog of
    // either kind.
    name.swap(nextFileName);
    return name;
}
}  // namespace

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (nextAnswer) {
        // The hook answers one box only; that box is recorded for TakeAnsweredMessages and never
        // shown.
        nextAnswer.reset();
        answered.append({icon, title, text});
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Messages carry names and texts from outside; none of it is markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString ChooseOpenFile(QWidget* parent, const QString& startPath)
{
    if (auto name = TakeNextFileName())
        return *name;
    return QFileDialog::getOpenFileName(parent, QString(), startPath);
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& startPath)
{
    if (auto name = TakeNextFileName())
        return *name;
    return QFileDialog::getExistingDirectory(parent, caption, startPath);
}

void SetNextMessageAnswer(QMessageBox::StandardButton button)
{
    nextAnswer = button;
}

void SetNextFileName(const QString& fileName)
{
    nextFileName = fileName;
}

QVector<AnsweredMessage> TakeAnsweredMessages()
{
    QVector<AnsweredMessage> taken;
    // Swapping empties the record, so each answered box is handed out once.
    taken.swap(answered);
    return taken;
}

bool HooksPending()
{
    return nextAnswer.has_value() || nextFileName.has_value();
}

}  // namespace varnok::dialogs
