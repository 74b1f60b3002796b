/*
 * Carries an envelope through its steps. OpenEnvelope reads the file, decrypts it unless plain,
 * loads the outer document and fills the header; LoadDescription decodes and inflates the packed
 * description, loads it and fills the list table, optionally unpacking lists on other threads
 * meanwhile; ExtractLists then writes the data folder and the list files and waits until they are
 * durable. The steps share the workspace's EnvelopeDocuments and ahead_: each step needs the stage
 * the previous one left, and OpenEnvelope and LoadDescription discard the lists unpacked ahead.
 * The totals helpers compare the lists' sums and line counts with the header.
 */
#include "varnok/EnvelopeSteps.h"

#include "DurableFiles.h"
#include "EnvelopeDocuments.h"
#include "FileSystem.h"
#include "FileWriting.h"
#include "GzipStream.h"
#include "ListUnpacker.h"
#include "ListsAhead.h"
#include "PathRules.h"
#include "ReaderTexts.h"
#include "SafeNames.h"
#include "TemporaryFiles.h"
#include "WrittenFiles.h"
#include "varnok/EnvelopeDecryptor.h"
#include "varnok/EnvelopeFormat.h"
#include "varnok/Texts.h"

#include <algorithm>
#include <new>
#include <thread>

namespace varnok {
namespace {

QString OuterStructureMessage() { return QStringLiteral("Помилкова структура XML"); }
QString InnerStructureMessage() { return QStringLiteral("Помилкова структура внутрішнього XML"); }

// "full_sum": hryvnias, an optional sign, at most two decimals after "." or
// ",", in hundredths; empty for any other text or beyond 64 bits.
std::optional<qint64> AmountInHundredths(const QString& text)
{
    // Example: "12,5" splits into "12" and "5", the fraction padded to "50", giving 1250; "-0.01"
    // gives -1; "1.234" and "12." are refused.
    QStringView rest(text);
    bool negative = false;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    QStringView whole = rest;
    QStringView fraction;
    const auto point = std::find_if(rest.begin(), rest.end(), [](QChar c) { return c == u'.' || c == u','; });
    if (point != rest.end()) {
        whole = rest.left(point - rest.begin());
        fraction = rest.mid(point - rest.begin() + 1);
    }
    const auto digits = [](QStringView part) {
        return std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // The last test refuses a separator with nothing after it, which would otherwise leave an
    // empty fraction.
    if (whole.isEmpty() || fraction.size() > 2 || !digits(whole) || !digits(fraction) ||
        (rest.size() > whole.size() && fraction.isEmpty()))
        return std::nullopt;
    bool ok = false;
    const qint64 units = whole.toLongLong(&ok);
    const qint64 cents = fraction.isEmpty() ? 0 : fraction.toString().leftJustified(2, u'0').toLongLong();
    qint64 value = 0;
    // Both the scaling by 100 and the adding of the cents are checked for overflow; negating the
    // non-negative result cannot overflow.
    if (!ok || __builtin_mul_overflow(units, qint64(100), &value) || __builtin_add_overflow(value, cents, &value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<qint64> WholeNumber(const QString& text)
{
    // Only ASCII digits pass, so a sign or blank is refused even where toLongLong would accept it;
    // a value beyond 64 bits leaves ok false.
    const auto digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && digits && !text.isEmpty() ? std::optional<qint64>(value) : std::nullopt;
}

// What the file's first bytes show it to be: XML text starts, after an
// optional byte order mark and blanks, with "<"; the crypto library's
// enveloped data is a DER SEQUENCE.
bool LooksLikeXmlText(const QByteArray& bytes)
{
    QByteArrayView rest(bytes);
    // A UTF-8 byte order mark is skipped before the blanks.
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    const auto first = std::find_if(rest.begin(), rest.end(), [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
    return first != rest.end() && *first == '<';
}

bool LooksLikeEnvelopedData(const QByteArray& bytes)
{
    // 0x30 is the DER tag of a constructed SEQUENCE; a single byte cannot hold the tag and a
    // length.
    return bytes.size() > 1 && static_cast<unsigned char>(bytes[0]) == 0x30;
}

QString Hryvnias(qint64 hundredths, const QLocale& locale)
{
    return FormatHundredths(hundredths, locale) + texts::Currency();
}

// One unpacking thread per core, at most four.
unsigned UnpackThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

// The output folder with its separator, the start of every list's path.
QString ListFolderPrefix(const QString& outDirectory)
{
    // Appends a separator only when missing, so the prefix never doubles it.
    return EndsWithFolderSeparator(outDirectory) ? outDirectory : outDirectory + FolderSeparator();
}

}  // namespace

EnvelopeHeader::EnvelopeHeader()
{
    // The fields follow kHeaderCaptions in order, each with an empty value until OpenEnvelope
    // fills it.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i] = {texts::kHeaderCaptions[i].field, texts::kHeaderCaptions[i].caption, {}};
}

QString EnvelopeHeader::Value(std::string_view name) const
{
    for (const HeaderField& field : fields_) {
        // An unknown name gives empty text, the same as a field left empty.
        if (field.name == name)
            return field.value;
    }
    return {};
}

QString EnvelopeHeader::Shown(const HeaderField& field)
{
    // The sum is shown as written with the currency appended, not parsed again.
    if (field.name == "date_cr")
        return FormatEnvelopeDate(field.value);
    if (field.name == "full_sum")
        return field.value + texts::Currency();
    return field.value;
}

QString EnvelopeHeader::Shown(std::string_view name) const
{
    for (const HeaderField& field : fields_) {
        if (field.name == name)
            return Shown(field);
    }
    return {};
}

QStringList ListRowCells(const ListEntry& entry, const QLocale& locale)
{
    // An entry whose sum could not be read shows only its branch number, in one cell.
    if (!entry.sumHundredths)
        return {entry.branchNum};
    return {entry.branchNum, FormatHundredths(*entry.sumHundredths, locale), entry.lines,
            FormatEnvelopeDate(entry.datePay), entry.fileName};
}

void ListTotalsCounter::Add(const ListEntry& entry)
{
    // Once an entry lacks a sum or the running sum overflows, sumFits_ stays false and later
    // entries are not added.
    sumFits_ = sumFits_ && entry.sumHundredths && !__builtin_add_overflow(sum_, *entry.sumHundredths, &sum_);
    const std::optional<qint64> count = WholeNumber(entry.lines);
    // The line counts follow the same rule: any unreadable count or overflow makes the total
    // unknown for good.
    linesRead_ = linesRead_ && count && !__builtin_add_overflow(lines_, *count, &lines_);
}

ListTotals ListTotalsCounter::Check(const EnvelopeHeader& header) const
{
    ListTotals totals;
    if (sumFits_)
        totals.listsSum = sum_;
    if (linesRead_)
        totals.listsLines = lines_;
    // The header's values are parsed here, independently of the lists' totals.
    totals.headerSum = AmountInHundredths(header.Value("full_sum"));
    totals.headerLines = WholeNumber(header.Value("full_lines"));
    return totals;
}

ListTotals CheckTotals(const EnvelopeHeader& header, const std::vector<ListEntry>& entries)
{
    ListTotalsCounter counter;
    for (const ListEntry& entry : entries)
        counter.Add(entry);
    return counter.Check(header);
}

QStringList TotalsText(const ListTotals& totals, const QLocale& locale)
{
    const QString sum = totals.listsSum ? Hryvnias(*totals.listsSum, locale) : QStringLiteral("—");
    const QString lines = totals.listsLines ? QString::number(*totals.listsLines) : QStringLiteral("—");
    QStringList text{texts::TotalsOfLists().arg(sum, lines)};
    // When the totals match, only the confirmation follows the first line.
    if (totals.Matches()) {
        text << texts::TotalsMatch();
        return text;
    }
    QStringList differences;
    // An unknown side is reported; a sum or count is compared only when both sides were read.
    if (!totals.listsSum)
        differences << texts::ListsSumOverflow();
    if (!totals.listsLines)
        differences << texts::ListsLinesUnreadable();
    if (!totals.headerSum)
        differences << texts::HeaderSumUnreadable();
    else if (totals.listsSum && *totals.listsSum != *totals.headerSum)
        differences << texts::HeaderSumDiffers().arg(Hryvnias(*totals.headerSum, locale));
    if (!totals.headerLines)
        differences << texts::HeaderLinesUnreadable();
    else if (totals.listsLines && *totals.listsLines != *totals.headerLines)
        differences << texts::HeaderLinesDiffers().arg(*totals.headerLines);
    // The differences are joined by "; " after the common lead-in.
    text << texts::TotalsDiffer() + differences.join(QStringLiteral("; "));
    return text;
}

EnvelopeWorkspace::EnvelopeWorkspace() : documents_(std::make_unique<EnvelopeDocuments>()) {}

EnvelopeWorkspace::~EnvelopeWorkspace() = default;

QString EnvelopeWorkspace::OpenEnvelope(const QString& fileName, bool plain, EnvelopeDecryptor* decryptor,
                                        EnvelopeHeader& header)
{
    // A failed open must not leave the envelope opened before to the next steps.
    ahead_.reset();
    // Cleared before any check, so every early return below leaves the workspace in the Empty
    // stage.
    documents_->Clear();
    otherChoiceSuggested_ = false;
    // Encrypted input needs the decryptor; plain input never touches it.
    if (!plain && !decryptor)
        return QStringLiteral("Бібліотеку криптографії не ініціалізовано: зашифрований файл неможливо розшифрувати");
    const QString readFailure = QStringLiteral("Помилка читання файлу XML. Перевірте доступ до файла: ");
    QByteArray bytes;
    // A failure to get memory while reading becomes a message instead of escaping.
    try {
        QString error;
        if (!ReadWholeFile(fileName, bytes, error))
            return readFailure + error;
    } catch (const std::bad_alloc&) {
        return readFailure + OutOfMemoryText();
    }
    if (bytes.isEmpty())
        return QStringLiteral("Вхідний файл XML порожній");
    // Set before the failures that a wrong plain/encrypted choice gives.
    const bool looksLikeOtherChoice = plain ? LooksLikeEnvelopedData(bytes) : LooksLikeXmlText(bytes);

    QString readerPrefix = QStringLiteral("Помилка читання даних XML: ");
    // The decrypted bytes replace the file's bytes, and later reader errors say they concern
    // decrypted data.
    if (!plain) {
        QByteArray decrypted;
        try {
            const QString error = decryptor->DevelopData(bytes, decrypted);
            if (!error.isEmpty()) {
                // A failed decryption suggests the plain choice when the bytes start like XML
                // text.
                otherChoiceSuggested_ = looksLikeOtherChoice;
                return error;
            }
        } catch (const std::bad_alloc&) {
            return QStringLiteral("Помилка переміщення зашифрованих даних в пам`яті: ") + OutOfMemoryText();
        }
        if (decrypted.isEmpty())
            return QStringLiteral("Дешифровані дані нульової довжини");
        bytes = std::move(decrypted);
        readerPrefix = QStringLiteral("Помилка читання розшифрованих даних XML: ");
    }

    try {
        const EnvelopeDocuments::LoadResult loaded = documents_->LoadOuter(std::move(bytes));
        // In plain mode a load that fails suggests the encrypted choice when the bytes start like
        // enveloped data.
        if (loaded.status != EnvelopeDocuments::LoadStatus::Loaded)
            otherChoiceSuggested_ = plain && looksLikeOtherChoice;
        if (loaded.status == EnvelopeDocuments::LoadStatus::ReaderFailed)
            return readerPrefix + UkrainianReaderText(loaded.readerError);
        if (loaded.status == EnvelopeDocuments::LoadStatus::StructureUnsound)
            return OuterStructureMessage();
    } catch (const std::bad_alloc&) {
        return readerPrefix + OutOfMemoryText();
    }

    const pugi::xml_node root = documents_->OuterRoot();
    try {
        // The header is filled in a local and moved only when every field has been read, so a
        // failure to get memory leaves the caller's header as it was.
        EnvelopeHeader filled;
        for (HeaderField& field : filled.AllFields())
            field.value = FieldText(FindField(root, field.name));
        header = std::move(filled);
    } catch (const std::bad_alloc&) {
        return readerPrefix + OutOfMemoryText();
    }
    return {};
}


QString EnvelopeWorkspace::LoadDescription(ListTableSink& table)
{
    EnvelopeDocuments& docs = *documents_;
    // Lists unpacked ahead from an earlier description are discarded before anything else.
    ahead_.reset();
    if (docs.CurrentStage() == EnvelopeDocuments::Stage::Empty)
        return OuterStructureMessage();
    const QString storageFailure = QStringLiteral("Помилка перенесення розпакованих даних: ");
    // Kept for the list step only when this step succeeds; else its files go.
    std::unique_ptr<ListsAhead> ahead;
    // A failure to get memory anywhere below reaches the outer handler, which releases what this
    // step read.
    try {
        QByteArray copy;
        std::string_view packed;
        try {
            // The packed bytes may lie in the outer buffer, decoded over the input data, or in
            // `copy`.
            packed = docs.PackedDescription(copy);
        } catch (const std::bad_alloc&) {
            return QStringLiteral("Помилка декодування даних з base64: ") + OutOfMemoryText();
        }
        if (packed.empty())
            return texts::DecodedDataEmpty();
        // The inflating thread keeps a core; the others unpack lists meanwhile.
        if (!aheadDirectory_.isEmpty())
            ahead = std::make_unique<ListsAhead>(ListFolderPrefix(aheadDirectory_), limits_.inMemory,
                                                 std::max(UnpackThreads(), 2u) - 1);
        // ListsAhead, where created, has max(UnpackThreads(), 2) - 1 workers: one on one or two
        // cores, three on four, leaving the inflating thread a core.
        UnpackResult unpacked = ahead ? UnpackGzipWatched(packed, limits_.description, ahead->Watch())
                                      : UnpackGzip(packed, limits_.description);
        // The packed bytes are not read after inflating, so a decoded copy is freed before the
        // description is loaded.
        copy = QByteArray();
        switch (unpacked.outcome) {
        case UnpackOutcome::Unpacked:
            break;
        case UnpackOutcome::OpenFailure:
            return QStringLiteral("Помилка розпакування даних з архіву: ") + UkrainianInflaterText(unpacked.errorText);
        case UnpackOutcome::InflaterError:
            return QStringLiteral("Помилковий формат алгоритму архівування даних в XML: ") +
                   UkrainianInflaterText(unpacked.errorText);
        case UnpackOutcome::Empty:
            return QStringLiteral("Розпакований архів порожній");
        case UnpackOutcome::StorageFailure:
            return storageFailure + unpacked.errorText;
        }
        // The workers wait while the description is converted and parsed; they resume on its final
        // text only when it loaded, otherwise the local `ahead` goes at return.
        if (ahead)
            ahead->Pause();
        const EnvelopeDocuments::LoadResult loaded = docs.LoadDescription(std::move(unpacked.bytes));
        if (ahead && loaded.status == EnvelopeDocuments::LoadStatus::Loaded)
            ahead->Resume(docs.DescriptionText(), docs.DescriptionSize(), docs.DescriptionDropped(),
                          docs.ListTextsAsWritten());
        if (loaded.status == EnvelopeDocuments::LoadStatus::ReaderFailed)
            return QStringLiteral("Помилка читання даних розпакованного XML") + QStringLiteral(": ") + UkrainianReaderText(loaded.readerError);
        if (loaded.status == EnvelopeDocuments::LoadStatus::StructureUnsound)
            return InnerStructureMessage();

        const std::vector<pugi::xml_node> entries = ContainerEntries(FindField(docs.InnerRoot(), "branches"));
        // The row count is set from the entries before any row is added.
        table.SetRowCount(int(entries.size()));
        for (pugi::xml_node entry : entries) {
            ListEntry listEntry;
            listEntry.branchNum = FieldText(FindField(entry, "branch_num"));
            try {
                // A sum that is not a 64-bit integer throws ConversionError; the partial entry is
                // shown with its branch number, then the error leaves this method, which catches
                // only failures to get memory.
                listEntry.sumHundredths = FieldInteger(FindField(entry, "branch_sum"));
            } catch (const ConversionError&) {
                // The grid is filled cell by cell: what came before the sum stays.
                table.AddEntry(listEntry);
                throw;
            }
            listEntry.lines = FieldText(FindField(entry, "branch_lines"));
            listEntry.datePay = FieldText(FindField(entry, "date_pay"));
            // A date not in ddMMyyyy form gives an invalid QDate.
            listEntry.payDate = QDate::fromString(listEntry.datePay, QStringLiteral("ddMMyyyy"));
            listEntry.fileName = FieldText(FindField(entry, "file_name"));
            table.AddEntry(listEntry);
        }
        // The lists unpacked ahead are kept only when every row was filled.
        ahead_ = std::move(ahead);
        return {};
    } catch (const std::bad_alloc&) {
        // What the failed step read is released with it, once no worker
        // reads it.
        ahead.reset();
        // The workers are gone by now, so dropping the description frees a buffer none of them
        // reads.
        docs.DropDescription();
        return storageFailure + OutOfMemoryText();
    }
}

QString FinishText(const ExtractSummary& summary, QStringView lineBreak)
{
    QString text = QStringLiteral("Розпаковано %1 файл(и) в папку ").arg(summary.listFiles) + summary.folder;
    // The second line appears only when the data folder was written.
    if (summary.dataFolderUsed) {
        text += lineBreak;
        text += QStringLiteral("Розпаковано %1 файл(и) в підпапку ").arg(summary.dataFiles) + summary.dataFolder;
    }
    return text;
}

namespace {

// The sub-folder "data": the input data, then the signatures. Returns the
// message of the first failure; on success `signatureCount` is m.
QString WriteDataFolder(const EnvelopeDocuments& docs, const QString& dataFolder, const QString& inputName,
                        DurableFiles& durable, int& signatureCount)
{
    // The failure message changes as the work advances, so a failure to get memory is reported for
    // the step at hand.
    QString failure = texts::DataFolderFailure();
    try {
        // A list of that name would collide with the sub-folder.
        const QString dataKey = FolderKey(QStringLiteral("data"));
        // A list named "data", by the same folder key the description check uses, would be written
        // into the sub-folder's place and is refused.
        for (pugi::xml_node entry : ContainerEntries(FindField(docs.InnerRoot(), "branches"))) {
            if (FolderKey(FieldText(FindField(entry, "file_name"))) == dataKey)
                return InnerStructureMessage();
        }
        QString error;
        if (!PrepareDataFolder(dataFolder, error))
            return failure + error;
        // Only once it is known to be a folder of its own, never a link.
        RemoveLeftoverTemporaryFiles(dataFolder);
        failure = QStringLiteral("Помилка збереження вхідних даних в підпапку: ");
        // The input data keeps the input file's name part inside the sub-folder.
        const QString inputPath = dataFolder + inputName;
        if (!docs.WriteInputData(inputPath, error))
            return failure + error;
        // Each file is added as soon as it is written, so Finish waits for it too.
        durable.Add(inputPath, failure);
        failure = QStringLiteral("Помилка збереження ЕЦП в підпапку: ");
        const std::vector<pugi::xml_node> signatures = ContainerEntries(FindField(docs.OuterRoot(), "ecp_list"));
        // Signatures are numbered from 1: the k-th is written as the input name, ".k" and ".p7s".
        for (size_t k = 1; k <= signatures.size(); ++k) {
            const QByteArray bytes = DecodeBase64Text(FieldTextView(Field(signatures[k - 1])));
            const QString path = dataFolder + inputName + QLatin1Char('.') + QString::number(k) + QStringLiteral(".p7s");
            if (!WriteWholeFile(path, std::string_view(bytes.constData(), size_t(bytes.size())), error))
                return failure + error;
            durable.Add(path, failure);
        }
        // Set only on success; on failure the caller returns before reading it.
        signatureCount = int(signatures.size());
        return {};
    } catch (const std::bad_alloc&) {
        return failure + OutOfMemoryText();
    }
}

// Writes one unpacked (or, when large, streamed) list file; `total` counts
// the bytes of all lists so far.
QString WriteListFile(const ListResult& result, const QString& path, const QString& name, const QString& writeFailure,
                      const UnpackLimits& limits, qint64& total)
{
    // The smaller of the per-list cap and what is left of the cap on all lists: with a cap of 100
    // on all lists and 95 already written, a list may take at most 5.
    const qint64 limit = std::min(limits.list, limits.allLists - total);
    if (result.stream) {
        qint64 size = 0;
        const QString error = StreamListFile(path, name, result.packed, limit, writeFailure, size);
        // Streamed bytes count towards the total only once the file was written.
        if (error.isEmpty())
            total += size;
        return error;
    }
    // A list unpacked in memory is checked against the limit before anything is written.
    if (result.bytes.size() > limit)
        return ListUnpackMessage(UnpackOutcome::StorageFailure, name, TooLargeText());
    QString error;
    if (!WriteWholeFile(path, std::string_view(result.bytes.constData(), size_t(result.bytes.size())), error))
        return writeFailure + error;
    total += result.bytes.size();
    return {};
}

// Commits the list file unpacked ahead from `fileData` as `path`; false when
// there is none or it cannot be committed, and the list goes the usual way.
bool CommitListAhead(ListsAhead* ahead, std::string_view fileData, const QString& path, const UnpackLimits& limits,
                     qint64& total)
{
    qint64 size = 0;
    const std::unique_ptr<WholeFileWriter> file = ahead ? ahead->Take(fileData, size) : nullptr;
    // An unpacked-ahead file over the limit is not committed; the list is then unpacked again
    // below and the limit reported there.
    if (!file || size > std::min(limits.list, limits.allLists - total))
        return false;
    // The target is set before committing, so the file lands under this list's path.
    file->SetTarget(path);
    if (!file->Commit())
        return false;
    total += size;
    return true;
}

// Every list file of "branches", in document order, unpacked on worker
// threads ahead of the writing, or taken from the lists unpacked during step
// 3. Returns the message of the first failure; `listCount` is n and
// `written` the lists written so far once the writing has begun.
QString WriteListFiles(const EnvelopeDocuments& docs, const QString& prefix, const UnpackLimits& limits,
                       ListsAhead* ahead, const ExtractProgress& progress, DurableFiles& durable, int& listCount,
                       int& written)
{
    // A failure to get memory is reported for the list at hand.
    QString failure = ListUnpackMessage(UnpackOutcome::StorageFailure, {}, {});
    try {
        // What a job killed part-way left behind goes before the lists come.
        RemoveLeftoverTemporaryFiles(prefix);
        std::vector<ListJob> entries;
        // The entries as ContainerEntries gives them, walked in place so that
        // each allocation comes with a list at hand.
        for (pugi::xml_node entry : FindField(docs.InnerRoot(), "branches").Node().children()) {
            if (entry.type() != pugi::node_element)
                continue;
            QString name = FieldText(FindField(entry, "file_name"));
            // Updated for each entry, so a failure to get memory while collecting names the list
            // at hand.
            failure = ListUnpackMessage(UnpackOutcome::StorageFailure, name, {});
            const Field fileData = FindField(entry, "file_data");
            // Each job keeps the field, its text as written where the tree was read without it,
            // and the list's name.
            entries.push_back({fileData, docs.ListTextAsWritten(fileData), std::move(name)});
        }
        // The workers unpack only the lists that were not unpacked ahead.
        std::vector<ListJob> jobs;
        // An entry whose view stays null was not offered ahead and goes to the workers.
        std::vector<std::string_view> aheadTexts(entries.size());
        for (size_t k = 0; k < entries.size(); ++k) {
            if (ahead) {
                const std::string_view text = PackedText(entries[k]);
                if (ahead->Offered(text))
                    aheadTexts[k] = text;
            }
            // Jobs keep document order, which nextJob follows below.
            if (aheadTexts[k].data() == nullptr)
                jobs.push_back(entries[k]);
        }
        const int n = int(entries.size());
        listCount = n;
        // Zero here tells the caller that the writing has begun; it started at -1.
        written = 0;
        qint64 total = 0;
        // A list never replaces a file that another list of this job wrote
        // under a name the file system resolves to it.
        WrittenFiles jobFiles;
        ListUnpacker unpacker(jobs, UnpackThreads(), limits.inMemory);
        size_t nextJob = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            const QString& name = entries[k].name;
            failure = ListUnpackMessage(UnpackOutcome::StorageFailure, name, {});
            const QString path = prefix + name;
            const QString writeFailure = QStringLiteral("Помилка збереження файла ") + name + QStringLiteral(" зі списком: ");
            // Two names the file system resolves to one path would make the second list overwrite
            // the first.
            if (jobFiles.Holds(path))
                return writeFailure + texts::WrittenByAnotherList();
            const bool unpackedAhead = aheadTexts[k].data() != nullptr;
            if (!unpackedAhead || !CommitListAhead(ahead, aheadTexts[k], path, limits, total)) {
                // A list offered ahead but not committed is unpacked here on this thread, as it is
                // not among the workers' jobs; nextJob advances only for lists the workers have.
                const ListResult result = unpackedAhead ? UnpackListFile(entries[k], limits.inMemory) : unpacker.Take(nextJob++);
                if (!result.error.isEmpty())
                    return result.error;
                const QString error = WriteListFile(result, path, name, writeFailure, limits, total);
                if (!error.isEmpty())
                    return error;
            }
            // The path is recorded, added for flushing and counted only once the file is
            // committed.
            jobFiles.Add(path);
            durable.Add(path, writeFailure);
            ++written;
            if (progress)
                progress(int(k) + 1, n);
        }
        return {};
    } catch (const std::bad_alloc&) {
        return failure + OutOfMemoryText();
    }
}

}  // namespace

QString EnvelopeWorkspace::ExtractLists(const ExtractRequest& request, ExtractSummary& summary,
                                        const ExtractProgress& progress)
{
    // ahead_ has already been taken, so even the early returns below leave no lists unpacked ahead
    // for a later job.
    const EnvelopeDocuments& docs = *documents_;
    // The lists unpacked ahead serve this job once, and only in their folder.
    std::unique_ptr<ListsAhead> ahead = std::move(ahead_);
    if (request.outDirectory.isEmpty())
        return QStringLiteral("Не вказано папку для збереження файлів");
    if (docs.CurrentStage() == EnvelopeDocuments::Stage::Empty)
        return OuterStructureMessage();
    if (docs.CurrentStage() != EnvelopeDocuments::Stage::DescriptionLoaded)
        return InnerStructureMessage();

    const QString prefix = ListFolderPrefix(request.outDirectory);
    const QString dataFolder = prefix + QStringLiteral("data") + FolderSeparator();
    // Lists unpacked ahead for another folder are discarded.
    if (ahead && ahead->Folder() != prefix)
        ahead.reset();
    const QString inputName = InputFileNamePart(request.inputFileName);

    // The job succeeds only when every file it wrote is durable.
    DurableFiles durable;
    int m = 0;
    // The data folder comes before the lists; its failure ends the job before any list is written.
    if (request.saveSignatures) {
        const QString error = WriteDataFolder(docs, dataFolder, inputName, durable, m);
        if (!error.isEmpty())
            return error;
    }
    int n = 0;
    // -1 marks that the list writing has not begun, so an early failure gets no count of lists
    // written.
    int listsWritten = -1;
    QString error = WriteListFiles(docs, prefix, limits_, ahead.get(), progress, durable, n, listsWritten);
    // Once the lists are being written, a failure also says how far they came.
    if (!error.isEmpty() && listsWritten >= 0)
        return error + QLatin1Char('\n') + texts::ListsWrittenBeforeFailure(listsWritten, n);
    // Flushing runs only when every file was written; it waits for those files, then the folder
    // and the data folder.
    if (error.isEmpty())
        error = durable.Finish(prefix, request.saveSignatures ? dataFolder : QString());
    if (!error.isEmpty())
        return error;

    ExtractSummary written;
    written.listFiles = n;
    written.folder = request.outDirectory;
    written.dataFolderUsed = request.saveSignatures;
    // The input data file counts along with the m signatures.
    written.dataFiles = request.saveSignatures ? m + 1 : 0;
    written.dataFolder = request.saveSignatures ? dataFolder : QString();
    // The caller's summary changes only on success.
    summary = std::move(written);
    return {};
}

}  // namespace varnok
