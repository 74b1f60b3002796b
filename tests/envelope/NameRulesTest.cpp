// The list names an output folder can hold: the same rules on Windows and on
// Linux, checked when the description is loaded, before anything is written.

#include "Fixtures.h"

#include "SafeNames.h"
#include "WrittenFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace varnok {
namespace {

using namespace test;

// Fixture that gives each test a temporary folder holding an empty "out" folder, plus one
// workspace, header, table and summary. These are reused across calls, so each LoadWithName
// overwrites env.xml and reloads it from the start.
class NameRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a valid temporary folder every path below would point nowhere, so ASSERT ends
        // the test here, before "out" is created.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    }
    QString Out() const { return dir.filePath(QStringLiteral("out")); }
    // Hidden and system entries are listed too, so a file written under a hiding name or a
    // leftover temporary file still shows up as written.
    QStringList Written() const
    {
        return QDir(Out()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    // Loads an envelope whose second list bears `name`; returns the error.
    // An attribute keeps the blanks around a name that an element's text
    // loses, so `asAttribute` puts the name there.
    QString LoadWithName(const QByteArray& name, const QByteArray& first = "first.txt", bool asAttribute = false)
    {
        // The first list's name can be chosen, so a test can make it clash with the second list's
        // name.
        Entry a;
        a.fileName = first;
        a.content = "first list\n";
        Entry b;
        // In attribute form the element gets a placeholder, which is then cut out. That leaves the
        // name only in the attribute of the last <branch> tag.
        b.fileName = asAttribute ? QByteArray("placeholder") : name;
        b.content = "second list\n";
        QByteArray description = Description({a, b});
        if (asAttribute) {
            description.replace("<file_name>placeholder</file_name>", "");
            // lastIndexOf finds the second entry's opening tag. The 8 is the length of "<branch>",
            // so only that tag is swapped for one that carries the attribute.
            const qsizetype second = description.lastIndexOf("<branch>");
            description.replace(second, 8, "<branch file_name=\"" + name + "\">");
        }
        WriteBytes(dir.filePath(QStringLiteral("env.xml")), Envelope(Outer(), description));
        // If opening fails, its error is returned at once, so the load never runs against an
        // envelope from an earlier call.
        const QString opened = workspace.OpenEnvelope(dir.filePath(QStringLiteral("env.xml")), true, nullptr, header);
        if (!opened.isEmpty())
            return opened;
        // A fresh table for each load, so rowCount and the rows reflect this load alone.
        table = RecordingTable();
        return workspace.LoadDescription(table);
    }
    // Writes into "out" without signatures and gives env.xml as the input path.
    QString Extract() { return workspace.ExtractLists({Out(), false, dir.filePath(QStringLiteral("env.xml"))}, summary); }

    QTemporaryDir dir;
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    RecordingTable table;
    ExtractSummary summary;
};

// Builds a name of a chosen byte length from a repeated piece. For example, "Ж" is two UTF-8
// bytes, so 128 copies make 256 bytes.
QByteArray Repeated(const QByteArray& piece, int times)
{
    QByteArray text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// For each refused name, the load returns the inner-structure message and the table gets no rows
// (rowCount -1). Extraction then refuses with the same message, and "out" stays empty.
TEST_F(NameRules, NamesWindowsCannotHoldOrThatHideWhatTheyAreRefusedAtLoad)
{
    struct Case {
        const char* why;
        QByteArray name;
    };
    const Case cases[] = {
        {"trailing dot", "list.txt."},
        {"trailing dots and spaces", "list.txt . ."},
        {"only dots", "..."},
        {"only dots and spaces", ". . ."},
        {"only an ideographic space", "\xE3\x80\x80"},
        {"CON", "CON"},
        {"con with an extension", "con.txt"},
        {"NUL with two extensions", "NUL.tar.gz"},
        {"Nul before a space and an extension", "Nul .csv"},
        {"PRN", "prn"},
        {"AUX", "aux.xml"},
        {"COM1", "COM1"},
        {"COM9 with an extension", "com9.txt"},
        {"COM0", "COM0"},
        {"lpt1 with an extension", "lpt1.csv"},
        {"LPT superscript one", "LPT\xC2\xB9"},
        {"COM superscript three", "com\xC2\xB3.log"},
        {"CONIN$", "CONIN$"},
        {"CONOUT$ with an extension", "conout$.txt"},
        {"less than", "a&lt;b.txt"},
        {"greater than", "a&gt;b.txt"},
        {"quotation mark", "a&quot;b.txt"},
        {"vertical bar", "a|b.txt"},
        {"question mark", "what?.txt"},
        {"asterisk", "*.txt"},
        {"escape character", "a&#27;b.txt"},
        {"delete character", "a\x7F"
                             "b.txt"},
        {"line separator", "a\xE2\x80\xA8"
                           "b.txt"},
        {"paragraph separator", "a\xE2\x80\xA9"
                                "b.txt"},
        {"Hangul filler", "\xE3\x85\xA4.txt"},
        {"Hangul choseong filler", "a\xE1\x85\x9F.txt"},
        {"Hangul jungseong filler", "a\xE1\x85\xA0.txt"},
        {"halfwidth Hangul filler", "a\xEF\xBE\xA0.txt"},
        {"soft hyphen", "ab\xC2\xAD"
                        "c.txt"},
        {"combining grapheme joiner", "a\xCD\x8F.txt"},
        {"variation selector", "a\xEF\xB8\x8F.txt"},
        {"tag character", "a\xF3\xA0\x80\x81.txt"},
        {"256 bytes of UTF-8 in 128 Cyrillic letters", Repeated("Ж", 128)},
        {"256 ASCII characters", Repeated("a", 252) + ".txt"},
        {"256 UTF-16 units in 128 supplementary characters", Repeated("\xF0\x9D\x90\x80", 64)},
    };
    for (const Case& c : cases) {
        // The reason string after << names the failing case in the test output.
        EXPECT_EQ(LoadWithName(c.name), QStringLiteral("Помилкова структура внутрішнього XML")) << c.why;
        EXPECT_EQ(table.rowCount, -1) << c.why;
        // Extraction after a refused load gives the same message, so a failed load cannot be
        // followed by writing.
        EXPECT_EQ(Extract(), QStringLiteral("Помилкова структура внутрішнього XML")) << c.why;
    }
    // Trailing blanks survive only in an attribute, so these names go through the attribute form.
    // " . " is both blank-ended and made of nothing but dots and spaces.
    for (const QByteArray& blankEnded : {QByteArray("list.txt "), QByteArray("list.txt&#9;"), QByteArray(" . ")}) {
        EXPECT_EQ(LoadWithName(blankEnded, "first.txt", true), QStringLiteral("Помилкова структура внутрішнього XML"))
            << blankEnded.toStdString();
        EXPECT_EQ(Extract(), QStringLiteral("Помилкова структура внутрішнього XML"));
    }
    // Checked after every case has run, so no refused name left any entry in "out".
    EXPECT_TRUE(Written().isEmpty()) << Written().join(QLatin1Char(' ')).toStdString();
    // The attribute form itself is read.
    ASSERT_EQ(LoadWithName("list .txt", "first.txt", true), QString());
    // Value 4 of a row is the file name, and row 2 is the second list. The inner space must come
    // through exactly as written.
    EXPECT_EQ(table.Row(2).value(4), QStringLiteral("list .txt"));
}

TEST_F(NameRules, NamesNearTheRulesAreWrittenAsNamed)
{
    // Names close to the refused ones load and are written as given: reserved words with something
    // added, inner blanks, leading or doubled dots, and lengths one byte under the limit. 127 × 2
    // + 1 and 251 + 4 both give 255 bytes.
    const QByteArray cases[] = {
        "CONSOLE.txt",
        "con_1.txt",
        "COM10",
        "LPT",
        "nul-list.csv",
        "a.CON",
        "name .txt",
        ".hidden",
        "a..b",
        "Список №1 (ґ, є, і, ї).txt",
        "\xC2\xA0nbsp.txt",
        Repeated("Ж", 127) + "a",
        Repeated("a", 251) + ".txt",
    };
    for (const QByteArray& name : cases) {
        const QString expected = QString::fromUtf8(name);
        ASSERT_EQ(LoadWithName(name), QString()) << name.toStdString();
        ASSERT_EQ(Extract(), QString()) << name.toStdString();
        EXPECT_EQ(FileBytes(QDir(Out()).filePath(expected)), QByteArray("second list\n")) << name.toStdString();
        // Exactly two entries: first.txt and the named list, so nothing else was created beside
        // them.
        EXPECT_EQ(Written().size(), 2) << name.toStdString();
        // "out" is rebuilt so the next case counts only its own files.
        QDir(Out()).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    }
}

TEST_F(NameRules, NamesAreComparedAsTheFileSystemResolvesThem)
{
    struct Case {
        const char* why;
        QByteArray first;
        QByteArray second;
    };
    const Case cases[] = {
        {"letter case", "List.TXT", "list.txt"},
        {"Cyrillic case", "ґрунт.txt", "ҐРУНТ.TXT"},
    };
    for (const Case& c : cases) {
        // The second name resolves to the same file as the first, so the load is refused before
        // either list is written.
        EXPECT_EQ(LoadWithName(c.second, c.first), QStringLiteral("Помилкова структура внутрішнього XML")) << c.why;
        EXPECT_TRUE(Written().isEmpty()) << c.why;
    }
    // Windows drops the trailing dots and spaces of a name before it looks
    // the name up.
    EXPECT_EQ(FolderKey(QStringLiteral("list.txt. .")), FolderKey(QStringLiteral("LIST.TXT")));
    EXPECT_EQ(FolderKey(QStringLiteral("list.txt ")), FolderKey(QStringLiteral("list.txt")));
    EXPECT_NE(FolderKey(QStringLiteral("list.txt")), FolderKey(QStringLiteral("list.tx")));
    EXPECT_NE(FolderKey(QStringLiteral(".list")), FolderKey(QStringLiteral("list")));
}

// WrittenFiles knows files rather than paths: a hard link to a written file counts as held, while
// another file or an absent path does not.
TEST_F(NameRules, AWrittenFileIsKnownByEveryNameThatLeadsToIt)
{
    const QString first = QDir(Out()).filePath(QStringLiteral("first.txt"));
    const QString other = QDir(Out()).filePath(QStringLiteral("other.txt"));
    const QString alias = QDir(Out()).filePath(QStringLiteral("alias.txt"));
    WriteBytes(first, "first");
    WriteBytes(other, "other");
    // The hard link makes alias.txt a second name for the same file as first.txt.
    std::filesystem::create_hard_link(first.toStdWString(), alias.toStdWString());

    WrittenFiles written;
    EXPECT_FALSE(written.Holds(first));
    written.Add(first);
    EXPECT_TRUE(written.Holds(first));
    EXPECT_TRUE(written.Holds(alias));
    EXPECT_FALSE(written.Holds(other));
    EXPECT_FALSE(written.Holds(QDir(Out()).filePath(QStringLiteral("absent.txt"))));
    // A file written anew under the name is another file.
    ASSERT_TRUE(QFile::remove(alias));
    WriteBytes(alias, "new");
    EXPECT_FALSE(written.Holds(alias));
}

}  // namespace
}  // namespace varnok
