// Step 1's crypto area against the stand-in crypto library, driven through its
// control file: initialisation, key reading and discarding, the settings
// dialog, an encrypted envelope to the finish, the release at close. These
// tests look at the window's state; the order of the library's calls is the
// crypto session's and is checked in its own tests.
#include "WindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

using namespace fixture;
using varnok::dialogs::AnsweredMessage;

namespace {
const QString kWaiting = QStringLiteral("Зачекайте, йде ініціалізація криптографічної бібліотеки...");
const QString kInitFailed = QStringLiteral("Помилка ініціалізація криптографічної бібліотеки");
const QString kLoadFailed = QStringLiteral("Виникла помилка при завантаженні криптографічної бібліотеки");
const QStringList kKeyControls{"PrivKeyLabel", "PrivKeyNeededLabel", "ReadKeyButton", "CryptoInfoLabel",
                               "IITConfigButton"};
}  // namespace

class CryptoTest : public WindowTest {
    Q_OBJECT

    // Rewrites the control file: the call log, the demo key without dialogs,
    // the library's settings kept here, and `extra` lines.
    void Control(const QStringList& extra = {})
    {
        QStringList lines{"log=" + Path("calls.log"), "keyfile=" VARNOK_EXAMPLES_DIR "/demo-key.p12",
                          "passwordfile=" + Path("password.txt"), "settingsfile=" + Path("settings.ini")};
        WriteFile(DirPath(), "control.txt", (lines + extra).join(u'\n').toUtf8());
    }

