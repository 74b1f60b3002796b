#include "EnvelopeDocuments.h"

#include "Base64Layout.h"
#include "FileWriting.h"
#include "SafeNames.h"
#include "TextRules.h"
#include "XmlLoading.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace varnok {
namespace {

// Comments and processing instructions become nodes so that the content of
// "files_data" can be told to be plain text.
constexpr unsigned kOuterOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
constexpr unsigned kInnerOptions = pugi::parse_default;

constexpr const char* kOuterFields[] = {"id", "okvy_code", "okvy_name", "date_cr", "MFO_filia", "filia_num",
                                        "filia_name", "full_sum", "full_lines", "files_data", "ecp_list"};
constexpr const char* kInnerFields[] = {"okvy_code", "okvy_name", "date_cr", "MFO_filia", "filia_num",
                                        "filia_name", "full_sum", "full_lines", "branches"};
constexpr const char* kEntryFields[] = {"branch_num", "branch_sum", "branch_lines", "date_pay", "file_name", "file_data"};

template <size_t N>
bool HasFields(pugi::xml_node parent, const char* const (&names)[N])
{
    return std::all_of(std::begin(names), std::end(names), [&](const char* name) { return bool(FindField(parent, name)); });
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

// Hands `text`, each of whose CRs starts a CR LF pair, to `write` with the
// CRs left out, in pieces of bounded size.
bool WriteWithLfLineBreaks(std::string_view text, const ByteWriter& write)
{
    constexpr size_t kPiece = size_t(1) << 20;
    QByteArray piece;
    piece.reserve(qsizetype(kPiece));
    while (!text.empty()) {
        piece.clear();
        const std::string_view part = text.substr(0, kPiece);
        for (size_t start = 0; start < part.size();) {
            const size_t cr = std::min(part.find('\r', start), part.size());
            piece.append(part.data() + start, qsizetype(cr - start));
            start = cr + 1;
        }
        if (!write(piece.constData(), size_t(piece.size())))
            return false;
        text.remove_prefix(part.size());
    }
    return true;
}

bool DescriptionIsSound(pugi::xml_node root)
{
    if (!root || std::strcmp(root.name(), "description_files") != 0 || !HasFields(root, kInnerFields))
        return false;
    QSet<QString> names;
    for (pugi::xml_node entry : ContainerEntries(FindField(root, "branches"))) {
        if (!HasFields(entry, kEntryFields))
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

}  // namespace

void EnvelopeDocuments::Clear()
{
    stage_ = Stage::Empty;
    inner_.reset();
    listTexts_.Clear();
    innerBuffer_ = QByteArray();
    outer_.reset();
    outerMarkup_ = QByteArray();
    inputData_ = Span{0, 0};
    packedInPlace_.reset();
    outerBuffer_ = QByteArray();
}

EnvelopeDocuments::LoadResult EnvelopeDocuments::LoadOuter(QByteArray bytes)
{
    Clear();
    outerBuffer_ = std::move(bytes);
    try {
        LoadResult result = ReadOuter();
        if (result.status == LoadStatus::Loaded)
            stage_ = Stage::OuterLoaded;
        else
            Clear();
        return result;
    } catch (...) {
        Clear();
        throw;
    }
}

EnvelopeDocuments::LoadResult EnvelopeDocuments::ReadOuter()
{
    QString error = ConvertToUtf8(outerBuffer_);
    if (!error.isEmpty())
        return {LoadStatus::ReaderFailed, error};
    outerBuffer_.detach();
    // The parser changes the buffer, so the input data is taken before:
    // usually it is stored as written and needs nothing; a content with
    // markup or references is copied; where only the parser can tell, the
    // whole document is.
    const std::optional<ContentRegion> region = LocateFieldContent(outerBuffer_, "files_data");
    if (region && region->plain && !region->blank && !region->nul) {
        if (ReadOuterAround(*region))
            return {};
        outer_.reset();
        outerMarkup_ = QByteArray();
    }
    QByteArray asWritten;
    QByteArray contentCopy;
    if (!region)
        asWritten = QByteArray(outerBuffer_.constData(), outerBuffer_.size());
    else if (!region->plain)
        contentCopy = QByteArray(outerBuffer_.constData() + region->begin, region->end - region->begin);
    error = ParseInPlace(outerBuffer_, outer_, kOuterOptions);
    if (!error.isEmpty())
        return {LoadStatus::ReaderFailed, error};
    if (const LoadResult rootChecked = CheckOuterRoot(); rootChecked.status != LoadStatus::Loaded)
        return rootChecked;
    const pugi::xml_node root = OuterRoot();
    // The input data saved and the description unpacked must be one and the
    // same "files_data": where the scan and the parser disagree on it, the
    // envelope is refused.
    const Field filesData = FindField(root, "files_data");
    std::optional<InputData> input;
    if (!region) {
        input = InputDataFromDocument(asWritten, filesData);
    } else if (!region->plain) {
        const std::string_view content(contentCopy.constData(), size_t(contentCopy.size()));
        if (!filesData.IsAttribute() && ContentMatchesElement(content, filesData.Node(), kOuterOptions))
            input = CopiedText{WithLfLineBreaks(TrimBlank(content))};
    } else if (!filesData.IsAttribute() && PlainRegionMatches(*region, outerBuffer_, filesData.Node())) {
        // The parser's text is the region, as the match has just measured.
        input = region->blank ? StoredInputData(filesData.Node())
                              : InputData(Trimmed(Span{region->begin, region->storedLength}));
    }
    if (!input)
        return {LoadStatus::StructureUnsound, {}};
    inputData_ = std::move(*input);
    return {};
}

EnvelopeDocuments::LoadResult EnvelopeDocuments::CheckOuterRoot() const
{
    const pugi::xml_node root = OuterRoot();
    if (!root || std::strcmp(root.name(), "paymentlists") != 0 || !HasFields(root, kOuterFields))
        return {LoadStatus::StructureUnsound, {}};
    return {};
}

// The content of "files_data" is plain text without NUL, which the parser
// stores as written (CR LF as LF) and cannot fail on. The tree is read from
// the rest of the document, so that the parser does not walk the content's
// megabytes, which stay in the buffer as written. False when that reading
// does not succeed: the whole document is read then, for the reader's own
// outcome and offsets.
bool EnvelopeDocuments::ReadOuterAround(const ContentRegion& region)
{
    const qsizetype contentSize = region.end - region.begin;
    outerMarkup_.reserve(outerBuffer_.size() - contentSize);
    outerMarkup_.append(outerBuffer_.constData(), region.begin);
    outerMarkup_.append(outerBuffer_.constData() + region.end, outerBuffer_.size() - region.end);
    if (!ParseInPlace(outerMarkup_, outer_, kOuterOptions).isEmpty() || CheckOuterRoot().status != LoadStatus::Loaded)
        return false;
    // The parser finds the element the scan found, now empty.
    const Field filesData = FindField(OuterRoot(), "files_data");
    if (filesData.IsAttribute() || filesData.Node().offset_debug() != region.nameOffset || filesData.Node().first_child())
        return false;
    const Span input = Trimmed(Span{region.begin, contentSize});
    if (region.storedLength == contentSize)
        inputData_ = input;
    else
        inputData_ = WrittenWithCrLf{input};
    return true;
}

std::string_view EnvelopeDocuments::View(Span span) const
{
    return std::string_view(outerBuffer_.constData() + span.begin, size_t(span.size));
}

EnvelopeDocuments::Span EnvelopeDocuments::Trimmed(Span span) const
{
    const std::string_view text = View(span);
    const std::string_view trimmed = TrimBlank(text);
    return {span.begin + qsizetype(trimmed.data() - text.data()), qsizetype(trimmed.size())};
}

// The text FieldTextView gives for `element`, located by the parser's own
// offset in the buffer; none when the element has no text or the parser kept
// it elsewhere.
std::optional<EnvelopeDocuments::Span> EnvelopeDocuments::StoredText(pugi::xml_node element) const
{
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            continue;
        const ptrdiff_t offset = child.offset_debug();
        if (offset < 0)
            return std::nullopt;
        return Span{qsizetype(offset), qsizetype(std::strlen(child.value()))};
    }
    return std::nullopt;
}

EnvelopeDocuments::InputData EnvelopeDocuments::StoredInputData(pugi::xml_node filesData) const
{
    if (const std::optional<Span> text = StoredText(filesData))
        return Trimmed(*text);
    const std::string_view trimmed = TrimBlank(FieldTextView(Field(filesData)));
    return CopiedText{QByteArray(trimmed.data(), qsizetype(trimmed.size()))};
}

// The input data from the whole document as written; none when what the scan
// finds there is not what the parser read.
std::optional<EnvelopeDocuments::InputData> EnvelopeDocuments::InputDataFromDocument(const QByteArray& asWritten,
                                                                                     const Field& filesData) const
{
    if (filesData.IsAttribute())
        return CopiedText{WithLfLineBreaks(TrimBlank(ContentAsWritten(asWritten, outerBuffer_, filesData.Attribute())))};
    const std::string_view content = ContentAsWritten(asWritten, outerBuffer_, filesData.Node());
    const std::string_view written = TrimBlank(content);
    const pugi::xml_node only = filesData.Node().first_child();
    const bool plainText = !only || (only.type() == pugi::node_pcdata && !only.next_sibling());
    if (plainText && SameAfterLineBreaks(written, TrimBlank(FieldTextView(filesData))))
        return StoredInputData(filesData.Node());
    if (!ContentMatchesElement(content, filesData.Node(), kOuterOptions))
        return std::nullopt;
    return CopiedText{WithLfLineBreaks(written)};
}

std::string_view EnvelopeDocuments::PackedDescription(QByteArray& copy)
{
    if (packedInPlace_)
        return View(*packedInPlace_);
    // The input data as written or stored decodes over itself where it
    // encodes back exactly; otherwise into a copy, so that it stays.
    const auto decodeText = [&](Span input, std::string_view lineBreak) {
        const std::string_view text = View(input);
        const int lineLength = input.size > 0 ? CanonicalBase64LineLength(text, lineBreak) : -1;
        if (lineLength >= 0)
            return DecodeInputDataInPlace(input, lineLength, lineBreak.size());
        copy = DecodeBase64Text(text);
        return std::string_view(copy.constData(), size_t(copy.size()));
    };
    if (const Span* stored = std::get_if<Span>(&inputData_))
        return decodeText(*stored, "\n");
    if (const WrittenWithCrLf* written = std::get_if<WrittenWithCrLf>(&inputData_))
        return decodeText(written->span, "\r\n");
    // A copy of the input data leaves the parser's text free to decode over.
    const Field filesData = FindField(OuterRoot(), "files_data");
    const std::string_view text = FieldTextView(filesData);
    const std::optional<Span> textSpan = filesData.IsAttribute() ? std::nullopt : StoredText(filesData.Node());
    if (!textSpan || text.empty()) {
        copy = DecodeBase64Text(text);
        return std::string_view(copy.constData(), size_t(copy.size()));
    }
    char* writable = outerBuffer_.data() + textSpan->begin;
    packedInPlace_ = Span{textSpan->begin, qsizetype(DecodeBase64Into(text, writable))};
    return View(*packedInPlace_);
}

// The input data is the text of "files_data" without the blanks around it,
// which decode to nothing.
std::string_view EnvelopeDocuments::DecodeInputDataInPlace(Span input, int lineLength, size_t breakSize)
{
    packedInPlace_ = Span{input.begin, qsizetype(DecodeCanonicalBase64InPlace(outerBuffer_.data() + input.begin,
                                                                              size_t(input.size), lineLength, breakSize))};
    inputData_ = EncodedFromDescription{lineLength};
    return View(*packedInPlace_);
}

void EnvelopeDocuments::DropDescription()
{
    stage_ = stage_ == Stage::Empty ? Stage::Empty : Stage::OuterLoaded;
    inner_.reset();
    listTexts_.Clear();
    innerBuffer_ = QByteArray();
}

std::optional<std::string_view> EnvelopeDocuments::ListTextAsWritten(const Field& fileData) const
{
    if (fileData.IsAttribute())
        return std::nullopt;
    return listTexts_.Text(fileData.Node());
}

EnvelopeDocuments::LoadResult EnvelopeDocuments::LoadDescription(QByteArray bytes)
{
    DropDescription();
    innerBuffer_ = std::move(bytes);
    try {
        LoadResult result;
        Utf8Conversion done = Utf8Conversion::None;
        QString error = ConvertToUtf8(innerBuffer_, done);
        descriptionDropped_.reset();
        if (done != Utf8Conversion::Converted)
            descriptionDropped_ = done == Utf8Conversion::MarkDropped ? 3 : 0;
        // The lists' texts, nearly all of the description, are left out of
        // the parser's walk where they are plain.
        if (error.isEmpty() && !listTexts_.Read(innerBuffer_, "file_data", kInnerOptions, inner_))
            error = ParseInPlace(innerBuffer_, inner_, kInnerOptions);
        if (!error.isEmpty())
            result = {LoadStatus::ReaderFailed, error};
        else if (!DescriptionIsSound(InnerRoot()))
            result = {LoadStatus::StructureUnsound, {}};
        // A description that failed is of no further use: its buffer (up to
        // the cap) and its tree are released at once.
        if (result.status != LoadStatus::Loaded)
            DropDescription();
        else
            stage_ = Stage::DescriptionLoaded;
        return result;
    } catch (...) {
        DropDescription();
        throw;
    }
}

bool EnvelopeDocuments::WriteInputData(const QString& path, QString& error) const
{
    if (const auto* encoded = std::get_if<EncodedFromDescription>(&inputData_)) {
        const std::string_view packed = View(*packedInPlace_);
        return WriteWholeFileBy(
            path, [&](const ByteWriter& write) { return EncodeBase64Lines(packed, encoded->lineLength, write); }, error);
    }
    if (const auto* copied = std::get_if<CopiedText>(&inputData_))
        return WriteWholeFile(path, std::string_view(copied->text.constData(), size_t(copied->text.size())), error);
    if (const auto* written = std::get_if<WrittenWithCrLf>(&inputData_)) {
        const std::string_view text = View(written->span);
        return WriteWholeFileBy(
            path, [&](const ByteWriter& write) { return WriteWithLfLineBreaks(text, write); }, error);
    }
    return WriteWholeFile(path, View(std::get<Span>(inputData_)), error);
}

}  // namespace varnok
