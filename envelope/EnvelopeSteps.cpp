#include "varnok/EnvelopeSteps.h"

#include "Base64Layout.h"
#include "FileSystem.h"
#include "GzipStream.h"
#include "ListUnpacker.h"
#include "PathRules.h"
#include "XmlLoading.h"
#include "varnok/EnvelopeDecryptor.h"
#include "varnok/EnvelopeFormat.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace varnok {
namespace {

// Comments and processing instructions become nodes so that the content of
// "files_data" can be told to be plain text.
constexpr unsigned kOuterOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
constexpr unsigned kInnerOptions = pugi::parse_default;

constexpr const char* kOuterFields[] = {"id",        "okvy_code",  "okvy_name", "date_cr",    "MFO_filia", "filia_num",
                                        "filia_name", "full_sum", "full_lines", "files_data", "ecp_list"};
constexpr const char* kInnerFields[] = {"okvy_code", "okvy_name", "date_cr",    "MFO_filia", "filia_num",
                                        "filia_name", "full_sum", "full_lines", "branches"};
constexpr const char* kEntryFields[] = {"branch_num", "branch_sum", "branch_lines", "date_pay", "file_name", "file_data"};

QString OuterStructureMessage() { return QStringLiteral("Помилкова структура XML"); }
QString InnerStructureMessage() { return QStringLiteral("Помилкова структура внутрішнього XML"); }

bool HasFields(pugi::xml_node parent, const char* const* begin, const char* const* end)
{
    return std::all_of(begin, end, [&](const char* name) { return bool(FindField(parent, name)); });
}

std::string_view TrimmedBlank(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

// Whether `written` with every CR LF as LF equals `stored`.
bool SameAfterLineBreaks(std::string_view written, std::string_view stored)
{
    size_t j = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n')
            continue;
        if (j >= stored.size() || stored[j++] != written[i])
            return false;
    }
    return j == stored.size();
}

QByteArray WithLfLineBreaks(std::string_view written)
{
    QByteArray text(written.data(), qsizetype(written.size()));
    text.replace("\r\n", "\n");
    return text;
}

// A name that stays inside the output folder and reads as what it is: no
// folder parts, no NUL or other control characters, and no format characters
// (bidirectional overrides, zero-width joiners) that would disguise it.
bool IsSafeFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() == 0 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

// Names as a case-insensitive file system sees them.
QString FolderKey(const QString& name) { return name.toCaseFolded(); }

bool WriteWholeFile(const QString& path, const char* data, qint64 size, QString& error)
{
    WholeFileWriter file(path);
    if (!file.Open() || !file.Write(data, size_t(size)) || !file.Commit()) {
        error = file.ErrorText();
        return false;
    }
    return true;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    return WriteWholeFile(path, bytes.constData(), bytes.size(), error);
}

// Writes what `produce` hands to its writer, whole or not at all.
bool WriteWholeFileBy(const QString& path, const std::function<bool(const std::function<bool(const char*, size_t)>&)>& produce,
                      QString& error)
{
    WholeFileWriter file(path);
    const auto write = [&](const char* data, size_t size) { return file.Write(data, size); };
    if (!file.Open() || !produce(write) || !file.Commit()) {
        error = file.ErrorText();
        return false;
    }
    return true;
}

// Streams a list file too large to unpack in memory into its place, at most
// `limit` bytes of it. Returns the message of its failure, empty on success.
QString StreamListFile(const QString& path, const QString& name, const QByteArray& packed, qint64 limit,
                       const QString& writeFailure, qint64& size)
{
    WholeFileWriter file(path);
    if (!file.Open())
        return writeFailure + file.ErrorText();
    const StreamResult streamed = StreamGzip(std::string_view(packed.constData(), size_t(packed.size())), limit,
                                             [&](const char* data, size_t count) { return file.Write(data, count); });
    if (streamed.writeFailed)
        return writeFailure + file.ErrorText();
    if (streamed.outcome != UnpackOutcome::Unpacked)
        return ListUnpackMessage(streamed.outcome, name, streamed.errorText);
    if (!file.Commit())
        return writeFailure + file.ErrorText();
    size = streamed.size;
    return {};
}

// The nine texts of step 2; `text` gives a field's text by name.
template <typename Text>
EnvelopeHeader FilledHeader(const Text& text)
{
    EnvelopeHeader filled;
    filled.full_lines = text("full_lines");
    filled.full_sum = text("full_sum") + QStringLiteral(" грн.");
    filled.filia_num = text("filia_num");
    filled.filia_name = text("filia_name");
    filled.MFO_filia = text("MFO_filia");
    filled.date_cr = FormatEnvelopeDate(text("date_cr"));
    filled.id = text("id");
    filled.okvy_code = text("okvy_code");
    filled.okvy_name = text("okvy_name");
    return filled;
}

} // namespace

