// Reading an envelope file whole, and what its large texts hold.

#include "Fixtures.h"

#include "FileSystem.h"
#include "LineBreaks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace varnok {
namespace {

TEST(ReadWholeFile, LargeAndSmallFilesAreReadByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Past the size read in two halves, odd so that the halves differ.
    for (const qsizetype size : {qsizetype(0), qsizetype(1000), qsizetype((17 << 20) + 1)}) {
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char(i * 7919 % 251);
        const QString path = dir.filePath(QStringLiteral("env-%1.xml").arg(size));
        test::WriteBytes(path, content);
        QByteArray read;
        QString error;
        ASSERT_TRUE(ReadWholeFile(path, read, error)) << error.toStdString();
        EXPECT_TRUE(read == content) << size;
    }
    QByteArray read;
    QString error;
    EXPECT_FALSE(ReadWholeFile(dir.filePath(QStringLiteral("missing.xml")), read, error));
    EXPECT_FALSE(error.isEmpty());
}

TextBytes ScannedByteByByte(const QByteArray& text)
{
    TextBytes found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        found.ampersand = found.ampersand || text[i] == '&';
        found.nul = found.nul || text[i] == '\0';
        if (text[i] == '\r') {
            ++found.carriageReturns.all;
            found.carriageReturns.beforeLineFeed += i + 1 < text.size() && text[i + 1] == '\n';
        }
    }
    return found;
}

// Small texts are read sixteen bytes at a time, large ones in two halves: a
// CR LF pair, a run of CRs or a mark at any of their edges counts as in one
// walk byte by byte.
TEST(ScanTextBytes, CountsAsAWalkByteByByteDoes)
{
    for (const qsizetype size : {qsizetype(40), qsizetype(3 << 20)}) {
        QByteArray lines(size, 'A');
        for (qsizetype i = 76; i + 1 < size; i += 78) {
            lines[i] = '\r';
            lines[i + 1] = '\n';
        }
        const qsizetype middle = size / 2;
        struct Change {
            const char* name;
            qsizetype at;
            QByteArray bytes;
        };
        const Change changes[] = {
            {"nothing", 0, "A"},
            {"CR LF across the middle", middle - 1, "\r\n"},
            {"CRs across the middle", middle - 2, "\r\r\r\n"},
            {"lone CR at the middle", middle, "\rA"},
            {"CR LF across sixteen", 15, "\r\n"},
            {"ampersand first", 0, "&"},
            {"ampersand in the second half", size - 20, "&"},
            {"NUL in the first half", 16, QByteArray(1, '\0')},
            {"NUL last", size - 1, QByteArray(1, '\0')},
            {"CR last", size - 1, "\r"},
        };
        for (const Change& change : changes) {
            QByteArray text = lines;
            text.replace(change.at, change.bytes.size(), change.bytes);
            const TextBytes expected = ScannedByteByByte(text);
            const TextBytes found = ScanTextBytes(text.constData(), text.constData() + text.size());
            EXPECT_EQ(found.carriageReturns.all, expected.carriageReturns.all) << size << ", " << change.name;
            EXPECT_EQ(found.carriageReturns.beforeLineFeed, expected.carriageReturns.beforeLineFeed)
                << size << ", " << change.name;
            EXPECT_EQ(found.ampersand, expected.ampersand) << size << ", " << change.name;
            EXPECT_EQ(found.nul, expected.nul) << size << ", " << change.name;
        }
    }
}

}  // namespace
}  // namespace varnok
