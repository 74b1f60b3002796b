/*
 * Runs the envelope workspace through its three steps. OpenEnvelope reads the outer document into
 * the header. LoadDescription unpacks the inner description into a table. ExtractLists writes each
 * list, and with signatures also stores the input data and the signatures in a "data" subfolder.
 * The fixture tests run twice, with lists unpacked at extraction and unpacked ahead during
 * loading, and must give the same results. Failures are checked as exact messages, and the header,
 * table or summary from before must be left as they were. Free tests cover the totals checked
 * against the header and their text.
 */
#include "AllocationHook.h"
#include "Fixtures.h"

#include "varnok/EnvelopeFormat.h"
#include "varnok/EnvelopeSteps.h"
#include "varnok/Texts.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>


namespace varnok {
namespace {

using namespace test;

// Each test runs twice: with the lists unpacked only at step 4, and with
// them unpacked ahead into the output folder during step 3.
class Steps : public ::testing::TestWithParam<bool> {
protected:
    // InPath defaults to env.xml. OutPath with no name gives "out/", with its trailing separator.
    QString InPath(const QString& name = QStringLiteral("env.xml")) const { return dir.filePath(name); }
    QString OutPath(const QString& name = {}) const { return dir.filePath(QStringLiteral("out/") + name); }

    QString Open(const QByteArray& envelope)
    {
        WriteBytes(InPath(), envelope);
        return workspace.OpenEnvelope(InPath(), true, nullptr, header);
    }
    QString OpenAndLoad(const QByteArray& envelope)
    {
        const QString error = Open(envelope);
        return error.isEmpty() ? workspace.LoadDescription(table) : error;
    }
    // The request holds the output folder, whether signatures are stored, and the input path,
    // whose file name names the stored data.
    QString Extract(bool signatures, const QString& outDirectory)
    {
        return workspace.ExtractLists({outDirectory, signatures, InPath()}, summary);
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
        // In the "Ahead" run, unpacking ahead is switched on for "out" before any envelope is
        // opened.
        if (GetParam())
            workspace.UnpackListsAhead(OutPath());
    }
    QStringList OutEntries(const QString& sub = {}) const
    {
        return QDir(OutPath(sub)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir dir;
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    RecordingTable table;
    ExtractSummary summary;
};

// The first list keeps every default. The second has a Cyrillic name, CR LF content and a
// four-digit date. The third has a negative sum and 70000 bytes, more than several tests'
// in-memory limit.
QList<Entry> ThreeLists()
{
    Entry a;
    Entry b;
    b.num = "2";
    b.sum = "150";
    b.datePay = "0602";
    b.fileName = "Список №2.txt";
    b.content = "другий список\r\n";
    Entry c;
    c.num = "3";
    c.sum = "-5";
    c.fileName = "list3.txt";
    c.content = QByteArray(70000, 'x');
    return {a, b, c};
}

// The id comes from the root's ID attribute. A date with no year is shown with its dots and no
// year. An empty sum is shown with only its currency suffix.
TEST_P(Steps, OpenShowsTheHeaderAsWritten)
{
    Outer outer;
    outer.rootAttributes = " ID='from attribute'";
    outer.fullSum = "";
    outer.dateCr = "3112";
    ASSERT_EQ(Open(Envelope(outer, Description(ThreeLists()))), QString());
    EXPECT_EQ(header.Shown("id"), QStringLiteral("from attribute"));
    EXPECT_EQ(header.Shown("okvy_code"), QStringLiteral("2601"));
    EXPECT_EQ(header.Shown("okvy_name"), QStringLiteral("Головне управління ПФУ"));
    EXPECT_EQ(header.Shown("date_cr"), QStringLiteral("31.12."));
    EXPECT_EQ(header.Shown("MFO_filia"), QStringLiteral("300001"));
    EXPECT_EQ(header.Shown("filia_num"), QStringLiteral("12"));
    EXPECT_EQ(header.Shown("filia_name"), QStringLiteral("Філія №12"));
    EXPECT_EQ(header.Shown("full_sum"), QStringLiteral(" грн."));
    EXPECT_EQ(header.Shown("full_lines"), QStringLiteral("42"));
}

TEST_P(Steps, OpenReportsEachFailureAndLeavesTheHeaderAlone)
{
    // Field 0 is id. It is set to "earlier" so that any failed open that touched the header would
    // show up.
    header.AllFields()[0].value = QStringLiteral("earlier");
    const QByteArray description = Description(ThreeLists());
    auto outerWith = [&](auto change) {
        Outer outer;
        change(outer);
        return Envelope(outer, description);
    };
    struct Case {
        const char* name;
        QByteArray envelope;
        QString message;
        bool prefixOnly;
    };
    const Case cases[] = {
        {"empty file", "", "Вхідний файл XML порожній", false},
        {"malformed", "<paymentlists><id>1</paymentlists>",
         "Помилка читання даних XML: початковий і кінцевий теги не збігаються (зміщення 21)", false},
        {"bad comment", "<paymentlists><!- x --></paymentlists>",
         "Помилка читання даних XML: помилка в коментарі (зміщення 17)", false},
        {"not XML", "\x01\x02 binary", "Помилкова структура XML", false},
        {"unknown encoding", "<?xml version='1.0' encoding='no-such-charset'?><a/>",
         "Помилка читання даних XML: unsupported encoding \"no-such-charset\"", false},
        {"no root", "<?xml version='1.0'?><!-- nothing -->", "Помилкова структура XML", false},
        {"root case", outerWith([](Outer& o) { o.rootName = "PaymentLists"; }), "Помилкова структура XML", false},
        {"no ecp_list", outerWith([](Outer& o) { o.omit = "ecp_list"; }), "Помилкова структура XML", false},
        {"no id", outerWith([](Outer& o) { o.omit = "id"; }), "Помилкова структура XML", false},
        {"no files_data", outerWith([](Outer& o) { o.omit = "files_data"; }), "Помилкова структура XML", false},
    };
    // prefixOnly cases must carry text after the fixed part. The others must match the message
    // whole, offset included.
    for (const Case& c : cases) {
        const QString error = Open(c.envelope);
        if (c.prefixOnly) {
            EXPECT_TRUE(error.startsWith(c.message) && error.size() > c.message.size()) << c.name << ": " << error.toStdString();
        } else {
            EXPECT_EQ(error, c.message) << c.name;
        }
        EXPECT_EQ(header.Shown("id"), QStringLiteral("earlier")) << c.name;
    }
    // A missing file gives the access message followed by the system's text, and the header stays
    // as it was.
    const QString missing = workspace.OpenEnvelope(dir.filePath("absent.xml"), true, nullptr, header);
    EXPECT_TRUE(missing.startsWith(QStringLiteral("Помилка читання файлу XML. Перевірте доступ до файла: ")))
        << missing.toStdString();
    EXPECT_EQ(header.Shown("id"), QStringLiteral("earlier"));
}

// The reader's failures after a large input data, or within it, are placed
// in the whole document, as the reader itself places them.
TEST_P(Steps, ReaderFailuresAroundTheInputDataHaveTheirOffsetsInTheWholeDocument)
{
    // 300000 bytes deflated and split into CR LF lines of 76, so the reader's failure comes well
    // past the start of the document.
    const QByteArray filesData = Base64Lines(Deflate(QByteArray(300000, 'd')), 76, "\r\n");
    QByteArray withNul = filesData;
    withNul[filesData.size() / 2] = '\0';
    // Asks pugixml itself where it stops, so the expected offset is the reader's own, counted in
    // the whole document.
    const auto readerOffset = [](const QByteArray& document) {
        pugi::xml_document parsed;
        const pugi::xml_parse_result result = parsed.load_buffer(document.constData(), size_t(document.size()));
        EXPECT_FALSE(result) << "the reader takes the document";
        return qsizetype(result.offset);
    };
    struct Case {
        const char* name;
        QByteArray filesData;
        QByteArray ecpList;
        std::function<qsizetype(const QByteArray&)> offset;
    };
    const Case cases[] = {
        {"tags that do not match, after", filesData, "<ecp>QUJD</ecx>", readerOffset},
        {"an undefined entity, after", filesData, "<ecp>&bogus;</ecp>",
         [](const QByteArray& document) { return document.indexOf("&bogus;"); }},
        {"NUL within", withNul, "<ecp>QUJD</ecp>", readerOffset},
    };
    for (const Case& c : cases) {
        Outer outer;
        outer.filesData = c.filesData;
        outer.ecpList = c.ecpList;
        const QByteArray envelope = Envelope(outer);
        const qsizetype offset = c.offset(envelope);
        // Each failure must lie past <files_data>, so the offset must count the large data that
        // comes before it.
        ASSERT_GT(offset, envelope.indexOf("<files_data>")) << c.name;
        const QString error = Open(envelope);
        EXPECT_TRUE(error.startsWith(QStringLiteral("Помилка читання даних XML: "))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("(зміщення %1)").arg(offset))) << c.name << ": " << error.toStdString();
    }
}

// An encrypted file needs a decryptor. Its errors are passed on, and empty or malformed plain text
// is refused.
TEST_P(Steps, EncryptedEnvelopeGoesThroughTheDecryptor)
{
    const QByteArray envelope = EnvelopeWith(ThreeLists());
    WriteBytes(InPath(), "ciphertext");
    FakeDecryptor decryptor;

    EXPECT_EQ(workspace.OpenEnvelope(InPath(), false, nullptr, header),
              QStringLiteral("Бібліотеку криптографії не ініціалізовано: зашифрований файл неможливо розшифрувати"));

    decryptor.error = QStringLiteral("Помилка бібліотеки");
    // The decryptor's own error text is returned unchanged.
    EXPECT_EQ(workspace.OpenEnvelope(InPath(), false, &decryptor, header), decryptor.error);
    // The decryptor receives the file's raw bytes.
    EXPECT_EQ(decryptor.lastInput, QByteArray("ciphertext"));

    decryptor.error.clear();
    EXPECT_EQ(workspace.OpenEnvelope(InPath(), false, &decryptor, header),
              QStringLiteral("Дешифровані дані нульової довжини"));

    decryptor.plainText = "<broken";
    EXPECT_TRUE(workspace.OpenEnvelope(InPath(), false, &decryptor, header)
                    .startsWith(QStringLiteral("Помилка читання розшифрованих даних XML: ")));

    decryptor.plainText = envelope;
    ASSERT_EQ(workspace.OpenEnvelope(InPath(), false, &decryptor, header), QString());
    EXPECT_EQ(header.Shown("id"), QStringLiteral("ENV-1"));
    ASSERT_EQ(workspace.LoadDescription(table), QString());
    EXPECT_EQ(table.rowCount, 3);
    // Four decryptions, one per OpenEnvelope call above. LoadDescription works on the text already
    // decrypted and does not call it again.
    EXPECT_EQ(decryptor.calls, 4);

    WriteBytes(InPath(), "");
    EXPECT_EQ(workspace.OpenEnvelope(InPath(), false, &decryptor, header), QStringLiteral("Вхідний файл XML порожній"));
    // An empty file is refused before decryption, so the count stays at 4.
    EXPECT_EQ(decryptor.calls, 4);
}

// A nested entity bomb: lol9 would expand to 10^9 copies of lol. Referencing any declared entity
// fails as undefined, and so do NUL, surrogate and out-of-range character references. The header
// keeps its earlier id each time.
TEST_P(Steps, OnlyPredefinedEntitiesAndAllowedCharactersAreReferenced)
{
    QByteArray bomb = "<?xml version='1.0'?>\n<!DOCTYPE paymentlists [\n<!ENTITY lol \"lollollollollollollollol\">\n";
    for (int level = 1; level <= 9; ++level) {
        bomb += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += "&lol" + (level > 1 ? QByteArray::number(level - 1) : QByteArray()) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n";
    auto withBomb = [&](const QByteArray& id, const QByteArray& rootAttributes = {}) {
        Outer outer;
        outer.id = id;
        outer.rootAttributes = rootAttributes;
        const QByteArray envelope = Envelope(outer, Description(ThreeLists()));
        return bomb + envelope.mid(envelope.indexOf("<paymentlists"));
    };
    struct Case {
        const char* name;
        QByteArray envelope;
        QString message;
    };
    const QString reader = QStringLiteral("Помилка читання даних XML: ");
    const Case cases[] = {
        {"declared entity", withBomb("&lol9;"), reader + "невизначене посилання на сутність &lol9; у тексті (зміщення "},
        {"in an attribute", withBomb("1", " okvy_code='&lol;'"), reader + "невизначене посилання на сутність &lol; у тексті (зміщення "},
        {"undeclared entity", withBomb("&nbsp;"), reader + "невизначене посилання на сутність &nbsp; у тексті (зміщення "},
        {"NUL", withBomb("a&#0;b"), reader + "неприпустиме посилання на символ &#0; у тексті (зміщення "},
        {"NUL in hex", withBomb("a&#x000;b"), reader + "неприпустиме посилання на символ &#x000; у тексті (зміщення "},
        {"surrogate", withBomb("&#xD800;"), reader + "неприпустиме посилання на символ &#xD800; у тексті (зміщення "},
        {"beyond Unicode", withBomb("&#x110000;"), reader + "неприпустиме посилання на символ &#x110000; у тексті (зміщення "},
    };
    for (const Case& c : cases) {
        header.AllFields()[0].value = QStringLiteral("earlier");
        const QString error = Open(c.envelope);
        EXPECT_TRUE(error.startsWith(c.message)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(header.Shown("id"), QStringLiteral("earlier")) << c.name;
    }

    // Declared but never referenced, the entities do no harm; the predefined
    // ones and character references resolve, a lone "&" stays.
    ASSERT_EQ(Open(withBomb("&lt;&#x41;&#66;&amp;&quot;&apos;&gt; & x")), QString());
    EXPECT_EQ(header.Shown("id"), QStringLiteral("<AB&\"'> & x"));
}

// A NUL character reference in a list name fails in the reader at load, and extraction afterwards
// refuses too.
TEST_P(Steps, ANulReferenceInAListNameRefusesTheDescription)
{
    QList<Entry> lists = ThreeLists();
    lists[1].fileName = "a&#0;b.txt";
    ASSERT_EQ(Open(EnvelopeWith(lists)), QString());
    const QString error = workspace.LoadDescription(table);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Помилка читання даних розпакованного XML: неприпустиме посилання на символ &#0;")))
        << error.toStdString();
    EXPECT_EQ(table.rowCount, -1);
    EXPECT_EQ(Extract(false, OutPath()), QStringLiteral("Помилкова структура внутрішнього XML"));
    EXPECT_TRUE(OutEntries().isEmpty());
}

// "<!-->" and "<!--->" open a comment without closing it, so the decoy files_data lies inside the
// comment. The stored input data and list1.txt must come from the genuine element.
TEST_P(Steps, TheInputDataSavedIsTheDescriptionUnpacked)
{
    // A decoy "files_data" inside a comment that "<!-->" or "<!--->" opens
    // and does not close, before the genuine one.
    QList<Entry> decoyLists = ThreeLists();
    decoyLists[0].content = "decoy";
    const QByteArray decoy = Base64Lines(Deflate(Description(decoyLists)), 0) + "&#10;";
    const QByteArray genuine = Base64Lines(Deflate(Description(ThreeLists())), 0);
    for (const QByteArray& opener : {QByteArray("<!-->"), QByteArray("<!--->")}) {
        Outer outer;
        outer.filesData = genuine;
        QByteArray envelope = Envelope(outer);
        // The decoy and its comment come before <id>, ahead of the genuine files_data.
        envelope.replace("<id>", opener + "<files_data>" + decoy + "</files_data>-->\r\n<id>");
        ASSERT_EQ(OpenAndLoad(envelope), QString()) << opener.toStdString();
        ASSERT_EQ(Extract(true, OutPath()), QString()) << opener.toStdString();
        EXPECT_EQ(FileBytes(OutPath("data/env.xml")), genuine) << opener.toStdString();
        EXPECT_EQ(FileBytes(OutPath("list1.txt")), ThreeLists()[0].content) << opener.toStdString();
    }
}

// Documents declared as windows-1251, UTF-16 with a byte order mark and UTF-8 with a byte order
// mark are all read, header and list names included.
TEST_P(Steps, DocumentsInOtherEncodingsAreReadAsDeclared)
{
    QList<Entry> lists = ThreeLists();
    lists[0].fileName = "Відділення 5.txt";
    Outer outer;
    outer.encoding = "windows-1251";
    outer.id = "Конверт Ї";
    const QByteArray cp1251 = Envelope(outer, Description(lists, "windows-1251"));
    // The envelope and its description are really re-encoded, not left in UTF-8.
    ASSERT_FALSE(cp1251.contains("Конверт"));
    ASSERT_TRUE(cp1251.contains("\xCA\xEE\xED\xE2\xE5\xF0\xF2 \xAF"));
    ASSERT_EQ(OpenAndLoad(cp1251), QString());
    EXPECT_EQ(header.Shown("id"), QStringLiteral("Конверт Ї"));
    EXPECT_EQ(header.Shown("filia_name"), QStringLiteral("Філія №12"));
    EXPECT_EQ(table.Row(1).value(4), QStringLiteral("Відділення 5.txt"));
    ASSERT_EQ(Extract(false, OutPath()), QString());
    EXPECT_EQ(FileBytes(OutPath(QStringLiteral("Відділення 5.txt"))), lists[0].content);

    const QString utf16 = QString::fromUtf8(EnvelopeWith(ThreeLists()));
    QByteArray withBom("\xFF\xFE");
    withBom += QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    ASSERT_EQ(Open(withBom), QString());
    EXPECT_EQ(header.Shown("okvy_name"), QStringLiteral("Головне управління ПФУ"));

    ASSERT_EQ(Open("\xEF\xBB\xBF" + EnvelopeWith(ThreeLists())), QString());
    EXPECT_EQ(header.Shown("filia_name"), QStringLiteral("Філія №12"));
}

// Rows follow document order: number, sum in hryvnias with a comma, lines, date, name. A sum of
// 150 shows as "1,5", -5 as "-0,05", and "0602" as "06.02.".
TEST_P(Steps, LoadFillsTheTableInDocumentOrder)
{
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(ThreeLists())), QString());
    EXPECT_EQ(table.rowCount, 3);
    EXPECT_EQ(table.Row(1), QStringList({"1", "123,45", "3", "05.02.2024", "list1.txt"}));
    EXPECT_EQ(table.Row(2), QStringList({"2", "1,5", "3", "06.02.", "Список №2.txt"}));
    EXPECT_EQ(table.Row(3), QStringList({"3", "-0,05", "3", "05.02.2024", "list3.txt"}));
    EXPECT_EQ(table.rows.size(), 3);

    // An empty description loads with zero rows and reports rowCount 0, not -1.
    RecordingTable emptyTable;
    ASSERT_EQ(Open(EnvelopeWith({})), QString());
    ASSERT_EQ(workspace.LoadDescription(emptyTable), QString());
    EXPECT_EQ(emptyTable.rowCount, 0);
    EXPECT_TRUE(emptyTable.rows.isEmpty());
}

TEST_P(Steps, LoadReportsEachFailure)
{
    const QByteArray good = Description(ThreeLists());
    auto withDescription = [](const QByteArray& description) { return Envelope(Outer(), description); };
    auto withFilesData = [](const QByteArray& filesData) {
        Outer outer;
        outer.filesData = filesData;
        return Envelope(outer);
    };
    // A comment and a processing instruction among the entries are allowed; the last case expects
    // all 3 rows.
    QByteArray commented = good;
    commented.replace("<branches>", "<branches><!-- comment --><?pi x?>");
    QByteArray renamedRoot = good;
    renamedRoot.replace("description_files>", "Description_Files>");
    QByteArray noBranches = good;
    noBranches.replace("<branches>", "<other>").replace("</branches>", "</other>");

    struct Case {
        const char* name;
        QByteArray envelope;
        QString message;
        bool prefixOnly;
    };
    // Blanks only, or padding only, decode to nothing. A zlib stream, named as one here, is
    // refused with the gzip header message.
    const Case cases[] = {
        {"blank files_data", withFilesData(" \r\n\t\r\n "), "Декодовані дані порожні", false},
        {"only padding", withFilesData("===="), "Декодовані дані порожні", false},
        {"zlib stream", withFilesData(Base64Lines(Deflate(good, 15))),
         "Помилковий формат алгоритму архівування даних в XML: неправильний заголовок архіву gzip", false},
        {"empty member", withFilesData(Base64Lines(Deflate(""))), "Розпакований архів порожній", false},
        {"malformed inner", withDescription("<description_files><okvy_code>"),
         "Помилка читання даних розпакованного XML: ", true},
        {"inner root case", withDescription(renamedRoot), "Помилкова структура внутрішнього XML", false},
        {"no branches", withDescription(noBranches), "Помилкова структура внутрішнього XML", false},
        {"comment among entries", withDescription(commented), "", false},
    };
    for (const Case& c : cases) {
        RecordingTable fresh;
        ASSERT_EQ(Open(c.envelope), QString()) << c.name;
        const QString error = workspace.LoadDescription(fresh);
        if (c.prefixOnly)
            EXPECT_TRUE(error.startsWith(c.message) && error.size() > c.message.size()) << c.name;
        else
            EXPECT_EQ(error, c.message) << c.name;
        // A load that succeeds reports 3 rows; one that fails reports -1.
        EXPECT_EQ(fresh.rowCount, c.message.isEmpty() ? 3 : -1) << c.name;
    }
}

// Any unsafe name, or any missing field in one entry, refuses the whole description. No rows are
// given, extraction refuses, and nothing is written.
TEST_P(Steps, UnsafeFileNamesAndIncompleteEntriesRefuseTheWholeDescription)
{
    // Format characters: a right-to-left override ("txt.exe" shown as "exe.txt"),
    // a zero-width space, a left-to-right isolate.
    QList<QByteArray> badNames = {"", " ", ".", "..", "a/b.txt", "a\\b.txt", "c:x.txt", "/abs.txt", "..\\up.txt",
                                  "tab\tname.txt", "bell&#7;.txt", "del\xC2\x85.txt", "list\xE2\x80\xAEtxt.exe",
                                  "a\xE2\x80\x8B.txt", "\xE2\x81\xA6"
                                                       "a.txt"};
    for (const QByteArray& name : badNames) {
        QList<Entry> lists = ThreeLists();
        lists[2].fileName = name;
        RecordingTable fresh;
        EXPECT_EQ(Open(EnvelopeWith(lists)), QString());
        EXPECT_EQ(workspace.LoadDescription(fresh), QStringLiteral("Помилкова структура внутрішнього XML"))
            << name.toStdString();
        EXPECT_EQ(fresh.rowCount, -1);
        EXPECT_EQ(Extract(false, OutPath()), QStringLiteral("Помилкова структура внутрішнього XML"));
    }
    // Each of the six fields is left out of the second entry in turn.
    for (const char* field : {"branch_num", "branch_sum", "branch_lines", "date_pay", "file_name", "file_data"}) {
        QList<Entry> lists = ThreeLists();
        lists[1].omit = field;
        RecordingTable fresh;
        ASSERT_EQ(Open(EnvelopeWith(lists)), QString());
        EXPECT_EQ(workspace.LoadDescription(fresh), QStringLiteral("Помилкова структура внутрішнього XML"))
            << field;
    }
    EXPECT_TRUE(OutEntries().isEmpty());
}

// 9223372036854775808 is one past the largest qint64. LoadDescription throws ConversionError after
// the row count is set to 3, row 1 is filled and only the first cell of row 2 is written.
TEST_P(Steps, AnUnconvertibleSumEscapesAfterTheRowsBeforeIt)
{
    QList<Entry> lists = ThreeLists();
    lists[1].sum = "9223372036854775808";
    ASSERT_EQ(Open(EnvelopeWith(lists)), QString());
    EXPECT_THROW(workspace.LoadDescription(table), ConversionError);
    EXPECT_EQ(table.rowCount, 3);
    EXPECT_EQ(table.Row(1).size(), 5);
    EXPECT_EQ(table.Row(2), QStringList({"2"}));
    EXPECT_TRUE(table.Row(3).isEmpty());
}

// Sums are kept in hundredths as 64-bit values. For example, 2147483648 shows as 21474836,48, and
// both qint64 extremes are shown.
TEST_P(Steps, SumsBeyond32BitsAreShown)
{
    QList<Entry> lists = ThreeLists();
    lists[0].sum = "2147483648";
    lists[1].sum = "-9223372036854775808";
    lists[2].sum = "9223372036854775807";
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(lists)), QString());
    EXPECT_EQ(table.Row(1).value(1), QStringLiteral("21474836,48"));
    EXPECT_EQ(table.Row(2).value(1), QStringLiteral("-92233720368547758,08"));
    EXPECT_EQ(table.Row(3).value(1), QStringLiteral("92233720368547758,07"));
}

// Names are refused if they match exactly, differ only in Latin or Cyrillic case, or clash with
// "data" when signatures are stored. Nothing is written in any of these cases.
TEST_P(Steps, NamesThatOneFolderCannotHoldApartAreRefused)
{
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray second;
        bool signatures;
    };
    const Case cases[] = {
        {"same name", "list1.txt", "list1.txt", false},
        {"ASCII case", "list1.txt", "LIST1.TXT", false},
        {"Cyrillic case", "Список.txt", "СПИСОК.txt", false},
        {"the data sub-folder", "list1.txt", "Data", true},
    };
    for (const Case& c : cases) {
        QList<Entry> lists = ThreeLists();
        lists[0].fileName = c.first;
        lists[2].fileName = c.second;
        RecordingTable fresh;
        ASSERT_EQ(Open(EnvelopeWith(lists)), QString()) << c.name;
        const QString loaded = workspace.LoadDescription(fresh);
        // A clash may be caught at load or at extraction, but the message is the same either way.
        const QString error = loaded.isEmpty() ? Extract(c.signatures, OutPath()) : loaded;
        EXPECT_EQ(error, QStringLiteral("Помилкова структура внутрішнього XML")) << c.name;
        EXPECT_TRUE(OutEntries().isEmpty()) << c.name;
    }
    // Without the sub-folder a list may bear its name.
    QList<Entry> lists = ThreeLists();
    // Without signatures the "data" subfolder is not made, so a list may use that name.
    lists[2].fileName = "data";
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(lists)), QString());
    ASSERT_EQ(Extract(false, OutPath()), QString());
    EXPECT_EQ(FileBytes(OutPath("data")), lists[2].content);
}

