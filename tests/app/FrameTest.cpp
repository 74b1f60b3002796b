// The wizard frame with plain envelopes: start state, readiness, the road from
// step 1 to the finish, failures, moves back and forth, refusals, layout.
#include "WindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QRadioButton>
#include <QTableWidget>
#include <QOperatingSystemVersion>
#include <QUrl>

#include <algorithm>

using namespace fixture;
using varnok::dialogs::AnsweredMessage;

// Registers FrameState with Qt's meta-type system so that it can be held in a QVariant, which
// QTest::addColumn needs for any type used as a data column.
Q_DECLARE_METATYPE(FrameState)

namespace {

// What QFile::link makes on Windows is a shortcut, a file of its own rather
// than a link the file system follows.
const bool kFileSystemLinks = QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows;

// Captions each page should show, numbered like the step buttons; the FrameState values below
// compare against them.
const QString kStep1Caption = QStringLiteral("1. Вхідні параметри");
const QString kStep2Caption = QStringLiteral("2. Інформація про файл");
const QString kStep3Caption = QStringLiteral("3. Збереження даних");
const QString kStep4Caption = QStringLiteral("4. Завершення");

}  // namespace

// QtTest runs each private slot as a test function, and a slot named X_data supplies the named
// rows that X reads with QFETCH.
class FrameTest : public WindowTest {
    Q_OBJECT

    // Names `file`, marks it plain and goes through Next to step 3.
    void ReachStep3(const QString& file)
    {
        // Step 1 needs both a name and a radio choice before Next is enabled, as the "existing
        // file, no radio" row of stepOneReadiness shows, so both are set before the first Next.
        SetText(Window(), "InXMLFilename", file);
        Click(Window(), "NotEncButton");
        // Two Nexts are needed: the first opens the envelope and shows step 2, and the second
        // reads the table of lists and shows step 3.
        NextWithoutMessage(Window());
        NextWithoutMessage(Window());
        QCOMPARE(Window().CurrentStep(), 3);
    }

    // An edit marked for keeping Next disabled has a red frame and gives the
    // reason, then the name, as its tooltip; an unmarked one has neither.
    void CheckHint(const char* edit, const QString& hint, const QString& name)
    {
        QWidget* control = Find(Window(), edit);
        // An empty hint means no tooltip at all, not a lone newline; otherwise, for example,
        // "missing:" and "/tmp/x.xml" give "missing:\n/tmp/x.xml".
        QCOMPARE(control->toolTip(), hint.isEmpty() ? QString() : hint + u'\n' + name);
        // Samples the leftmost pixel at half the height, where the frame is drawn, so the text
        // inside the edit does not affect the colour.
        const QColor frame = control->grab().toImage().pixelColor(0, control->height() / 2);
        // Strongly red means red above 150 with green and blue both below 80; a plain frame's grey
        // fails the green and blue limits.
        const bool red = frame.red() > 150 && frame.green() < 80 && frame.blue() < 80;
        // The frame's colour name is printed on failure, so a wrong theme colour can be seen in
        // the log.
        QVERIFY2(red == !hint.isEmpty(), qPrintable(frame.name()));
    }

