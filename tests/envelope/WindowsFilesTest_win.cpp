// What only Windows does to the files of a job: short 8.3 names that lead to
// a long name's file, paths past MAX_PATH, and the envelope's share mode.

#include "Fixtures.h"
#include "varnok/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <windows.h>

namespace varnok {
namespace {

using namespace test;

// Each test gets a fresh temporary folder with an empty "out" subfolder, plus one workspace,
// header, table and summary that its steps share in order: open, load, then extract.
class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    }
    QString Out() const { return QDir::toNativeSeparators(dir.filePath(QStringLiteral("out"))); }
    QString Envelope() const { return QDir::toNativeSeparators(dir.filePath(QStringLiteral("env.xml"))); }
    QStringList Written() const { return QDir(Out()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
    QString OpenAndLoad(const QList<Entry>& lists)
    {
        WriteBytes(Envelope(), EnvelopeWith(lists));
        const QString opened = workspace.OpenEnvelope(Envelope(), true, nullptr, header);
        // Returns the first non-empty message: the open's error, otherwise the load's result. An
        // empty result means both steps succeeded.
        return opened.isEmpty() ? workspace.LoadDescription(table) : opened;
    }
    QString Extract(const QString& folder) { return workspace.ExtractLists({folder, false, Envelope()}, summary); }

    QTemporaryDir dir;
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    RecordingTable table;
    ExtractSummary summary;
};

// Sets only the name and the content; every other field of the entry keeps its default.
Entry List(const QByteArray& name, const QByteArray& content)
{
    Entry entry;
    entry.fileName = name;
    entry.content = content;
    return entry;
}

TEST_F(WindowsFiles, AShortNameNeverReplacesTheListWrittenUnderItsLongName)
{
    // The short name the folder gives the long one, found by making the file
    // once: the folder gives the same name again once it is empty.
    const QString longName = QStringLiteral("payments-of-december.txt");
    const QString longPath = QDir(Out()).filePath(longName);
    WriteBytes(longPath, "probe");
    wchar_t shortPath[MAX_PATH] = {};
    // On success, the length counts wide characters without the terminator; zero means the call
    // failed.
    const DWORD length = GetShortPathNameW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(longPath).utf16()), shortPath, MAX_PATH);
    ASSERT_TRUE(QFile::remove(longPath));
    const QString shortName = QFileInfo(QString::fromWCharArray(shortPath, int(length))).fileName();
    // Skips on volumes that make no 8.3 names, where the short path is just the long one again.
    if (length == 0 || shortName.compare(longName, Qt::CaseInsensitive) == 0)
        GTEST_SKIP() << "this folder gives no short names";

    ASSERT_EQ(OpenAndLoad({List(longName.toUtf8(), "long\n"), List(shortName.toUtf8(), "short\n")}), QString());
    // The second list, under the short name, resolves to the file already written for the long
    // name, so extraction stops there.
    EXPECT_EQ(Extract(Out()), QStringLiteral("Помилка збереження файла ") + shortName +
                                  QStringLiteral(" зі списком: під цією назвою вже записано інший список\n") +
                                  texts::ListsWrittenBeforeFailure(1, 2));
    EXPECT_EQ(FileBytes(longPath), QByteArray("long\n"));
    // Besides the long name's file keeping its bytes, no other file may remain in the folder.
    EXPECT_EQ(Written(), QStringList({longName}));
}

TEST_F(WindowsFiles, PathsPastMaxPathAreWritten)
{
    QString folder = Out();
    // Each pass adds 61 characters and one more folder level, made inside the one before. The loop
    // stops once the path passes MAX_PATH + 20, so both this folder and every file in it are past
    // MAX_PATH.
    while (folder.size() < MAX_PATH + 20) {
        folder += QStringLiteral("\\") + QString(60, QLatin1Char('d'));
        ASSERT_TRUE(QDir().mkdir(folder)) << folder.toStdString();
    }
    // The name is 204 bytes, long but under the 255-byte limit for one name.
    const QByteArray name = QByteArray(200, 'n') + ".txt";
    ASSERT_EQ(OpenAndLoad({List("short.txt", "one\n"), List(name, "two\n")}), QString());
    ASSERT_EQ(workspace.ExtractLists({folder, true, Envelope()}, summary), QString());
    EXPECT_EQ(FileBytes(folder + QStringLiteral("\\") + QString::fromLatin1(name)), QByteArray("two\n"));
    EXPECT_EQ(FileBytes(folder + QStringLiteral("\\short.txt")), QByteArray("one\n"));
    EXPECT_EQ(FileBytes(folder + QStringLiteral("\\data\\env.xml.1.p7s")), QByteArray("ABC"));
}

TEST_F(WindowsFiles, AnEnvelopeOthersMayWriteIsNotRead)
{
    WriteBytes(Envelope(), EnvelopeWith({List("a.txt", "a\n")}));
    const auto holdOpen = [&](DWORD access, DWORD share) {
        return CreateFileW(reinterpret_cast<LPCWSTR>(Envelope().utf16()), access, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const QString readFailure = QStringLiteral("Помилка читання файлу XML. Перевірте доступ до файла: ");

    // Another handle already holds write access, so an open that shares only reading is refused
    // with a sharing violation. That refusal is the failure this test expects.
    const HANDLE writer = holdOpen(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    header.AllFields()[0].value = QStringLiteral("earlier");
    const QString whileWritten = workspace.OpenEnvelope(Envelope(), true, nullptr, header);
    // Closes the handle before the checks, so later opens in this test are not blocked by it.
    CloseHandle(writer);
    EXPECT_TRUE(whileWritten.startsWith(readFailure) && whileWritten.size() > readFailure.size()) << whileWritten.toStdString();
    EXPECT_EQ(header.Value("id"), QStringLiteral("earlier"));

    // Another reader that lets others read too is no obstacle.
    const HANDLE reader = holdOpen(GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // A read-only handle that shares reading is compatible with an open that shares only reading,
    // so this open succeeds.
    EXPECT_EQ(workspace.OpenEnvelope(Envelope(), true, nullptr, header), QString());
    CloseHandle(reader);
    EXPECT_EQ(header.Value("id"), QStringLiteral("ENV-1"));
}

}  // namespace
}  // namespace varnok
