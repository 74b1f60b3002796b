// The stand-in library's own dialogs (key file and password; settings), shown
// when the calling process runs a QApplication.

#include "DialogModule.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>

namespace {

// Lets the build's copy step know this file for its own (PlaceStandIn.cmake).
[[gnu::used]] const char kBuildMark[] = "EUSTANDIN-BUILD";

using standin::dialog::kAccepted;
using standin::dialog::kCancelled;
using standin::dialog::kNoDialog;

// Copies only when the whole text and its zero fit: 10 bytes of UTF-8 need size 11 or more.
// Otherwise the buffer is left untouched and false makes the caller answer kCancelled.
bool CopyOut(const QString& text, char* buffer, std::size_t size)
{
    const QByteArray bytes = text.toUtf8();
    if (static_cast<std::size_t>(bytes.size()) + 1 > size)
        return false;
    // QByteArray keeps a zero after its data, so size()+1 bytes carry the terminator too.
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
    return true;
}

bool HasApplication()
{
    // qobject_cast yields null for a QCoreApplication or QGuiApplication, under which widgets
    // cannot be made. The entries then answer kNoDialog or show nothing.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// A line edit with a browse button that opens `browse`.
template <class Browse>
QWidget* PathRow(QDialog* dialog, QLineEdit* edit, Browse browse)
{
    // The row is owned by the dialog and the button by the row, so both go with the dialog. The
    // dialog as connection context keeps `browse` from running after the dialog is gone.
    auto* row = new QWidget(dialog);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton(QStringLiteral("Обрати..."), row);
    layout->addWidget(edit);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, dialog, browse);
    return row;
}

QDialogButtonBox* Buttons(QDialog* dialog)
{
    // Ok and Cancel end exec() with Accepted and Rejected respectively.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

int AskKey(const char* startFolder, char* keyFile, std::size_t keyFileSize, char* password,
           std::size_t passwordSize)
{
    // kNoDialog lets the library fall back to asking on the terminal.
    if (!HasApplication())
        return kNoDialog;
    // The dialog lives on the stack, parented to the active window if there is one. Widgets made
    // with new become its children and are freed with it, so the lambdas' references stay valid
    // through exec().
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("EUStandInKeyDialog"));
    dialog.setWindowTitle(QStringLiteral("Зчитування особистого ключа"));
    // The caller's buffer holds the file chosen last time, offered again.
    auto* fileEdit = new QLineEdit(QString::fromUtf8(keyFile), &dialog);
    fileEdit->setObjectName(QStringLiteral("keyFileEdit"));
    auto* passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    const QString folder = QString::fromUtf8(startFolder);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Файл особистого ключа:"),
                 PathRow(&dialog, fileEdit, [&] {
                     const QString chosen = QFileDialog::getOpenFileName(
                         &dialog, QStringLiteral("Файл особистого ключа"), folder,
                         QStringLiteral("PKCS#12 (*.p12 *.pfx);;Усі файли (*)"));
                     if (!chosen.isEmpty())
                         fileEdit->setText(chosen);
                 }));
    form->addRow(QStringLiteral("Пароль захисту ключа:"), passwordEdit);
    form->addRow(Buttons(&dialog));
    // An accepted dialog with an empty file name counts as cancelled, and neither buffer is
    // written.
    if (dialog.exec() != QDialog::Accepted || fileEdit->text().isEmpty())
        return kCancelled;
    // The password is copied only if the file name fit. If either text is too long the answer is
    // kCancelled, though the key file buffer may already hold the new name.
    const bool copied = CopyOut(fileEdit->text(), keyFile, keyFileSize) &&
                        CopyOut(passwordEdit->text(), password, passwordSize);
    // The typed password is cleared from the edit before the dialog is destroyed.
    passwordEdit->clear();
    return copied ? kAccepted : kCancelled;
}

void ShowError(const char* text)
{
    if (!HasApplication())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Зчитування особистого ключа"), QString::fromUtf8(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("EUStandInErrorBox"));
    // Plain text format shows markup-like characters in a library message literally.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int EditFolder(const char* current, char* folder, std::size_t folderSize)
{
    if (!HasApplication())
        return kNoDialog;
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("EUStandInSettingsDialog"));
    dialog.setWindowTitle(QStringLiteral("Параметри криптографічної бібліотеки"));
    auto* folderEdit = new QLineEdit(QString::fromUtf8(current), &dialog);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Каталог файлів особистих ключів:"),
                 PathRow(&dialog, folderEdit, [&] {
                     // Browsing starts from the folder currently typed in the edit, not from the
                     // one passed in.
                     const QString chosen = QFileDialog::getExistingDirectory(
                         &dialog, QStringLiteral("Каталог файлів особистих ключів"),
                         folderEdit->text());
                     if (!chosen.isEmpty())
                         folderEdit->setText(chosen);
                 }));
    form->addRow(Buttons(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return kCancelled;
    // A folder too long for the caller's buffer is reported as cancelled.
    return CopyOut(folderEdit->text(), folder, folderSize) ? kAccepted : kCancelled;
}

}  // namespace

int EUStandInAskKey(const char* startFolder, char* keyFile, std::size_t keyFileSize, char* password,
                    std::size_t passwordSize)
{
    // No exception may cross the C entry into the library, so any exception becomes kCancelled.
    try {
        return AskKey(startFolder, keyFile, keyFileSize, password, passwordSize);
    } catch (...) {
        return kCancelled;
    }
}

void EUStandInShowError(const char* text)
{
    // The error box has no answer to return, so an exception is only swallowed.
    try {
        ShowError(text);
    } catch (...) {
    }
}

int EUStandInEditFolder(const char* current, char* folder, std::size_t folderSize)
{
    try {
        return EditFolder(current, folder, folderSize);
    } catch (...) {
        return kCancelled;
    }
}
