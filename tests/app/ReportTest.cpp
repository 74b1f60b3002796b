// The general error report and the real boxes and dialogs behind the hooks.
#include "WindowFixture.h"

#include "VarnokApplication.h"

#include <QDir>
#include <QFileDialog>
#include <QTableWidget>

#include <stdexcept>

using namespace fixture;

namespace {

// An object whose handler of user events throws, as a faulty handler would.
class ThrowingObject : public QObject {
public:
    // Throws only for QEvent::User, so the test can trigger the failure on demand with a single
    // sendEvent while every other event still reaches QObject::event.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Неочікувана помилка обробника");
        return QObject::event(event);
    }
};

}  // namespace

class ReportTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // Runs after each test and fails it if any dialog appeared without an expectation, if a queued
    // message answer was never used, or if an ExpectDialog handler was never consumed.
    void cleanup()
    {
        QCOMPARE(DialogWatcher::Instance().TakeUnexpected(), QStringList());
        QVERIFY(!varnok::dialogs::HooksPending());
        QVERIFY(!DialogWatcher::Instance().ExpectationPending());
    }

    // The rows show the rule: a message ending in a letter, digit or slash gains a full stop,
    // while one already ending in a full stop, ')', '!' or a blank, or an empty message, is shown
    // unchanged.
    void reportText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Помилка конвертації"
                                << "Помилка конвертації.";
        QTest::newRow("digit (code 48 and above)") << "код 12"
                                                   << "код 12.";
        QTest::newRow("slash (code 47)") << "шлях /"
                                         << "шлях /.";
        QTest::newRow("full stop itself (46)") << "Кінець."
                                               << "Кінець.";
        QTest::newRow("closing bracket (41)") << "значення (1)"
                                              << "значення (1)";
        QTest::newRow("exclamation mark (33)") << "Увага!"
                                               << "Увага!";
        QTest::newRow("blank") << "text "
                               << "text ";
        QTest::newRow("empty") << ""
                               << "";
    }

    void reportText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(varnok::ErrorReportText(message), shown);
    }

    // An exception from an event handler is caught by the application, shown,
    // and the loop goes on.
    void exceptionFromAnEventHandler()
    {
        ThrowingObject object;
        // The answer must be queued before sending, because the report box is raised inside
        // sendEvent and would otherwise block.
        varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
        QEvent event(QEvent::User);
        // sendEvent returns false because the application catches the exception and reports the
        // event as unhandled instead of letting it propagate.
        QVERIFY(!QCoreApplication::sendEvent(&object, &event));
        const auto shown = varnok::dialogs::TakeAnsweredMessages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.front().icon, QMessageBox::Critical);
        QCOMPARE(shown.front().title, varnok::kApplicationTitle);
        // The trailing full stop comes from ErrorReportText, since the thrown text ends in a
        // letter.
        QCOMPARE(shown.front().text, QStringLiteral("Неочікувана помилка обробника."));
    }

    // An unconvertible "branch_sum" escapes the work of step 3 and reaches the
    // general report; the window stays on step 2 with the rows filled so far.
    void conversionErrorFromStep3()
    {
        QVERIFY(dir_.isValid());
        varnok::EnvelopeModel model = SmallEnvelope();
        // A sum that is not a number makes the conversion done on leaving step 2 throw.
        model.lists[1].branch_sum = QStringLiteral("12x");
        TMainForm window;
        window.show();
        SetText(window, "InXMLFilename", WriteFile(dir_.path(), "bad-sum.xml", varnok::BuildEnvelope(model)));
        Click(window, "NotEncButton");
        // Step 1 to step 2 must pass without any box, so the failure is known to come from the
        // next click.
        NextWithoutMessage(window);
        // Snapshot taken before the failing click, to prove the frame is left exactly as it was.
        const FrameState before = Frame(window);

        varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
        Click(window, "NextButton");
        const auto shown = varnok::dialogs::TakeAnsweredMessages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.front().icon, QMessageBox::Critical);
        QCOMPARE(shown.front().title, varnok::kApplicationTitle);
        QVERIFY(!shown.front().text.isEmpty());
        // The shown text is already in final form: running it through ErrorReportText again
        // changes nothing.
        QCOMPARE(varnok::ErrorReportText(shown.front().text), shown.front().text);
        QCOMPARE(Frame(window), before);
        QCOMPARE(window.CurrentStep(), 2);
        // The grid keeps the rows filled before the throw; cell (0,0) still holds the first list's
        // branch number.
        QCOMPARE(Find<QTableWidget>(window, "ColumnGrid")->item(0, 0)->text(), model.lists[0].branch_num);
        // The busy cursor set for the work is restored even though the work ended in an exception.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // The window goes on: Back still works.
        Click(window, "BackButton");
        QCOMPARE(window.CurrentStep(), 1);
    }

    // The real error box, open-file dialog and folder dialog, answered once
    // their own event loops run.
    void realBoxesAndDialogs()
    {
        QVERIFY(dir_.isValid());
        const QString file = WriteFile(dir_.path(), "picked.xml", "<x/>");
        TMainForm window;
        window.show();

        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The handler runs only after ShowError's box has entered its own event loop, so ShowError
        // returns only once Ok has been clicked.
        DialogWatcher::Instance().ExpectDialog([&](QDialog& dialog) {
            auto& box = dynamic_cast<QMessageBox&>(dialog);
            title = box.windowTitle();
            text = box.text();
            icon = box.icon();
            box.button(QMessageBox::Ok)->click();
        });
        window.ShowError(QStringLiteral("Перше повідомлення: з двокрапкою"));
        QCOMPARE(title, QStringLiteral("Помилка"));
        QCOMPARE(text, QStringLiteral("Перше повідомлення: з двокрапкою"));
        // ShowError uses a Warning icon and the fixed title "Помилка", and it appends no full
        // stop, unlike the Critical general report.
        QCOMPARE(icon, QMessageBox::Warning);

        DialogWatcher::Instance().ExpectDialog([&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            QCOMPARE(files.fileMode(), QFileDialog::ExistingFile);
            QCOMPARE(files.nameFilters(), QStringList{QStringLiteral("All Files (*)")});
            files.selectFile(file);
            static_cast<QDialog&>(files).accept();
        });
        Find<PathEdit>(window, "InXMLFilename")->BrowseAction()->trigger();
        // The edit shows the chosen path with native separators.
        QCOMPARE(Text(window, "InXMLFilename"), QDir::toNativeSeparators(file));

        DialogWatcher::Instance().ExpectDialog([&](QDialog& dialog) {
            auto& folders = dynamic_cast<QFileDialog&>(dialog);
            title = folders.windowTitle();
            folders.setDirectory(dir_.path());
            folders.selectFile(dir_.path());
            static_cast<QDialog&>(folders).accept();
        });
        Find<PathEdit>(window, "OutDirectoryEdit")->BrowseAction()->trigger();
        QCOMPARE(title, QStringLiteral("Оберіть папку для збереження"));
        // Compared as QDir so separator and trailing-slash differences do not matter.
        QCOMPARE(QDir(Text(window, "OutDirectoryEdit")), QDir(dir_.path()));

        // A cancelled dialog leaves the name as it was.
        DialogWatcher::Instance().ExpectDialog([](QDialog& dialog) { dialog.reject(); });
        Find<PathEdit>(window, "InXMLFilename")->BrowseAction()->trigger();
        QCOMPARE(Text(window, "InXMLFilename"), QDir::toNativeSeparators(file));
    }
};

// RunTests builds the application and installs the dialog watcher before the tests run.
int main(int argc, char** argv)
{
    ReportTest test;
    return RunTests(test, argc, argv);
}

#include "ReportTest.moc"