TEST_P(Steps, AListCutShortIsAnInflaterErrorAndIsNotWritten)
{
    QList<Entry> lists = ThreeLists();
    // The extra 5000 bytes make list 2 larger than an in-memory limit of 100, so the second pass
    // streams it.
    const QByteArray member = Deflate(lists[1].content + QByteArray(5000, 'z'));
    Outer truncatedDescription;
    const QByteArray packed = Deflate(Description(ThreeLists()));
    // Dropping the last 8 bytes removes the gzip trailer, CRC-32 and length, so the inflater finds
    // the member cut short.
    truncatedDescription.filesData = Base64Lines(packed.left(packed.size() - 8));
    ASSERT_EQ(Open(Envelope(truncatedDescription)), QString());
    EXPECT_EQ(workspace.LoadDescription(table),
              QStringLiteral("Помилковий формат алгоритму архівування даних в XML: архів обривається до свого кінця"));

    // Unpacked in memory, and streamed to its file.
    for (qint64 inMemory : {qint64(1) << 20, qint64(100)}) {
        // Cuts at the middle, at the trailer and inside the trailer. Each gives the same message
        // plus a line saying 1 of 3 lists was written.
        for (qsizetype cut : {member.size() / 2, member.size() - 8, member.size() - 2}) {
            QDir(OutPath()).removeRecursively();
            ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
            lists[1].fileData = Base64Lines(member.left(cut));
            UnpackLimits limits;
            limits.inMemory = inMemory;
            workspace.SetUnpackLimits(limits);
            ASSERT_EQ(OpenAndLoad(EnvelopeWith(lists)), QString());
            EXPECT_EQ(Extract(false, OutPath()),
                      QStringLiteral("Помилковий формат алгоритму архівування файлів в XML: архів обривається до свого кінця\n"
                                     "До помилки в папку записано списків: 1 з 3; не записано: 2"))
                << inMemory << " " << cut;
            EXPECT_EQ(OutEntries(), QStringList({"list1.txt"})) << inMemory << " " << cut;
        }
    }
}

