#include "ExtractCommand.h"

#include <varnok/CryptoSession.h>
#include <varnok/EnvelopeFormat.h>
#include <varnok/EnvelopeSteps.h>
#include <varnok/Texts.h>

#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <array>
#include <exception>
#include <new>

namespace varnok {

namespace {

// The table of step 3, kept for printing.
class CollectedTable : public ListTableSink {
public:
    void SetRowCount(int rows) override { rows_.reserve(rows); }
    void AddRow(const ListRow& row) override { rows_.append(row); }
    const QList<ListRow>& Rows() const { return rows_; }

private:
    QList<ListRow> rows_;
};

struct HeaderLine {
    const char* key;
    QString EnvelopeHeader::*text;
};

const HeaderLine kHeaderLines[] = {
    {"id", &EnvelopeHeader::id},
    {"okvy_code", &EnvelopeHeader::okvy_code},
    {"okvy_name", &EnvelopeHeader::okvy_name},
    {"date_cr", &EnvelopeHeader::date_cr},
    {"MFO_filia", &EnvelopeHeader::MFO_filia},
    {"filia_num", &EnvelopeHeader::filia_num},
    {"filia_name", &EnvelopeHeader::filia_name},
    {"full_sum", &EnvelopeHeader::full_sum},
    {"full_lines", &EnvelopeHeader::full_lines},
};

void PrintHeader(const EnvelopeHeader& header, QTextStream& out)
{
    // The window's caption on one line.
    for (const HeaderLine& line : kHeaderLines)
        out << texts::HeaderCaptionOf(line.key).remove(u'\n') << ": " << header.*line.text << '\n';
    out << '\n';
}

void PrintTable(const QList<ListRow>& rows, QTextStream& out)
{
    ListRow headings;
    for (QStringView heading : texts::kColumnHeadings)
        headings << heading.toString();
    std::array<qsizetype, texts::kColumnHeadings.size()> widths{};
    for (std::size_t c = 0; c < widths.size(); ++c) {
        widths[c] = headings[qsizetype(c)].size();
        for (const ListRow& row : rows)
            widths[c] = std::max(widths[c], row.value(qsizetype(c)).size());
    }
    const auto printRow = [&](const ListRow& row) {
        QString line;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QString cell = row.value(qsizetype(c));
            line += (c + 1 < widths.size() ? cell.leftJustified(widths[c] + 2) : cell);
        }
        out << line.trimmed() << '\n';
    };
    printRow(headings);
    for (const ListRow& row : rows)
        printRow(row);
    out << '\n';
}

// A sum as the grid shows it (FormatHundredths: an optional minus, whole
// units, the locale's decimal separator and one or two digits) back in
// hundredths; null when the text is not of that form.
QJsonValue Hundredths(const QString& shown, const QLocale& locale)
{
    QString whole = shown;
    QString fraction;
    if (const qsizetype point = shown.indexOf(locale.decimalPoint()); point >= 0) {
        whole = shown.left(point);
        fraction = shown.mid(point + locale.decimalPoint().size());
    }
    const bool negative = whole.startsWith(u'-');
    if (negative)
        whole.remove(0, 1);
    const auto digitsOnly = [](const QString& text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (whole.isEmpty() || fraction.size() > 2 || !digitsOnly(whole) || !digitsOnly(fraction))
        return QJsonValue::Null;
    bool ok = false;
    const qint64 units = whole.toLongLong(&ok);
    if (!ok || units > std::numeric_limits<qint64>::max() / 100 - 1)
        return QJsonValue::Null;
    const qint64 cents = fraction.isEmpty() ? 0 : fraction.leftJustified(2, u'0').toLongLong();
    const qint64 value = units * 100 + cents;
    return negative ? -value : value;
}

QJsonValue WholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

QJsonValue IsoDate(const QString& shown)
{
    const QDate date = QDate::fromString(shown, QStringLiteral("dd.MM.yyyy"));
    return date.isValid() ? QJsonValue(date.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// The JSON rows and lists, each written as it comes in, so that what is held
// is the text to print and no more: no document of a million objects.
class JsonTable : public ListTableSink {
public:
    explicit JsonTable(const QLocale& locale) : locale_(locale) {}
    void SetRowCount(int) override {}
    void AddRow(const ListRow& row) override
    {
        Append(rows_, QJsonDocument(QJsonArray::fromStringList(row)).toJson(QJsonDocument::Compact));
        const QJsonObject list{{QStringLiteral("branch_num"), row.value(0)},
                               {QStringLiteral("sum_hundredths"), Hundredths(row.value(1), locale_)},
                               {QStringLiteral("recipients"), WholeNumber(row.value(2))},
                               {QStringLiteral("date_pay"), IsoDate(row.value(3))},
                               {QStringLiteral("file_name"), row.value(4)}};
        Append(lists_, QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    const QByteArray& Rows() const { return rows_; }
    const QByteArray& Lists() const { return lists_; }

private:
    static void Append(QByteArray& array, const QByteArray& element)
    {
        array += array.isEmpty() ? "\n    " : ",\n    ";
        array += element;
    }
    QLocale locale_;
    QByteArray rows_;
    QByteArray lists_;
};

QByteArray JsonString(const QString& text)
{
    // A one-element array is the shortest way to the escaping of a string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The display texts under the keys scripts already read, and beside them the
// same lists as machine values.
void PrintJson(const EnvelopeHeader& header, const JsonTable& table, const ExtractSummary& summary, QTextStream& out)
{
    QJsonObject headerObject;
    for (const HeaderLine& line : kHeaderLines)
        headerObject.insert(QString::fromLatin1(line.key), header.*line.text);
    const auto array = [](const QByteArray& elements) { return elements.isEmpty() ? QByteArray("[]") : "[" + elements + "\n  ]"; };
    out << "{\n  \"header\": " << QJsonDocument(headerObject).toJson(QJsonDocument::Compact) << ",\n  \"rows\": ";
    out << array(table.Rows()) << ",\n  \"lists\": " << array(table.Lists()) << ",\n  \"finish\": ";
    out << JsonString(FinishText(summary)) << ",\n  \"files_written\": " << summary.listFiles << "\n}\n";
}

// "done/total" on one terminal line, rewritten as lists are written.
class ProgressLine {
public:
    explicit ProgressLine(Console& console) : console_(console) {}
    ~ProgressLine() { End(); }

    ExtractProgress Callback()
    {
        if (!console_.showProgress)
            return {};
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
        !error.isEmpty())
        return Failure(error, console);
    if (!options.json)
        PrintHeader(header, console.out);

    const QLocale locale = QLocale::system();
    CollectedTable table;
    JsonTable jsonTable(locale);
    ListTableSink& sink = options.json ? static_cast<ListTableSink&>(jsonTable) : table;
    if (QString error = workspace.LoadDescription(locale, sink); !error.isEmpty())
        return Failure(error, console);
    if (!options.json)
        PrintTable(table.Rows(), console.out);
    console.out.flush();

    const ExtractRequest request{options.outDirectory, options.saveSignatures, options.envelopePath};
    ExtractSummary summary;
    ProgressLine progress(console);
    const QString error = workspace.ExtractLists(request, summary, progress.Callback());
    progress.End();
    if (!error.isEmpty())
        return Failure(error, console);

    if (options.json) {
        PrintJson(header, jsonTable, summary, console.out);
    } else {
        console.out << FinishText(summary, u"\n") << '\n';
    }
    console.out.flush();
    return kExitSuccess;
}

}  // namespace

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
                                        QStringLiteral("Print one JSON object {header, rows, finish, lists, files_written} instead."));
    const QCommandLineOption encryptedOption(
        QStringLiteral("encrypted"),
        QStringLiteral("The envelope is encrypted: decrypt it with the crypto library in iit64/ beside the "
                       "program, which asks for the private key and its password."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Shows the version."));
    parser.addOptions({helpOption, versionOption, signaturesOption, jsonOption, encryptedOption});
    parser.addPositionalArgument(QStringLiteral("ENVELOPE"),
                                 QStringLiteral("The envelope file (plain XML, or encrypted with --encrypted)."));
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("The folder for the list files."));

    const auto usageError = [&](const QString& message) -> std::optional<int> {
        console.err << "varnok-extract: " << message << "\n\n"
                    << parser.helpText();
        console.err.flush();
        return kExitUsage;
    };

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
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
    if (positional.size() != 2)
        return usageError(QStringLiteral("expected ENVELOPE and OUTDIR"));
    // A missing output folder is made, one level, as mkdir would.
    const QFileInfo outDirectory(positional[1]);
    if (outDirectory.exists() && !outDirectory.isDir())
        return usageError(QStringLiteral("the output folder is not a folder: ") + positional[1]);
    if (!outDirectory.exists() && !QDir().mkdir(positional[1]))
        return usageError(QStringLiteral("cannot create the output folder: ") + positional[1]);

    options.envelopePath = positional[0];
    options.outDirectory = positional[1];
    options.saveSignatures = parser.isSet(signaturesOption);
    options.json = parser.isSet(jsonOption);
    options.plain = !parser.isSet(encryptedOption);
    return std::nullopt;
}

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
    int result = kExitFailure;
    if (const QString error = crypto.InitCrypto(); !error.isEmpty()) {
        result = Failure(error, console);
    } else {
        KeyButtonOutcome outcome = crypto.PressReadKey();
        // A key the library already held was released by that press; read ours.
        if (outcome == KeyButtonOutcome::Discarded)
            outcome = crypto.PressReadKey();
        if (outcome == KeyButtonOutcome::Read)
            result = RunExtract(options, console, &crypto);
        else
            result = Failure(texts::KeyNotRead(), console);
    }
    crypto.ReleaseAtClose();
    return result;
}

}  // namespace varnok
