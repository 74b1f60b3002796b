/*
 * Reads named fields of the parsed envelope trees and turns stored values into shown text.
 * FindField finds a field by name; FieldTextView and FieldText read its text; FieldInteger and
 * ContainerEntries build on them to give a number or the child elements. FormatEnvelopeDate and
 * FormatHundredths work from the stored text or integer alone, with no locale beyond the decimal
 * separator.
 */
#include "varnok/EnvelopeFormat.h"

#include "TextRules.h"
#include "varnok/EnvelopeSteps.h"

namespace varnok {

// An attribute wins over a child element of the same name, both matched ignoring ASCII case; an
// empty Field when neither exists.
Field FindField(pugi::xml_node parent, std::string_view name)
{
    for (pugi::xml_attribute attribute : parent.attributes()) {
        if (EqualIgnoringAsciiCase(attribute.name(), name))
            return Field(attribute);
    }
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && EqualIgnoringAsciiCase(child.name(), name))
            return Field(child);
    }
    return Field();
}

std::string_view FieldTextView(const Field& field)
{
    if (field.IsAttribute())
        return field.Attribute().value();
    // Only the first text or CDATA child counts, so text that follows a nested element is not
    // joined to it.
    for (pugi::xml_node child : field.Node().children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return child.value();
    }
    return {};
}

QString FieldText(const Field& field)
{
    const std::string_view view = FieldTextView(field);
    // Attribute values come back untrimmed and without turning LF into CR LF.
    if (field.IsAttribute())
        return QString::fromUtf8(view.data(), qsizetype(view.size()));
    // The reader has already turned every line break of the document into LF.
    const std::string_view trimmed = TrimBlank(view);
    QString text = QString::fromUtf8(trimmed.data(), qsizetype(trimmed.size()));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString FieldText(pugi::xml_node node) { return FieldText(Field(node)); }

qint64 FieldInteger(const Field& field)
{
    const QString text = FieldText(field);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // The bound admits 2^63 only after a minus sign, so "-9223372036854775808" parses and
    // "9223372036854775808" does not.
    const quint64 bound = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 magnitude = 0;
    // Empty text or a lone sign leaves valid false and throws below.
    bool valid = i < text.size();
    for (; valid && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const unsigned digit = unsigned(c - u'0');
        // The test keeps magnitude*10+digit within bound: for a positive number with magnitude
        // 922337203685477580, digit 7 passes ((bound-7)/10 equals it) and digit 8 fails. A
        // non-digit stops the loop before its wrapped value matters.
        valid = c >= u'0' && c <= u'9' && magnitude <= (bound - digit) / 10;
        magnitude = magnitude * 10 + digit;
    }
    if (!valid)
        throw ConversionError(QStringLiteral("«%1» не є цілим числом у межах 64 біт").arg(text).toStdString());
    // Negation is done on the unsigned magnitude, so 2^63 becomes the smallest qint64 without
    // signed overflow.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

std::vector<pugi::xml_node> ContainerEntries(const Field& container)
{
    std::vector<pugi::xml_node> entries;
    if (container.IsAttribute())
        return entries;
    for (pugi::xml_node child : container.Node().children()) {
        if (child.type() == pugi::node_element)
            entries.push_back(child);
    }
    return entries;
}

QString OutOfMemoryText() { return QStringLiteral("недостатньо пам'яті"); }

QString FormatEnvelopeDate(const QString& text)
{
    // Dots go after the second and fourth characters of the eight-digit text; a shorter text gives
    // shorter pieces, "1234" giving "12.34.".
    return text.mid(0, 2) + QLatin1Char('.') + text.mid(2, 2) + QLatin1Char('.') + text.mid(4, 4);
}

QString FormatHundredths(qint64 value, const QLocale& locale)
{
    // Written from the integer itself: a double would round sums beyond 2^53
    // and switch to an exponent. Only the decimal separator follows the
    // locale: no group separator, and the minus sign stays the ASCII one.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    QString text = value < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 100);
    // -12345 gives "-123" then ".45"; 1230 gives "12.3", the trailing zero dropped; 1200 gives
    // "12" with no separator.
    const unsigned cents = unsigned(magnitude % 100);
    if (cents != 0) {
        text += locale.decimalPoint();
        text += QLatin1Char(char('0' + cents / 10));
        if (cents % 10 != 0)
            text += QLatin1Char(char('0' + cents % 10));
    }
    return text;
}

}  // namespace varnok