// The list cap applies to each list, and the all-lists cap to their running total. With 40000,
// 50000 and 30000 bytes: a cap of 49999 stops list 2, a total of 119999 stops list 3 at 120000,
// and 120000 passes. Equal to the cap is allowed.
TEST_P(Steps, UnpackedSizesAreCappedPerListForAllListsAndForTheDescription)
{
    QList<Entry> lists = ThreeLists();
    const int sizes[] = {40000, 50000, 30000};
    for (int i = 0; i < 3; ++i)
        lists[i].content = QByteArray(sizes[i], char('a' + i));
    const QString tooLarge = QStringLiteral("розпаковані дані перевищують допустимий розмір");
    struct Case {
        const char* name;
        qint64 list;
        qint64 allLists;
        QStringList written;
        QString failed;
    };
    // Lists are written in document order, while OutEntries sorts by name, so the Cyrillic name
    // comes after list3.txt.
    const Case cases[] = {
        {"one list too large", 49999, qint64(1) << 32, {"list1.txt"}, "Список №2.txt"},
        {"all lists too large", 50000, 119999, {"list1.txt", "Список №2.txt"}, "list3.txt"},
        {"just within", 50000, 120000, {"list1.txt", "list3.txt", "Список №2.txt"}, ""},
    };
    for (const Case& c : cases) {
        for (qint64 inMemory : {qint64(1) << 20, qint64(1000)}) {
            QDir(OutPath()).removeRecursively();
            ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
            UnpackLimits limits;
            limits.list = c.list;
            limits.allLists = c.allLists;
            limits.inMemory = inMemory;
            workspace.SetUnpackLimits(limits);
            ASSERT_EQ(OpenAndLoad(EnvelopeWith(lists)), QString()) << c.name;
            const QString expected = c.failed.isEmpty()
                                         ? QString()
                                         : QStringLiteral("Помилка перенесення даних файла ") + c.failed + QStringLiteral(": ") + tooLarge +
                                               QStringLiteral("\nДо помилки в папку записано списків: %1 з 3; не записано: %2")
                                                   .arg(c.written.size())
                                                   .arg(3 - c.written.size());
            EXPECT_EQ(Extract(false, OutPath()), expected) << c.name << " " << inMemory;
            EXPECT_EQ(OutEntries(), c.written) << c.name << " " << inMemory;
            for (const Entry& e : lists) {
                if (c.written.contains(QString::fromUtf8(e.fileName))) {
                    EXPECT_EQ(FileBytes(OutPath(QString::fromUtf8(e.fileName))), e.content) << c.name;
                }
            }
        }
    }

    UnpackLimits limits;
    // A description cap one byte under its size fails, and its exact size passes, without
    // reopening the envelope.
    limits.description = Description(lists).size() - 1;
    workspace.SetUnpackLimits(limits);
    ASSERT_EQ(Open(EnvelopeWith(lists)), QString());
    EXPECT_EQ(workspace.LoadDescription(table), QStringLiteral("Помилка перенесення розпакованих даних: ") + tooLarge);
    limits.description += 1;
    workspace.SetUnpackLimits(limits);
    EXPECT_EQ(workspace.LoadDescription(table), QString());
}