struct EnvelopeWorkspace::Documents {
    QByteArray outerBuffer;
    pugi::xml_document outer;
    bool outerValid = false;
    // The input data: a view into outerBuffer when the reader kept the text as
    // written, else a copy of it.
    QByteArray inputDataCopy;
    std::string_view inputData;
    // Once LoadDescription has decoded "files_data" over its own text: the
    // packed description, and the line length with which the input data is
    // encoded back from it (-1 while the input data is kept as text).
    bool descriptionDecodedInPlace = false;
    std::string_view packedDescription;
    int inputDataLineLength = -1;

    QByteArray innerBuffer;
    pugi::xml_document inner;
    bool innerValid = false;

    pugi::xml_node OuterRoot() const { return outer.document_element(); }
    pugi::xml_node InnerRoot() const { return inner.document_element(); }

    void ClearOuter()
    {
        outerValid = false;
        innerValid = false;
        inner.reset();
        innerBuffer = QByteArray();
        outer.reset();
        inputData = {};
        inputDataCopy = QByteArray();
        descriptionDecodedInPlace = false;
        packedDescription = {};
        inputDataLineLength = -1;
        outerBuffer = QByteArray();
    }

    // Parses `bytes` as the outer document; returns the reader's text on failure.
    QString LoadOuter(QByteArray bytes)
    {
        ClearOuter();
        outerBuffer = std::move(bytes);
        QString error = ConvertToUtf8(outerBuffer);
        if (!error.isEmpty())
            return error;
        outerBuffer.detach();
        // The parser changes the buffer, so the input data is taken before:
        // usually it is stored as written and needs nothing; a content with
        // markup or references is copied; where only the parser can tell, the
        // whole document is.
        const std::optional<ContentRegion> region = LocateFieldContent(outerBuffer, "files_data");
        QByteArray asWritten;
        QByteArray contentCopy;
        if (!region)
            asWritten = QByteArray(outerBuffer.constData(), outerBuffer.size());
        else if (!region->plain)
            contentCopy = QByteArray(outerBuffer.constData() + region->begin, region->end - region->begin);
        error = ParseInPlace(outerBuffer, outer, kOuterOptions);
        if (!error.isEmpty())
            return error;
        const pugi::xml_node root = OuterRoot();
        if (!root || std::strcmp(root.name(), "paymentlists") != 0
            || !HasFields(root, std::begin(kOuterFields), std::end(kOuterFields)))
            return {};
        // The input data saved and the description unpacked must be one and
        // the same "files_data": where the scan and the parser disagree on
        // it, the envelope is refused.
        const Field filesData = FindField(root, "files_data");
        if (!region) {
            if (!KeepInputData(asWritten, filesData))
                return {};
        } else if (!region->plain) {
            const std::string_view content(contentCopy.constData(), size_t(contentCopy.size()));
            if (filesData.IsAttribute() || !ContentMatchesElement(content, filesData.Node(), kOuterOptions))
                return {};
            inputDataCopy = WithLfLineBreaks(TrimmedBlank(content));
            inputData = std::string_view(inputDataCopy.constData(), size_t(inputDataCopy.size()));
        } else {
            if (filesData.IsAttribute() || !PlainRegionMatches(*region, outerBuffer, filesData.Node()))
                return {};
            inputData = TrimmedBlank(FieldTextView(filesData));
        }
        outerValid = true;
        return {};
    }

    // The packed description: decoded over the text of "files_data" when the
    // input data can do without that text, which keeps a copy of the whole
    // description out of memory; else decoded into `copy`.
    std::string_view PackedDescription(QByteArray& copy)
    {
        if (descriptionDecodedInPlace)
            return packedDescription;
        const std::string_view text = FieldTextView(FindField(OuterRoot(), "files_data"));
        const bool inBuffer = text.data() >= outerBuffer.constData()
            && text.data() + text.size() <= outerBuffer.constData() + outerBuffer.size();
        const bool inputIsText = inputData.data() >= outerBuffer.constData()
            && inputData.data() < outerBuffer.constData() + outerBuffer.size();
        const int lineLength = inputIsText ? CanonicalBase64LineLength(inputData) : -1;
        if (!inBuffer || text.empty() || (inputIsText && lineLength < 0)) {
            copy = DecodeBase64Text(text);
            return std::string_view(copy.constData(), size_t(copy.size()));
        }
        char* writable = outerBuffer.data() + (text.data() - outerBuffer.constData());
        descriptionDecodedInPlace = true;
        if (!inputIsText) {
            packedDescription = std::string_view(writable, DecodeBase64Into(text, writable));
            return packedDescription;
        }
        // The blanks around the input data decode to nothing.
        char* start = writable + (inputData.data() - text.data());
        packedDescription =
            std::string_view(start, DecodeCanonicalBase64InPlace(start, inputData.size(), lineLength));
        inputData = {};
        inputDataLineLength = lineLength;
        return packedDescription;
    }

