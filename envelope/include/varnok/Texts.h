#pragma once

// The Ukrainian texts that more than one of the envelope core, the window and
// varnok-extract show. A text that only one unit shows stays beside its use.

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

// The totals check under the grid of step 3 and after varnok-extract's table:
// the lists added up, then whether they agree with the header.
inline QString TotalsOfLists() { return QStringLiteral("Разом за списками: %1, одержувачів: %2"); }
inline QString TotalsMatch()
{
    return QStringLiteral("Збігається із загальною сумою та кількістю одержувачів у заголовку");
}
inline QString TotalsDiffer() { return QStringLiteral("Не збігається із заголовком: "); }
inline QString ListsSumOverflow() { return QStringLiteral("суму за списками не вдалося скласти (понад 64 біти)"); }
inline QString ListsLinesUnreadable()
{
    return QStringLiteral("кількість одержувачів у списках не вдалося скласти: не всі значення є цілими числами");
}
inline QString HeaderSumDiffers() { return QStringLiteral("у заголовку загальна сума %1"); }
inline QString HeaderLinesDiffers() { return QStringLiteral("у заголовку одержувачів %1"); }
inline QString HeaderSumUnreadable()
{
    return QStringLiteral("загальну суму в заголовку не вдалося прочитати як число");
}
inline QString HeaderLinesUnreadable()
{
    return QStringLiteral("кількість одержувачів у заголовку не вдалося прочитати як число");
}

// The line after a failure part-way through the lists.
inline QString ListsWrittenBeforeFailure(int written, int all)
{
    return QStringLiteral("До помилки в папку записано списків: %1 з %2; не записано: %3")
        .arg(written)
        .arg(all)
        .arg(all - written);
}

inline QString DecodedDataEmpty() { return QStringLiteral("Декодовані дані порожні"); }
// Why a list is not written: the name leads to a file an earlier list of
// the same job was written to (an 8.3 short name, a folder ignoring case).
inline QString WrittenByAnotherList() { return QStringLiteral("під цією назвою вже записано інший список"); }
inline QString DataFolderFailure() { return QStringLiteral("Помилка створення підпапки \\data: "); }

// The sentence after a failed open that the other plain/encrypted choice
// would explain, in the window's terms and in varnok-extract's.
inline QString SeemsEncryptedHint()
{
    return QStringLiteral("Схоже, що файл зашифровано: оберіть «файл зашифровано» та зчитайте особистий ключ.");
}
inline QString SeemsPlainHint() { return QStringLiteral("Схоже, що файл не зашифровано: оберіть «файл не зашифровано»."); }
inline QString SeemsEncryptedCommandHint()
{
    return QStringLiteral("Схоже, що файл зашифровано: запустіть varnok-extract з параметром --encrypted.");
}
inline QString SeemsPlainCommandHint()
{
    return QStringLiteral("Схоже, що файл не зашифровано: запустіть varnok-extract без параметра --encrypted.");
}

inline QString InputFileNotFound() { return QStringLiteral("Вхідний файл XML не знайдено"); }
inline QString OutFolderNotFound() { return QStringLiteral("Папку для збереження не знайдено"); }
inline QString ChooseEncryption() { return QStringLiteral("Вкажіть чи зашифровано вхідний файл XML"); }
// The crypto status line after a failed initialisation (the window, varnok-extract --check-crypto).
inline QString CryptoInitFailedStatus() { return QStringLiteral("Помилка ініціалізація криптографічної бібліотеки"); }
inline QString ReadKeyCaption() { return QStringLiteral("Зчитати особистий ключ"); }
inline QString KeyNotRead() { return QStringLiteral("Особистий ключ не зчитано"); }
inline QString KeyNeedsReading() { return QStringLiteral("потребує зчитування"); }
inline QString NextCaption() { return QStringLiteral("&Далі >"); }
inline QString BrowseCaption() { return QStringLiteral("Огляд..."); }

}  // namespace varnok::texts