// The lists' texts that the description is read without (plain ones) and
// those the parser reads (references, sections, comments, another spelling
// of the name) in one description come out alike.
TEST_P(Steps, ListTextsWrittenInEveryWayUnpackAlike)
{
    struct Way {
        const char* name;
        std::function<QByteArray(const QByteArray&)> write;
    };
    const Way ways[] = {
        {"lines by CR LF", [](const QByteArray& packed) { return Base64Lines(packed, 76); }},
        {"lines by LF", [](const QByteArray& packed) { return Base64Lines(packed, 64, "\n"); }},
        {"one line in blanks", [](const QByteArray& packed) { return " \r\n" + Base64Lines(packed, 0) + "\r\n "; }},
        {"with a reference", [](const QByteArray& packed) { return Base64Lines(packed, 76) + "&#10;"; }},
        {"in a section", [](const QByteArray& packed) { return "<![CDATA[" + Base64Lines(packed, 76) + "]]>"; }},
        {"after a comment", [](const QByteArray& packed) { return "<!-- c -->" + Base64Lines(packed, 76); }},
        {"lone CR", [](const QByteArray& packed) { return Base64Lines(packed, 76, "\r"); }},
        {"named in capitals", [](const QByteArray& packed) { return Base64Lines(packed, 76); }},
    };
    QList<Entry> lists;
    for (const Way& way : ways) {
        Entry entry;
        entry.num = QByteArray::number(lists.size() + 1);
        entry.fileName = "list" + entry.num + ".txt";
        entry.content = QByteArray(way.name) + "\r\n" + QByteArray(5000, char('a' + lists.size()));
        entry.fileData = way.write(Deflate(entry.content));
        lists << entry;
    }
    QByteArray description = Description(lists);
    // The last list is named in capitals in its own tags only.
    const QByteArray capitals = "<file_data>" + *lists.back().fileData + "</file_data>";
    ASSERT_TRUE(description.contains(capitals));
    description.replace(capitals, "<FILE_DATA>" + *lists.back().fileData + "</FILE_DATA>");
    Outer outer;
    outer.filesData = Base64Lines(Deflate(description));
    ASSERT_EQ(OpenAndLoad(Envelope(outer)), QString());
    ASSERT_EQ(Extract(false, OutPath()), QString());
    for (const Entry& e : lists)
        EXPECT_EQ(FileBytes(OutPath(QString::fromUtf8(e.fileName))), e.content) << e.fileName.toStdString();
}

