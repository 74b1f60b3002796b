#pragma once

// The envelope's two documents as one step leaves them for the next: the
// outer document (the window's EnvelopeXml) once step 2 has read it, and the
// description (DescriptionXml) once step 3 has.

#include "ContentsCut.h"
#include "XmlLoading.h"
#include "varnok/EnvelopeFormat.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <optional>
#include <string_view>
#include <variant>

namespace varnok {

class EnvelopeDocuments {
public:
    enum class Stage {
        Empty,
        OuterLoaded,
        DescriptionLoaded
    };
    enum class LoadStatus {
        Loaded,
        ReaderFailed,
        StructureUnsound
    };
    struct LoadResult {
        LoadStatus status = LoadStatus::Loaded;
        QString readerError;  // the reader's text when it failed
    };

    Stage CurrentStage() const { return stage_; }
    pugi::xml_node OuterRoot() const { return outer_.document_element(); }
    pugi::xml_node InnerRoot() const { return inner_.document_element(); }

    void Clear();

    // Reads `bytes` as the outer document in place of whatever was loaded.
    // Anything but Loaded leaves the documents empty.
    LoadResult LoadOuter(QByteArray bytes);

    // The packed description from "files_data" of the loaded outer document.
    // Where the input data can do without the text of "files_data", it is
    // decoded over that text, which keeps a second copy of the whole
    // description out of memory; else into `copy`.
    std::string_view PackedDescription(QByteArray& copy);

    // Reads `bytes` as the description of the loaded outer document, in place
    // of an earlier one, and checks its structure and list names.
    LoadResult LoadDescription(QByteArray bytes);

    // Where the loaded description's text stands against its bytes as they
    // were inflated: the number of bytes dropped from their start (a
    // byte-order mark), or none when they were converted.
    std::optional<qsizetype> DescriptionDropped() const { return descriptionDropped_; }
    const char* DescriptionText() const { return innerBuffer_.constData(); }
    qsizetype DescriptionSize() const { return innerBuffer_.size(); }
    // Whether the lists' texts in the description's text are as written (see
    // ListTextAsWritten) rather than as the parser stores them.
    bool ListTextsAsWritten() const { return listTexts_.Holds(); }

    // The text of `fileData`, a list's "file_data" in the loaded description,
    // as written in the description's text when the tree was read without it
    // (CR LF pairs kept, which base64 skips alike); none when the parser
    // stored it.
    std::optional<std::string_view> ListTextAsWritten(const Field& fileData) const;

    // Releases the description, its buffer and its tree, keeping the outer
    // document.
    void DropDescription();

    // Writes the input data, the content of "files_data" as written.
    bool WriteInputData(const QString& path, QString& error) const;

    // Where text lies in the outer document's buffer.
    struct Span {
        qsizetype begin;
        qsizetype size;
    };

private:
    // The input data's four forms: text the parser stored as written (a
    // Span); text as written whose CR LF pairs the parser reads as LF; a copy
    // where the parser changed more; or, once the description was decoded over
    // that text, the line length with which the packed description encodes
    // back to it.
    struct WrittenWithCrLf {
        Span span;
    };
    struct CopiedText {
        QByteArray text;
    };
    struct EncodedFromDescription {
        int lineLength;
    };
    using InputData = std::variant<Span, WrittenWithCrLf, CopiedText, EncodedFromDescription>;

    std::string_view View(Span span) const;
    Span Trimmed(Span span) const;
    std::optional<Span> StoredText(pugi::xml_node element) const;
    InputData StoredInputData(pugi::xml_node filesData) const;
    std::string_view DecodeInputDataInPlace(Span input, int lineLength, size_t breakSize);
    std::optional<InputData> InputDataFromDocument(const QByteArray& asWritten, const Field& filesData) const;
    LoadResult ReadOuter();
    bool ReadOuterAround(const ContentRegion& region);
    LoadResult CheckOuterRoot() const;

    Stage stage_ = Stage::Empty;
    QByteArray outerBuffer_;
    // The outer document without the plain content of "files_data", when the
    // tree was read from that instead of from the whole buffer.
    QByteArray outerMarkup_;
    pugi::xml_document outer_;
    InputData inputData_ = Span{0, 0};
    std::optional<Span> packedInPlace_;
    QByteArray innerBuffer_;
    std::optional<qsizetype> descriptionDropped_;
    ContentsCut listTexts_;
    pugi::xml_document inner_;
};

}  // namespace varnok