    bool WriteInputData(const QString& path, QString& error) const
    {
        if (inputDataLineLength < 0)
            return WriteWholeFile(path, inputData.data(), qint64(inputData.size()), error);
        return WriteWholeFileBy(
            path,
            [&](const std::function<bool(const char*, size_t)>& write) {
                return EncodeBase64Lines(packedDescription, inputDataLineLength, write);
            },
            error);
    }

    // Takes the input data from the document as written; false when what the
    // scan finds there is not what the parser read.
    bool KeepInputData(const QByteArray& asWritten, const Field& filesData)
    {
        if (filesData.IsAttribute()) {
            inputDataCopy = WithLfLineBreaks(TrimmedBlank(ContentAsWritten(asWritten, outerBuffer, filesData.Attribute())));
            inputData = std::string_view(inputDataCopy.constData(), size_t(inputDataCopy.size()));
            return true;
        }
        const std::string_view content = ContentAsWritten(asWritten, outerBuffer, filesData.Node());
        const std::string_view written = TrimmedBlank(content);
        const pugi::xml_node only = filesData.Node().first_child();
        const bool plainText = !only || (only.type() == pugi::node_pcdata && !only.next_sibling());
        const std::string_view stored = TrimmedBlank(plainText ? FieldTextView(filesData) : std::string_view());
        if (plainText && SameAfterLineBreaks(written, stored)) {
            inputData = stored;
            return true;
        }
        if (!ContentMatchesElement(content, filesData.Node(), kOuterOptions))
            return false;
        inputDataCopy = WithLfLineBreaks(written);
        inputData = std::string_view(inputDataCopy.constData(), size_t(inputDataCopy.size()));
        return true;
    }

    // Parses the unpacked description; returns the reader's text on failure.
    QString LoadInner(QByteArray bytes)
    {
        innerValid = false;
        inner.reset();
        innerBuffer = std::move(bytes);
        QString error = ConvertToUtf8(innerBuffer);
        if (error.isEmpty())
            error = ParseInPlace(innerBuffer, inner, kInnerOptions);
        return error;
    }

    bool InnerStructureIsSound() const
    {
        const pugi::xml_node root = InnerRoot();
        if (!root || std::strcmp(root.name(), "description_files") != 0
            || !HasFields(root, std::begin(kInnerFields), std::end(kInnerFields)))
            return false;
        // Two lists whose names differ only in letter case would land in one
        // file on Windows, the later silently replacing the earlier.
        QSet<QString> names;
        for (pugi::xml_node entry : ContainerEntries(FindField(root, "branches"))) {
            if (!HasFields(entry, std::begin(kEntryFields), std::end(kEntryFields)))
                return false;
            const QString name = FieldText(FindField(entry, "file_name"));
            if (!IsSafeFileName(name))
                return false;
            const qsizetype before = names.size();
            names.insert(FolderKey(name));
            if (names.size() == before)
                return false;
        }
        return true;
    }
};

EnvelopeWorkspace::EnvelopeWorkspace() : documents_(std::make_unique<Documents>()) {}

EnvelopeWorkspace::~EnvelopeWorkspace() = default;