// A list of more than 3 MiB with an in-memory limit of 4096 is streamed in many pieces and must
// come out whole.
TEST_P(Steps, AListStreamedInPiecesIsWrittenWhole)
{
    QList<Entry> lists = ThreeLists();
    QByteArray large;
    // Numbers joined by ';' until the content passes 3 MiB plus 12345 bytes.
    for (unsigned i = 0; large.size() < (3 << 20) + 12345; ++i)
        large += QByteArray::number(i * 2654435761u) + ";";
    lists[1].content = large;
    UnpackLimits limits;
    limits.inMemory = 4096;
    workspace.SetUnpackLimits(limits);
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(lists)), QString());
    ASSERT_EQ(Extract(false, OutPath()), QString());
    for (const Entry& e : lists)
        EXPECT_EQ(FileBytes(OutPath(QString::fromUtf8(e.fileName))), e.content) << e.fileName.toStdString();
    EXPECT_EQ(OutEntries(), QStringList({"list1.txt", "list3.txt", "Список №2.txt"}));
}

TEST_P(Steps, ExtractWritesEveryListAndTheFinishText)
{
    const QList<Entry> lists = ThreeLists();
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(lists)), QString());
    QList<QPair<int, int>> progress;
    // The progress callback receives (done, total) once per list written.
    ASSERT_EQ(workspace.ExtractLists({OutPath(), false, InPath()}, summary,
                                     [&](int done, int total) { progress.append({done, total}); }),
              QString());
    for (const Entry& e : lists)
        EXPECT_EQ(FileBytes(OutPath(QString::fromUtf8(e.fileName))), e.content) << e.fileName.toStdString();
    EXPECT_EQ(OutEntries(), QStringList({"list1.txt", "list3.txt", "Список №2.txt"}));
    EXPECT_EQ(FinishText(summary), QStringLiteral("Розпаковано 3 файл(и) в папку ") + OutPath());
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    // A second run overwrites; a folder typed with its separator gets no second one.
    ASSERT_EQ(Extract(false, OutPath() + "/"), QString());
    EXPECT_EQ(FinishText(summary), QStringLiteral("Розпаковано 3 файл(и) в папку ") + OutPath() + "/");
}

// With signatures, the input data goes to data/env.xml and each signature goes to env.xml.N.p7s,
// numbered from 1 and decoded from base64. The name is taken from the given input path even when
// it is written with backslashes.
TEST_P(Steps, ExtractStoresTheInputDataAndSignaturesInTheDataFolder)
{
    const QByteArray packed = Base64Lines(Deflate(Description(ThreeLists())), 60, "\r\n");
    Outer outer;
    // The blank lines around the data, the &#61; reference and the CR LF breaks test what is kept
    // as written and what is normalized.
    outer.filesData = "\r\n  " + packed.left(8) + "&#61;\r\n" + packed.mid(8) + "\n\r\n";
    outer.ecpList = "<!-- first --><ecp>QUJD\r\nREVG</ecp>\r\n<ecp> R0g= </ecp>";
    const QString inPath = InPath(QStringLiteral("env.xml"));
    WriteBytes(inPath, Envelope(outer));
    ASSERT_EQ(workspace.OpenEnvelope(inPath, true, nullptr, header), QString());
    ASSERT_EQ(workspace.LoadDescription(table), QString());
    ASSERT_EQ(workspace.ExtractLists({OutPath(), true, QStringLiteral("C:\\in\\env.xml")}, summary), QString());

    // Expected: the outer blanks trimmed, CR LF turned into LF, and the reference kept as written.
    QByteArray expected = packed.left(8) + "&#61;\n" + packed.mid(8);
    expected.replace("\r\n", "\n");
    EXPECT_EQ(FileBytes(OutPath("data/env.xml")), expected);
    EXPECT_EQ(FileBytes(OutPath("data/env.xml.1.p7s")), QByteArray("ABCDEF"));
    EXPECT_EQ(FileBytes(OutPath("data/env.xml.2.p7s")), QByteArray("GH"));
    EXPECT_EQ(OutEntries("data"), QStringList({"env.xml", "env.xml.1.p7s", "env.xml.2.p7s"}));
    // The finish text has one line for the folder and one for the subfolder, joined by "\n\r".
    EXPECT_EQ(FinishText(summary), QStringLiteral("Розпаковано 3 файл(и) в папку ") + OutPath() + QStringLiteral("\n\rРозпаковано 3 файл(и) в підпапку ") + OutPath(QStringLiteral("data") + QDir::separator()));
}

