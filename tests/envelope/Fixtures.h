#pragma once

// Small hand-made envelopes for the tests: every piece can be replaced by
// text written as it should appear in the document.

#include "varnok/EnvelopeDecryptor.h"
#include "varnok/EnvelopeSteps.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace varnok::test {

// One gzip member of `data`; `windowBits` 31 is gzip, 15 a zlib stream, -15 raw deflate.
QByteArray Deflate(const QByteArray& data, int windowBits = 31);

// Base64 with padding, in lines of `lineLength` joined by `lineBreak`.
QByteArray Base64Lines(const QByteArray& data, int lineLength = 76, const QByteArray& lineBreak = "\r\n");

struct Entry {
    QByteArray num = "1";
    QByteArray sum = "12345";
    QByteArray lines = "3";
    QByteArray datePay = "05022024";
    QByteArray fileName = "list1.txt";
    QByteArray content = "list content\n";
    std::optional<QByteArray> fileData;  // text of "file_data" instead of base64(gzip(content))
    QByteArray omit;                     // name of a field left out
};

// The inner document holding `entries`.
QByteArray Description(const QList<Entry>& entries, const QByteArray& encoding = "UTF-8");

struct Outer {
    QByteArray encoding = "UTF-8";
    QByteArray rootName = "paymentlists";
    QByteArray rootAttributes;
    QByteArray id = "ENV-1";
    QByteArray dateCr = "31122023";
    QByteArray fullSum = "123.45";
    QByteArray filesData;  // text of "files_data" as written
    QByteArray ecpList = "<ecp>QUJD</ecp><ecp>REVG</ecp>";
    QByteArray omit;  // name of a field left out
};

// The outer document with `outer.filesData` (by default the packed `description`).
QByteArray Envelope(Outer outer, const QByteArray& description = {});

// A plain envelope holding `entries`.
QByteArray EnvelopeWith(const QList<Entry>& entries);

QByteArray FileBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);

// Records what LoadDescription hands over.
class RecordingTable : public ListTableSink {
public:
    void SetRowCount(int count) override;
    void AddEntry(const ListEntry& entry) override;
    int rowCount = -1;
    std::vector<ListEntry> entries;  // in the order they came
    QList<QStringList> rows;         // their grid cells under a Ukrainian locale
    // The n-th row handed over, counting from 1; empty when there is none.
    QStringList Row(int n) const;
};

class FakeDecryptor : public EnvelopeDecryptor {
public:
    QString DevelopData(const QByteArray& enveloped, QByteArray& decrypted) override;
    QString error;
    QByteArray plainText;
    int calls = 0;
    QByteArray lastInput;
};

}  // namespace varnok::test