QString EnvelopeWorkspace::OpenEnvelope(const QString& fileName, bool plain, EnvelopeDecryptor* decryptor,
                                        EnvelopeHeader& header)
{
    if (!plain && !decryptor)
        return QStringLiteral("Бібліотеку криптографії не ініціалізовано: зашифрований файл неможливо розшифрувати");
    const QString readFailure = QStringLiteral("Помилка читання файлу XML. Перевірте доступ до файла: ");
    QByteArray bytes;
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return readFailure + file.errorString();
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return readFailure + file.errorString();
    } catch (const std::bad_alloc&) {
        return readFailure + OutOfMemoryText();
    }
    if (bytes.isEmpty())
        return QStringLiteral("Вхідний файл XML порожній");

    QString readerPrefix = QStringLiteral("Помилка читання даних XML: ");
    if (!plain) {
        QByteArray decrypted;
        try {
            const QString error = decryptor->DevelopData(bytes, decrypted);
            if (!error.isEmpty())
                return error;
        } catch (const std::bad_alloc&) {
            return QStringLiteral("Помилка переміщення зашифрованих даних в пам`яті: ") + OutOfMemoryText();
        }
        if (decrypted.isEmpty())
            return QStringLiteral("Дешифровані дані нульової довжини");
        bytes = std::move(decrypted);
        readerPrefix = QStringLiteral("Помилка читання розшифрованих даних XML: ");
    }

    try {
        const QString error = documents_->LoadOuter(std::move(bytes));
        if (!error.isEmpty())
            return readerPrefix + error;
    } catch (const std::bad_alloc&) {
        documents_->ClearOuter();
        return readerPrefix + OutOfMemoryText();
    }
    if (!documents_->outerValid)
        return OuterStructureMessage();

    const pugi::xml_node root = documents_->OuterRoot();
    auto text = [&](const char* name) { return FieldText(FindField(root, name)); };
    try {
        header = FilledHeader(text);
    } catch (const std::bad_alloc&) {
        return readerPrefix + OutOfMemoryText();
    }
    return {};
}


QString EnvelopeWorkspace::LoadDescription(const QLocale& locale, ListTableSink& table)
{
    Documents& docs = *documents_;
    if (!docs.outerValid)
        return OuterStructureMessage();
    const QString storageFailure = QStringLiteral("Помилка перенесення розпакованих даних: ");
    try {
        QByteArray copy;
        std::string_view packed;
        try {
            packed = docs.PackedDescription(copy);
        } catch (const std::bad_alloc&) {
            return QStringLiteral("Помилка декодування даних з base64: ") + OutOfMemoryText();
        }
        if (packed.empty())
            return QStringLiteral("Декодовані дані порожні");
        UnpackResult unpacked = UnpackGzip(packed, limits_.description);
        copy = QByteArray();
        switch (unpacked.outcome) {
        case UnpackOutcome::Unpacked:
            break;
        case UnpackOutcome::OpenFailure:
            return QStringLiteral("Помилка розпакування даних з архіву: ") + unpacked.errorText;
        case UnpackOutcome::InflaterError:
            return QStringLiteral("Помилковий формат алгоритму архівування даних в XML: ") + unpacked.errorText;
        case UnpackOutcome::Empty:
            return QStringLiteral("Розпакований архів порожній");
        case UnpackOutcome::StorageFailure:
            return storageFailure + unpacked.errorText;
        }
        const QString readerError = docs.LoadInner(std::move(unpacked.bytes));
        if (!readerError.isEmpty())
            return QStringLiteral("Помилка читання даних розпакованного XML") + QStringLiteral(": ") + readerError;
        if (!docs.InnerStructureIsSound())
            return InnerStructureMessage();
        docs.innerValid = true;

        const std::vector<pugi::xml_node> entries = ContainerEntries(FindField(docs.InnerRoot(), "branches"));
        table.SetRowCount(int(entries.size()) + 1);
        int row = 1;
        for (pugi::xml_node entry : entries) {
            table.SetCell(row, 1, FieldText(FindField(entry, "branch_num")));
            table.SetCell(row, 2, FormatHundredths(FieldInteger(FindField(entry, "branch_sum")), locale));
            table.SetCell(row, 3, FieldText(FindField(entry, "branch_lines")));
            table.SetCell(row, 4, FormatEnvelopeDate(FieldText(FindField(entry, "date_pay"))));
            table.SetCell(row, 5, FieldText(FindField(entry, "file_name")));
            ++row;
        }
        return {};
    } catch (const std::bad_alloc&) {
        return storageFailure + OutOfMemoryText();
    }
}

