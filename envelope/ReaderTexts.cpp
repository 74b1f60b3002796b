/*
 * Translates the English error texts of the XML reader and of the inflater into Ukrainian by exact
 * matching against tables. A reader text is split at its last " at offset " into a message and a
 * decimal offset. The message is compared with pugixml's own description of each status, the
 * over-budget text and the two reference errors that XmlLoading builds, and the translation is
 * rebuilt with the same offset. A text that matches nothing, or whose offset is not all digits,
 * comes back unchanged.
 */
#include "ReaderTexts.h"

#include "XmlLoading.h"

#include <pugixml.hpp>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace varnok {
namespace {

// Only the status is stored; the English side is taken from pugixml at match time, so it always
// agrees with the reader's own wording.
struct ReaderStatusText {
    pugi::xml_parse_status status;
    const char16_t* ukrainian;
};

// The reader's statuses that a document can give; its own description of each
// is what the error text starts with.
constexpr ReaderStatusText kReaderStatuses[] = {
    {pugi::status_io_error, u"помилка читання даних"},
    {pugi::status_out_of_memory, u"недостатньо пам'яті"},
    {pugi::status_internal_error, u"внутрішня помилка читання XML"},
    {pugi::status_unrecognized_tag, u"нерозпізнаний тег"},
    {pugi::status_bad_pi, u"помилка в оголошенні документа або інструкції обробки"},
    {pugi::status_bad_comment, u"помилка в коментарі"},
    {pugi::status_bad_cdata, u"помилка в розділі CDATA"},
    {pugi::status_bad_doctype, u"помилка в оголошенні типу документа"},
    {pugi::status_bad_pcdata, u"помилка в тексті елемента"},
    {pugi::status_bad_start_element, u"помилка в початковому тезі елемента"},
    {pugi::status_bad_attribute, u"помилка в атрибуті елемента"},
    {pugi::status_bad_end_element, u"помилка в кінцевому тезі елемента"},
    {pugi::status_end_element_mismatch, u"початковий і кінцевий теги не збігаються"},
    {pugi::status_no_document_element, u"документ не містить жодного елемента"},
};

struct InflaterText {
    std::u16string_view english;
    const char16_t* ukrainian;
};

// zlib's messages as its inflater sets them, its error names, and the text
// given for data that ends before the gzip member does.
constexpr InflaterText kInflaterTexts[] = {
    {u"incorrect header check", u"неправильний заголовок архіву gzip"},
    {u"unknown compression method", u"невідомий метод стиснення"},
    {u"unknown header flags set", u"невідомі прапорці в заголовку архіву"},
    {u"header crc mismatch", u"контрольна сума заголовка архіву не збігається"},
    {u"invalid window size", u"неправильний розмір вікна стиснення"},
    {u"invalid block type", u"неправильний тип блоку стиснених даних"},
    {u"invalid stored block lengths", u"неправильна довжина нестисненого блоку"},
    {u"too many length or distance symbols", u"забагато символів довжин або відстаней"},
    {u"invalid code lengths set", u"неправильний набір довжин кодів"},
    {u"invalid bit length repeat", u"неправильне повторення довжини коду"},
    {u"invalid literal/lengths set", u"неправильний набір кодів літералів і довжин"},
    {u"invalid distances set", u"неправильний набір кодів відстаней"},
    {u"invalid literal/length code", u"неправильний код літерала або довжини"},
    {u"invalid distance code", u"неправильний код відстані"},
    {u"invalid distance too far back", u"відстань виходить за межі вже розпакованих даних"},
    {u"incorrect data check", u"контрольна сума розпакованих даних не збігається"},
    {u"incorrect length check", u"довжина розпакованих даних не збігається із записаною в архіві"},
    {u"unexpected end of file", u"архів обривається до свого кінця"},
    {u"stream error", u"помилка потоку розпакування"},
    {u"data error", u"пошкоджені стиснені дані"},
    {u"insufficient memory", u"недостатньо пам'яті"},
    {u"buffer error", u"помилка буфера розпакування"},
    {u"incompatible version", u"несумісна версія бібліотеки zlib"},
};

// Rebuilds the Ukrainian form with the original offset, e.g. a translated message and "17" give
// that message followed by "(зміщення 17)".
QString AtOffset(const QString& what, const QString& offset)
{
    return QStringLiteral("%1 (зміщення %2)").arg(what, offset);
}

}  // namespace

QString UkrainianReaderText(const QString& text)
{
    // Plain string matching rather than a static QRegularExpression: its
    // per-thread JIT stack made programs on Windows hang at exit.
    static const QLatin1String atOffset(" at offset ");
    // The last occurrence is taken, so only the trailing offset is split off.
    const qsizetype at = text.lastIndexOf(atOffset);
    if (at < 0)
        return text;
    const QString what = text.left(at);
    const QString offset = text.mid(at + atOffset.size());
    if (offset.isEmpty() || !std::all_of(offset.cbegin(), offset.cend(), [](QChar c) { return c.isDigit(); }))
        return text;
    for (const ReaderStatusText& entry : kReaderStatuses) {
        // A result with only its status set is enough to get pugixml's description for that
        // status.
        pugi::xml_parse_result result;
        result.status = entry.status;
        if (what == QLatin1String(result.description()))
            return AtOffset(QString::fromUtf16(entry.ukrainian), offset);
    }
    if (what == QLatin1String(kOverBudgetText))
        return AtOffset(QStringLiteral("забагато вузлів для розміру документа"), offset);
    static const QLatin1String inTheText(" in the text");
    const struct {
        QLatin1String english;
        const char16_t* ukrainian;
    } references[] = {
        {QLatin1String("Undefined entity reference "), u"невизначене посилання на сутність %1 у тексті"},
        {QLatin1String("Invalid character reference "), u"неприпустиме посилання на символ %1 у тексті"},
    };
    for (const auto& reference : references) {
        if (!what.startsWith(reference.english) || !what.endsWith(inTheText))
            continue;
        // Strips the English prefix and " in the text", leaving the reference as written:
        // "Undefined entity reference &lol9; in the text" gives "&lol9;". It must still read
        // "&...;" for the translation to be used.
        const QString name = what.mid(reference.english.size(), what.size() - reference.english.size() - inTheText.size());
        if (name.size() >= 2 && name.startsWith(QLatin1Char('&')) && name.endsWith(QLatin1Char(';')))
            return AtOffset(QString::fromUtf16(reference.ukrainian).arg(name), offset);
    }
    return text;
}

QString UkrainianInflaterText(const QString& text)
{
    for (const InflaterText& entry : kInflaterTexts) {
        // Whole texts are compared as UTF-16 views, so only an exact, case-sensitive match is
        // translated.
        if (QStringView(text) == QStringView(entry.english))
            return QString::fromUtf16(entry.ukrainian);
    }
    return text;
}

}  // namespace varnok
