#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

namespace varnok {

class EnvelopeDecryptor;
class EnvelopeDocuments;

// The nine header texts of step 2, as the window shows them.
struct EnvelopeHeader {
    QString id;
    QString okvy_code;
    QString okvy_name;
    QString date_cr;     // already reformatted as DD.MM.YYYY
    QString MFO_filia;
    QString filia_num;
    QString filia_name;
    QString full_sum;    // followed by " грн."
    QString full_lines;
};

// Receives the table of lists as LoadDescription fills it: first the row
// count (entries plus the header row), then the five cells of every row in
// document order. Rows filled before a failure stay with the receiver.
class ListTableSink {
public:
    virtual ~ListTableSink() = default;
    virtual void SetRowCount(int rows) = 0;                      // header row included
    virtual void SetCell(int row, int column, const QString& text) = 0;  // row >= 1, column 1..5
};

// A "branch_sum" that is not a 64-bit whole number. It escapes LoadDescription
// instead of becoming its error text; the window shows it through its general
// error report.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExtractRequest {
    QString outDirectory;     // the output folder as typed
    bool saveSignatures = false;   // the "data" sub-folder option
    QString inputFileName;    // the envelope's file name as typed on step 1
};

// Caps on what an envelope may unpack to; past one, the step ends with its
// storage-failure message. Lists beyond `inMemory` are streamed to their files
// in bounded pieces instead of being unpacked whole, which keeps memory
// bounded whatever they expand to.
struct UnpackLimits {
    qint64 description = qint64(1) << 30;
    qint64 list = qint64(1) << 31;
    qint64 allLists = qint64(1) << 32;
    qint64 inMemory = qint64(16) << 20;
};

// Called after each list file is written: files done, files in all.
using ExtractProgress = std::function<void(int done, int total)>;

// The envelope's two documents, kept from one step to the next. Each step
// returns its error text: empty on success, otherwise the complete message.
class EnvelopeWorkspace {
public:
    EnvelopeWorkspace();
    ~EnvelopeWorkspace();
    EnvelopeWorkspace(const EnvelopeWorkspace&) = delete;
    EnvelopeWorkspace& operator=(const EnvelopeWorkspace&) = delete;

    // Step 2. `plain` is whether "файл не зашифровано" is selected; otherwise
    // the file is decrypted through `decryptor`, which may be null when the
    // crypto library is not initialised (the work then refuses). On success
    // `header` receives the nine texts; on failure it is left untouched.
    QString OpenEnvelope(const QString& fileName, bool plain, EnvelopeDecryptor* decryptor,
                         EnvelopeHeader& header);

    // Step 3. Sums are formatted with `locale`'s decimal separator.
    // Throws ConversionError for an unconvertible "branch_sum".
    QString LoadDescription(const QLocale& locale, ListTableSink& table);

    // Step 4. On success `finishText` receives the result text of the last page.
    QString ExtractLists(const ExtractRequest& request, QString& finishText,
                         const ExtractProgress& progress = {});

    void SetUnpackLimits(const UnpackLimits& limits) { limits_ = limits; }

private:
    UnpackLimits limits_;
    std::unique_ptr<EnvelopeDocuments> documents_;
};

} // namespace varnok
