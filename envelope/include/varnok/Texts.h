#pragma once

// The Ukrainian texts that the envelope core, the window and varnok-extract
// share or repeat, each written once here.

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

namespace varnok::texts {

// The captions of step 2's header values, by field name in the page's order.
// The first keeps the line break the window shows it with.
struct HeaderCaption {
    std::string_view field;
    QStringView caption;
};
inline constexpr std::array<HeaderCaption, 9> kHeaderCaptions = {{
    {"id", u"Ідентифікатор конверту в прикладній \nсистемі обміну документами КВЯ"},
    {"okvy_code", u"Код органу КВЯ"},
    {"okvy_name", u"Назва органу КВЯ"},
    {"date_cr", u"Дата створення конверту"},
    {"MFO_filia", u"МФО філії банку"},
    {"filia_num", u"Номер філії банку"},
    {"filia_name", u"Назва філії банку"},
    {"full_sum", u"Загальна сума за списками"},
    {"full_lines", u"Кількість одержувачів в списках"},
}};

inline QString HeaderCaptionOf(std::string_view field)
{
    for (const HeaderCaption& entry : kHeaderCaptions) {
        if (entry.field == field)
            return entry.caption.toString();
    }
    return {};
}

// The grid's column headings on step 3; the file-name column has none.
inline constexpr std::array<QStringView, 5> kColumnHeadings = {
    u"Номер відділення", u"Сума за списком", u"Кількість одержувачів", u"Дата виплати", u""};

inline QString Currency() { return QStringLiteral(" грн."); }

inline QString DecodedDataEmpty() { return QStringLiteral("Декодовані дані порожні"); }
// Why a list is not written: the name leads to a file an earlier list of
// the same job was written to (an 8.3 short name, a folder ignoring case).
inline QString WrittenByAnotherList() { return QStringLiteral("під цією назвою вже записано інший список"); }
inline QString DataFolderFailure() { return QStringLiteral("Помилка створення підпапки \\data: "); }

inline QString InputFileNotFound() { return QStringLiteral("Вхідний файл XML не знайдено"); }
inline QString OutFolderNotFound() { return QStringLiteral("Папку для збереження не знайдено"); }
inline QString ChooseEncryption() { return QStringLiteral("Вкажіть чи зашифровано вхідний файл XML"); }
inline QString ReadKeyCaption() { return QStringLiteral("Зчитати особистий ключ"); }
inline QString KeyNotRead() { return QStringLiteral("Особистий ключ не зчитано"); }
inline QString KeyNeedsReading() { return QStringLiteral("потребує зчитування"); }
inline QString NextCaption() { return QStringLiteral("&Далі >"); }
inline QString BrowseCaption() { return QStringLiteral("Огляд..."); }

}  // namespace varnok::texts
