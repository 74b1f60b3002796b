// No crypto library beside the program: the status line names the one path
// tried, beside the program, whether or not the working folder is the
// program's (a library there is never taken).
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QDir>

using namespace fixture;

class CryptoMissingTest : public WindowTest {
    Q_OBJECT

private slots:
    void eachPathTriedIsNamedOnce_data()
    {
        QTest::addColumn<bool>("workInProgramFolder");
        QTest::newRow("working folder elsewhere") << false;
        QTest::newRow("working folder is the program's") << true;
    }

    void eachPathTriedIsNamedOnce()
    {
        QFETCH(bool, workInProgramFolder);
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workInProgramFolder ? QCoreApplication::applicationDirPath() : DirPath()));
        varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
        Click(Window(), "EncButton");
        QVERIFY(QDir::setCurrent(working));
        QCOMPARE(varnok::dialogs::TakeAnsweredMessages().size(), 1);
        const QStringList status = Text(Window(), "CryptoLabel").split(u'\n');
        QCOMPARE(status.size(), 2);
        QCOMPARE(status[0], QStringLiteral("Помилка ініціалізація криптографічної бібліотеки"));
        const QStringList tip = Find(Window(), "CryptoLabel")->toolTip().split(u'\n');
        QCOMPARE(tip.size(), 2);
        for (const QString& line : tip.mid(1))
            QVERIFY2(line.contains(QStringLiteral("iit64")), qPrintable(line));
    }
};

int main(int argc, char** argv)
{
    CryptoMissingTest test;
    return RunTests(test, argc, argv);
}

#include "CryptoMissingTest.moc"
