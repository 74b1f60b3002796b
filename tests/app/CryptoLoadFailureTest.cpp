// A crypto library in "iit64" that lacks an entry point cannot be loaded; the
// status line says which file was loaded, the tooltip what it lacks.
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QDir>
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
        const QStringList status = Text(window, "CryptoLabel").split(u'\n');
        QCOMPARE(status.size(), 2);
        QCOMPARE(status[0], QStringLiteral("Помилка ініціалізація криптографічної бібліотеки"));
        // The label shows the path cut in the middle to its width; the tooltip
        // holds it whole with the reason.
        const QStringList tip = Find(window, "CryptoLabel")->toolTip().split(u'\n');
        QCOMPARE(tip.size(), 2);
        const QString reason = QStringLiteral(": EUGetFileSigner not exported");
        QVERIFY2(tip[1].endsWith(reason), qPrintable(tip[1]));
        const QString path = tip[1].chopped(reason.size());
        const QString library = QDir::fromNativeSeparators(path);
        QVERIFY2(library.startsWith(QCoreApplication::applicationDirPath() + QStringLiteral("/iit64/")) && library.contains(QStringLiteral("EUSignCP")),
                 qPrintable(library));
        QCOMPARE(status[1], Find(window, "CryptoLabel")->fontMetrics().elidedText(path, Qt::ElideMiddle, 481));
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