QString EnvelopeWorkspace::ExtractLists(const ExtractRequest& request, QString& finishText,
                                        const ExtractProgress& progress)
{
    const Documents& docs = *documents_;
    if (request.outDirectory.isEmpty())
        return QStringLiteral("Не вказано папку для збереження файлів");
    if (!docs.outerValid)
        return OuterStructureMessage();
    if (!docs.innerValid)
        return InnerStructureMessage();

    const QChar separator = FolderSeparator();
    QString prefix = request.outDirectory;
    if (!prefix.endsWith(separator))
        prefix += separator;
    const QString dataFolder = prefix + QStringLiteral("data") + separator;
    const QString inputName = InputFileNamePart(request.inputFileName);

    // A failure to get memory ends the work with the message of the phase it
    // came in.
    QString onMemoryFailure = QStringLiteral("Помилка створення підпапки \\data: ");
    // The files are made durable together at the end; a failure there is
    // reported as a failure to write the last of them.
    QString onSyncFailure;
    try {
        const std::vector<pugi::xml_node> branches = ContainerEntries(FindField(docs.InnerRoot(), "branches"));
        const int n = int(branches.size());
        int m = 0;
        if (request.saveSignatures) {
            // A list of that name would collide with the sub-folder.
            const QString dataKey = FolderKey(QStringLiteral("data"));
            for (pugi::xml_node entry : branches) {
                if (FolderKey(FieldText(FindField(entry, "file_name"))) == dataKey)
                    return InnerStructureMessage();
            }
            QString error;
            if (!PrepareDataFolder(dataFolder, error))
                return QStringLiteral("Помилка створення підпапки \\data: ") + error;
            onMemoryFailure = QStringLiteral("Помилка збереження вхідних даних в підпапку: ");
            if (!docs.WriteInputData(dataFolder + inputName, error))
                return onMemoryFailure + error;
            onSyncFailure = onMemoryFailure;
            onMemoryFailure = QStringLiteral("Помилка збереження ЕЦП в підпапку: ");
            const std::vector<pugi::xml_node> signatures = ContainerEntries(FindField(docs.OuterRoot(), "ecp_list"));
            m = int(signatures.size());
            for (int k = 1; k <= m; ++k) {
                const QByteArray bytes = DecodeBase64Text(FieldTextView(Field(signatures[size_t(k - 1)])));
                const QString path = dataFolder + inputName + QLatin1Char('.') + QString::number(k) + QStringLiteral(".p7s");
                if (!WriteWholeFile(path, bytes, error))
                    return onMemoryFailure + error;
                onSyncFailure = onMemoryFailure;
            }
        }

        std::vector<ListJob> jobs;
        for (pugi::xml_node entry : branches) {
            QString name = FieldText(FindField(entry, "file_name"));
            onMemoryFailure = ListUnpackMessage(UnpackOutcome::StorageFailure, name, {});
            jobs.push_back({FieldTextView(FindField(entry, "file_data")), std::move(name)});
        }
        qint64 total = 0;
        {
            ListUnpacker unpacker(jobs, std::clamp(std::thread::hardware_concurrency(), 1u, 4u), limits_.inMemory);
            for (size_t k = 0; k < jobs.size(); ++k) {
                const QString& name = jobs[k].name;
                onMemoryFailure = ListUnpackMessage(UnpackOutcome::StorageFailure, name, {});
                const ListResult result = unpacker.Take(k);
                if (!result.error.isEmpty())
                    return result.error;
                const QString writeFailure = QStringLiteral("Помилка збереження файла ") + name + QStringLiteral(" зі списком: ");
                const QString path = prefix + name;
                const qint64 limit = std::min(limits_.list, limits_.allLists - total);
                QString error;
                if (result.stream) {
                    qint64 size = 0;
                    error = StreamListFile(path, name, result.packed, limit, writeFailure, size);
                    if (!error.isEmpty())
                        return error;
                    total += size;
                } else {
                    if (result.bytes.size() > limit)
                        return ListUnpackMessage(UnpackOutcome::StorageFailure, name, TooLargeText());
                    if (!WriteWholeFile(path, result.bytes, error))
                        return writeFailure + error;
                    total += result.bytes.size();
                }
                onSyncFailure = writeFailure;
                if (progress)
                    progress(int(k) + 1, n);
            }
        }
        if (!onSyncFailure.isEmpty()) {
            QString error;
            if (!SyncFileSystem(prefix, error) || (request.saveSignatures && !SyncFileSystem(dataFolder, error)))
                return onSyncFailure + error;
        }

        QString finish = QStringLiteral("Розпаковано %1 файл(и) в папку ").arg(n) + request.outDirectory;
        if (request.saveSignatures)
            finish += QStringLiteral("\n\rРозпаковано %1 файл(и) в підпапку ").arg(m + 1) + dataFolder;
        finishText = std::move(finish);
        return {};
    } catch (const std::bad_alloc&) {
        return onMemoryFailure + OutOfMemoryText();
    }
}

} // namespace varnok