TEST_P(Steps, InputDataIsTheContentAsWritten)
{
    const QByteArray packed = Deflate(Description(ThreeLists()));
    const QByteArray line = Base64Lines(packed, 0);
    const QByteArray crlf76 = Base64Lines(packed, 76, "\r\n");
    const QByteArray lf64 = Base64Lines(packed, 64, "\n");
    // Lines of 60 bytes, then of 76, so the line length changes partway through.
    const QByteArray uneven = Base64Lines(packed.left(300), 60, "\n") + "\n" + Base64Lines(packed.mid(300), 76, "\n");
    const QByteArray unevenCrLf = Base64Lines(packed.left(300), 60) + "\r\n" + Base64Lines(packed.mid(300), 76);
    auto lf = [](QByteArray text) { return text.replace("\r\n", "\n"); };
    struct Case {
        const char* name;
        QByteArray filesData;
        QByteArray stored;
        QByteArray rootAttributes = {};
        QByteArray before = {};
    };
    // In the "attribute" case, the root's Files_Data attribute, trimmed, is what is stored, and
    // the element's text is ignored. The "deeper decoy" case checks that a nested files_data and a
    // look-alike name are not taken.
    const Case cases[] = {
        {"one line", " " + line + " ", line},
        {"lines of 76 by CR LF", "\r\n" + crlf76 + "\r\n", lf(crlf76)},
        {"lines of 64 by LF", lf64, lf64},
        {"uneven lines", uneven, uneven},
        {"uneven lines by CR LF", unevenCrLf, lf(unevenCrLf)},
        {"lines by CR LF and LF", lf(crlf76.left(200)) + crlf76.mid(200), lf(crlf76)},
        {"unpadded", line.left(line.indexOf('=')), line.left(line.indexOf('='))},
        {"comment kept", "<!--c-->" + line, "<!--c-->" + line},
        {"cdata kept", "<![CDATA[" + line + "]]>", "<![CDATA[" + line + "]]>"},
        {"lone CR kept", line.left(4) + "\r" + line.mid(4), line.left(4) + "\r" + line.mid(4)},
        {"entity kept", line + "&#x3D;&amp;", line + "&#x3D;&amp;"},
        {"attribute", "ignored", line, " Files_Data=\"\r\n" + line + "\r\n\""},
        {"deeper decoy", crlf76, lf(crlf76), {}, "<x><files_data>TWFu</files_data></x><FILES_DATA2/>"},
        {
            "document type",
            crlf76,
            lf(crlf76),
            {},
            "",
        },
    };
    for (const Case& c : cases) {
        Outer outer;
        outer.filesData = c.filesData;
        outer.rootAttributes = c.rootAttributes;
        QByteArray envelope = Envelope(outer);
        envelope.replace("<id>", c.before + "<id>");
        // A document type with an internal entity that is never referenced leaves the stored data
        // unchanged.
        if (QByteArray(c.name) == "document type")
            envelope.replace("<paymentlists>", "<!DOCTYPE paymentlists [<!ENTITY e 'x'>]><paymentlists>");
        ASSERT_EQ(OpenAndLoad(envelope), QString()) << c.name;
        // Unpacking again, as when the user goes back and on, changes nothing.
        RecordingTable again;
        ASSERT_EQ(workspace.LoadDescription(again), QString()) << c.name;
        EXPECT_EQ(again.rows, table.rows) << c.name;
        ASSERT_EQ(Extract(true, OutPath()), QString()) << c.name;
        EXPECT_EQ(FileBytes(OutPath("data/env.xml")), c.stored) << c.name;
        EXPECT_EQ(FileBytes(OutPath("list3.txt")), ThreeLists()[2].content) << c.name;
        // The shared table is cleared so the next case's rows are compared on their own.
        table.rows.clear();
    }
}

// A description that fails to unpack fails the same way on a second try, and the table never gets
// rows.
TEST_P(Steps, AFailedUnpackingFailsAlikeWhenRepeated)
{
    Outer outer;
    outer.filesData = Base64Lines(Deflate(Description(ThreeLists()), 15), 76, "\n");
    ASSERT_EQ(Open(Envelope(outer)), QString());
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(workspace.LoadDescription(table),
                  QStringLiteral("Помилковий формат алгоритму архівування даних в XML: неправильний заголовок архіву gzip"));
    EXPECT_EQ(table.rowCount, -1);
}

// A plain file named "data", an existing "data" folder with its own contents, and a missing parent
// folder.
TEST_P(Steps, DataFolderRules)
{
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(ThreeLists())), QString());

    WriteBytes(OutPath("data"), "a plain file");
    const QString error = Extract(true, OutPath());
    // 33 is the length of the fixed part, so the system's text must follow it.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Помилка створення підпапки \\data: ")) && error.size() > 33)
        << error.toStdString();
    EXPECT_EQ(OutEntries(), QStringList({"data"}));

    ASSERT_TRUE(QFile::remove(OutPath("data")));
    ASSERT_TRUE(QDir(OutPath()).mkdir("data"));
    WriteBytes(OutPath("data/keep.txt"), "kept");
    Outer noSignatures;
    noSignatures.ecpList = "";
    ASSERT_EQ(OpenAndLoad(Envelope(noSignatures, Description(ThreeLists()))), QString());
    ASSERT_EQ(Extract(true, OutPath()), QString());
    // An existing "data" folder keeps its contents. With no signatures only env.xml is written, so
    // the count in the finish text is 1.
    EXPECT_EQ(OutEntries("data"), QStringList({"env.xml", "keep.txt"}));
    EXPECT_TRUE(FinishText(summary).endsWith(QStringLiteral("\n\rРозпаковано 1 файл(и) в підпапку ") + OutPath(QStringLiteral("data") + QDir::separator())));

    const QString nested = OutPath("missing/deeper");
    // The output folder does not exist, so creating its "data" subfolder fails.
    EXPECT_TRUE(Extract(true, nested).startsWith(QStringLiteral("Помилка створення підпапки \\data: ")));
}

// The third of five lists fails in each way. The first two stay written, the last two are not
// tried, and the summary keeps its earlier values.
TEST_P(Steps, TheFirstFailingListStopsTheRest)
{
    QList<Entry> lists;
    for (int i = 1; i <= 5; ++i) {
        Entry e;
        e.fileName = "list" + QByteArray::number(i) + ".txt";
        e.content = QByteArray(20000 * i, char('a' + i));
        lists.append(e);
    }
    struct Case {
        const char* name;
        QByteArray fileData;
        QString message;
    };
    const Case cases[] = {
        {"not gzip", Base64Lines(Deflate("zlib", 15)),
         "Помилковий формат алгоритму архівування файлів в XML: неправильний заголовок архіву gzip"},
        {"decodes to nothing", "= =\r\n", "Декодовані дані порожні"},
        {"empty member", Base64Lines(Deflate("")), "Розпакований файл list3.txt порожній"},
    };
    for (const Case& c : cases) {
        QDir(OutPath()).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        lists[2].fileData = c.fileData;
        ASSERT_EQ(OpenAndLoad(EnvelopeWith(lists)), QString()) << c.name;
        summary.listFiles = 99;
        summary.folder = QStringLiteral("earlier");
        // Two lists were written before the third failed; three were not.
        EXPECT_EQ(Extract(false, OutPath()),
                  c.message + QStringLiteral("\nДо помилки в папку записано списків: 2 з 5; не записано: 3"))
            << c.name;
        EXPECT_EQ(OutEntries(), QStringList({"list1.txt", "list2.txt"})) << c.name;
        EXPECT_EQ(FileBytes(OutPath("list2.txt")), lists[1].content);
        EXPECT_EQ(FinishText(summary), QStringLiteral("Розпаковано 99 файл(и) в папку earlier"));
    }
}

TEST_P(Steps, ExtractRefusesWithoutAnOutputFolderAndReportsWriteFailures)
{
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(ThreeLists())), QString());
    // An empty output folder is refused before anything is written.
    EXPECT_EQ(Extract(true, QString()), QStringLiteral("Не вказано папку для збереження файлів"));
    EXPECT_TRUE(OutEntries().isEmpty());

    // A folder at list3.txt's name makes saving that list fail after the first two lists are
    // written.
    ASSERT_TRUE(QDir(OutPath()).mkdir("list3.txt"));
    const QString error = Extract(false, OutPath());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Помилка збереження файла list3.txt зі списком: ")) && error.size() > 45)
        << error.toStdString();
    // No temporary file is left behind.
    EXPECT_EQ(OutEntries(), QStringList({"list1.txt", "list3.txt", "Список №2.txt"}));
}

