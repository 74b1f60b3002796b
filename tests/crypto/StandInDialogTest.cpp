// The stand-in's own Qt dialogs, shown while its UI mode is on when the
// process runs a QApplication: key file and password, and its settings.

#include "ControlFile.h"
#include "TestPlatform.h"

#include <varnok/CryptoSession.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using cryptotest::ControlFile;
using varnok::KeyButtonOutcome;

namespace {

// Answers the next modal dialog named `name` once it is shown.
void AnswerDialog(const QString& name, std::function<void(QDialog&)> answer)
{
    // The answer must be armed before the call that opens the dialog, because that call only
    // returns once the dialog is closed; the timer checks every 10 ms from the event loop that
    // runs while the dialog is open.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, name, answer] {
        // Ticks that find no modal widget, or one with another object name, such as the error box
        // while a key dialog is awaited, do nothing, so the timer can wait through other dialogs.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != name)
            return;
        // The timer is stopped and scheduled for deletion before answering, so each call answers
        // at most one dialog.
        timer->stop();
        timer->deleteLater();
        answer(*dialog);
    });
    timer->start(10);
}

void SetField(QDialog& dialog, const char* field, const QString& text)
{
    // A missing field fails the test; ASSERT only returns from SetField, so the caller still goes
    // on to accept or reject the dialog.
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(text);
}

std::string Example(const std::string& name)
{
    // Data files lie beside the test program, in the folder ProgramFolder reports.
    return cryptotest::ProgramFolder() + "/" + name;
}

TEST(StandInDialogs, KeyDialogReadsTheKeyAndCancelReadsNothing)
{
    ControlFile control;
    // The control file gives the library a settings file under the control's own path, so settings
    // written here do not come from other runs.
    control.Write({"settingsfile=" + control.Path("settings.ini")});
    varnok::CryptoSession session;
    // Errors come back as text; an empty string means success, as with DevelopData below.
    ASSERT_EQ(session.InitCrypto(), QString());

    AnswerDialog(QStringLiteral("EUStandInKeyDialog"), [](QDialog& dialog) {
        SetField(dialog, "keyFileEdit", QString::fromStdString(Example("demo-key.p12")));
        SetField(dialog, "passwordEdit", QStringLiteral("varnok-demo"));
        dialog.accept();
    });
    EXPECT_EQ(session.PressReadKey(), KeyButtonOutcome::Read);

    const QByteArray enveloped =
        QByteArray::fromStdString(cryptotest::ReadFile(Example("sample-envelope.enc")));
    QByteArray decrypted;
    EXPECT_EQ(session.DevelopData(enveloped, decrypted), QString());
    EXPECT_EQ(decrypted.toStdString(), cryptotest::ReadFile(Example("sample-envelope.xml")));

    // With a key already read, the next press discards it without a dialog, since no answer is
    // armed for it; the press after that is cancelled and leaves no key read.
    EXPECT_EQ(session.PressReadKey(), KeyButtonOutcome::Discarded);
    AnswerDialog(QStringLiteral("EUStandInKeyDialog"), [](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(session.PressReadKey(), KeyButtonOutcome::NotRead);
    // The password typed into the dialog must never appear in the control file's log.
    EXPECT_EQ(control.LogText().find("varnok-demo"), std::string::npos);
}

// A wrong password is reported in the library's own box, with its own text,
// and the next key dialog offers the file chosen last.
TEST(StandInDialogs, WrongPasswordIsReportedAndTheKeyFileKept)
{
    ControlFile control;
    control.Write({"settingsfile=" + control.Path("settings.ini")});
    varnok::CryptoSession session;
    ASSERT_EQ(session.InitCrypto(), QString());
    const QString keyFile = QString::fromStdString(Example("demo-key.p12"));

    AnswerDialog(QStringLiteral("EUStandInKeyDialog"), [&](QDialog& dialog) {
        // The first key dialog of a fresh session offers no key file.
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("keyFileEdit"))->text(), QString());
        SetField(dialog, "keyFileEdit", keyFile);
        SetField(dialog, "passwordEdit", QStringLiteral("not-the-password"));
        dialog.accept();
    });
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Both answers are armed before the one press: the error box appears after the key dialog
    // closes but before the press returns, and each timer ignores the other's dialog by name.
    AnswerDialog(QStringLiteral("EUStandInErrorBox"), [&](QDialog& dialog) {
        // The error box is a QMessageBox, so the cast gives access to the text and the text format
        // it was shown with.
        auto& box = static_cast<QMessageBox&>(dialog);
        shown = box.text();
        format = box.textFormat();
        box.accept();
    });
    EXPECT_EQ(session.PressReadKey(), KeyButtonOutcome::NotRead);
    EXPECT_EQ(shown, QStringLiteral("Невірний пароль або файл не містить особистого ключа"));
    // Plain text means the library's message is shown as it is and never read as rich text.
    EXPECT_EQ(format, Qt::PlainText);

    QString offered;
    AnswerDialog(QStringLiteral("EUStandInKeyDialog"), [&](QDialog& dialog) {
        // Only the password is set, so a successful read shows that the offered file name is the
        // one kept from the failed attempt.
        offered = dialog.findChild<QLineEdit*>(QStringLiteral("keyFileEdit"))->text();
        SetField(dialog, "passwordEdit", QStringLiteral("varnok-demo"));
        dialog.accept();
    });
    EXPECT_EQ(session.PressReadKey(), KeyButtonOutcome::Read);
    EXPECT_EQ(offered, keyFile);
}

TEST(StandInDialogs, SettingsDialogKeepsTheKeyFolder)
{
    ControlFile control;
    const std::string settings = control.Path("settings.ini");
    control.Write({"settingsfile=" + settings});
    varnok::CryptoSession session;
    ASSERT_EQ(session.InitCrypto(), QString());

    AnswerDialog(QStringLiteral("EUStandInSettingsDialog"), [](QDialog& dialog) {
        SetField(dialog, "folderEdit", QStringLiteral("/srv/ключі"));
        dialog.accept();
    });
    session.ShowLibrarySettings();
    // Accepting the settings dialog writes the folder into the settings file as a keyfolder= line,
    // non-ASCII letters included.
    EXPECT_NE(cryptotest::ReadFile(settings).find("keyfolder=/srv/ключі\n"), std::string::npos);

    // The reopened dialog must show the saved folder; an edit followed by reject must leave the
    // file unchanged.
    AnswerDialog(QStringLiteral("EUStandInSettingsDialog"), [](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("folderEdit"));
        EXPECT_EQ(edit->text(), QStringLiteral("/srv/ключі"));
        edit->setText(QStringLiteral("/elsewhere"));
        dialog.reject();
    });
    session.ShowLibrarySettings();
    EXPECT_NE(cryptotest::ReadFile(settings).find("keyfolder=/srv/ключі\n"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv)
{
    // The QApplication must exist before any test creates a timer or dialog, and it lives for the
    // whole run.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
