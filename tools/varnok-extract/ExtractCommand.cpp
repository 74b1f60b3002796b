/*
 * Implements varnok-extract's extraction. ParseExtractArguments turns the arguments into
 * ExtractOptions, and RunEncryptedExtract readies the crypto library and key. RunExtract then
 * drives an EnvelopeWorkspace through opening the envelope, loading the description into a table
 * sink and extracting the list files. Between loading and extracting, it prints the header, table
 * and totals check as aligned text. In JSON mode it instead streams rows and lists into text
 * buffers and prints one object at the end. A ProgressLine shows progress on stderr during
 * extraction, and every failure ends with one message on stderr and kExitFailure.
 */
#include "ExtractCommand.h"

#include <varnok/CryptoSession.h>
#include <varnok/EnvelopeFormat.h>
#include <varnok/EnvelopeSteps.h>
#include <varnok/Texts.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <optional>
#include <vector>

namespace varnok {

namespace {

// The table of step 3, kept for printing.
class CollectedTable : public ListTableSink {
public:
    // A negative count is clamped to 0 before the cast, since -1 as std::size_t would ask reserve
    // for an impossible size.
    void SetRowCount(int rows) override { entries_.reserve(std::size_t(std::max(rows, 0))); }
    void AddEntry(const ListEntry& entry) override { entries_.push_back(entry); }
    const std::vector<ListEntry>& Entries() const { return entries_; }

private:
    std::vector<ListEntry> entries_;
};

// Prints each header field on its own line as caption, colon and shown value, then a blank line
// before the table.
void PrintHeader(const EnvelopeHeader& header, QTextStream& out)
{
    // The window's caption on one line.
    for (const HeaderField& field : header.AllFields())
        out << field.caption.toString().remove(u'\n') << ": " << EnvelopeHeader::Shown(field) << '\n';
    out << '\n';
}

QList<QStringList> GridRows(const std::vector<ListEntry>& entries, const QLocale& locale)
{
    QList<QStringList> rows;
    for (const ListEntry& entry : entries)
        rows.append(ListRowCells(entry, locale));
    return rows;
}

// Each column is as wide as its heading or its longest cell, whichever is larger. Rows with fewer
// cells count the missing ones as empty.
void PrintTable(const QList<QStringList>& rows, QTextStream& out)
{
    QStringList headings;
    for (QStringView heading : texts::kColumnHeadings)
        headings << heading.toString();
    std::array<qsizetype, texts::kColumnHeadings.size()> widths{};
    for (std::size_t c = 0; c < widths.size(); ++c) {
        widths[c] = headings[qsizetype(c)].size();
        for (const QStringList& row : rows)
            widths[c] = std::max(widths[c], row.value(qsizetype(c)).size());
    }
    const auto printRow = [&](const QStringList& row) {
        QString line;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QString cell = row.value(qsizetype(c));
            // Every column but the last is padded to its width plus 2 spaces, so with a width of
            // 5, "12" becomes seven characters. The last column stays unpadded.
            line += (c + 1 < widths.size() ? cell.leftJustified(widths[c] + 2) : cell);
        }
        // trimmed drops the padding left behind when the trailing cells are empty.
        out << line.trimmed() << '\n';
    };
    printRow(headings);
    for (const QStringList& row : rows)
        printRow(row);
    out << '\n';
}

void PrintTotals(const ListTotals& totals, const QLocale& locale, QTextStream& out)
{
    for (const QString& line : TotalsText(totals, locale))
        out << line << '\n';
    out << '\n';
}

// A missing value becomes JSON null rather than 0, so scripts can tell an absent sum from a zero
// one.
QJsonValue Optional(const std::optional<qint64>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// "42" gives 42, while empty or non-numeric text such as "4x" gives null.
QJsonValue WholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// The JSON rows and lists, each written as it comes in, so that what is held
// is the text to print and the running totals, no more: no document of a
// million objects.
class JsonTable : public ListTableSink {
public:
    explicit JsonTable(const QLocale& locale) : locale_(locale) {}
    void SetRowCount(int) override {}
    void AddEntry(const ListEntry& entry) override
    {
        // Each entry is written at once in two forms: as a compact array of the cells the text
        // table shows, and as a list object with machine values.
        Append(rows_, QJsonDocument(QJsonArray::fromStringList(ListRowCells(entry, locale_))).toJson(QJsonDocument::Compact));
        const QJsonObject list{{QStringLiteral("branch_num"), entry.branchNum},
                               {QStringLiteral("sum_hundredths"), Optional(entry.sumHundredths)},
                               {QStringLiteral("recipients"), WholeNumber(entry.lines)},
                               {QStringLiteral("date_pay"), entry.payDate.isValid()
                                                                ? QJsonValue(entry.payDate.toString(Qt::ISODate))
                                                                : QJsonValue(QJsonValue::Null)},
                               {QStringLiteral("file_name"), entry.fileName}};
        Append(lists_, QJsonDocument(list).toJson(QJsonDocument::Compact));
        // Totals are counted as entries pass, because JsonTable keeps no entries to check
        // afterwards.
        totals_.Add(entry);
    }
    const QByteArray& Rows() const { return rows_; }
    const QByteArray& Lists() const { return lists_; }
    const ListTotalsCounter& Totals() const { return totals_; }

private:
    // The first element is preceded by a newline and indent, and later ones by a comma as well, so
    // each array prints one element per line.
    static void Append(QByteArray& array, const QByteArray& element)
    {
        array += array.isEmpty() ? "\n    " : ",\n    ";
        array += element;
    }
    QLocale locale_;
    QByteArray rows_;
    QByteArray lists_;
    ListTotalsCounter totals_;
};

QByteArray JsonString(const QString& text)
{
    // A one-element array is the shortest way to the escaping of a string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Drops the brackets of ["..."], leaving the quoted, escaped string.
    return array.mid(1, array.size() - 2);
}

// The display texts under the keys scripts already read, and beside them the
// same lists and the totals check as machine values.
void PrintJson(const EnvelopeHeader& header, const JsonTable& table, const ListTotals& totals,
               const ExtractSummary& summary, QTextStream& out)
{
    QJsonObject headerObject;
    for (const HeaderField& field : header.AllFields())
        headerObject.insert(QString::fromLatin1(field.name.data(), qsizetype(field.name.size())), EnvelopeHeader::Shown(field));
    const QJsonObject totalsObject{{QStringLiteral("lists_sum"), Optional(totals.listsSum)},
                                   {QStringLiteral("lists_lines"), Optional(totals.listsLines)},
                                   {QStringLiteral("header_sum"), Optional(totals.headerSum)},
                                   {QStringLiteral("header_lines"), Optional(totals.headerLines)},
                                   {QStringLiteral("matches"), totals.Matches()}};
    // Empty buffers print as []. Others close with the bracket on an indented line after the last
    // element.
    const auto array = [](const QByteArray& elements) { return elements.isEmpty() ? QByteArray("[]") : "[" + elements + "\n  ]"; };
    out << "{\n  \"header\": " << QJsonDocument(headerObject).toJson(QJsonDocument::Compact) << ",\n  \"rows\": ";
    out << array(table.Rows()) << ",\n  \"lists\": " << array(table.Lists()) << ",\n  \"totals\": ";
    out << QJsonDocument(totalsObject).toJson(QJsonDocument::Compact) << ",\n  \"finish\": ";
    out << JsonString(FinishText(summary)) << ",\n  \"files_written\": " << summary.listFiles << "\n}\n";
}

// "done/total" on one terminal line, rewritten as lists are written.
class ProgressLine {
public:
    explicit ProgressLine(Console& console) : console_(console) {}
    // The destructor ends a shown line on every path out of the scope.
    ~ProgressLine() { End(); }

    ExtractProgress Callback()
    {
        // With progress off, an empty callback is handed on and nothing is printed, so End prints
        // nothing either.
        if (!console_.showProgress)
            return {};
        // The callback captures this, so the ProgressLine must outlive the extraction that calls
        // it. The \r takes the cursor back, so each count overwrites the last.
        return [this](int done, int total) {
            console_.err << '\r' << done << '/' << total;
            console_.err.flush();
            shown_ = true;
        };
    }

    // Ends the line on the terminal before anything else is printed there.
    void End()
    {
        if (shown_) {
            console_.err << '\n';
            console_.err.flush();
        }
        shown_ = false;
    }

private:
    Console& console_;
    bool shown_ = false;
};

int Failure(const QString& message, Console& console)
{
    // stdout is flushed first, so the text printed so far comes before the error when both streams
    // share a terminal.
    console.out.flush();
    console.err << "varnok-extract: " << message << '\n';
    console.err.flush();
    return kExitFailure;
}

int RunSteps(const ExtractOptions& options, Console& console, EnvelopeDecryptor* decryptor)
{
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    if (QString error = workspace.OpenEnvelope(options.envelopePath, options.plain, decryptor, header);
        !error.isEmpty()) {
        // When the workspace suggests the other mode, the hint for the mode not chosen is
        // appended.
        if (workspace.OtherChoiceSuggested())
            error += u'\n' + (options.plain ? texts::SeemsEncryptedCommandHint() : texts::SeemsPlainCommandHint());
        return Failure(error, console);
    }
    if (!options.json)
        PrintHeader(header, console.out);

    const QLocale locale = QLocale::system();
    CollectedTable table;
    JsonTable jsonTable(locale);
    // Both sinks exist, but only the one chosen by --json receives the entries.
    ListTableSink& sink = options.json ? static_cast<ListTableSink&>(jsonTable) : table;
    workspace.UnpackListsAhead(options.outDirectory);
    if (QString error = workspace.LoadDescription(sink); !error.isEmpty())
        return Failure(error, console);
    // The JSON path checks its running counts, while the text path checks the collected entries.
    const ListTotals totals = options.json ? jsonTable.Totals().Check(header) : CheckTotals(header, table.Entries());
    if (!options.json) {
        PrintTable(GridRows(table.Entries(), locale), console.out);
        PrintTotals(totals, locale, console.out);
    }
    // Header, table and totals are flushed before extraction starts, so they appear before the
    // progress line on stderr.
    console.out.flush();

    const ExtractRequest request{options.outDirectory, options.saveSignatures, options.envelopePath};
    ExtractSummary summary;
    ProgressLine progress(console);
    const QString error = workspace.ExtractLists(request, summary, progress.Callback());
    // The progress line is ended before any error message, so the message starts on its own line.
    progress.End();
    if (!error.isEmpty())
        return Failure(error, console);

    if (options.json) {
        PrintJson(header, jsonTable, totals, summary, console.out);
    } else {
        console.out << FinishText(summary, u"\n") << '\n';
    }
    console.out.flush();
    return kExitSuccess;
}

}  // namespace

// Returns an exit status when the program should stop now (help, version or usage error). Returns
// nullopt when options is filled and work should go on.
std::optional<int> ParseExtractArguments(const QStringList& arguments, ExtractOptions& options, Console& console)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Opens a payment-list envelope, prints its header and table of lists, and writes every list "
        "file, unpacked, into OUTDIR (made when missing, one level)."));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help."));
    const QCommandLineOption signaturesOption(
        QStringLiteral("signatures"),
        QStringLiteral("Also save the input data and the signatures (.p7s) into OUTDIR/data."));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Print one JSON object {header, rows, finish, lists, totals, files_written} instead."));
    const QCommandLineOption encryptedOption(
        QStringLiteral("encrypted"),
        QStringLiteral("The envelope is encrypted: decrypt it with the crypto library in iit64/ beside the "
                       "program, which asks for the private key and its password."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Shows the version."));
    const QCommandLineOption checkCryptoOption(
        QStringLiteral("check-crypto"),
        QStringLiteral("Only checks the crypto library in iit64/ beside the program: loads and initialises it as "
                       "the window does, tells where it was loaded from or why it failed, and releases it. "
                       "Takes no ENVELOPE or OUTDIR."));
    parser.addOptions({helpOption, versionOption, signaturesOption, jsonOption, encryptedOption, checkCryptoOption});
    parser.addPositionalArgument(QStringLiteral("ENVELOPE"),
                                 QStringLiteral("The envelope file (plain XML, or encrypted with --encrypted)."));
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("The folder for the list files."));

    const auto usageError = [&](const QString& message) -> std::optional<int> {
        console.err << "varnok-extract: " << message << "\n\n"
                    << parser.helpText();
        console.err.flush();
        return kExitUsage;
    };

    // parse, unlike process, leaves all printing and exiting to this function, so help and errors
    // go through console.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help and version are checked before the positional count, so they work without ENVELOPE and
    // OUTDIR.
    if (parser.isSet(helpOption)) {
        console.out << parser.helpText();
        console.out.flush();
        return int(kExitSuccess);
    }
    if (parser.isSet(versionOption)) {
        console.out << "varnok-extract " << VARNOK_VERSION << '\n';
        console.out.flush();
        return int(kExitSuccess);
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(checkCryptoOption)) {
        if (!positional.isEmpty())
            return usageError(QStringLiteral("--check-crypto takes no ENVELOPE or OUTDIR"));
        // Only checkCrypto is set here; the envelope, folder and mode stay as they were.
        options.checkCrypto = true;
        return std::nullopt;
    }
    if (positional.size() != 2)
        return usageError(QStringLiteral("expected ENVELOPE and OUTDIR"));
    // A missing output folder is made, one level, as mkdir would.
    const QFileInfo outDirectory(positional[1]);
    // The folder is made during parsing, before the envelope is opened, so it exists even if
    // extraction fails later.
    if (outDirectory.exists() && !outDirectory.isDir())
        return usageError(QStringLiteral("the output folder is not a folder: ") + positional[1]);
    if (!outDirectory.exists() && !QDir().mkdir(positional[1]))
        return usageError(QStringLiteral("cannot create the output folder: ") + positional[1]);

    options.envelopePath = positional[0];
    options.outDirectory = positional[1];
    options.saveSignatures = parser.isSet(signaturesOption);
    options.json = parser.isSet(jsonOption);
    // Plain is the default; only --encrypted turns it off.
    options.plain = !parser.isSet(encryptedOption);
    return std::nullopt;
}

