#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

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
    QString date_cr;  // already reformatted as DD.MM.YYYY
    QString MFO_filia;
    QString filia_num;
    QString filia_name;
    QString full_sum;  // followed by " грн."
    QString full_lines;
};

// One row of the table of lists as step 3 shows it: division number, sum,
// recipients, payment date and file name.
using ListRow = QStringList;

// Receives the table of lists from LoadDescription: first the number of rows,
// one per entry of "branches", then the rows in document order. Rows handed
// over before a failure stay with the receiver; a ConversionError hands over
// its row cut short, holding the cells before the sum.
class ListTableSink {
public:
    virtual ~ListTableSink() = default;
    virtual void SetRowCount(int rows) = 0;
    virtual void AddRow(const ListRow& row) = 0;
};

// A "branch_sum" that is not a 64-bit whole number. It escapes LoadDescription
// instead of becoming its error text; the window shows it through its general
// error report.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExtractRequest {
    QString outDirectory;         // the output folder as typed
    bool saveSignatures = false;  // the "data" sub-folder option
    QString inputFileName;        // the envelope's file name as typed on step 1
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

// What ExtractLists wrote, for the result text of the last page.
struct ExtractSummary {
    int listFiles = 0;  // one per entry of "branches"
    QString folder;     // the output folder as typed
    bool dataFolderUsed = false;
    int dataFiles = 0;   // the input data and the signatures
    QString dataFolder;  // the sub-folder, ending with its separator
};

// The result text: "Розпаковано n файл(и) в папку <folder>", and when the
// sub-folder was used a second line after `lineBreak`. The window's own
// break is LF CR; a label or a terminal shows LF.
QString FinishText(const ExtractSummary& summary, QStringView lineBreak = u"\n\r");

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

    // Step 4. On success `summary` receives what was written; on failure it is
    // left untouched.
    QString ExtractLists(const ExtractRequest& request, ExtractSummary& summary,
                         const ExtractProgress& progress = {});

    void SetUnpackLimits(const UnpackLimits& limits) { limits_ = limits; }

private:
    UnpackLimits limits_;
    std::unique_ptr<EnvelopeDocuments> documents_;
};

}  // namespace varnok