// The table's entries and the header's fields also come as typed values. The sum is in hundredths,
// and the date is parsed only when it names a whole day.
TEST_P(Steps, TheTableAndTheHeaderComeAsValues)
{
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(ThreeLists())), QString());
    ASSERT_EQ(table.entries.size(), 3u);
    const ListEntry& first = table.entries[0];
    EXPECT_EQ(first.branchNum, QStringLiteral("1"));
    EXPECT_EQ(first.sumHundredths, 12345);
    EXPECT_EQ(first.lines, QStringLiteral("3"));
    EXPECT_EQ(first.datePay, QStringLiteral("05022024"));
    EXPECT_EQ(first.payDate, QDate(2024, 2, 5));
    EXPECT_EQ(first.fileName, QStringLiteral("list1.txt"));
    // A date that is not a whole day stays text only.
    EXPECT_EQ(table.entries[1].datePay, QStringLiteral("0602"));
    EXPECT_FALSE(table.entries[1].payDate.isValid());
    EXPECT_EQ(table.entries[2].sumHundredths, -5);

    EXPECT_EQ(header.Value("full_sum"), QStringLiteral("123.45"));
    EXPECT_EQ(header.Shown("full_sum"), QStringLiteral("123.45 грн."));
    EXPECT_EQ(header.Value("date_cr"), QStringLiteral("31122023"));
    EXPECT_EQ(header.Shown("date_cr"), QStringLiteral("31.12.2023"));
    QStringList names;
    // field.name is turned into a QString from its data and size. The nine names come in this
    // fixed order.
    for (const HeaderField& field : header.AllFields())
        names << QString::fromLatin1(field.name.data(), qsizetype(field.name.size()));
    EXPECT_EQ(names, QStringList({"id", "okvy_code", "okvy_name", "date_cr", "MFO_filia", "filia_num", "filia_name",
                                  "full_sum", "full_lines"}));
    EXPECT_EQ(header.AllFields()[7].caption, QStringLiteral("Загальна сума за списками"));
}

// Each kind of failed open, before or during reading, drops the envelope opened before it. A later
// load and extraction then refuse, and nothing is written.
TEST_P(Steps, AFailedOpenDropsTheEnvelopeOpenedBefore)
{
    FakeDecryptor refusing;
    refusing.error = QStringLiteral("відмова");
    // Failures before the document is read as well as the reader's own.
    const std::function<QString()> failedOpens[] = {
        [&] { return workspace.OpenEnvelope(InPath(QStringLiteral("absent.xml")), true, nullptr, header); },
        [&] { return Open(""); },
        [&] { return workspace.OpenEnvelope(InPath(), false, nullptr, header); },
        [&] { return workspace.OpenEnvelope(InPath(), false, &refusing, header); },
        [&] { return Open("<paymentlists>"); },
    };
    int k = 0;
    for (const auto& failedOpen : failedOpens) {
        ++k;
        ASSERT_EQ(OpenAndLoad(EnvelopeWith(ThreeLists())), QString());
        // Each failure runs right after a good open and load, so its effect on the loaded envelope
        // can be checked.
        ASSERT_FALSE(failedOpen().isEmpty()) << k;
        RecordingTable again;
        EXPECT_EQ(workspace.LoadDescription(again), QStringLiteral("Помилкова структура XML")) << k;
        EXPECT_EQ(again.rowCount, -1) << k;
        EXPECT_EQ(Extract(false, OutPath()), QStringLiteral("Помилкова структура XML")) << k;
        EXPECT_TRUE(OutEntries().isEmpty()) << k;
    }
}

// The file's first bytes tell whether the other choice of plain or encrypted
// would explain the failure.
TEST_P(Steps, AFailedOpenTellsWhenTheFileLooksLikeTheOtherKind)
{
    const QByteArray enveloped("\x30\x82\x10\x33\x06\x09*\x86H\x86\xf7\x0d\x01\x07\x03", 16);
    const QByteArray xml = EnvelopeWith(ThreeLists());
    FakeDecryptor refusing;
    refusing.error = QStringLiteral("Помилка бібліотеки: дані не є конвертом");
    struct Case {
        const char* name;
        QByteArray file;
        bool plain;
        bool suggested;
    };
    const Case cases[] = {
        {"enveloped read as plain", enveloped, true, true},
        {"malformed XML read as plain", "<paymentlists><id>", true, false},
        {"XML with a byte order mark given to the library", "\xEF\xBB\xBF \r\n" + xml, false, true},
        {"enveloped refused by the library", enveloped, false, false},
        {"other binary read as plain", "\x01\x02 binary", true, false},
    };
    for (const Case& c : cases) {
        WriteBytes(InPath(), c.file);
        EXPECT_FALSE(workspace.OpenEnvelope(InPath(), c.plain, &refusing, header).isEmpty()) << c.name;
        EXPECT_EQ(workspace.OtherChoiceSuggested(), c.suggested) << c.name;
    }
    ASSERT_EQ(Open(xml), QString());
    // A successful open clears the suggestion left by the last failure.
    EXPECT_FALSE(workspace.OtherChoiceSuggested());
}

// Builds a header in which only full_sum and full_lines are set.
EnvelopeHeader HeaderWithTotals(const QString& sum, const QString& lines)
{
    EnvelopeHeader header;
    for (HeaderField& field : header.AllFields()) {
        if (field.name == "full_sum")
            field.value = sum;
        if (field.name == "full_lines")
            field.value = lines;
    }
    return header;
}

// A list entry holding just a sum in hundredths and a line count as text.
ListEntry EntryOf(std::optional<qint64> sum, const QString& lines)
{
    ListEntry entry;
    entry.sumHundredths = sum;
    entry.lines = lines;
    return entry;
}

// List sums are added in hundredths and lines as integers, then compared with the header. "124,9"
// reads as 12490 and "125" as 12500. Three decimals, group separators, a bare point, an empty sum
// or an overflow give no value. Any missing value means no match.
TEST(Totals, TheListsAreAddedUpAndHeldAgainstTheHeader)
{
    using Sum = std::optional<qint64>;
    const std::vector<ListEntry> three{EntryOf(12345, "3"), EntryOf(150, "2"), EntryOf(-5, "1")};
    constexpr qint64 kHuge = qint64(1) << 62;
    struct Case {
        const char* name;
        QString fullSum;
        QString fullLines;
        std::vector<ListEntry> entries;
        Sum listsSum;
        Sum listsLines;
        Sum headerSum;
        Sum headerLines;
        bool matches;
    };
    // 12345 + 150 - 5 = 12490 hundredths and 3 + 2 + 1 = 6 lines, so "124.90" and "6" agree.
    const Case cases[] = {
        {"agree", "124.90", "6", three, 12490, 6, 12490, 6, true},
        {"comma, one decimal", "124,9", "6", three, 12490, 6, 12490, 6, true},
        {"whole hryvnias", "125", "6", three, 12490, 6, 12500, 6, false},
        {"sum differs", "124.91", "6", three, 12490, 6, 12491, 6, false},
        {"lines differ", "124.90", "7", three, 12490, 6, 12490, 7, false},
        {"negative", "-0.05", "1", {EntryOf(-5, "1")}, -5, 1, -5, 1, true},
        {"no lists", "0.00", "0", {}, 0, 0, 0, 0, true},
        {"sum not a number", "сто", "6", three, 12490, 6, std::nullopt, 6, false},
        {"three decimals", "124.900", "6", three, 12490, 6, std::nullopt, 6, false},
        {"group separator", "1 124.90", "6", three, 12490, 6, std::nullopt, 6, false},
        {"point without decimals", "124.", "6", three, 12490, 6, std::nullopt, 6, false},
        {"empty sum", "", "6", three, 12490, 6, std::nullopt, 6, false},
        {"sum beyond 64 bits", "92233720368547758.08", "6", three, 12490, 6, std::nullopt, 6, false},
        {"lines not a number", "124.90", "шість", three, 12490, 6, 12490, std::nullopt, false},
        {"a list's lines not a number", "124.90", "6", {EntryOf(12490, "6 осіб")}, 12490, std::nullopt, 12490, 6, false},
        {"lists beyond 64 bits", "1.00", "2", {EntryOf(kHuge, "1"), EntryOf(kHuge, "1")}, std::nullopt, 2, 100, 2, false},
    };
    for (const Case& c : cases) {
        const ListTotals totals = CheckTotals(HeaderWithTotals(c.fullSum, c.fullLines), c.entries);
        EXPECT_EQ(totals.listsSum, c.listsSum) << c.name;
        EXPECT_EQ(totals.listsLines, c.listsLines) << c.name;
        EXPECT_EQ(totals.headerSum, c.headerSum) << c.name;
        EXPECT_EQ(totals.headerLines, c.headerLines) << c.name;
        EXPECT_EQ(totals.Matches(), c.matches) << c.name;
    }
}

