#pragma once

// Writes payment-list envelopes: the outer "paymentlists" document with its
// header, the packed "description_files" document and the signatures. Used by
// make-envelope, the tests and the benchmarks; Varnok itself only reads them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnok {

// One entry of "branches". The texts go into the document as written, so a
// test can put a sum that is not a number into `branch_sum`.
struct ListFileModel {
    QString branch_num;
    QString branch_sum;  // hundredths of a hryvnia
    QString branch_lines;
    QString date_pay;  // DDMMYYYY
    QString file_name;
    QByteArray content;  // the list file, packed into "file_data" with GzipMember
    // Bytes that go base64-encoded into "file_data" instead of GzipMember(content),
    // e.g. data that is not gzip.
    std::optional<QByteArray> packed;
    // Fields of this entry left out of the document ("file_data" among them).
    QStringList omitFields;
};

struct EnvelopeModel {
    QString id;
    QString okvy_code;
    QString okvy_name;
    QString date_cr;  // DDMMYYYY
    QString MFO_filia;
    QString filia_num;
    QString filia_name;
    QString full_sum;
    QString full_lines;
    QList<ListFileModel> lists;
    QList<QByteArray> signatures;  // raw bytes; written base64-encoded, one child of "ecp_list" each

    QByteArray encoding = "UTF-8";  // or "windows-1251"; both documents use it
    int base64LineLength = 76;      // 0 writes every base64 text on one line
    QByteArray lineBreak = "\r\n";  // between base64 lines

    // Bytes that go base64-encoded into "files_data" instead of the packed
    // description.
    std::optional<QByteArray> packedDescription;
    // Header fields, "files_data" and "ecp_list" left out of the outer document,
    // header fields and "branches" left out of the inner one.
    QStringList omitOuterFields;
    QStringList omitInnerFields;
};

// One gzip member (deflate, default level) holding `data`.
QByteArray GzipMember(const QByteArray& data);

// Standard base64 with padding, broken into lines of `lineLength` characters
// by `lineBreak` (no break after the last line); 0 gives one line.
QByteArray Base64Lines(const QByteArray& data, int lineLength, const QByteArray& lineBreak = "\r\n");

// The inner document "description_files" in `model.encoding`.
QByteArray BuildDescription(const EnvelopeModel& model);

// The outer document "paymentlists" in `model.encoding`.
QByteArray BuildEnvelope(const EnvelopeModel& model);

// The sums of the lists' "branch_sum" and "branch_lines" as written into
// "full_sum" and "full_lines": the sum in hryvnias with two decimals and a
// point ("1234.56"), the count as a whole number. Texts that are not numbers
// count as 0.
QString TotalSumText(const QList<ListFileModel>& lists);
QString TotalLinesText(const QList<ListFileModel>& lists);

// A list file as a branch sends it: one recipient a line (account, full name
// in Cyrillic, tax number, amount, `datePay`), UTF-8, about `approxBytes`
// long; it packs about 4 to 5 times with gzip. The same seed gives the same
// text. `lines` and `sumHundredths` receive the recipient count and the total,
// which stays within the 32-bit "branch_sum" up to about 500,000 bytes.
QByteArray GenerateListText(qsizetype approxBytes, quint32 seed, const QString& datePay, int& lines,
                            qint64& sumHundredths);

// A complete envelope of `listCount` generated lists of about `listBytes`
// each, with a realistic header, totals that match the lists and two
// signatures. The same seed gives the same envelope.
EnvelopeModel GeneratedEnvelope(int listCount, qsizetype listBytes, quint32 seed = 1);

}  // namespace varnok
