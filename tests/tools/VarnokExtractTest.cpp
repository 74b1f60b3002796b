// varnok-extract as scripts see it: exit codes, messages on stderr, the JSON
// object, and the files it leaves behind.

#include "ExtractCommand.h"

#include <varnok/EnvelopeBuilder.h>
#include <varnok/EnvelopeDecryptor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

#include <chrono>
#include <thread>

namespace varnok {
namespace {

// Result of one child process run: its exit code and both output streams, decoded as UTF-8 with CR
// LF collapsed to LF.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program with the system environment plus LC_ALL set to the locale. The child's
// messages and number formats therefore follow that locale. A timeout or an abnormal exit is
// recorded as a test failure, but whatever the streams held is still returned.
ToolRun RunTool(const QString& program, const QStringList& arguments, const QString& locale = "uk_UA.UTF-8",
                const QString& cryptoControlFile = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    // An empty path leaves EUSTANDIN_CONTROL as the inherited environment has it; only the
    // encrypted-envelope test sets it.
    if (!cryptoControlFile.isEmpty())
        environment.insert("EUSTANDIN_CONTROL", cryptoControlFile);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The wait is capped at 60 s, so a hanging tool fails this run instead of blocking the suite.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // A Windows console program ends its lines with CR LF.
    const auto text = [](const QByteArray& bytes) { return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    return {process.exitCode(), text(process.readAllStandardOutput()), text(process.readAllStandardError())};
}

// Runs varnok-extract at the path compiled in as VARNOK_EXTRACT_PATH, with no crypto control file.
ToolRun Extract(const QStringList& arguments, const QString& locale = "uk_UA.UTF-8")
{
    return RunTool(VARNOK_EXTRACT_PATH, arguments, locale);
}

// An unreadable file yields the marker "<missing>" rather than empty bytes. A missing file then
// never compares equal to an expected empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed ASSERT here returns only from this helper; the failure is still recorded, but the
// calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Builds a list from Latin-1 literals for the number, sum, lines and payment date, plus the given
// name and plain content. The two trailing members are left unset, so WriteBranch gzips the
// content itself and omits no fields.
ListFileModel List(const char* num, const char* sum, const char* lines, const char* datePay, const QString& name,
                   const QByteArray& content)
{
    return {QString::fromLatin1(num), QString::fromLatin1(sum), QString::fromLatin1(lines), QString::fromLatin1(datePay), name, content, std::nullopt, {}};
}

// The shared test envelope: a header, two lists (one with a Cyrillic file name) and two
// signatures. Sums "123456" + "150" give 123606 hundredths, so the header reads full_sum "1236.06"
// and full_lines 2 + 1 = "3".
EnvelopeModel TwoListEnvelope()
{
    EnvelopeModel model = GeneratedEnvelope(0, 0, 42);  // its header only
    model.lists = {List("0012", "123456", "2", "08122026", QStringLiteral("a.txt"), "1;ШЕВЧЕНКО;1234.56\r\n"),
                   List("0015", "150", "1", "10122026", QStringLiteral("список.txt"), "1;БОЙКО;1.50\r\n")};
    // The header totals are derived from the lists so that, unless a test changes them, header and
    // lists agree.
    model.full_sum = TotalSumText(model.lists);
    model.full_lines = TotalLinesText(model.lists);
    model.signatures = {QByteArray("first signature"), QByteArray("\x30\x82second", 8)};
    return model;
}

// Each test gets a fresh temporary directory with an empty "out" folder inside it, and the
// directory is removed when the fixture is destroyed.
class VarnokExtract : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("out");
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Out() const { return Path("out"); }

    QString WriteEnvelope(const QString& name, const EnvelopeModel& model)
    {
        WriteAll(Path(name), BuildEnvelope(model));
        return Path(name);
    }

    // Lists both files and folders in "out", so a "data" folder made for signatures counts too.
    // Dot-files such as ".varnok-*.tmp" are not listed, because QDir::Hidden is not requested.
    QStringList WrittenFiles() const { return QDir(Out()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir dir_;
};

// Checks each bad invocation. Exit 2 marks usage and output-folder problems, and exit 1 marks an
// envelope that cannot be read. Each message starts with the tool name.
TEST_F(VarnokExtract, ExitCodesAndMessages)
{
    const QString good = WriteEnvelope("good.xml", TwoListEnvelope());
    WriteAll(Path("empty.xml"), {});
    EnvelopeModel noSignatures = TwoListEnvelope();
    // Dropping the ecp_list element from the outer document makes the reader report a structure
    // error.
    noSignatures.omitOuterFields = {QStringLiteral("ecp_list")};
    const QString withoutEcpList = WriteEnvelope("no-ecp.xml", noSignatures);
    EnvelopeModel emptyDescription = TwoListEnvelope();
    // The description is replaced by a gzip of zero bytes, so unpacking succeeds but yields
    // nothing.
    emptyDescription.packedDescription = GzipMember({});
    const QString emptyArchive = WriteEnvelope("empty-description.xml", emptyDescription);

    struct Case {
        QStringList arguments;
        int exitCode;
        QString errStart;  // stderr begins with it
        // Left false where a path or the usage text follows the message.
        bool wholeErr;     // ... and is exactly it plus a line break
    };
    // "no-such-folder/out" needs two new levels, but the tool makes only one, so creating it
    // fails. "empty.xml" as OUTDIR is an existing file, not a folder.
    const Case cases[] = {
        {{}, 2, "varnok-extract: expected ENVELOPE and OUTDIR", false},
        {{good}, 2, "varnok-extract: expected ENVELOPE and OUTDIR", false},
        {{good, Out(), "third"}, 2, "varnok-extract: expected ENVELOPE and OUTDIR", false},
        {{"--bogus", good, Out()}, 2, "varnok-extract: Unknown option 'bogus'.", false},
        {{good, Path("no-such-folder/out")}, 2, "varnok-extract: cannot create the output folder: ", false},
        {{good, Path("empty.xml")}, 2, "varnok-extract: the output folder is not a folder: ", false},
        {{Path("missing.xml"), Out()}, 1, "varnok-extract: Помилка читання файлу XML. Перевірте доступ до файла: ", false},
        {{Path("empty.xml"), Out()}, 1, "varnok-extract: Вхідний файл XML порожній", true},
        {{withoutEcpList, Out()}, 1, "varnok-extract: Помилкова структура XML", true},
        {{emptyArchive, Out()}, 1, "varnok-extract: Розпакований архів порожній", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = Extract(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.startsWith(c.errStart)) << run.err.toStdString();
        if (c.wholeErr) {
            EXPECT_EQ(run.err, c.errStart + '\n');
        }
        // Every exit-2 case must also print the usage text.
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.contains("Usage: ")) << "a usage error shows the usage";
        }
    }
    // Checked once after all the cases, since they all share Out(): no failing run may have
    // written anything.
    EXPECT_TRUE(WrittenFiles().isEmpty());

    const ToolRun help = Extract({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: ")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--signatures"));
    EXPECT_TRUE(help.out.contains("--json"));
    EXPECT_TRUE(help.err.isEmpty());

    // Both tools print "<base name> <VARNOK_VERSION>" and a newline. baseName drops the folder and
    // any extension, so the expected text is the same on each platform.
    for (const QString& program : {QStringLiteral(VARNOK_EXTRACT_PATH), QStringLiteral(MAKE_ENVELOPE_PATH)}) {
        const ToolRun version = RunTool(program, {"--version"});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, QFileInfo(program).baseName() + " " VARNOK_VERSION "\n");
    }
}

// A missing output folder is made, one level, and the lists go into it.
TEST_F(VarnokExtract, MakesAMissingOutputFolder)
{
    // One level below the existing temporary directory, so the tool must create exactly one
    // folder.
    const QString fresh = Path("fresh");
    const ToolRun run = Extract({WriteEnvelope("env.xml", TwoListEnvelope()), fresh});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QDir(fresh).entryList(QDir::Files), (QStringList{"a.txt", "список.txt"}));
}

// Five lists, with the third one's packed bytes not being gzip. Lists are written in order, so
// list1 and list2 land before the failure, and stderr ends with the count "2 з 5" written and 3
// not written.
TEST_F(VarnokExtract, StopsAtTheFirstBadListAndKeepsTheFilesBeforeIt)
{
    EnvelopeModel model = TwoListEnvelope();
    model.lists.clear();
    for (int i = 1; i <= 5; ++i)
        model.lists.append(List("0001", "100", "1", "10122026", QStringLiteral("list%1.txt").arg(i),
                                "content " + QByteArray::number(i)));
    // Index 2 is the third list, list3.txt.
    model.lists[2].packed = QByteArray("this is not gzip data");
    const ToolRun run = Extract({WriteEnvelope("env.xml", model), Out()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("varnok-extract: Помилковий формат алгоритму архівування файлів в XML: "))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith("\nДо помилки в папку записано списків: 2 з 5; не записано: 3\n")) << run.err.toStdString();
    EXPECT_EQ(WrittenFiles(), (QStringList{"list1.txt", "list2.txt"}));
    EXPECT_EQ(ReadAll(QDir(Out()).filePath("list2.txt")), "content 2");
}

// 9223372036854775808 is one more than the largest qint64 (2^63 − 1), so the sum cannot be
// converted. Even with --json, stdout stays empty and no file is written, so the conversion
// happens before any list is saved.
TEST_F(VarnokExtract, UnconvertibleSumEndsTheRunWithItsConversionError)
{
    EnvelopeModel model = TwoListEnvelope();
    model.lists[1].branch_sum = QStringLiteral("9223372036854775808");
    const ToolRun run = Extract({"--json", WriteEnvelope("env.xml", model), Out()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.trimmed().isEmpty());
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(WrittenFiles().isEmpty());
}

// A locale to run under and the text the rows table should show for the two sums in it, e.g.
// "1234,56" under Ukrainian and "1234.56" under English.
struct LocaleCase {
    const char* locale;
    const char* firstSum;
    const char* secondSum;
};

// Lets gtest name a parameter by its locale instead of dumping its bytes.
void PrintTo(const LocaleCase& c, std::ostream* os)
{
    *os << c.locale;
}

class VarnokExtractJson : public VarnokExtract, public ::testing::WithParamInterface<LocaleCase> {};

// Checks the full JSON object and every file a --signatures run writes, under each locale.
TEST_P(VarnokExtractJson, CarriesWhatTheWizardShowsAndWritesEveryFile)
{
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows && GetParam().locale != QStringLiteral("uk_UA.UTF-8"))
        GTEST_SKIP() << "a Windows program takes its locale from the user's settings, not from LC_ALL";
    const EnvelopeModel model = TwoListEnvelope();
    const QString envelope = WriteEnvelope("env.xml", model);
    // --signatures also writes both signatures and the packed description into the "data"
    // subfolder.
    const ToolRun run = Extract({"--signatures", "--json", envelope, Out()}, GetParam().locale);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Under QProcess stderr is a pipe, not a terminal, so nothing may appear there.
    EXPECT_TRUE(run.err.isEmpty()) << "no progress when stderr is not a terminal";

    QJsonParseError parseError;
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8(), &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << run.out.toStdString();
    // full_sum keeps the header's own text with a dot in both locales, unlike the rows table
    // below, whose sums follow the locale.
    const QJsonObject expectedHeader{
        {"id", model.id}, {"okvy_code", model.okvy_code}, {"okvy_name", model.okvy_name}, {"date_cr", "05.12.2026"}, {"MFO_filia", model.MFO_filia}, {"filia_num", model.filia_num}, {"filia_name", model.filia_name}, {"full_sum", "1236.06 грн."}, {"full_lines", "3"}};
    EXPECT_EQ(json.value("header").toObject(), expectedHeader);
    const QJsonArray expectedRows{
        QJsonArray{"0012", GetParam().firstSum, "2", "08.12.2026", "a.txt"},
        QJsonArray{"0015", GetParam().secondSum, "1", "10.12.2026", "список.txt"}};
    EXPECT_EQ(json.value("rows").toArray(), expectedRows) << run.out.toStdString();
    // The two finish lines are joined by "\n\r". Three files go into data/: two signatures and the
    // description.
    EXPECT_EQ(json.value("finish").toString(), "Розпаковано 2 файл(и) в папку " + Out() +
                                                   "\n\rРозпаковано 3 файл(и) в підпапку " + Out() + QDir::separator() + "data" + QDir::separator());
    // The machine-readable form: the sum "123456" becomes 123456 hundredths, recipients become
    // numbers and the payment date is in ISO form.
    const QJsonArray expectedLists{
        QJsonObject{{"branch_num", "0012"}, {"sum_hundredths", 123456}, {"recipients", 2}, {"date_pay", "2026-12-08"}, {"file_name", "a.txt"}},
        QJsonObject{{"branch_num", "0015"}, {"sum_hundredths", 150}, {"recipients", 1}, {"date_pay", "2026-12-10"}, {"file_name", "список.txt"}}};
    EXPECT_EQ(json.value("lists").toArray(), expectedLists);
    // Lists total 123456 + 150 = 123606 hundredths and 2 + 1 = 3 recipients, equal to the
    // header's, so matches is true.
    const QJsonObject expectedTotals{{"lists_sum", 123606}, {"lists_lines", 3}, {"header_sum", 123606}, {"header_lines", 3}, {"matches", true}};
    EXPECT_EQ(json.value("totals").toObject(), expectedTotals);
    EXPECT_EQ(json.value("files_written").toInteger(-1), 2);
    // Exactly the six keys checked above: header, rows, finish, lists, totals, files_written.
    EXPECT_EQ(json.size(), 6);

    const QDir out(Out());
    EXPECT_EQ(ReadAll(out.filePath("a.txt")), model.lists[0].content);
    EXPECT_EQ(ReadAll(out.filePath("список.txt")), model.lists[1].content);
    // Signatures are named after the envelope file with a 1-based index and the .p7s extension.
    EXPECT_EQ(ReadAll(out.filePath("data/env.xml.1.p7s")), model.signatures[0]);
    EXPECT_EQ(ReadAll(out.filePath("data/env.xml.2.p7s")), model.signatures[1]);
    EXPECT_TRUE(ReadAll(out.filePath("data/env.xml")).startsWith("H4sI")) << "the packed description, as written";
}

// Names the two instances by their index: 0 is Ukrainian and 1 is English.
INSTANTIATE_TEST_SUITE_P(Locales, VarnokExtractJson,
                         ::testing::Values(LocaleCase{"uk_UA.UTF-8", "1234,56", "1,5"},
                                           LocaleCase{"en_US.UTF-8", "1234.56", "1.5"}),
                         [](const auto& language) { return language.index == 0 ? "Ukrainian" : "English"; });

// Runs under the default Ukrainian locale. The lists total is shown as "1236,06" with a comma,
// while the header line keeps the header text "1236.06".
TEST_F(VarnokExtract, TextOutputShowsHeaderTableAndFinishReadably)
{
    const ToolRun run = Extract({"--signatures", WriteEnvelope("env.xml", TwoListEnvelope()), Out()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n');
    for (const QString& expected :
         {QStringLiteral("Ідентифікатор конверту в прикладній системі обміну документами КВЯ: KVYA-2026-000042"),
          QStringLiteral("Дата створення конверту: 05.12.2026"),
          QStringLiteral("Загальна сума за списками: 1236.06 грн."),
          QStringLiteral("Кількість одержувачів в списках: 3"),
          QStringLiteral("Разом за списками: 1236,06 грн., одержувачів: 3"),
          QStringLiteral("Збігається із загальною сумою та кількістю одержувачів у заголовку"),
          "Розпаковано 2 файл(и) в папку " + Out(),
          "Розпаковано 3 файл(и) в підпапку " + Out() + QDir::separator() + "data" + QDir::separator()})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n"
                                              << run.out.toStdString();
    // RunTool only rewrites CR LF, so the "\n\r" that joins the JSON finish lines would still show
    // here; the text output must not use it.
    EXPECT_FALSE(run.out.contains('\r'));

    // The column header line must appear exactly once.
    const QStringList tableHead = lines.filter(QStringLiteral("Номер відділення"));
    ASSERT_EQ(tableHead.size(), 1);
    // Offsets are counted in QChars, so a Cyrillic file name lines up with a Latin one only if the
    // padding counts characters rather than bytes.
    const qsizetype fileColumn = lines.filter(QStringLiteral("a.txt")).value(0).indexOf(QStringLiteral("a.txt"));
    EXPECT_GT(fileColumn, 0);
    EXPECT_EQ(lines.filter(QStringLiteral("список.txt")).value(0).indexOf(QStringLiteral("список.txt")), fileColumn)
        << "columns line up";
    EXPECT_TRUE(lines.filter(QStringLiteral("0012")).value(0).contains(QStringLiteral("1234,56")));
}

// The check never stops the run: the lists are written whatever it finds.
TEST_F(VarnokExtract, TotalsThatDisagreeOrCannotBeReadAreShownAndTheListsStillWritten)
{
    struct Case {
        const char* name;
        const char* fullSum;
        const char* fullLines;
        QJsonObject totals;
        QString verdict;
    };
    const Case cases[] = {
        {"differ", "1236.07", "4",
         QJsonObject{{"lists_sum", 123606}, {"lists_lines", 3}, {"header_sum", 123607}, {"header_lines", 4}, {"matches", false}},
         "Не збігається із заголовком: у заголовку загальна сума 1236,07 грн.; у заголовку одержувачів 4"},
        {"unreadable", "1 236,06", "три",
         QJsonObject{{"lists_sum", 123606}, {"lists_lines", 3}, {"header_sum", QJsonValue::Null}, {"header_lines", QJsonValue::Null}, {"matches", false}},
         "Не збігається із заголовком: загальну суму в заголовку не вдалося прочитати як число; кількість одержувачів у "
         "заголовку не вдалося прочитати як число"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeModel model = TwoListEnvelope();
        model.full_sum = QString::fromUtf8(c.fullSum);
        model.full_lines = QString::fromUtf8(c.fullLines);
        const QString envelope = WriteEnvelope("env.xml", model);
        // The text run and the JSON run write into the same folder, and the second overwrites the
        // first's files.
        const ToolRun text = Extract({envelope, Out()});
        ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
        EXPECT_TRUE(text.out.contains("Разом за списками: 1236,06 грн., одержувачів: 3\n" + c.verdict + "\n"))
            << text.out.toStdString();
        const ToolRun json = Extract({"--json", envelope, Out()});
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(json.out.toUtf8()).object().value("totals").toObject(), c.totals);
        EXPECT_EQ(WrittenFiles(), (QStringList{"a.txt", "список.txt"}));
    }
}

// A file opened the wrong way gets a sentence that names the other way.
TEST_F(VarnokExtract, SuggestsTheOtherChoiceWhenTheFileLooksLikeIt)
{
    // The encrypted sample opened without --encrypted fails and ends with a hint to pass that
    // option.
    const ToolRun plain = Extract({QStringLiteral(VARNOK_SOURCE_DIR "/examples/sample-envelope.enc"), Out()});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.err.startsWith("varnok-extract: Помилк")) << plain.err.toStdString();
    EXPECT_TRUE(plain.err.endsWith("\nСхоже, що файл зашифровано: запустіть varnok-extract з параметром --encrypted.\n"))
        << plain.err.toStdString();

    // An XML file handed to the library, which refuses it.
    class Refusing : public EnvelopeDecryptor {
    public:
        QString DevelopData(const QByteArray&, QByteArray&) override { return QStringLiteral("Дані не є конвертом"); }
    } refusing;
    ExtractOptions options;
    options.envelopePath = WriteEnvelope("env.xml", TwoListEnvelope());
    options.outDirectory = Out();
    options.plain = false;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The third value is false, so no progress is written to stderr.
    Console console{outStream, errStream, false};
    EXPECT_EQ(RunExtract(options, console, &refusing), kExitFailure);
    // QTextStream buffers; flushing moves the text into the QString before it is compared.
    errStream.flush();
    EXPECT_EQ(err, QStringLiteral("varnok-extract: Дані не є конвертом\n"
                                  "Схоже, що файл не зашифровано: запустіть varnok-extract без параметра --encrypted.\n"));

    // A file that shows neither gets no hint.
    WriteAll(Path("broken.xml"), "<paymentlists><id>");
    const ToolRun broken = Extract({Path("broken.xml"), Out()});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_FALSE(broken.err.contains("Схоже")) << broken.err.toStdString();
    EXPECT_TRUE(WrittenFiles().isEmpty());
}

// make-envelope rebuilds an envelope from the sample lists and their manifest, in windows-1251.
// Both the shipped sample and the rebuilt one must unpack into three files byte-equal to the
// sources.
TEST_F(VarnokExtract, DecodesTheBundledSampleAndWhatMakeEnvelopeBuilds)
{
    const QString lists = QStringLiteral(VARNOK_SOURCE_DIR "/examples/sample-lists");
    const QString rebuilt = Path("rebuilt.xml");
    const ToolRun make = RunTool(MAKE_ENVELOPE_PATH, {"--date_cr", "05122026", "--encoding", "windows-1251",
                                                      "--manifest", lists + "/manifest.csv", lists, rebuilt});
    ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();

    for (const QString& envelope : {QStringLiteral(VARNOK_SOURCE_DIR "/examples/sample-envelope.xml"), rebuilt}) {
        SCOPED_TRACE(envelope.toStdString());
        // Each envelope gets its own output folder, named by base name ("sample-envelope",
        // "rebuilt"), so one run cannot satisfy the other's check.
        const QString out = Path(QFileInfo(envelope).baseName());
        ASSERT_TRUE(QDir().mkpath(out));
        const ToolRun run = Extract({"--json", envelope, out});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(run.out.toUtf8()).object().value("rows").toArray();
        ASSERT_EQ(rows.size(), 3);
        for (const QJsonValue& row : rows) {
            // Element 4 of a row is the file name, as in the rows checked by the JSON test.
            const QString name = row.toArray().at(4).toString();
            EXPECT_EQ(ReadAll(QDir(out).filePath(name)), ReadAll(lists + "/" + name)) << name.toStdString();
        }
    }
}

// The control file gives the crypto library a key file, a password file and a log that records
// each call it receives, one per line. With the wrong password the run fails, writes nothing and
// never reaches EUDevelopData.
TEST_F(VarnokExtract, EncryptedSampleIsDecryptedWithTheDemoKeyAndTheKeyReleasedAtTheEnd)
{
    const QString examples = QStringLiteral(VARNOK_SOURCE_DIR "/examples");
    WriteAll(Path("right-password"), "varnok-demo\n");
    WriteAll(Path("wrong-password"), "not-the-password\n");
    struct Case {
        const char* passwordFile;
        int exitCode;
        const char* err;
    };
    // The stand-in built without OpenSSL takes any password and hands back the
    // plain sample instead of decrypting.
    const QByteArray fakedDecryption =
        VARNOK_STANDIN_HAS_OPENSSL ? QByteArray() : "develop.output=" + (examples + "/sample-envelope.xml").toUtf8() + "\n";
    for (const Case& c : {Case{"right-password", 0, ""}, Case{"wrong-password", 1, "varnok-extract: Особистий ключ не зчитано\n"}}) {
        if (!VARNOK_STANDIN_HAS_OPENSSL && c.exitCode != 0)
            continue;
        SCOPED_TRACE(c.passwordFile);
        const QString out = Path(QStringLiteral("out-") + c.passwordFile);
        const QString log = Path(QStringLiteral("calls-") + c.passwordFile);
        ASSERT_TRUE(QDir().mkpath(out));
        WriteAll(Path("control"), "keyfile=" + (examples + "/demo-key.p12").toUtf8() + "\npasswordfile=" +
                                      Path(c.passwordFile).toUtf8() + "\nlog=" + log.toUtf8() + "\n" + fakedDecryption);

        const ToolRun run = RunTool(VARNOK_EXTRACT_PATH, {"--encrypted", "--json", examples + "/sample-envelope.enc", out},
                                    "uk_UA.UTF-8", Path("control"));
        EXPECT_EQ(run.exitCode, c.exitCode);
        // SkipEmptyParts drops the empty item left after the final line break.
        const QStringList calls = QString::fromUtf8(ReadAll(log)).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(calls.isEmpty());
        if (c.exitCode != 0) {
            EXPECT_EQ(run.err, QString::fromUtf8(c.err));
            EXPECT_TRUE(QDir(out).isEmpty());
            EXPECT_FALSE(calls.contains("EUDevelopData"));
            continue;
        }
        const QJsonArray rows = QJsonDocument::fromJson(run.out.toUtf8()).object().value("rows").toArray();
        ASSERT_EQ(rows.size(), 3) << run.err.toStdString();
        for (const QJsonValue& row : rows) {
            const QString name = row.toArray().at(4).toString();
            EXPECT_EQ(ReadAll(QDir(out).filePath(name)), ReadAll(examples + "/sample-lists/" + name)) << name.toStdString();
        }
        // The order of the release is the crypto session's, checked in its tests.
        EXPECT_TRUE(calls.contains("EUResetPrivateKey")) << calls.join(' ').toStdString();
    }
}

// On a terminal, each written list rewrites the progress line as "\r<done>/<total>", and a line
// break follows the last one. For two lists that gives "\r1/2" and then "\r2/2\n".
TEST_F(VarnokExtract, ShowsProgressOnATerminalOnly)
{
    ExtractOptions options;
    options.envelopePath = WriteEnvelope("env.xml", TwoListEnvelope());
    options.outDirectory = Out();
    for (const bool terminal : {true, false}) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        Console console{outStream, errStream, terminal};
        EXPECT_EQ(RunExtract(options, console), kExitSuccess);
        errStream.flush();
        if (terminal) {
            EXPECT_TRUE(err.contains("\r1/2")) << err.toStdString();
            EXPECT_TRUE(err.endsWith("\r2/2\n")) << err.toStdString();
        } else {
            EXPECT_TRUE(err.isEmpty());
        }
    }

    // On one terminal the progress line is ended before the finish text.
    QString terminal;
    QTextStream outStream(&terminal);
    QTextStream errStream(&terminal);
    Console console{outStream, errStream, true};
    EXPECT_EQ(RunExtract(options, console), kExitSuccess);
    errStream.flush();
    const qsizetype progressEnd = terminal.indexOf("\r2/2\n");
    const qsizetype finish = terminal.indexOf("Розпаковано 2 файл(и)");
    EXPECT_TRUE(progressEnd >= 0 && finish > progressEnd) << terminal.toStdString();
}

#ifdef Q_OS_UNIX
// The second list is 768 << 20 = 805306368 bytes of '0', so writing it lasts long enough to catch
// its temporary file. The check polls up to 20000 times, 1 ms apart, then sends the signal. After
// the signal, no temporary file and no partial list may remain.
TEST_F(VarnokExtract, AnInterruptedRunLeavesNoPartOfAFileBehind)
{
    // A list large enough to be caught while it is written.
    EnvelopeModel model = TwoListEnvelope();
    model.lists[1].content = QByteArray(qsizetype(768) << 20, '0');
    const QString envelope = WriteEnvelope("env.xml", model);
    const auto temporaryFiles = [&] {
        // QDir::Hidden is needed because the temporary names begin with a dot.
        return QDir(Out()).entryList({QStringLiteral(".varnok-*.tmp")}, QDir::Files | QDir::Hidden);
    };
    for (const int stop : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(stop);
        // Cleared before each signal, so leftovers from the SIGINT run cannot decide the SIGTERM
        // one.
        QDir(Out()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Out()));
        QProcess process;
        process.start(VARNOK_EXTRACT_PATH, {envelope, Out()});
        ASSERT_TRUE(process.waitForStarted());
        bool caught = false;
        for (int i = 0; i < 20000 && !caught && process.state() == QProcess::Running; ++i) {
            caught = !temporaryFiles().isEmpty();
            if (!caught)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(caught) << "the list was written before it could be interrupted";
        ::kill(pid_t(process.processId()), stop);
        ASSERT_TRUE(process.waitForFinished(60000));
        // QProcess reports a process ended by a signal as a crash, with the signal number as its
        // exit code.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        EXPECT_EQ(process.exitCode(), stop);
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(QDir(Out()).filePath(QStringLiteral("список.txt"))));
    }
}
#endif