// std::bad_alloc is caught before std::exception because it derives from it. In the other order,
// the out-of-memory text would never be chosen.
int RunExtract(const ExtractOptions& options, Console& console, EnvelopeDecryptor* decryptor)
{
    try {
        return RunSteps(options, console, decryptor);
    } catch (const std::bad_alloc&) {
        // The steps end with their own messages; this is what is left:
        // printing what they gave.
        return Failure(OutOfMemoryText(), console);
    } catch (const std::exception& e) {
        // A ConversionError from an unconvertible "branch_sum", or anything the
        // steps did not turn into a message: its own text, as the window's
        // general error report shows it.
        return Failure(QString::fromUtf8(e.what()), console);
    }
}

int RunEncryptedExtract(const ExtractOptions& options, Console& console)
{
    CryptoSession crypto;
    // Starts as failure, so any path that does not reach RunExtract reports failure.
    int result = kExitFailure;
    if (const QString error = crypto.InitCrypto(); !error.isEmpty()) {
        result = Failure(error, console);
    } else {
        KeyButtonOutcome outcome = crypto.PressReadKey();
        // A key the library already held was released by that press; read ours.
        if (outcome == KeyButtonOutcome::Discarded)
            outcome = crypto.PressReadKey();
        // Only a read key leads to extraction; any other outcome ends with KeyNotRead.
        if (outcome == KeyButtonOutcome::Read)
            result = RunExtract(options, console, &crypto);
        else
            result = Failure(texts::KeyNotRead(), console);
    }
    // The library is released whether or not initialisation, key reading or extraction succeeded.
    crypto.ReleaseAtClose();
    return result;
}

}  // namespace varnok