    QString SmallEnvelopeFile()
    {
        // Always writes env.xml in the test folder; callers that ignore the returned path still
        // rely on that file existing under that name.
        return WriteFile(DirPath(), QStringLiteral("env.xml"), varnok::BuildEnvelope(SmallEnvelope()));
    }

private slots:
    void startState()
    {
        // At the start only step button 1 is enabled and both flags are false, because no file or
        // radio choice has been given yet.
        const FrameState expected{"Step1", kStep1Caption, "StepButton1", "1", false, false, "Далі >"};
        QCOMPARE(Frame(Window()), expected);
        QCOMPARE(Window().windowTitle(), QStringLiteral("Декодування файлів зі списками на зарахування пенсій"));
        QVERIFY(!Find<QRadioButton>(Window(), "NotEncButton")->isChecked());
        QVERIFY(!Find<QRadioButton>(Window(), "EncButton")->isChecked());
        for (const char* hidden : {"PrivKeyLabel", "PrivKeyNeededLabel", "ReadKeyButton", "CryptoLabel",
                                   "CryptoInfoLabel", "IITConfigButton"})
            QVERIFY2(!Shown(Window(), hidden), hidden);
        QCOMPARE(Find<QLineEdit>(Window(), "InXMLFilename")->placeholderText(), QStringLiteral("оберіть файл"));
        QCOMPARE(Find<QLineEdit>(Window(), "OutDirectoryEdit")->placeholderText(), QStringLiteral("оберіть папку"));
        QVERIFY(!Find<QCheckBox>(Window(), "ECPCheckBox")->isChecked());
        QVERIFY(Find<QCheckBox>(Window(), "OpenDirCheckBox")->isChecked());
        QVERIFY(Enabled(Window(), "CancelButton"));
        // Every value label and the finish label read "---" until an envelope has been opened.
        for (const char* value : {"xmlid", "xmlokvy_name", "xmlfull_sum", "FinishLabel"})
            QCOMPARE(Text(Window(), value), QStringLiteral("---"));
        // No push button may be a default or auto-default button, so Enter is never taken by one;
        // enterPressesNextAndEscapeDoesNothing checks what Enter does instead.
        for (auto* button : Window().findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
        // With no maximize button, the window keeps the fixed size that windowHasItsFixedSize
        // checks.
        QVERIFY(!(Window().windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    // `hint` is the first line of the edit's tooltip when the name keeps Next
    // disabled; the edit then has a red frame.
    void stepOneReadiness_data()
    {
        // Columns: the name to type, the radio button to click (empty for none), whether Next
        // should be enabled, and the hint's first line.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("hint");
        // The two hint prefixes shared by several rows below.
        const QString missing = QStringLiteral("Вхідний файл XML не знайдено:");
        const QString folder = QStringLiteral("Вказано папку, а не файл:");
        QTest::newRow("existing file, plain") << "env.xml"
                                              << "NotEncButton" << true << "";
        // These link rows exist only where QFile::link makes a real link, as kFileSystemLinks
        // decides.
        if (kFileSystemLinks) {
            QTest::newRow("link to a file, plain") << "link.xml"
                                                   << "NotEncButton" << true << "";
        }
        // A valid file with no radio choice keeps Next disabled but shows no hint, since the name
        // itself is fine.
        QTest::newRow("existing file, no radio") << "env.xml"
                                                 << "" << false << "";
        QTest::newRow("empty name, plain") << ""
                                           << "NotEncButton" << false << "";
        QTest::newRow("missing file, plain") << "missing.xml"
                                             << "NotEncButton" << false << missing;
        QTest::newRow("missing file, no radio") << "missing.xml"
                                                << "" << false << missing;
        QTest::newRow("folder, plain") << "folder"
                                       << "NotEncButton" << false << folder;
        if (kFileSystemLinks) {
            QTest::newRow("link to a folder, plain") << "folderlink"
                                                     << "NotEncButton" << false << folder;
        }
        // A name that looks like markup is treated as an ordinary name and is reported missing
        // like any other.
        QTest::newRow("name like markup, plain") << "<b>x</b>"
                                                 << "NotEncButton" << false << missing;
    }

    void stepOneReadiness()
    {
        QFETCH(QString, file);
        QFETCH(QString, radio);
        QFETCH(bool, ready);
        QFETCH(QString, hint);
        // Its path is ignored: the rows name env.xml relative to the test folder.
        SmallEnvelopeFile();
        QVERIFY(QDir(DirPath()).mkdir("folder"));
        if (kFileSystemLinks) {
            // QFile::link takes the target first and the new link's name second.
            QVERIFY(QFile::link(Path("env.xml"), Path("link.xml")));
            QVERIFY(QFile::link(Path("folder"), Path("folderlink")));
        }
        // Only rows that name a radio button click one.
        if (!radio.isEmpty())
            Click(Window(), radio);
        // An empty row is kept empty rather than being built into a path, so it tests an empty
        // edit.
        SetText(Window(), "InXMLFilename", file.isEmpty() ? QString() : Path(file));
        QCOMPARE(Enabled(Window(), "NextButton"), ready);
        // For rows with an empty hint, the name argument is not used by CheckHint.
        CheckHint("InXMLFilename", hint, Path(file));
        // Emptying the name always makes the step incomplete again, without a mark.
        SetText(Window(), "InXMLFilename", QString());
        QVERIFY(!Enabled(Window(), "NextButton"));
        // After emptying, a red mark left by a missing-file row must be cleared as well.
        CheckHint("InXMLFilename", QString(), QString());
    }

    void stepThreeReadiness_data()
    {
        // Columns: the output folder to type, whether Next should be enabled, and the hint's first
        // line.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("hint");
        QTest::newRow("existing folder") << "out" << true << "";
        if (kFileSystemLinks)
            QTest::newRow("link to a folder") << "outlink" << true << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("missing folder") << "missing" << false << "Папку для збереження не знайдено:";
        // env.xml exists because stepThreeReadiness writes it before reaching step 3.
        QTest::newRow("a file") << "env.xml" << false << "Вказано файл, а не папку:";
    }

    void stepThreeReadiness()
    {
        QFETCH(QString, folder);
        QFETCH(bool, ready);
        QFETCH(QString, hint);
        ReachStep3(SmallEnvelopeFile());
        // Step 3 is entered with an empty folder, so Next starts disabled.
        QVERIFY(!Enabled(Window(), "NextButton"));
        QVERIFY(QDir(DirPath()).mkdir("out"));
        if (kFileSystemLinks)
            QVERIFY(QFile::link(Path("out"), Path("outlink")));
        // As in step 1, an empty row stays empty instead of becoming a path.
        SetText(Window(), "OutDirectoryEdit", folder.isEmpty() ? QString() : Path(folder));
        QCOMPARE(Enabled(Window(), "NextButton"), ready);
        CheckHint("OutDirectoryEdit", hint, Path(folder));
    }

    void plainEnvelopeToFinish_data()
    {
        // withData checks the data box and, at the finish, unchecks the open-folder box, so one
        // row covers each setting of both.
        QTest::addColumn<bool>("withData");
        QTest::newRow("lists only, folder opened") << false;
        QTest::newRow("with the data sub-folder, folder not opened") << true;
    }

    void plainEnvelopeToFinish()
    {
        QFETCH(bool, withData);
        const varnok::EnvelopeModel model = SmallEnvelope();
        const QString file = SmallEnvelopeFile();
        const QString out = Path("out");
        QVERIFY(QDir().mkdir(out));

        // Primes the dialog stub's answer, so triggering the browse action fills the edit without
        // a real file dialog.
        varnok::dialogs::SetNextFileName(file);
        Find<PathEdit>(Window(), "InXMLFilename")->BrowseAction()->trigger();
        // The edit shows the chosen path with the platform's native separators.
        QCOMPARE(Text(Window(), "InXMLFilename"), QDir::toNativeSeparators(file));
        Click(Window(), "NotEncButton");
        NextWithoutMessage(Window());
        // Step 2 enables buttons 1 and 2, and both flags are true.
        QCOMPARE(Frame(Window()), (FrameState{"Step2", kStep2Caption, "StepButton2", "12", true, true, "Далі >"}));
        // Each header label paired with the text it should show: the date is shown as dd.MM.yyyy
        // and the sum gets a currency suffix.
        const std::pair<const char*, QString> header[] = {
            {"xmlid", model.id},
            {"xmlokvy_code", model.okvy_code},
            {"xmlokvy_name", model.okvy_name},
            {"xmldate_cr", QStringLiteral("05.03.2024")},
            {"xmlMFO_filia", model.MFO_filia},
            {"xmlfilia_num", model.filia_num},
            {"xmlfilia_name", model.filia_name},
            {"xmlfull_sum", model.full_sum + QStringLiteral(" грн.")},
            {"xmlfull_lines", model.full_lines},
        };
        for (const auto& [label, text] : header)
            QCOMPARE(Text(Window(), label), text);

        NextWithoutMessage(Window());
        QCOMPARE(Frame(Window()), (FrameState{"Step3", kStep3Caption, "StepButton3", "123", true, false, "Далі >"}));
        auto* grid = Find<QTableWidget>(Window(), "ColumnGrid");
        // One row for each of the model's two lists.
        QCOMPARE(grid->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            const varnok::ListFileModel& list = model.lists[row];
            QCOMPARE(grid->item(row, 0)->text(), list.branch_num);
            QCOMPARE(grid->item(row, 2)->text(), list.branch_lines);
            // Every row shows the same payment date in dd.MM.yyyy form.
            QCOMPARE(grid->item(row, 3)->text(), QStringLiteral("07.03.2024"));
            QCOMPARE(grid->item(row, 4)->text(), list.file_name);
            QCOMPARE(grid->item(row, 4)->textAlignment(), int(Qt::AlignCenter));
        }
        // The sum uses the current locale's decimal point, so it reads 12345,67 under a comma
        // locale and 12345.67 under a dot locale.
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("12345") + QLocale().decimalPoint() + QStringLiteral("67"));

        // Chooses the output folder the same way, through the stubbed browse dialog.
        varnok::dialogs::SetNextFileName(out);
        Find<PathEdit>(Window(), "OutDirectoryEdit")->BrowseAction()->trigger();
        Find<QCheckBox>(Window(), "ECPCheckBox")->setChecked(withData);
        QVERIFY(Enabled(Window(), "NextButton"));
        NextWithoutMessage(Window());
        // On step 4 all four step buttons are enabled and Next carries the finishing caption.
        QCOMPARE(Frame(Window()), (FrameState{"Step4", kStep4Caption, "StepButton4", "1234", true, true, "Завершити"}));
        for (const varnok::ListFileModel& list : model.lists) {
            QFile written(out + u'/' + list.file_name);
            QVERIFY(written.open(QIODevice::ReadOnly));
            // Each list is written byte for byte under its own file name directly in the output
            // folder.
            QCOMPARE(written.readAll(), list.content);
        }
        // The data sub-folder's env.xml.2.p7s exists only when the data box was checked.
        QCOMPARE(QFileInfo::exists(out + QStringLiteral("/data/env.xml.2.p7s")), withData);
        // The second line, used only with data, counts three files and ends with a separator after
        // the data folder's path.
        const QString dataLine = QStringLiteral("\nРозпаковано 3 файл(и) в підпапку ") + QDir::toNativeSeparators(out) + QDir::separator() + QStringLiteral("data") + QDir::separator();
        // The first line counts the two lists written into the output folder, given with native
        // separators.
        QCOMPARE(Text(Window(), "FinishLabel"), QStringLiteral("Розпаковано 2 файл(и) в папку ") + QDir::toNativeSeparators(out) + (withData ? dataLine : QString()));

        // FolderCatcher records the folders the window asks to open instead of opening them.
        FolderCatcher catcher;
        Find<QCheckBox>(Window(), "OpenDirCheckBox")->setChecked(!withData);
        // On step 4, Next finishes: the window hides and the output folder is opened only if the
        // open-folder box is checked.
        Click(Window(), "NextButton");
        QVERIFY(!Window().isVisible());
        // The row with data unchecked the box, so no folder is opened; the other row expects
        // exactly the output folder, with native separators.
        QCOMPARE(catcher.opened, withData ? QStringList{} : QStringList{QDir::toNativeSeparators(out)});
    }

    void failureKeepsWindowWhereItWas_data()
    {
        // Columns: the step whose Next fails, and the start of the expected warning text.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("opening an empty file") << 1 << "Вхідний файл XML порожній";
        QTest::newRow("a description that is not gzip")
            << 2 << "Помилковий формат алгоритму архівування даних в XML: ";
        // The message starts with a backslash before "data", doubled here because of the C++
        // escape.
        QTest::newRow("a plain file in place of the data sub-folder") << 3 << "Помилка створення підпапки \\data: ";
    }

    void failureKeepsWindowWhereItWas()
    {
        QFETCH(int, step);
        QFETCH(QString, message);
        varnok::EnvelopeModel model = SmallEnvelope();
        // Step 2 fails because the description is not gzip; the envelope itself still opens at
        // step 1.
        if (step == 2)
            model.packedDescription = QByteArrayLiteral("this is not gzip");
        // Step 1 gets an empty file, while the other steps get a valid envelope.
        const QString file = WriteFile(DirPath(), "env.xml", step == 1 ? QByteArray() : varnok::BuildEnvelope(model));
        SetText(Window(), "InXMLFilename", file);
        Click(Window(), "NotEncButton");
        // Presses Next once for each step before the failing one, so the window rests on that
        // step.
        for (int reached = 1; reached < step; ++reached)
            NextWithoutMessage(Window());
        if (step == 3) {
            QVERIFY(QDir().mkdir(Path("out")));
            // A plain file named data takes the place of the data sub-folder, and the checked data
            // box forces the window to create that sub-folder.
            WriteFile(Path("out"), "data", "a file, not a folder");
            SetText(Window(), "OutDirectoryEdit", Path("out"));
            Find<QCheckBox>(Window(), "ECPCheckBox")->setChecked(true);
        }
        const FrameState before = Frame(Window());
        // Next must be enabled, so that the warning comes from the step's own work and not from a
        // refusal.
        QVERIFY(before.next);

        const AnsweredMessage shown = NextWithMessage(Window());
        QCOMPARE(shown.title, QStringLiteral("Помилка"));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
        // After the failure the frame, including which step buttons are enabled, is exactly as it
        // was before Next.
        QCOMPARE(Frame(Window()), before);
        QCOMPARE(Window().CurrentStep(), step);
        // No list file may appear in the output folder after a failed step.
        QCOMPARE(QFileInfo::exists(Path("out/list101.txt")), false);
    }

    void movesAfterReachingStep3()
    {
        ReachStep3(SmallEnvelopeFile());
        // With steps 1 to 3 reached, any of their buttons moves directly; step 1 keeps Next
        // enabled because its file is still valid.
        Click(Window(), "StepButton1");
        QCOMPARE(Frame(Window()), (FrameState{"Step1", kStep1Caption, "StepButton1", "123", false, true, "Далі >"}));
        Click(Window(), "StepButton3");
        QCOMPARE(Frame(Window()), (FrameState{"Step3", kStep3Caption, "StepButton3", "123", true, true, "Далі >"}));
        // Back steps down one page at a time, from 3 to 2 and then to 1.
        Click(Window(), "BackButton");
        QCOMPARE(Frame(Window()), (FrameState{"Step2", kStep2Caption, "StepButton2", "123", true, true, "Далі >"}));
        Click(Window(), "BackButton");
        QCOMPARE(Frame(Window()), (FrameState{"Step1", kStep1Caption, "StepButton1", "123", false, true, "Далі >"}));
        // A click on the current step's button changes nothing.
        Click(Window(), "StepButton1");
        QCOMPARE(Frame(Window()), (FrameState{"Step1", kStep1Caption, "StepButton1", "123", false, true, "Далі >"}));

        // Back shows the page without reading: the file is gone, yet step 2 shows.
        QVERIFY(QFile::rename(Path("env.xml"), Path("moved.xml")));
        Click(Window(), "StepButton2");
        QCOMPARE(Window().CurrentStep(), 2);
        Click(Window(), "BackButton");

        // Editing the input demands the later steps anew.
        SetText(Window(), "InXMLFilename", Path("moved.xml"));
        // The new name is valid, so Next is enabled, but only button 1 remains enabled until the
        // later steps are passed again.
        QCOMPARE(Frame(Window()), (FrameState{"Step1", kStep1Caption, "StepButton1", "1", false, true, "Далі >"}));
    }

    void nextIntoStep3DisablesStep4()
    {
        ReachStep3(SmallEnvelopeFile());
        QVERIFY(QDir().mkdir(Path("out")));
        SetText(Window(), "OutDirectoryEdit", Path("out"));
        // Next from step 3 writes the lists and enables all four buttons.
        NextWithoutMessage(Window());
        QCOMPARE(Frame(Window()).enabledStepButtons, QStringLiteral("1234"));
        Click(Window(), "StepButton2");
        QCOMPARE(Frame(Window()), (FrameState{"Step2", kStep2Caption, "StepButton2", "1234", true, true, "Далі >"}));
        NextWithoutMessage(Window());
        // A Next from step 2 reads the table again and disables step 4, so the writing has to be
        // repeated.
        QCOMPARE(Frame(Window()), (FrameState{"Step3", kStep3Caption, "StepButton3", "123", true, true, "Далі >"}));
    }

    // Each row leaves Next disabled on its step; a click on that step's own button then enables
    // Next without checking the step, and Next refuses with the row's message.
    void justgoRefusals_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << 1 << "" << true << ""
                                 << "Не вказано вхідний файл XML";
        QTest::newRow("missing file") << 1 << "gone.xml" << true << ""
                                      << "Вхідний файл XML не знайдено: ";
        QTest::newRow("no radio button") << 1 << "env.xml" << false << ""
                                         << "Вкажіть чи зашифровано вхідний файл XML";
        QTest::newRow("no output folder") << 3 << "env.xml" << true << ""
                                          << "Не вказано папку для збереження";
        QTest::newRow("missing output folder")
            << 3 << "env.xml" << true << "gone"
            << "Папку для збереження не знайдено: ";
    }

    void justgoRefusals()
    {
        QFETCH(int, step);
        QFETCH(QString, file);
        QFETCH(bool, plain);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        SmallEnvelopeFile();
        if (step == 3) {
            // Every step 3 row reaches step 3 through env.xml, which is valid.
            ReachStep3(Path(file));
            SetText(Window(), "OutDirectoryEdit", folder.isEmpty() ? QString() : Path(folder));
        } else {
            if (plain)
                Click(Window(), "NotEncButton");
            SetText(Window(), "InXMLFilename", file.isEmpty() ? QString() : Path(file));
        }
        QVERIFY(!Enabled(Window(), "NextButton"));
        // Clicking the current step's button is what enables Next here, as before.next then
        // confirms.
        Click(Window(), QStringLiteral("StepButton%1").arg(step));
        const FrameState before = Frame(Window());
        QVERIFY(before.next);

        const AnsweredMessage shown = NextWithMessage(Window());
        QCOMPARE(shown.title, QStringLiteral("Помилка"));
        QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
        QCOMPARE(Frame(Window()), before);
        // A refusal at step 1 leaves the header at "---", while at step 3 the header read at step
        // 2 stays.
        QCOMPARE(Text(Window(), "xmlid"), step == 1 ? QStringLiteral("---") : SmallEnvelope().id);
        // A refusal creates nothing: the test folder still holds only env.xml.
        QCOMPARE(QDir(DirPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"env.xml"});
    }

    // Enter in the file or folder edit presses Next when Next is enabled;
    // Escape does nothing anywhere.
    void enterPressesNextAndEscapeDoesNothing()
    {
        const QString file = SmallEnvelopeFile();
        QVERIFY(QDir().mkdir(Path("out")));
        auto* fileEdit = Find(Window(), "InXMLFilename");
        // Return with no name given leaves the window on step 1.
        QTest::keyClick(fileEdit, Qt::Key_Return);
        QCOMPARE(Window().CurrentStep(), 1);
        SetText(Window(), "InXMLFilename", file);
        Click(Window(), "NotEncButton");
        // Escape goes to the edit, to the radio button and to the window itself, and none of them
        // moves or closes anything.
        for (QWidget* target : {fileEdit, Find(Window(), "NotEncButton"), static_cast<QWidget*>(&Window())})
            QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(Window().CurrentStep(), 1);
        // Return on the radio button does not press Next, even though Next is enabled.
        QTest::keyClick(Find(Window(), "NotEncButton"), Qt::Key_Return);
        QCOMPARE(Window().CurrentStep(), 1);
        // Key_Enter, the keypad's Enter, in the file edit presses Next just like Return.
        QTest::keyClick(fileEdit, Qt::Key_Enter);
        QCOMPARE(Window().CurrentStep(), 2);
        NextWithoutMessage(Window());

        auto* folderEdit = Find(Window(), "OutDirectoryEdit");
        // Return in the folder edit while no folder is given leaves the window on step 3.
        QTest::keyClick(folderEdit, Qt::Key_Return);
        QCOMPARE(Window().CurrentStep(), 3);
        SetText(Window(), "OutDirectoryEdit", Path("out"));
        QTest::keyClick(folderEdit, Qt::Key_Escape);
        QCOMPARE(Window().CurrentStep(), 3);
        // With a folder given, Return presses Next, which writes the lists and shows step 4.
        QTest::keyClick(folderEdit, Qt::Key_Return);
        QCOMPARE(Window().CurrentStep(), 4);
        QTest::keyClick(&Window(), Qt::Key_Escape);
        // Escape on step 4 neither finishes nor hides the window.
        QVERIFY(Window().isVisible());
    }

    void droppedEnvelopeNamesTheFile_data()
    {
        // Columns: the name to drop, whether to drop it on step 1, and whether the drop is
        // accepted and fills the edit.
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<bool>("onStep1");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a file on step 1") << "env.xml" << true << true;
        QTest::newRow("a folder on step 1") << "folder" << true << false;
        QTest::newRow("a file on step 3") << "env.xml" << false << false;
    }

    void droppedEnvelopeNamesTheFile()
    {
        QFETCH(QString, dropped);
        QFETCH(bool, onStep1);
        QFETCH(bool, taken);
        const QString file = SmallEnvelopeFile();
        QVERIFY(QDir(DirPath()).mkdir("folder"));
        if (!onStep1)
            ReachStep3(file);
        const QString before = Text(Window(), "InXMLFilename");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(Path(dropped))});
        const QPoint centre = Window().rect().center();
        // The window is expected to accept the drag only for a file on step 1; folders, and drops
        // on any later step, are refused.
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Window(), &enter);
        QCOMPARE(enter.isAccepted(), taken);
        // The drop is sent even when entering was refused, so the window must ignore such a drop
        // on its own.
        QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Window(), &drop);
        // An accepted drop shows the path with native separators; a refused one leaves the edit as
        // it was.
        QCOMPARE(Text(Window(), "InXMLFilename"), taken ? QDir::toNativeSeparators(Path(dropped)) : before);
    }

    void tabOrderFollowsEachPage()
    {
        const QString file = SmallEnvelopeFile();
        QVERIFY(QDir().mkdir(Path("out")));
        const QStringList band{"BackButton", "NextButton", "CancelButton"};
        const QStringList steps{"StepButton1", "StepButton2", "StepButton3", "StepButton4"};
        // Each page's controls come first, followed by the shared button band and then the step
        // buttons; step 2 has no controls of its own.
        const QStringList pages[] = {
            QStringList{"InXMLFilename", "InXMLFilenameBrowse", "NotEncButton", "EncButton"} + band + steps,
            band + steps,
            QStringList{"OutDirectoryEdit", "OutDirectoryEditBrowse", "ECPCheckBox", "ColumnGrid"} + band + steps,
            QStringList{"OpenDirCheckBox"} + band + steps,
        };
        SetText(Window(), "InXMLFilename", file);
        Click(Window(), "NotEncButton");
        for (int step = 1; step <= 4; ++step) {
            // The ring is followed starting from the page's first control, so the whole order must
            // match.
            QCOMPARE(TabRing(Window(), pages[step - 1].front()), pages[step - 1]);
            if (step == 3)
                SetText(Window(), "OutDirectoryEdit", Path("out"));
            if (step < 4)
                NextWithoutMessage(Window());
        }
    }

    void windowHasItsFixedSize()
    {
        // The size must be exactly 744 by 531, and the equal minimum and maximum keep it that way.
        QCOMPARE(Window().size(), QSize(744, 531));
        QCOMPARE(Window().minimumSize(), QSize(744, 531));
        QCOMPARE(Window().maximumSize(), QSize(744, 531));
    }

    // The controls' places against the layout, and each page's controls on it.
    void controlsLieWhereTheLayoutPutsThem()
    {
        // The key's state follows its caption at 119, or later where the font
        // makes the caption wider than that.
        const int keyStateX = std::max(119, Find(Window(), "PrivKeyLabel")->geometry().right() + 5);
        // Each control's expected geometry relative to its parent widget.
        const struct {
            const char* name;
            QRect place;  // width and height 0 for a label sized to its text
        } layout[] = {
            {"W7LeftPanel1", {0, 0, 200, 487}},
            {"MainBody", {200, 0, 544, 487}},
            {"W7CaptionPanel1", {0, 0, 544, 44}},
            {"Panel1", {0, 487, 744, 44}},
            {"Panel2", {0, 0, 744, 2}},
            {"StepButton1", {14, 22, 170, 24}},
            {"StepButton2", {14, 57, 170, 24}},
            {"StepButton3", {14, 91, 170, 24}},
            {"StepButton4", {14, 124, 170, 24}},
            {"BackButton", {474, 10, 75, 25}},
            {"NextButton", {555, 10, 75, 25}},
            {"CancelButton", {645, 10, 75, 25}},
            {"CaptLabel", {16, 16, 0, 0}},
            {"Label14", {24, 23, 481, 82}},
            {"Label4", {24, 111, 0, 0}},
            {"InXMLFilename", {24, 130, 345, 21}},
            {"Label3", {24, 165, 0, 0}},
            {"NotEncButton", {24, 184, 145, 17}},
            {"EncButton", {24, 207, 145, 17}},
            {"PrivKeyLabel", {24, 238, 0, 0}},
            {"PrivKeyNeededLabel", {keyStateX, 238, 0, 0}},
            {"ReadKeyButton", {24, 264, 169, 25}},
            {"CryptoLabel", {109, 314, 318, 13}},
            {"CryptoInfoLabel", {24, 314, 481, 31}},
            {"IITConfigButton", {24, 351, 169, 25}},
            {"Label13", {24, 23, 0, 0}},
            {"Label1", {24, 54, 0, 0}},
            {"xmlid", {248, 54, 0, 0}},
            {"Label6", {24, 94, 0, 0}},
            {"xmlokvy_code", {248, 94, 0, 0}},
            {"Label5", {23, 121, 0, 0}},
            {"xmlokvy_name", {248, 121, 273, 0}},
            {"Label7", {23, 148, 0, 0}},
            {"xmldate_cr", {248, 148, 0, 0}},
            {"Label8", {24, 175, 0, 0}},
            {"xmlMFO_filia", {248, 175, 0, 0}},
            {"Label9", {24, 202, 0, 0}},
            {"xmlfilia_num", {248, 202, 0, 0}},
            {"Label10", {24, 229, 0, 0}},
            {"xmlfilia_name", {248, 229, 273, 0}},
            {"Label11", {24, 256, 0, 0}},
            {"xmlfull_sum", {248, 256, 0, 0}},
            {"Label12", {24, 283, 0, 0}},
            {"xmlfull_lines", {248, 283, 0, 0}},
            {"Label2", {24, 23, 0, 0}},
            {"OutDirectoryEdit", {24, 42, 345, 21}},
            {"ECPCheckBox", {24, 78, 265, 17}},
            {"Label15", {24, 109, 0, 0}},
            {"ColumnGrid", {24, 128, 497, 265}},
            {"TotalsLabel", {24, 398, 497, 42}},
            {"Label16", {24, 23, 481, 24}},
            {"FinishLabel", {24, 53, 0, 0}},
            {"OpenDirCheckBox", {24, 88, 161, 17}},
        };
        // The top-left corner is always compared; width and height only where they are non-zero,
        // so xmlokvy_name checks width 273 but not height.
        for (const auto& control : layout) {
            const QRect actual = Find(Window(), control.name)->geometry();
            QCOMPARE(actual.topLeft(), control.place.topLeft());
            if (control.place.width())
                QCOMPARE(actual.width(), control.place.width());
            if (control.place.height())
                QCOMPARE(actual.height(), control.place.height());
        }
        // One label from each page, used to check that the page's controls sit on the widget named
        // Step1 to Step4.
        const char* pageNames[] = {"Label14", "Label13", "Label2", "Label16"};
        for (int step = 1; step <= 4; ++step)
            QCOMPARE(Find(Window(), pageNames[step - 1])->parentWidget()->objectName(), QStringLiteral("Step%1").arg(step));
    }

    // The grid's columns start at the layout's widths; the user may widen
    // them, and every heading can be read whole from its tooltip.
    void gridColumnsAndHeadings()
    {
        auto* grid = Find<QTableWidget>(Window(), "ColumnGrid");
        // The layout's starting widths for the five columns; the fifth column has an empty
        // heading.
        const int widths[] = {113, 89, 123, 79, 74};
        const QStringList headers{"Номер відділення", "Сума за списком", "Кількість одержувачів", "Дата виплати", ""};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(grid->columnWidth(column), widths[column]);
            QCOMPARE(grid->horizontalHeaderItem(column)->text(), headers[column]);
            // The tooltip repeats the heading, so a cut heading can still be read in full.
            QCOMPARE(grid->horizontalHeaderItem(column)->toolTip(), headers[column]);
            QCOMPARE(grid->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive);
        }
        // The scroll bar is always shown, and the cells cannot be edited.
        QCOMPARE(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

        // A heading that does not fit its column starts at the left, whether
        // the column was made narrow or the heading is long.
        const auto alignment = [&](int column) {
            // Only the horizontal part of the alignment is kept, so vertical flags do not disturb
            // the comparisons.
            return Qt::Alignment(grid->horizontalHeaderItem(column)->textAlignment()) & Qt::AlignHorizontal_Mask;
        };
        // Wide enough for the heading in any font.
        grid->setColumnWidth(0, 400);
        // At 400 pixels the heading fits, so it stays centred.
        grid->setColumnWidth(1, 400);
        QCOMPARE(alignment(1), Qt::AlignHCenter);
        // Narrowed to 30 pixels the heading no longer fits and moves to the left.
        grid->setColumnWidth(1, 30);
        QCOMPARE(alignment(1), Qt::AlignLeft);
        // Only the narrowed column's heading moves.
        QCOMPARE(alignment(0), Qt::AlignHCenter);
    }

    // A screenshot of every step (saved when VARNOK_SCREENSHOT_DIR is set).
    void screenshotOfEveryStep()
    {
        const QString file = SmallEnvelopeFile();
        QVERIFY(QDir().mkdir(Path("out")));
        // Screenshots are saved only when this variable names a folder; otherwise only their size
        // is checked.
        const QString shots = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR");
        for (int step = 1; step <= 4; ++step) {
            if (step == 1) {
                SetText(Window(), "InXMLFilename", file);
                Click(Window(), "NotEncButton");
            }
            // Step 3 gets its folder and data box before the shot, so the image shows them filled
            // in and Next can then move on.
            if (step == 3) {
                SetText(Window(), "OutDirectoryEdit", Path("out"));
                Find<QCheckBox>(Window(), "ECPCheckBox")->setChecked(true);
            }
            const QPixmap shot = Window().grab();
            // The size is measured in device-independent pixels, so a high-DPI screen still gives
            // 744 by 531.
            QCOMPARE(shot.deviceIndependentSize().toSize(), QSize(744, 531));
            if (!shots.isEmpty())
                QVERIFY(shot.save(QStringLiteral("%1/step%2.png").arg(shots).arg(step)));
            if (step < 4)
                NextWithoutMessage(Window());
        }
    }
};

int main(int argc, char** argv)
{
    // RunTests receives the test object together with the command line arguments.
    FrameTest test;
    return RunTests(test, argc, argv);
}

#include "FrameTest.moc"
