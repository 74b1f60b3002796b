#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "varnok/Texts.h"

#include <QDate>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace varnok {

class EnvelopeDecryptor;
class EnvelopeDocuments;
class ListsAhead;

// The envelope header's fields in the order step 2 shows them: the field's
// name in the document, the caption of its label, and its text as written.
struct HeaderField {
    std::string_view name;
    QStringView caption;
    QString value;
};

class EnvelopeHeader {
public:
    using Fields = std::array<HeaderField, texts::kHeaderCaptions.size()>;

    EnvelopeHeader();  // every field named and captioned, with no text yet

    const Fields& AllFields() const { return fields_; }
    Fields& AllFields() { return fields_; }
    // The field's text as written; empty for a name the header does not have.
    QString Value(std::string_view name) const;
    // The field's text as step 2 shows it: "date_cr" as DD.MM.YYYY,
    // "full_sum" followed by " грн.", the rest as written.
    static QString Shown(const HeaderField& field);
    QString Shown(std::string_view name) const;

private:
    Fields fields_;
};

// One entry of "branches" as values. Its number and recipients are texts as
// written; the sum is in hundredths of a hryvnia; the payment date is kept as
// written and, where it is a real DDMMYYYY day, as a date. An entry cut short
// by a ConversionError holds its number only and no sum.
struct ListEntry {
    QString branchNum;
    std::optional<qint64> sumHundredths;
    QString lines;
    QString datePay;
    QDate payDate;
    QString fileName;
};

// The cells of a grid row: number, sum (FormatHundredths with `locale`),
// recipients, payment date (FormatEnvelopeDate) and file name. An entry cut
// short gives its number alone.
QStringList ListRowCells(const ListEntry& entry, const QLocale& locale);

// Receives the table of lists from LoadDescription: first the number of
// entries of "branches", then the entries in document order. Entries handed
// over before a failure stay with the receiver; a ConversionError hands over
// its entry cut short.
class ListTableSink {
public:
    virtual ~ListTableSink() = default;
    virtual void SetRowCount(int rows) = 0;
    virtual void AddEntry(const ListEntry& entry) = 0;
};

// The lists added up beside the header's totals. A value that cannot be had
// is empty: a lists' sum beyond 64 bits, a list's recipients that are not a
// whole number, or a header text that is not an amount ("full_sum", hryvnias
// with at most two decimals after "." or ",") or a whole number ("full_lines").
struct ListTotals {
    std::optional<qint64> listsSum;  // hundredths
    std::optional<qint64> listsLines;
    std::optional<qint64> headerSum;  // hundredths
    std::optional<qint64> headerLines;
    // Every value could be had and the lists agree with the header.
    bool Matches() const
    {
        return listsSum && listsLines && headerSum && headerLines && *listsSum == *headerSum &&
               *listsLines == *headerLines;
    }
};

// The lists added up entry by entry, for a reader that keeps no entries.
class ListTotalsCounter {
public:
    void Add(const ListEntry& entry);
    ListTotals Check(const EnvelopeHeader& header) const;

private:
    qint64 sum_ = 0;
    qint64 lines_ = 0;
    bool sumFits_ = true;
    bool linesRead_ = true;
};

ListTotals CheckTotals(const EnvelopeHeader& header, const std::vector<ListEntry>& entries);

// The check as lines of text: the lists' totals, then whether they agree with
// the header and, where not, in what.
QStringList TotalsText(const ListTotals& totals, const QLocale& locale);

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

    // Whether the last OpenEnvelope failed in a way that the other choice of
    // plain or encrypted would explain, as the file's first bytes show: an
    // enveloped file read as XML, or XML text handed to the crypto library.
    bool OtherChoiceSuggested() const { return otherChoiceSuggested_; }

    // Step 3. Throws ConversionError for an unconvertible "branch_sum".
    QString LoadDescription(ListTableSink& table);

    // Step 4. On success `summary` receives what was written; on failure it is
    // left untouched.
    QString ExtractLists(const ExtractRequest& request, ExtractSummary& summary,
                         const ExtractProgress& progress = {});

    // For a caller that knows the output folder before step 3: the next
    // LoadDescription unpacks the lists while it still inflates the
    // description, into temporary files in `outDirectory` that only an
    // ExtractLists into that folder takes; every other step removes them.
    // What is shown and written, and every message, stay as without it.
    void UnpackListsAhead(const QString& outDirectory) { aheadDirectory_ = outDirectory; }

    void SetUnpackLimits(const UnpackLimits& limits) { limits_ = limits; }

private:
    UnpackLimits limits_;
    std::unique_ptr<EnvelopeDocuments> documents_;
    QString aheadDirectory_;
    std::unique_ptr<ListsAhead> ahead_;
    bool otherChoiceSuggested_ = false;
};

}  // namespace varnok
