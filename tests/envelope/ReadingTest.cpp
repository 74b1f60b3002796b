// Reading an envelope file whole.

#include "Fixtures.h"

#include "FileSystem.h"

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

}  // namespace
}  // namespace varnok