// The first line gives the lists' totals in the locale's format. The second line says they agree,
// or lists each difference or unreadable value.
TEST(Totals, TheCheckReadsAsTwoLines)
{
    const QLocale ukrainian(QLocale::Ukrainian, QLocale::Ukraine);
    const std::vector<ListEntry> three{EntryOf(12345, "3"), EntryOf(150, "2"), EntryOf(-5, "1")};
    const QString sum = QStringLiteral("Разом за списками: 124,9 грн., одержувачів: 6");
    struct Case {
        const char* name;
        QString fullSum;
        QString fullLines;
        QString second;
    };
    const Case cases[] = {
        {"agree", "124.90", "6", "Збігається із загальною сумою та кількістю одержувачів у заголовку"},
        {"both differ", "125.00", "7",
         "Не збігається із заголовком: у заголовку загальна сума 125 грн.; у заголовку одержувачів 7"},
        {"unreadable", "сто", "", "Не збігається із заголовком: загальну суму в заголовку не вдалося прочитати як число; "
                                  "кількість одержувачів у заголовку не вдалося прочитати як число"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TotalsText(CheckTotals(HeaderWithTotals(c.fullSum, c.fullLines), three), ukrainian),
                  QStringList({sum, c.second}))
            << c.name;

    // A list's line count that is not a whole number shows as a dash, and the second line gives
    // the reason.
    const std::vector<ListEntry> unreadable{EntryOf(100, "один")};
    EXPECT_EQ(TotalsText(CheckTotals(HeaderWithTotals("1.00", "1"), unreadable), ukrainian),
              QStringList({"Разом за списками: 1 грн., одержувачів: —",
                           "Не збігається із заголовком: кількість одержувачів у списках не вдалося скласти: не всі "
                           "значення є цілими числами"}));
}

// Whatever the reader stops at, the whole message is Ukrainian and keeps the
// offset.
TEST_P(Steps, ReaderFailuresReadWholeInUkrainian)
{
    const QByteArray documents[] = {
        "<paymentlists><id>1</paymentlists>",
        "<paymentlists><!- x --></paymentlists>",
        "<paymentlists><![CDATA[x</paymentlists>",
        "<!DOCTYPE x [<!ELEMENT><paymentlists/>",
        "<?xml version='1.0'?><paymentlists><?pi</paymentlists>",
        "<paymentlists><1/></paymentlists>",
        "<paymentlists a=1/>",
        "<paymentlists></paymentlists x>",
        "<paymentlists><",
    };
    const QRegularExpression english(QStringLiteral("[A-Za-z]"));
    for (const QByteArray& document : documents) {
        const QString error = Open(document);
        const QString prefix = QStringLiteral("Помилка читання даних XML: ");
        ASSERT_TRUE(error.startsWith(prefix)) << document.toStdString() << ": " << error.toStdString();
        // "CDATA" is the section's own name.
        EXPECT_FALSE(error.mid(prefix.size()).remove(QStringLiteral("CDATA")).contains(english))
            << document.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QRegularExpression(QStringLiteral("\\(зміщення \\d+\\)$")))) << error.toStdString();
    }
}

// The inflater's texts after the step's format message, for the ways a gzip
// member is commonly damaged.
TEST_P(Steps, InflaterFailuresReadInUkrainian)
{
    const QByteArray member = Deflate(Description(ThreeLists()));
    const auto changed = [&](qsizetype at, char value) {
        QByteArray copy = member;
        copy[at] = value;
        return copy;
    };
    struct Case {
        const char* name;
        QByteArray packed;
        QString text;
    };
    const Case cases[] = {
        {"zlib stream", Deflate(Description(ThreeLists()), 15), "неправильний заголовок архіву gzip"},
        {"method", changed(2, 7), "невідомий метод стиснення"},
        {"flags", changed(3, char(0xE0)), "невідомі прапорці в заголовку архіву"},
        {"data check", changed(member.size() - 8, char(member[member.size() - 8] ^ 1)),
         "контрольна сума розпакованих даних не збігається"},
        {"length check", changed(member.size() - 4, char(member[member.size() - 4] ^ 1)),
         "довжина розпакованих даних не збігається із записаною в архіві"},
        {"cut short", member.left(member.size() / 2), "архів обривається до свого кінця"},
    };
    for (const Case& c : cases) {
        Outer outer;
        outer.filesData = Base64Lines(c.packed);
        ASSERT_EQ(Open(Envelope(outer)), QString()) << c.name;
        EXPECT_EQ(workspace.LoadDescription(table),
                  QStringLiteral("Помилковий формат алгоритму архівування даних в XML: ") + c.text)
            << c.name;
    }
}

// Each allocation of the job fails in turn: the job ends with the message of
// the phase it was in (the sub-folder, the input data, the signatures, the
// list at hand), or it works around the failure and writes everything.
TEST_P(Steps, RunningOutOfMemoryEndsTheExtractionWithItsPhasesMessage)
{
    const QList<Entry> lists = ThreeLists();
    ASSERT_EQ(OpenAndLoad(EnvelopeWith(lists)), QString());
    const QString outOfMemory = OutOfMemoryText();
    const QStringList phases = {
        texts::DataFolderFailure(),
        QStringLiteral("Помилка збереження вхідних даних в підпапку: "),
        QStringLiteral("Помилка збереження ЕЦП в підпапку: "),
        QStringLiteral("Помилка перенесення даних файла list1.txt: "),
        QStringLiteral("Помилка перенесення даних файла Список №2.txt: "),
        QStringLiteral("Помилка перенесення даних файла list3.txt: "),
    };
    const ExtractRequest request{OutPath(), true, InPath()};
    QSet<QString> seen;
    for (long nth = 1;; ++nth) {
        // The first job finds the folder as step 3 left it, with any lists
        // still being unpacked ahead into it.
        if (nth > 1) {
            // Later jobs start from an empty "out", so each run does the same allocations up to n.
            ASSERT_TRUE(QDir(OutPath()).removeRecursively());
            ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        }
        QString error;
        bool fired = false;
        {
            const FailingAllocation failing(nth);
            error = workspace.ExtractLists(request, summary);
            // Fired is read inside the scope, before the failing hook is removed.
            fired = failing.Fired();
        }
        if (!fired) {
            ASSERT_EQ(error, QString()) << "no allocation failed";
            break;
        }
        // The job worked around the failure, so every list must be written whole.
        if (error.isEmpty()) {
            for (const Entry& e : lists)
                EXPECT_EQ(FileBytes(OutPath(QString::fromUtf8(e.fileName))), e.content) << "allocation " << nth;
            continue;
        }
        // A failure among the lists adds a line on how far they came.
        const QString firstLine = error.section(QLatin1Char('\n'), 0, 0);
        ASSERT_TRUE(firstLine.endsWith(outOfMemory)) << "allocation " << nth << ": " << error.toStdString();
        // chopped removes the out-of-memory text, leaving the phase's message to compare.
        const QString phase = firstLine.chopped(outOfMemory.size());
        EXPECT_TRUE(phases.contains(phase)) << "allocation " << nth << ": " << error.toStdString();
        seen.insert(phase);
    }
    for (const QString& phase : phases)
        EXPECT_TRUE(seen.contains(phase)) << phase.toStdString();
}

// Names each run "Ahead" or "AtStep4", after its parameter.
INSTANTIATE_TEST_SUITE_P(Lists, Steps, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& run) { return run.param ? "Ahead" : "AtStep4"; });

}  // namespace
}  // namespace varnok
