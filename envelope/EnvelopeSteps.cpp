#include "varnok/EnvelopeSteps.h"

#include "EnvelopeDocuments.h"
#include "FileSystem.h"
#include "FileWriting.h"
#include "GzipStream.h"
#include "ListUnpacker.h"
#include "PathRules.h"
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

// The nine texts of step 2; `text` gives a field's text by name.
template <typename Text>
EnvelopeHeader FilledHeader(const Text& text)
{
    EnvelopeHeader filled;
    filled.full_lines = text("full_lines");
    filled.full_sum = text("full_sum") + texts::Currency();
    filled.filia_num = text("filia_num");
    filled.filia_name = text("filia_name");
    filled.MFO_filia = text("MFO_filia");
    filled.date_cr = FormatEnvelopeDate(text("date_cr"));
    filled.id = text("id");
    filled.okvy_code = text("okvy_code");
    filled.okvy_name = text("okvy_name");
    return filled;
}

}  // namespace

EnvelopeWorkspace::EnvelopeWorkspace() : documents_(std::make_unique<EnvelopeDocuments>()) {}

EnvelopeWorkspace::~EnvelopeWorkspace() = default;

QString EnvelopeWorkspace::OpenEnvelope(const QString& fileName, bool plain, EnvelopeDecryptor* decryptor,
                                        EnvelopeHeader& header)
{
    if (!plain && !decryptor)
        return QStringLiteral("Бібліотеку криптографії не ініціалізовано: зашифрований файл неможливо розшифрувати");
    const QString readFailure = QStringLiteral("Помилка читання файлу XML. Перевірте доступ до файла: ");
    QByteArray bytes;
    try {
        QString error;
        if (!ReadWholeFile(fileName, bytes, error))
            return readFailure + error;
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
        const EnvelopeDocuments::LoadResult loaded = documents_->LoadOuter(std::move(bytes));
        if (loaded.status == EnvelopeDocuments::LoadStatus::ReaderFailed)
            return readerPrefix + loaded.readerError;
        if (loaded.status == EnvelopeDocuments::LoadStatus::StructureUnsound)
            return OuterStructureMessage();
    } catch (const std::bad_alloc&) {
        return readerPrefix + OutOfMemoryText();
    }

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
    EnvelopeDocuments& docs = *documents_;
    if (docs.CurrentStage() == EnvelopeDocuments::Stage::Empty)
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
            return texts::DecodedDataEmpty();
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
        const EnvelopeDocuments::LoadResult loaded = docs.LoadDescription(std::move(unpacked.bytes));
        if (loaded.status == EnvelopeDocuments::LoadStatus::ReaderFailed)
            return QStringLiteral("Помилка читання даних розпакованного XML") + QStringLiteral(": ") + loaded.readerError;
        if (loaded.status == EnvelopeDocuments::LoadStatus::StructureUnsound)
            return InnerStructureMessage();

        const std::vector<pugi::xml_node> entries = ContainerEntries(FindField(docs.InnerRoot(), "branches"));
        table.SetRowCount(int(entries.size()));
        for (pugi::xml_node entry : entries) {
            ListRow row{FieldText(FindField(entry, "branch_num"))};
            try {
                row << FormatHundredths(FieldInteger(FindField(entry, "branch_sum")), locale);
            } catch (const ConversionError&) {
                // The grid is filled cell by cell: what came before the sum stays.
                table.AddRow(row);
                throw;
            }
            row << FieldText(FindField(entry, "branch_lines")) << FormatEnvelopeDate(FieldText(FindField(entry, "date_pay")))
                << FieldText(FindField(entry, "file_name"));
            table.AddRow(row);
        }
        return {};
    } catch (const std::bad_alloc&) {
        // What the failed step read is released with it.
        docs.DropDescription();
        return storageFailure + OutOfMemoryText();
    }
}

QString FinishText(const ExtractSummary& summary, QStringView lineBreak)
{
    QString text = QStringLiteral("Розпаковано %1 файл(и) в папку ").arg(summary.listFiles) + summary.folder;
    if (summary.dataFolderUsed) {
        text += lineBreak;
        text += QStringLiteral("Розпаковано %1 файл(и) в підпапку ").arg(summary.dataFiles) + summary.dataFolder;
    }
    return text;
}

QString EnvelopeWorkspace::ExtractLists(const ExtractRequest& request, ExtractSummary& summary,
                                        const ExtractProgress& progress)
{
    const EnvelopeDocuments& docs = *documents_;
    if (request.outDirectory.isEmpty())
        return QStringLiteral("Не вказано папку для збереження файлів");
    if (docs.CurrentStage() == EnvelopeDocuments::Stage::Empty)
        return OuterStructureMessage();
    if (docs.CurrentStage() != EnvelopeDocuments::Stage::DescriptionLoaded)
        return InnerStructureMessage();

    const QChar separator = FolderSeparator();
    QString prefix = request.outDirectory;
    if (!EndsWithFolderSeparator(prefix))
        prefix += separator;
    const QString dataFolder = prefix + QStringLiteral("data") + separator;
    const QString inputName = InputFileNamePart(request.inputFileName);

    // A failure to get memory ends the work with the message of the phase it
    // came in.
    QString onMemoryFailure = texts::DataFolderFailure();
    // The files are made durable together at the end; a failure there is
    // reported as a failure to write the last of them.
    QString onSyncFailure;
    try {
        // What a job killed part-way left behind goes before this one starts.
        RemoveLeftoverTemporaryFiles(prefix);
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
                return texts::DataFolderFailure() + error;
            // Only once it is known to be a folder of its own, never a link.
            RemoveLeftoverTemporaryFiles(dataFolder);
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
                if (!WriteWholeFile(path, std::string_view(bytes.constData(), size_t(bytes.size())), error))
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
        WrittenFiles listsWritten;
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
                if (listsWritten.Holds(path))
                    return writeFailure + texts::WrittenByAnotherList();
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
                    if (!WriteWholeFile(path, std::string_view(result.bytes.constData(), size_t(result.bytes.size())), error))
                        return writeFailure + error;
                    total += result.bytes.size();
                }
                listsWritten.Add(path);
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

        ExtractSummary written;
        written.listFiles = n;
        written.folder = request.outDirectory;
        written.dataFolderUsed = request.saveSignatures;
        written.dataFiles = request.saveSignatures ? m + 1 : 0;
        written.dataFolder = request.saveSignatures ? dataFolder : QString();
        summary = std::move(written);
        return {};
    } catch (const std::bad_alloc&) {
        return onMemoryFailure + OutOfMemoryText();
    }
}

}  // namespace varnok
