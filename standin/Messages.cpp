/*
 * Maps each result code this library returns to its fixed Ukrainian text, which the
 * error-description export converts to the system code page. A code outside the enumeration gets a
 * generic text that embeds its number, so code 40 yields the unknown-error text ending in "(код
 * 40)".
 */
#include "StandIn.h"

namespace standin {

std::string Describe(Code code)
{
    switch (code) {
    case kOk: return "Операцію виконано успішно";
    case kNotInitialized: return "Криптографічну бібліотеку не ініціалізовано";
    case kInvalidArgument: return "Невірний параметр";
    case kCancelled: return "Операцію відмінено користувачем";
    case kKeyFileUnreadable: return "Помилка читання файлу з особистим ключем";
    case kKeyNotOpened: return "Невірний пароль або файл не містить особистого ключа";
    case kNoKey: return "Особистий ключ не зчитано";
    case kNotEnvelopedData: return "Дані не є зашифрованими даними";
    case kCannotDecrypt: return "Не вдалося розшифрувати дані особистим ключем";
    case kOutOfMemory: return "Недостатньо пам'яті";
    case kNotSupported: return "Операція не підтримується";
    case kSettingsNotSaved: return "Помилка збереження параметрів бібліотеки";
    case kNoMediumWithoutUI: return "Носій ключа не обрано: інтерфейс користувача вимкнено";
    default: return "Невідома помилка (код " + std::to_string(code) + ")";
    }
}

}  // namespace standin
