// What the operator meets around the steps' rules: focus and keys, long work
// that keeps the window painted and swallows input, the refusals and reports
// that explain themselves, texts from outside shown as they are.
#include "StepWork.h"
#include "Translations.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTranslator>

using namespace fixture;
using varnok::dialogs::AnsweredMessage;

namespace {

// Keeps the texts a label had each time it was shown.
class ShownTexts : public QObject {
public:
    explicit ShownTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            texts << label_->text();
        return false;
    }

private:
    QLabel* label_;
};

// A click as the window system would queue it: press and release, posted.
void PostClick(QWidget* target)
{
    const QPointF centre = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(centre);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(target, new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
}

// Alt with a Cyrillic letter, as a Ukrainian keyboard gives it.
void AltKey(QWidget* window, char16_t letter)
{
    const auto key = Qt::Key(letter);
    const QString text(QChar{letter});
    QTest::sendKeyEvent(QTest::Press, window, key, text, Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, window, key, text, Qt::AltModifier);
}

}  // namespace

class OperatorTest : public WindowTest {
    Q_OBJECT

    QString EnvelopeFile(const varnok::EnvelopeModel& model = SmallEnvelope())
    {
        return WriteFile(DirPath(), QStringLiteral("env.xml"), varnok::BuildEnvelope(model));
    }

    void ReachStep(int step, const QString& file)
    {
        SetText(Window(), "InXMLFilename", file);
        Click(Window(), "NotEncButton");
        while (Window().CurrentStep() < step && Window().CurrentStep() < 3)
            NextWithoutMessage(Window());
        if (step == 4) {
            QVERIFY(QDir().mkpath(Path("out")));
            SetText(Window(), "OutDirectoryEdit", Path("out"));
            NextWithoutMessage(Window());
        }
        QCOMPARE(Window().CurrentStep(), step);
    }

    void Activate()
    {
        Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Window()));
    }

    void WindowClosed() override { varnok::SetProgressDelay(std::chrono::milliseconds(500)); }

