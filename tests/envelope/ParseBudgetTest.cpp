// A document costs at most a small multiple of its size once parsed: one of
// nothing but empty elements is refused with its step's reader message,
// while the densest sound description is read.

#include "Fixtures.h"

#include "XmlLoading.h"

#include <QDir>

#include <gtest/gtest.h>

namespace varnok {
namespace {

using namespace test;

class ParseBudget : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Open(const QByteArray& envelope)
    {
        WriteBytes(dir.filePath(QStringLiteral("env.xml")), envelope);
        return workspace.OpenEnvelope(dir.filePath(QStringLiteral("env.xml")), true, nullptr, header);
    }

    QTemporaryDir dir;
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    RecordingTable table;
};

QByteArray Repeated(const QByteArray& piece, int times)
{
    QByteArray text;
    text.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The reader's own text, and as the operator reads it.
const QString kOverBudgetReader = QStringLiteral("Too many nodes for the document's size at offset ");
const QString kOverBudget = QStringLiteral("забагато вузлів для розміру документа (зміщення ");

TEST_F(ParseBudget, DocumentsOfNodesAloneAreRefusedWithTheReaderMessage)
{
    // Empty elements, text between tags, attributes: 16, 16 and 11 times
    // their size as a tree.
    const QByteArray bombs[] = {Repeated("<a/>", 600000), Repeated("<a>b</a>", 300000), Repeated("<a b=''/>", 300000)};
    for (const QByteArray& bomb : bombs) {
        QByteArray outer = Envelope(Outer(), Description({Entry()}));
        outer.replace("<ecp_list>", bomb + "<ecp_list>");
        header.AllFields()[0].value = QStringLiteral("earlier");
        const QString opened = Open(outer);
        EXPECT_TRUE(opened.startsWith(QStringLiteral("Помилка читання даних XML: ") + kOverBudget)) << opened.toStdString();
        EXPECT_EQ(header.Value("id"), QStringLiteral("earlier"));

        QByteArray description = Description({Entry()});
        description.replace("<branches>", bomb + "<branches>");
        ASSERT_EQ(Open(Envelope(Outer(), description)), QString());
        const QString loaded = workspace.LoadDescription(table);
        EXPECT_TRUE(loaded.startsWith(QStringLiteral("Помилка читання даних розпакованного XML: ") + kOverBudget)) << loaded.toStdString();
        EXPECT_EQ(table.rowCount, -1);
    }
}

TEST_F(ParseBudget, TheDensestSoundDescriptionIsRead)
{
    // One-character fields, one-byte lists: every byte of it a node's worth.
    const QByteArray packed = Base64Lines(Deflate("1"), 0);
    QByteArray entries;
    const int count = 40000;
    for (int i = 0; i < count; ++i)
        entries += "<b><branch_num>1</branch_num><branch_sum>0</branch_sum><branch_lines>1</branch_lines><date_pay>1</date_pay><file_name>list-" +
                   QByteArray::number(i, 36) + "</file_name><file_data>" + packed + "</file_data></b>";
    QByteArray description = Description({});
    description.replace("<branches>\r\n", "<branches>" + entries);
    ASSERT_EQ(Open(Envelope(Outer(), description)), QString());
    ASSERT_EQ(workspace.LoadDescription(table), QString());
    EXPECT_EQ(table.rowCount, count);
    EXPECT_EQ(table.Row(count).value(4), QStringLiteral("list-") + QString::number(count - 1, 36));
}

TEST_F(ParseBudget, TheBudgetGrowsWithTheDocument)
{
    // Nodes of 64 bytes for 4 of text outgrow the allowance of a document
    // of nothing else; the same nodes beside as much text again are read.
    const int nodes = int(kTreeBytesAtLeast / 25);
    QByteArray padded = "<r>" + Repeated("<a/>", nodes) + "<!--" + QByteArray(nodes * 16, 'x') + "--></r>";
    pugi::xml_document document;
    EXPECT_EQ(ParseInPlace(padded, document, pugi::parse_default), QString());
    EXPECT_TRUE(document.first_child());
    QByteArray bare = "<r>" + Repeated("<a/>", nodes) + "</r>";
    EXPECT_TRUE(ParseInPlace(bare, document, pugi::parse_default).startsWith(kOverBudgetReader));
    EXPECT_FALSE(document.first_child()) << "the partial tree is released";
}

}  // namespace
}  // namespace varnok