// Only names of the form ".varnok-" + 16 lowercase hex digits + ".tmp" are expected to be removed,
// in "out" and in "data". A name that is not hex, lacks the dot or uses uppercase hex must stay.
TEST_F(VarnokExtract, ANextRunRemovesWhatAKilledOneLeft)
{
    const QString leftover = QDir(Out()).filePath(QStringLiteral(".varnok-0123456789abcdef.tmp"));
    const QString dataLeftover = QDir(Out()).filePath(QStringLiteral("data/.varnok-fedcba9876543210.tmp"));
    const QStringList kept = {QStringLiteral(".varnok-notours.tmp"), QStringLiteral("varnok-0123456789abcdef.tmp"),
                              QStringLiteral(".varnok-00000000000000AB.tmp")};
    // The "data" folder is made first so a leftover can be planted in it; --signatures makes the
    // run use that folder.
    ASSERT_TRUE(QDir(Out()).mkdir(QStringLiteral("data")));
    const QStringList planted = QStringList(kept) << leftover << dataLeftover;
    for (const QString& name : planted)
        WriteAll(QDir(Out()).filePath(name), "part of a list");
    const ToolRun run = Extract({"--signatures", WriteEnvelope("env.xml", TwoListEnvelope()), Out()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_FALSE(QFile::exists(dataLeftover));
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(QDir(Out()).filePath(name))) << name.toStdString();
}

}  // namespace
}  // namespace varnok

// The Qt core application object exists for the whole test run, and InitGoogleTest takes its own
// flags out of argv.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