private slots:
    void fileEditHasFocusAtStart()
    {
        Activate();
        QCOMPARE(QApplication::focusWidget(), Find(Window(), "InXMLFilename"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("InXMLFilenameBrowse"));
        // Space on the browse button opens the file dialog.
        varnok::dialogs::SetNextFileName(Path("chosen.xml"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(Text(Window(), "InXMLFilename"), QDir::toNativeSeparators(Path("chosen.xml")));
    }

    // Next disabled while it has the focus hands the focus to what the step
    // still needs, never on to Cancel.
    void focusLeavesDisabledNextForWhatIsMissing_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::newRow("step 1, the file vanishes") << 1 << "InXMLFilename";
        QTest::newRow("step 3 entered by Next") << 3 << "OutDirectoryEdit";
    }

    void focusLeavesDisabledNextForWhatIsMissing()
    {
        QFETCH(int, step);
        QFETCH(QString, expected);
        const QString file = EnvelopeFile();
        ReachStep(step == 3 ? 2 : 1, file);
        Activate();
        Find(Window(), "NextButton")->setFocus();
        if (step == 1) {
            SetText(Window(), "InXMLFilename", Path("missing.xml"));
        } else {
            QTest::keyClick(Find(Window(), "NextButton"), Qt::Key_Space);
        }
        QCOMPARE(Window().CurrentStep(), step);
        QVERIFY(!Enabled(Window(), "NextButton"));
        QCOMPARE(QApplication::focusWidget()->objectName(), expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(Window().isVisible());
    }

    // Alt with the underlined letter presses Back and Next and toggles the
    // check boxes; the captions read as before.
    void acceleratorsKeepTheCaptions()
    {
        QVERIFY(QDir().mkpath(Path("out")));
        ReachStep(2, EnvelopeFile());
        Activate();
        QCOMPARE(Text(Window(), "BackButton"), QStringLiteral("< Назад"));
        QCOMPARE(Text(Window(), "NextButton"), QStringLiteral("Далі >"));
        QCOMPARE(Text(Window(), "ECPCheckBox"), QStringLiteral("Зберегти ЕЦП та вхідні дані в підпапку \\data"));
        QCOMPARE(Text(Window(), "OpenDirCheckBox"), QStringLiteral("Відкрити папку з файлами"));

        // A button pressed by its accelerator clicks once its press has been shown.
        const auto step = [&](int expected) { return QTest::qWaitFor([&] { return Window().CurrentStep() == expected; }); };
        const auto checked = [&](const char* box, bool expected) {
            return QTest::qWaitFor([&] { return Find<QCheckBox>(Window(), box)->isChecked() == expected; });
        };
        AltKey(&Window(), u'Н');
        QVERIFY(step(1));
        AltKey(&Window(), u'Д');
        QVERIFY(step(2));
        AltKey(&Window(), u'Д');
        QVERIFY(step(3));
        AltKey(&Window(), u'Е');
        QVERIFY(checked("ECPCheckBox", true));
        SetText(Window(), "OutDirectoryEdit", Path("out"));
        AltKey(&Window(), u'Д');
        QVERIFY(step(4));
        QCOMPARE(Text(Window(), "NextButton"), QStringLiteral("Завершити"));
        AltKey(&Window(), u'В');
        QVERIFY(checked("OpenDirCheckBox", false));
        QVERIFY(QFile::exists(Path("out/data/env.xml")));
    }

    // A click queued while the lists are written is dropped, not delivered
    // once the work is over: the finish is shown and the window stays open.
    // The count of lists written is shown while the work runs.
    void inputDuringExtractionIsDiscarded()
    {
        varnok::SetProgressDelay(std::chrono::milliseconds(0));
        ReachStep(3, EnvelopeFile(varnok::GeneratedEnvelope(40, 64 * 1024)));
        QVERIFY(QDir().mkpath(Path("out")));
        SetText(Window(), "OutDirectoryEdit", Path("out"));
        ShownTexts progress(Find<QLabel>(Window(), "ProgressLabel"));

        PostClick(Find(Window(), "CancelButton"));
        PostClick(Find(Window(), "BackButton"));
        NextWithoutMessage(Window());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        QVERIFY(Window().isVisible());
        QCOMPARE(Window().CurrentStep(), 4);
        QVERIFY(Text(Window(), "FinishLabel").startsWith(QStringLiteral("Розпаковано 40 файл(и)")));
        QVERIFY(!progress.texts.isEmpty());
        QVERIFY2(progress.texts.front().contains(QRegularExpression(QStringLiteral("^Збереження списків: \\d+ / 40$"))),
                 qPrintable(progress.texts.front()));
        QVERIFY(!Shown(Window(), "ProgressLabel"));
        // Input after the work is taken as usual.
        Click(Window(), "BackButton");
        QCOMPARE(Window().CurrentStep(), 3);
    }

    // The same for the steps without a count: opening and reading the table.
    void inputWhileOpeningIsDiscarded()
    {
        SetText(Window(), "InXMLFilename", EnvelopeFile());
        Click(Window(), "NotEncButton");
        for (int step : {2, 3}) {
            PostClick(Find(Window(), "CancelButton"));
            NextWithoutMessage(Window());
            QCoreApplication::sendPostedEvents();
            QCOMPARE(Window().CurrentStep(), step);
            QVERIFY(Window().isVisible());
        }
    }

    // Opening the envelope again drops its table of lists: the step buttons
    // beyond step 2 go off, and Next goes on from step 2 as usual.
    void reopeningDisablesLaterStepButtons()
    {
        ReachStep(4, EnvelopeFile());
        Click(Window(), "StepButton1");
        QVERIFY(Enabled(Window(), "StepButton3") && Enabled(Window(), "StepButton4"));
        NextWithoutMessage(Window());
        QCOMPARE(Frame(Window()).enabledStepButtons, QStringLiteral("12"));
        NextWithoutMessage(Window());
        QCOMPARE(Window().CurrentStep(), 3);
        QCOMPARE(Frame(Window()).enabledStepButtons, QStringLiteral("123"));
    }

    // The window's own refusals come only after a move that enabled Next
    // without looking at the step; an ordinary Next gives the step's message.
    void refusalsOnlyAfterAStepButtonOrBack_data()
    {
        QTest::addColumn<bool>("justgo");
        QTest::addColumn<QString>("message");
        QTest::newRow("ordinary Next") << false << "Помилка читання файлу XML. Перевірте доступ до файла: ";
        QTest::newRow("after a step button") << true << "Вхідний файл XML не знайдено: ";
    }

    void refusalsOnlyAfterAStepButtonOrBack()
    {
        QFETCH(bool, justgo);
        QFETCH(QString, message);
        const QString file = EnvelopeFile();
        ReachStep(1, file);
        QVERIFY(Enabled(Window(), "NextButton"));
        if (justgo)
            Click(Window(), "StepButton1");
        QVERIFY(QFile::remove(file));
        const AnsweredMessage shown = NextWithMessage(Window());
        QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
        QCOMPARE(Window().CurrentStep(), 1);
    }

    // "Завершити" shows a folder typed relative to the working folder by its
    // full path; a folder that cannot be shown is reported, then the window closes.
    void finishOpensTheFullPathOrReports_data()
    {
        QTest::addColumn<bool>("fileManager");
        QTest::newRow("with a file manager") << true;
        QTest::newRow("without one") << false;
    }

    void finishOpensTheFullPathOrReports()
    {
        QFETCH(bool, fileManager);
        ReachStep(3, EnvelopeFile());
        QVERIFY(QDir().mkpath(Path("out")));
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(DirPath()));
        SetText(Window(), "OutDirectoryEdit", QStringLiteral("out"));
        NextWithoutMessage(Window());
        const QString full = QDir::toNativeSeparators(Path("out"));
        const QString failure = QStringLiteral("Не вдалося відкрити папку ") + full + QStringLiteral(": немає програми");
        FolderCatcher catcher(fileManager ? QString() : failure);
        if (!fileManager)
            varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
        Click(Window(), "NextButton");
        const QVector<AnsweredMessage> shown = varnok::dialogs::TakeAnsweredMessages();
        QVERIFY(QDir::setCurrent(working));
        QVERIFY(!Window().isVisible());
        // The folder as typed is relative: the file manager gets it whole.
        QCOMPARE(catcher.opened, QStringList{full});
        if (fileManager) {
            QCOMPARE(shown.size(), 0);
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.front().title, QStringLiteral("Помилка"));
            QCOMPARE(shown.front().text, failure);
        }
    }

    // Texts from the envelope and from the file system that look like markup
    // are shown as they are, in labels and in the error box.
    void markupIsShownAsText()
    {
        varnok::EnvelopeModel model = SmallEnvelope();
        model.id = QStringLiteral("<b>x</b>");
        model.okvy_name = QStringLiteral("<img src=\"x.png\">");
        ReachStep(4, EnvelopeFile(model));
        auto* id = Find<QLabel>(Window(), "xmlid");
        QCOMPARE(id->text(), QStringLiteral("<b>x</b>"));
        QVERIFY(id->width() >= id->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>")));
        QCOMPARE(Find<QLabel>(Window(), "xmlokvy_name")->textFormat(), Qt::PlainText);
        QCOMPARE(Find<QLabel>(Window(), "FinishLabel")->textFormat(), Qt::PlainText);

        Click(Window(), "StepButton1");
        const QString name = Path("<b>x</b>");
        SetText(Window(), "InXMLFilename", name);
        Click(Window(), "StepButton1");
        QString boxText;
        Qt::TextFormat boxFormat = Qt::AutoText;
        DialogWatcher::Instance().ExpectDialog([&](QDialog& dialog) {
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            boxText = label->text();
            boxFormat = label->textFormat();
            dialog.accept();
        });
        Click(Window(), "NextButton");
        QVERIFY(!DialogWatcher::Instance().ExpectationPending());
        QCOMPARE(boxText, QStringLiteral("Вхідний файл XML не знайдено: ") + name);
        QCOMPARE(boxFormat, Qt::PlainText);
    }

    // Qt's own texts in Ukrainian, from the folder beside the program first.
    void qtTextsInUkrainian()
    {
        QCOMPARE(varnok::QtTranslationFolders(),
                 (QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)}));
        QVERIFY(QDir().mkpath(Path("translations")));
        // The Windows build's Qt has no translations of its own: its packages
        // ship Debian's.
        QString qtTranslation = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_uk.qm");
        if (!QFile::exists(qtTranslation))
            qtTranslation = QStringLiteral(VARNOK_HOST_QT_TRANSLATIONS "/qtbase_uk.qm");
        QVERIFY(QFile::copy(qtTranslation, Path("translations/qtbase_uk.qm")));
        QTranslator translator;
        QVERIFY(!varnok::LoadQtTranslation(translator, {Path("nothing-here")}));
        QVERIFY(varnok::LoadQtTranslation(translator, {Path("nothing-here"), Path("translations")}));
        QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), QStringLiteral("Скасувати"));
        QCOMPARE(translator.translate("QFileDialog", "Open"), QStringLiteral("Відкрити"));
    }
    // A reopen that fails drops the envelope opened before: its header
    // labels go back to "---" and step 2 cannot be reached by its button.
    void failedReopenDropsTheEnvelope()
    {
        const QString file = EnvelopeFile();
        ReachStep(3, file);
        QCOMPARE(Text(Window(), "xmlid"), QStringLiteral("ENV-2024-000731"));
        Click(Window(), "StepButton1");
        WriteFile(DirPath(), QStringLiteral("env.xml"), QByteArray());
        QCOMPARE(NextWithMessage(Window()).text, QStringLiteral("Вхідний файл XML порожній"));
        QCOMPARE(Window().CurrentStep(), 1);
        QCOMPARE(Frame(Window()).enabledStepButtons, QStringLiteral("1"));
        for (const char* value : {"xmlid", "xmlokvy_code", "xmlokvy_name", "xmldate_cr", "xmlMFO_filia", "xmlfilia_num",
                                  "xmlfilia_name", "xmlfull_sum", "xmlfull_lines"})
            QCOMPARE(Text(Window(), value), QStringLiteral("---"));
    }

    // The reader's and the inflater's own texts follow the step's message in
    // Ukrainian, the reader's with its offset.
    void readerAndInflaterTextsInUkrainian()
    {
        SetText(Window(), "InXMLFilename", WriteFile(DirPath(), "broken.xml", "<paymentlists><id>1</paymentlists>"));
        Click(Window(), "NotEncButton");
        QCOMPARE(NextWithMessage(Window()).text,
                 QStringLiteral("Помилка читання даних XML: початковий і кінцевий теги не збігаються (зміщення 21)"));

        varnok::EnvelopeModel model = SmallEnvelope();
        model.packedDescription = QByteArray("not gzip at all, just text");
        SetText(Window(), "InXMLFilename", EnvelopeFile(model));
        NextWithoutMessage(Window());
        QCOMPARE(NextWithMessage(Window()).text,
                 QStringLiteral("Помилковий формат алгоритму архівування даних в XML: неправильний заголовок архіву gzip"));
        QCOMPARE(Window().CurrentStep(), 2);
    }

    // An enveloped file opened as plain gets a sentence after the message
    // that suggests the other choice; a broken XML file gets none.
    void wrongPlainChoiceGetsAHint()
    {
        SetText(Window(), "InXMLFilename", VARNOK_EXAMPLES_DIR "/sample-envelope.enc");
        Click(Window(), "NotEncButton");
        const QString text = NextWithMessage(Window()).text;
        QVERIFY2(text.startsWith(QStringLiteral("Помилк")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\nСхоже, що файл зашифровано: оберіть «файл зашифровано» та зчитайте особистий ключ.")),
                 qPrintable(text));

        SetText(Window(), "InXMLFilename", WriteFile(DirPath(), "broken.xml", "<paymentlists><id>"));
        QVERIFY(!NextWithMessage(Window()).text.contains(QStringLiteral("Схоже")));
    }

    // Writing that stops at the third of five lists says that two are in the
    // folder and three are not.
    void failurePartWaySaysWhatIsWritten()
    {
        varnok::EnvelopeModel model = SmallEnvelope();
        model.lists = {};
        for (int i = 1; i <= 5; ++i) {
            varnok::ListFileModel list = SmallEnvelope().lists.front();
            list.file_name = QStringLiteral("list%1.txt").arg(i);
            model.lists.append(list);
        }
        model.lists[2].packed = QByteArray("this is not gzip data");
        ReachStep(3, EnvelopeFile(model));
        QVERIFY(QDir().mkpath(Path("out")));
        SetText(Window(), "OutDirectoryEdit", Path("out"));
        QCOMPARE(NextWithMessage(Window()).text,
                 QStringLiteral("Помилковий формат алгоритму архівування файлів в XML: неправильний заголовок архіву gzip\n"
                                "До помилки в папку записано списків: 2 з 5; не записано: 3"));
        QCOMPARE(QDir(Path("out")).entryList(QDir::Files), QStringList({"list1.txt", "list2.txt"}));
    }

    // Opening and reading name their step while they run.
    void openAndReadShowTheirStep()
    {
        varnok::SetProgressDelay(std::chrono::milliseconds(0));
        ShownTexts progress(Find<QLabel>(Window(), "ProgressLabel"));
        ReachStep(3, EnvelopeFile(varnok::GeneratedEnvelope(40, 64 * 1024)));
        QVERIFY2(progress.texts.contains(QStringLiteral("Відкриття конверту...")), qPrintable(progress.texts.join('|')));
        QVERIFY2(progress.texts.contains(QStringLiteral("Читання таблиці списків...")), qPrintable(progress.texts.join('|')));
        QVERIFY(!Shown(Window(), "ProgressLabel"));
    }

    // Under the grid, the lists' totals and whether the header agrees; the
    // check blocks nothing and changes nothing that is written.
    void totalsCheckUnderTheGrid_data()
    {
        QTest::addColumn<QString>("fullSum");
        QTest::addColumn<QString>("fullLines");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<bool>("matches");
        QTest::newRow("agree") << "14845.67"
                               << "4"
                               << "Збігається із загальною сумою та кількістю одержувачів у заголовку" << true;
        QTest::newRow("sum differs") << "14845.68"
                                     << "4"
                                     << "Не збігається із заголовком: у заголовку загальна сума 14845{point}68 грн." << false;
        QTest::newRow("unreadable") << "n/a"
                                    << "4"
                                    << "Не збігається із заголовком: загальну суму в заголовку не вдалося прочитати як число"
                                    << false;
    }

    void totalsCheckUnderTheGrid()
    {
        QFETCH(QString, fullSum);
        QFETCH(QString, fullLines);
        QFETCH(QString, verdict);
        QFETCH(bool, matches);
        varnok::EnvelopeModel model = SmallEnvelope();
        model.full_sum = fullSum;
        model.full_lines = fullLines;
        ReachStep(3, EnvelopeFile(model));
        QVERIFY(Shown(Window(), "TotalsLabel"));
        const QString point = QLocale().decimalPoint();
        QCOMPARE(Text(Window(), "TotalsLabel"),
                 QStringLiteral("Разом за списками: 14845%1 грн., одержувачів: 4\n").arg(point + "67") +
                     QString(verdict).replace(QStringLiteral("{point}"), point));
        // The header's texts stay as written.
        QCOMPARE(Text(Window(), "xmlfull_sum"), fullSum + QStringLiteral(" грн."));
        const QColor colour = Find<QLabel>(Window(), "TotalsLabel")->palette().color(QPalette::WindowText);
        QVERIFY2(matches ? colour.green() > colour.red() : colour.red() > colour.green(), qPrintable(colour.name()));
        QVERIFY(QDir().mkpath(Path("out")));
        SetText(Window(), "OutDirectoryEdit", Path("out"));
        NextWithoutMessage(Window());
        QCOMPARE(Window().CurrentStep(), 4);
    }

    // Texts that a fixed width cuts can be read whole from their tooltips;
    // texts that fit need none.
    void cutTextsHaveTheirWholeTextAsTooltip()
    {
        varnok::EnvelopeModel model = SmallEnvelope();
        model.filia_name = QStringLiteral("Філія");
        model.lists[0].file_name = QStringLiteral("0012_08122026_дуже_довга_назва_списку.txt");
        ReachStep(3, EnvelopeFile(model));
        QCOMPARE(Find(Window(), "xmlokvy_name")->toolTip(), model.okvy_name);
        QCOMPARE(Find(Window(), "xmlfilia_name")->toolTip(), QString());
        auto* grid = Find<QTableWidget>(Window(), "ColumnGrid");
        QCOMPARE(grid->item(0, 4)->toolTip(), model.lists[0].file_name);
        QCOMPARE(grid->item(1, 4)->toolTip(), QStringLiteral("list102.txt"));
    }

    // The red mark on an edit leaves its font and its text's colour alone:
    // the text is drawn the same, marked or not.
    void problemMarkKeepsTheTextAsItWas()
    {
        // A desktop's own font, unlike the window's, as a desktop theme sets it.
        const QFont desktopFont = QApplication::font();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 16));
        const auto restore = qScopeGuard([&] { QApplication::setFont(desktopFont); });
        auto* edit = Find<PathEdit>(Window(), "InXMLFilename");
        const QString file = WriteFile(DirPath(), "env.xml", "x");
        SetText(Window(), "InXMLFilename", file);
        edit->setCursorPosition(0);
        const QFont font = edit->font();
        const QImage plain = edit->grab().toImage();
        QVERIFY(QFile::remove(file));
        Click(Window(), "NotEncButton");  // the step is looked at again
        QVERIFY(!edit->toolTip().isEmpty());
        QCOMPARE(edit->font(), font);
        const QImage marked = edit->grab().toImage();
        const QRect inside = edit->rect().adjusted(2, 2, -edit->height(), -2);
        QCOMPARE(marked.copy(inside), plain.copy(inside));
        QVERIFY(marked.pixelColor(0, edit->height() / 2) != plain.pixelColor(0, edit->height() / 2));
    }

    // A browse button reached with Tab shows that it has the focus.
    void browseButtonShowsItsFocus()
    {
        Activate();
        QWidget* button = Find(Window(), "InXMLFilenameBrowse");
        const QImage before = button->grab().toImage();
        Find(Window(), "InXMLFilename")->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(button->grab().toImage() != before);
    }
};

int main(int argc, char** argv)
{
    OperatorTest test;
    return RunTests(test, argc, argv);
}

#include "OperatorTest.moc"
