// A crypto library in "iit64" that lacks an entry point cannot be loaded.
#include "WindowFixture.h"

#include <QFile>

using namespace fixture;

class CryptoLoadFailureTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void loadFailureThenClose()
    {
        QVERIFY(dir_.isValid());
        WriteFile(dir_.path(), "control.txt", ("log=" + dir_.filePath("calls.log")).toUtf8());
        qputenv("EUSTANDIN_CONTROL", dir_.filePath("control.txt").toUtf8());
        TMainForm window;
        window.show();
        varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
        Click(window, "EncButton");
        const auto shown = varnok::dialogs::TakeAnsweredMessages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.front().text, QStringLiteral("Виникла помилка при завантаженні криптографічної бібліотеки"));
        QCOMPARE(Text(window, "CryptoLabel"), QStringLiteral("Помилка ініціалізація криптографічної бібліотеки"));
        QVERIFY(Shown(window, "CryptoLabel"));
        QVERIFY(!Shown(window, "ReadKeyButton"));
        QVERIFY(!window.Crypto().CryptoLoaded());
        window.close();
        QVERIFY(!QFile::exists(dir_.filePath("calls.log")));
    }
};

int main(int argc, char** argv)
{
    CryptoLoadFailureTest test;
    return RunTests(test, argc, argv);
}

#include "CryptoLoadFailureTest.moc"