    // The library calls logged since the last look, one text for readable failures.
    QString Calls()
    {
        QFile log(Path("calls.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QString calls = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts).join(" | ");
        log.close();
        log.remove();
        return calls;
    }

    static QString Joined(const QStringList& calls) { return calls.join(" | "); }

    QStringList ShownControls()
    {
        QStringList shown;
        for (const QString& name : kKeyControls + QStringList{"CryptoLabel"})
            if (Shown(Window(), name))
                shown << name;
        return shown;
    }

    // Selects "файл зашифровано" expecting the initialisation to succeed.
    void SelectEncrypted()
    {
        Click(Window(), "EncButton");
        QCOMPARE(ShownControls(), kKeyControls);
    }

    // The stand-in reads its control file from the test's folder.
    void BeforeWindow() override
    {
        WriteFile(DirPath(), "password.txt", "varnok-demo\n");
        qputenv("EUSTANDIN_CONTROL", Path("control.txt").toUtf8());
        Control();
    }

    void WindowShown() override { SetText(Window(), "InXMLFilename", VARNOK_EXAMPLES_DIR "/sample-envelope.enc"); }

    void WindowClosed() override { Calls(); }

private slots:
    void initialisationFailures_data()
    {
        QTest::addColumn<QString>("forced");
        QTest::addColumn<QString>("message");
        QTest::newRow("EUInitialize") << "result.EUInitialize=5" << kLoadFailed + ": 5";
        QTest::newRow("EUInitialize, a code above 2^31") << "result.EUInitialize=4294967295" << kLoadFailed + ": 4294967295";
        QTest::newRow("EUGetModeSettings") << "result.EUGetModeSettings=1" << kLoadFailed;
        QTest::newRow("EUSetModeSettings")
            << "result.EUSetModeSettings=1"
            << "Помилка встановлення параметрів взаємодії з серверами ЦСК";
    }

    void initialisationFailures()
    {
        QFETCH(QString, forced);
        QFETCH(QString, message);
        Control({forced});
        varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
        Click(Window(), "EncButton");
        const auto shown = varnok::dialogs::TakeAnsweredMessages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.front().title, QStringLiteral("Помилка"));
        QCOMPARE(shown.front().text, message);
        QCOMPARE(ShownControls(), QStringList{"CryptoLabel"});
        QCOMPARE(Text(Window(), "CryptoLabel"), kInitFailed);
        QVERIFY(!Enabled(Window(), "NextButton"));
        QVERIFY(!Window().Crypto().CryptoInitialized());

        // "файл не зашифровано" hides the status line and, with the file named, the step is ready.
        Click(Window(), "NotEncButton");
        QCOMPARE(ShownControls(), QStringList{});
        QVERIFY(Enabled(Window(), "NextButton"));
    }

    void retryAfterFailure()
    {
        Control({"result.EUInitialize=7"});
        varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
        Click(Window(), "EncButton");
        QCOMPARE(varnok::dialogs::TakeAnsweredMessages().size(), 1);
        QVERIFY(Window().Crypto().CryptoLoaded());
        Control();
        Click(Window(), "NotEncButton");
        SelectEncrypted();
        QCOMPARE(Text(Window(), "PrivKeyNeededLabel"), QStringLiteral("потребує зчитування"));
        QVERIFY(Enabled(Window(), "ReadKeyButton"));
        QVERIFY(Window().Crypto().CryptoInitialized());
    }

    // The waiting text stands while the library initialises.
    void waitingTextDuringInitialisation()
    {
        QString duringInit;
        QVERIFY(!Shown(Window(), "CryptoLabel"));
        Control({"result.EUInitialize=1"});
        DialogWatcher::Instance().ExpectDialog([&](QDialog& box) { box.accept(); });
        // The real box shows while the status line already reports the failure;
        // what the line said before is seen through a paint of the line.
        auto* label = Find<QLabel>(Window(), "CryptoLabel");
        struct PaintSpy : QObject {
            QString* seen;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint && seen->isEmpty())
                    *seen = static_cast<QLabel*>(watched)->text();
                return false;
            }
        } spy;
        spy.seen = &duringInit;
        label->installEventFilter(&spy);
        Click(Window(), "EncButton");
        label->removeEventFilter(&spy);
        QCOMPARE(duringInit, kWaiting);
        QCOMPARE(label->text(), kInitFailed);
        QVERIFY(!DialogWatcher::Instance().ExpectationPending());
    }

    void keyReadAndKept()
    {
        SelectEncrypted();
        QVERIFY(!Enabled(Window(), "NextButton"));
        Calls();
        Click(Window(), "ReadKeyButton");
        QCOMPARE(Text(Window(), "PrivKeyNeededLabel"), QStringLiteral("зчитано"));
        QVERIFY(!Enabled(Window(), "ReadKeyButton"));
        QVERIFY(Enabled(Window(), "NextButton"));
        QVERIFY(Window().Crypto().PrivateKeyRead());

        // Back and forth between the radio buttons: no library call at all, the key stays.
        Calls();
        Click(Window(), "NotEncButton");
        QCOMPARE(ShownControls(), QStringList{});
        Click(Window(), "EncButton");
        QCOMPARE(ShownControls(), kKeyControls);
        QCOMPARE(Text(Window(), "PrivKeyNeededLabel"), QStringLiteral("зчитано"));
        QVERIFY(!Enabled(Window(), "ReadKeyButton"));
        QVERIFY(Enabled(Window(), "NextButton"));
        QCOMPARE(Calls(), Joined(QStringList{}));
        // The key label and its state stand side by side without overlapping.
        QVERIFY(Find(Window(), "PrivKeyLabel")->geometry().right() < Find(Window(), "PrivKeyNeededLabel")->x());
        if (const QString shots = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR"); !shots.isEmpty())
            QVERIFY(Window().grab().save(shots + QStringLiteral("/step1-key.png")));

        // The key controls join the tab order between the radio buttons and the bottom band.
        QCOMPARE(TabRing(Window(), "InXMLFilename").join(u' '),
                 (QStringList{"InXMLFilename", "InXMLFilenameBrowse", "NotEncButton", "EncButton", "ReadKeyButton",
                              "IITConfigButton", "BackButton", "NextButton", "CancelButton", "StepButton1",
                              "StepButton2", "StepButton3", "StepButton4"}
                      .join(u' ')));
    }

    void keyButtonOutcomes_data()
    {
        QTest::addColumn<QString>("forced");
        QTest::newRow("key dialog cancelled") << "result.EUGetPrivateKeyMedia=3";
        QTest::newRow("key not readable") << "result.EUReadPrivateKey=5";
        QTest::newRow("a key held: discarded") << "result.EUIsPrivateKeyReaded=1";
    }

    // Every press that leaves no key: "потребує зчитування", the button enabled,
    // Next disabled, no message of the program's own.
    void keyButtonOutcomes()
    {
        QFETCH(QString, forced);
        SelectEncrypted();
        Control({forced});
        Click(Window(), "ReadKeyButton");
        QVERIFY(!Window().Crypto().PrivateKeyRead());
        QCOMPARE(Text(Window(), "PrivKeyNeededLabel"), QStringLiteral("потребує зчитування"));
        QVERIFY(Enabled(Window(), "ReadKeyButton"));
        QVERIFY(!Enabled(Window(), "NextButton"));
        QCOMPARE(varnok::dialogs::TakeAnsweredMessages().size(), 0);
        QCOMPARE(DialogWatcher::Instance().TakeUnexpected(), QStringList());
    }

    void settingsDialog()
    {
        if (!VARNOK_STANDIN_HAS_OPENSSL)
            QSKIP("the stand-in of the Windows build shows no dialogs");
        SelectEncrypted();
        Calls();
        QString title;
        DialogWatcher::Instance().ExpectDialog([&](QDialog& dialog) {
            title = dialog.windowTitle();
            dialog.reject();
        });
        Click(Window(), "IITConfigButton");
        QVERIFY(!title.isEmpty());
    }

    void encryptedEnvelopeToFinish()
    {
        // The stand-in without OpenSSL hands back the plain sample instead.
        if (!VARNOK_STANDIN_HAS_OPENSSL)
            Control({"develop.output=" VARNOK_EXAMPLES_DIR "/sample-envelope.xml"});
        SelectEncrypted();
        Click(Window(), "ReadKeyButton");
        NextWithoutMessage(Window());
        QCOMPARE(Window().CurrentStep(), 2);
        QVERIFY(Text(Window(), "xmlid") != QStringLiteral("---"));
        NextWithoutMessage(Window());
        QVERIFY(QDir().mkdir(Path("out")));
        SetText(Window(), "OutDirectoryEdit", Path("out"));
        NextWithoutMessage(Window());
        QCOMPARE(Window().CurrentStep(), 4);
        QVERIFY(!QDir(Path("out")).isEmpty());
        Find<QCheckBox>(Window(), "OpenDirCheckBox")->setChecked(false);
        Click(Window(), "NextButton");
        QVERIFY(!Window().isVisible());
        QVERIFY(!Window().Crypto().PrivateKeyRead());
        QVERIFY(!Window().Crypto().CryptoLoaded());
    }

    void decryptionFailureStaysOnStep1()
    {
        SelectEncrypted();
        Click(Window(), "ReadKeyButton");
        SetText(Window(), "InXMLFilename", VARNOK_EXAMPLES_DIR "/sample-envelope.xml");
        const AnsweredMessage shown = NextWithMessage(Window());
        QCOMPARE(shown.title, QStringLiteral("Помилка"));
        // The library's own text for data that is not enveloped (or, from the
        // stand-in without OpenSSL, for any data it is not told to fake), and
        // since the file is XML text, the other choice.
        const QString refusal = VARNOK_STANDIN_HAS_OPENSSL ? QStringLiteral("Дані не є зашифрованими даними")
                                                           : QStringLiteral("Операція не підтримується");
        QCOMPARE(shown.text, refusal + QStringLiteral("\nСхоже, що файл не зашифровано: оберіть «файл не зашифровано»."));
        QCOMPARE(Window().CurrentStep(), 1);
        QVERIFY(Window().Crypto().PrivateKeyRead());
    }

    void justgoRefusals_data()
    {
        QTest::addColumn<QString>("forced");
        QTest::addColumn<QString>("message");
        QTest::newRow("library not initialised")
            << "result.EUInitialize=1"
            << "Криптографічну бібліотеку не ініціалізовано";
        QTest::newRow("no key read") << ""
                                     << "Особистий ключ не зчитано";
    }

    void justgoRefusals()
    {
        QFETCH(QString, forced);
        QFETCH(QString, message);
        Control({forced});
        if (!forced.isEmpty())
            varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
        Click(Window(), "EncButton");
        varnok::dialogs::TakeAnsweredMessages();
        QVERIFY(!Enabled(Window(), "NextButton"));
        Click(Window(), "StepButton1");
        Calls();
        const AnsweredMessage shown = NextWithMessage(Window());
        QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
        QCOMPARE(Window().CurrentStep(), 1);
        QCOMPARE(Calls(), Joined(QStringList{}));
    }

    void releaseAtClose_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("keyRead");
        QTest::newRow("crypto never used") << false << false;
        QTest::newRow("initialised, no key") << true << false;
        QTest::newRow("key read") << true << true;
    }

    void releaseAtClose()
    {
        QFETCH(bool, encrypted);
        QFETCH(bool, keyRead);
        Click(Window(), "NotEncButton");
        if (encrypted)
            SelectEncrypted();
        if (keyRead)
            Click(Window(), "ReadKeyButton");
        QCOMPARE(Window().Crypto().PrivateKeyRead(), keyRead);
        Click(Window(), "CancelButton");
        QVERIFY(!Window().isVisible());
        QVERIFY(!Window().Crypto().PrivateKeyRead());
        QVERIFY(!Window().Crypto().CryptoLoaded());
        QVERIFY(!Window().Crypto().CryptoInitialized());
    }
};

int main(int argc, char** argv)
{
    CryptoTest test;
    return RunTests(test, argc, argv);
}

#include "CryptoTest.moc"
