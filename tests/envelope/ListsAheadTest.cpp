// Lists unpacked ahead during step 3: they become the list files, and only
// for entries whose text the parser read as the scan did.

#include "Fixtures.h"

#include "FileSystem.h"
#include "varnok/EnvelopeSteps.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <set>

namespace varnok {
namespace {

using namespace test;

// Each test runs one EnvelopeWorkspace against env.xml in a temporary directory, writing into the
// out folder. The steps come in the order UnpackListsAhead, OpenEnvelope, LoadDescription, then
// ExtractLists.
class ListsAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    }
    QString Out(const QString& name = {}) const { return dir.filePath(QStringLiteral("out/") + name); }
    // UnpackListsAhead is called before the envelope is opened and loaded, so the lists are
    // unpacked ahead into `folder`. Returns the first error text, or an empty string when open and
    // load both succeed.
    QString LoadAhead(const QByteArray& envelope, const QString& folder)
    {
        WriteBytes(dir.filePath("env.xml"), envelope);
        workspace.UnpackListsAhead(folder);
        const QString error = workspace.OpenEnvelope(dir.filePath("env.xml"), true, nullptr, header);
        return error.isEmpty() ? workspace.LoadDescription(table) : error;
    }
    QString Extract(const QString& folder)
    {
        // Runs step 4 into `folder` for the env.xml that LoadAhead wrote, filling `summary`.
        return workspace.ExtractLists({folder, false, dir.filePath("env.xml")}, summary);
    }
    static QStringList Temporary(const QString& folder)
    {
        // Files unpacked ahead appear as hidden .varnok-*.tmp files until step 4 takes them.
        return QDir(folder).entryList({QStringLiteral(".varnok-*.tmp")}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    static QStringList Entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The files unpacked ahead once there are `count` of them.
    static std::set<std::uint64_t> HeldFiles(const QString& folder, int count)
    {
        // Polls every 5 ms for up to 10 seconds and returns whatever is there at the deadline, so
        // a short set means the files never all arrived.
        const QDeadlineTimer deadline(10000);
        while (Temporary(folder).size() < count && !deadline.hasExpired())
            QThread::msleep(5);
        std::set<std::uint64_t> files;
        for (const QString& name : Temporary(folder)) {
            // Files are kept by identity rather than by name, so a later check can tell whether
            // the final list files are these very files.
            if (const std::optional<FileIdentity> id = IdentityOf(QDir(folder).filePath(name)))
                files.insert(id->file);
        }
        return files;
    }

    QTemporaryDir dir;
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    RecordingTable table;
    ExtractSummary summary;
};

QList<Entry> Lists(int count)
{
    QList<Entry> lists;
    for (int i = 1; i <= count; ++i) {
        Entry e;
        e.num = QByteArray::number(i);
        e.fileName = "list" + QByteArray::number(i) + ".txt";
        // List i holds 3000 * i copies of one letter and a Cyrillic ending. For example, list2.txt
        // is 6000 'c' bytes followed by CR LF lines, so each list has its own size and content.
        e.content = QByteArray(3000 * i, char('a' + i)) + "\r\nкінець\r\n";
        lists.append(e);
    }
    return lists;
}

TEST_F(ListsAheadTest, TheFilesUnpackedAheadBecomeTheListFiles)
{
    // Base64 in CR LF lines, which the parser turns into LF lines.
    const QList<Entry> lists = Lists(3);
    ASSERT_EQ(LoadAhead(EnvelopeWith(lists), Out()), QString());
    // All three must exist as temporary files before step 4; otherwise nothing was unpacked ahead.
    const std::set<std::uint64_t> held = HeldFiles(Out(), 3);
    ASSERT_EQ(held.size(), 3u);

    ASSERT_EQ(Extract(Out()), QString());
    EXPECT_EQ(Entries(Out()), QStringList({"list1.txt", "list2.txt", "list3.txt"}));
    std::set<std::uint64_t> written;
    for (const Entry& e : lists) {
        const QString path = Out(QString::fromUtf8(e.fileName));
        EXPECT_EQ(FileBytes(path), e.content);
        written.insert(IdentityOf(path).value_or(FileIdentity{}).file);
    }
    // Equal identities show that step 4 took the held files as the list files instead of writing
    // new ones.
    EXPECT_EQ(written, held);
}

TEST_F(ListsAheadTest, AHeldFileThatIsGoneIsUnpackedAgain)
{
    // As another job's cleanup of leftovers in the same folder would do on
    // POSIX; on Windows a held file is shared with no one and stays.
    const QList<Entry> lists = Lists(3);
    ASSERT_EQ(LoadAhead(EnvelopeWith(lists), Out()), QString());
    ASSERT_EQ(HeldFiles(Out(), 3).size(), 3u);
    // Removes the held files without the workspace knowing; step 4 must still produce every list.
    for (const QString& name : Temporary(Out())) {
        if (!QFile::remove(Out(name)))
            GTEST_SKIP() << "a held file cannot be removed on this platform";
    }
    ASSERT_EQ(Extract(Out()), QString());
    EXPECT_EQ(Entries(Out()), QStringList({"list1.txt", "list2.txt", "list3.txt"}));
    for (const Entry& e : lists)
        EXPECT_EQ(FileBytes(Out(QString::fromUtf8(e.fileName))), e.content);
}

TEST_F(ListsAheadTest, OnlyTheTextTheParserReadIsTaken)
{
    // A valid packed list of other text, placed where the parser does not read it as a list's
    // data.
    const QByteArray other = Base64Lines(Deflate("not this list"));
    struct Case {
        const char* name;
        std::function<QByteArray(const QList<Entry>&)> description;
    };
    // Each case either hides list-like text that the parser skips, or changes the raw bytes of a
    // list without changing what the parser reads. Either way, the written lists must be the
    // parsed ones.
    const Case cases[] = {
        {"a list in a comment before an entry",
         [&](const QList<Entry>& lists) {
             return Description(lists).replace("<branch>", "<!-- <file_data>" + other + "</file_data> --><branch>");
         }},
        {"a list in CDATA of another field",
         [&](const QList<Entry>& lists) {
             return Description(lists).replace("<filia_name>Філія</filia_name>",
                                               "<filia_name><![CDATA[<file_data>" + other + "</file_data>]]></filia_name>");
         }},
        {"character references in a list's text",
         [&](QList<Entry> lists) {
             QByteArray text = Base64Lines(Deflate(lists[1].content));
             // Writes the first base64 character as a numeric character reference, so the raw
             // bytes differ from the text the parser reads.
             lists[1].fileData = "&#" + QByteArray::number(int(text[0])) + ";" + text.mid(1);
             return Description(lists);
         }},
        {"a list's text in CDATA",
         [&](QList<Entry> lists) {
             lists[0].fileData = "<![CDATA[" + Base64Lines(Deflate(lists[0].content)) + "]]>";
             return Description(lists);
         }},
        {"lone CRs in a list's text",
         [&](QList<Entry> lists) {
             lists[2].fileData = Base64Lines(Deflate(lists[2].content), 60, "\r");
             return Description(lists);
         }},
        {"a byte-order mark", [&](const QList<Entry>& lists) { return "\xEF\xBB\xBF" + Description(lists); }},
        {"a converted description", [&](const QList<Entry>& lists) { return Description(lists, "windows-1251"); }},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty out folder, so nothing left by an earlier case can be
        // taken.
        ASSERT_TRUE(QDir(Out()).removeRecursively());
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        const QList<Entry> lists = Lists(3);
        ASSERT_EQ(LoadAhead(Envelope(Outer(), c.description(lists)), Out()), QString()) << c.name;
        ASSERT_EQ(Extract(Out()), QString()) << c.name;
        EXPECT_EQ(Entries(Out()), QStringList({"list1.txt", "list2.txt", "list3.txt"})) << c.name;
        for (const Entry& e : lists)
            EXPECT_EQ(FileBytes(Out(QString::fromUtf8(e.fileName))), e.content) << c.name;
    }
}

TEST_F(ListsAheadTest, NothingIsLeftWhereTheFilesAreNotTaken)
{
    QList<Entry> duplicate = Lists(3);
    duplicate[2].fileName = "LIST1.txt";
    // A name that matches list1.txt apart from case is refused as a structure error, and no
    // unpacked file may remain behind.
    EXPECT_EQ(LoadAhead(EnvelopeWith(duplicate), Out()), QStringLiteral("Помилкова структура внутрішнього XML"));
    EXPECT_EQ(Entries(Out()), QStringList());

    // Step 4 into another folder.
    const QList<Entry> lists = Lists(3);
    ASSERT_EQ(LoadAhead(EnvelopeWith(lists), Out()), QString());
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    ASSERT_EQ(Extract(dir.filePath("elsewhere")), QString());
    // Extracting into another folder leaves nothing in the folder the lists were unpacked into
    // ahead of time.
    EXPECT_EQ(Entries(Out()), QStringList());
    EXPECT_EQ(Entries(dir.filePath("elsewhere")), QStringList({"list1.txt", "list2.txt", "list3.txt"}));

    // A new envelope opened before step 4.
    ASSERT_EQ(LoadAhead(EnvelopeWith(lists), Out()), QString());
    // Opening an envelope again before step 4 discards what was unpacked ahead for the previous
    // load.
    ASSERT_EQ(workspace.OpenEnvelope(dir.filePath("env.xml"), true, nullptr, header), QString());
    EXPECT_EQ(Entries(Out()), QStringList());

    // A folder that cannot be written: step 4 says so as it always does.
    ASSERT_EQ(LoadAhead(EnvelopeWith(lists), dir.filePath("missing")), QString());
    const QString error = Extract(dir.filePath("missing"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Помилка збереження файла list1.txt зі списком: "))) << error.toStdString();
}

}  // namespace
}  // namespace varnok
