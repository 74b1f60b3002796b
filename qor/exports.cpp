// The exported functions: argument and access checks in their fixed order,
// one key or value operation, the save, and the result code. No exception
// leaves this file. Every call runs under one process-wide lock, and a key
// handle is used only when it is a root handle or one that open or create
// made and close has not yet released.
#include "qor.h"

#include "hive.h"
#include "keys.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

using qor::EnumResult;
using qor::HiveImage;
using qor::HiveRecord;

// Each root uses the same index in hives and rootKeys: 0 is the current user, 1 the local machine,
// 2 the users root.
constexpr char kCurrentUserFile[] = "zatcu.ini";
constexpr char kLocalMachineFile[] = "zatlm.ini";
constexpr char kUsersFile[] = "zatus.ini";
// QorRegGetRegFile copies a name with its NUL into the caller's buffer.
static_assert(sizeof kCurrentUserFile <= QOR_REG_FILE_NAME_SIZE &&
                  sizeof kLocalMachineFile <= QOR_REG_FILE_NAME_SIZE &&
                  sizeof kUsersFile <= QOR_REG_FILE_NAME_SIZE,
              "a root's file name fits the buffer QorRegGetRegFile fills");

// The records start with no image and an open count of zero.
HiveRecord hives[3] = {
    {kCurrentUserFile, nullptr, 0}, {kLocalMachineFile, nullptr, 0}, {kUsersFile, nullptr, 0}};

// The root handles have an empty path and every access right, and each points to its own hive
// record. They are never entered in liveKeys and never released.
QorKey rootKeys[3] = {
    {std::string(), QOR_KEY_ALL_ACCESS, std::nullopt, {}, &hives[0]},
    {std::string(), QOR_KEY_ALL_ACCESS, std::nullopt, {}, &hives[1]},
    {std::string(), QOR_KEY_ALL_ACCESS, std::nullopt, {}, &hives[2]},
};

// Guards the roots, their images and every handle: programs written for the
// platform's registry call it from several threads.
std::mutex apiLock;

// Handles made by open or create and not yet closed.
std::unordered_set<const QorKey*> liveKeys;

// Roots are recognised by address only, so a copy of a root's struct is not a root.
bool IsRootKey(const QorKey* key)
{
    return key == &rootKeys[0] || key == &rootKeys[1] || key == &rootKeys[2];
}

// Null, closed and never-made handles are not known; they are refused
// before anything is read through them.
bool IsKnownKey(const QorKey* key)
{
    // Roots are tested first, so they need no entry in liveKeys. A null handle fails both tests.
    return IsRootKey(key) || (key && liveKeys.count(key) != 0);
}

// A null handle passes through as null. If the insert throws, the fresh handle is released so it
// does not leak, and the rethrow lets Guarded return QOR_FAILURE. The assignment to *result never
// happens, so the caller's handle stays null.
QorKey* Registered(QorKey* handle)
{
    if (!handle) return nullptr;
    try {
        liveKeys.insert(handle);
    } catch (...) {
        qor::ReleaseKeyHandle(handle);
        throw;
    }
    return handle;
}

HiveImage* LoadedImage(const QorKey* key)
{
    // Null while the key's root has no loaded image; every value and enumeration call refuses the
    // key then.
    return key->root ? key->root->image.get() : nullptr;
}

bool Allows(const QorKey* key, uint32_t right)
{
    // Any one bit of right is enough, so a mask of several rights is an any-of test.
    return (key->access & right) != 0;
}

template <typename Body>
int32_t Guarded(Body body) noexcept
{
    // The lock is held for the whole body. Any exception, including one from taking the lock,
    // becomes QOR_FAILURE, so none crosses the C boundary.
    try {
        std::lock_guard<std::mutex> hold(apiLock);
        return body();
    } catch (...) {
        return QOR_FAILURE;
    }
}

int32_t ResultOf(EnumResult result)
{
    switch (result) {
    case EnumResult::Item: return QOR_SUCCESS;
    case EnumResult::TooSmall: return QOR_MORE_DATA;
    case EnumResult::NoMoreItems: return QOR_NO_MORE_ITEMS;
    case EnumResult::Failure: break;
    }
    return QOR_FAILURE;
}

// SaveHive reports success without writing when the image was never changed.
int32_t SaveResult(HiveImage& image)
{
    return qor::SaveHive(image) ? QOR_SUCCESS : QOR_FAILURE;
}

// The needed size counts the NUL. For "abc" the size is 4: with *dataSize 2 it is raised to 4, and
// the call returns QOR_MORE_DATA when data was given, or QOR_SUCCESS when only the size was asked.
// With room, it copies four bytes and sets 4.
int32_t QueryString(HiveImage& image, const QorKey* key, const char* valueName,
                    unsigned char* data, uint32_t* dataSize)
{
    if (!dataSize) return QOR_FAILURE;
    std::optional<std::string_view> text = qor::ReadStringValue(image.text, key->path, valueName);
    if (!text) return QOR_FAILURE;
    uint32_t needed = static_cast<uint32_t>(text->size() + 1);
    if (*dataSize < needed) {
        *dataSize = needed;
        return data ? QOR_MORE_DATA : QOR_SUCCESS;
    }
    if (data) {
        std::memcpy(data, text->data(), text->size());
        data[text->size()] = '\0';
    }
    *dataSize = needed;
    return QOR_SUCCESS;
}

// A number needs exactly four bytes. A larger buffer is refused like a smaller one: the size is
// reset to 4, and the call returns QOR_MORE_DATA when data was given.
int32_t QueryNumber(HiveImage& image, const QorKey* key, const char* valueName,
                    unsigned char* data, uint32_t* dataSize)
{
    if (!dataSize) return QOR_FAILURE;
    std::optional<int32_t> number = qor::ReadNumberValue(image.text, key->path, valueName);
    if (!number) return QOR_FAILURE;
    if (*dataSize != sizeof(uint32_t)) {
        *dataSize = sizeof(uint32_t);
        return data ? QOR_MORE_DATA : QOR_SUCCESS;
    }
    // The int32 is copied as its host-order bytes. *dataSize is already 4, so it is left as it is.
    if (data) std::memcpy(data, &*number, sizeof(uint32_t));
    return QOR_SUCCESS;
}

// A value that did not fit: the sizes that were too small are raised to the
// needed ones; 234 when the data was too small for a given buffer or the name
// too small, else 259.
int32_t RaiseSizes(const qor::ValueSizes& needed, uint32_t* nameSize, const unsigned char* data,
                   uint32_t* dataSize)
{
    bool nameRaised = false;
    // Example: the name needs 6 bytes with *nameSize 4 and the data fits, so the name size becomes
    // 6 and the result is QOR_MORE_DATA. If neither size is raised, the result is
    // QOR_NO_MORE_ITEMS.
    if (needed.name > *nameSize) {
        *nameSize = needed.name;
        nameRaised = true;
    }
    if (dataSize && needed.data > *dataSize) {
        *dataSize = needed.data;
        if (data) return QOR_MORE_DATA;
    }
    return nameRaised ? QOR_MORE_DATA : QOR_NO_MORE_ITEMS;
}

}  // namespace

extern "C" {

// The exported roots are the addresses that IsRootKey compares against.
QorHKEY const QorHKEY_CURRENT_USER = &rootKeys[0];
QorHKEY const QorHKEY_LOCAL_MACHINE = &rootKeys[1];
QorHKEY const QorHKEY_USERS = &rootKeys[2];

// Clearing *result first means every failure leaves a null handle. The parent's rights are not
// checked here; access is passed on to OpenKey.
QOR_API int32_t QorRegOpenKeyEx(QorHKEY key, const char* subKey, uint32_t /*options*/,
                                uint32_t access, QorHKEY* result)
{
    return Guarded([&] {
        if (!result) return QOR_FAILURE;
        *result = nullptr;
        if (!IsKnownKey(key) || !subKey) return QOR_FAILURE;
        *result = Registered(qor::OpenKey(*key, subKey, access));
        return *result ? QOR_SUCCESS : QOR_FAILURE;
    });
}

// Unlike open, create requires the parent's QOR_KEY_CREATE_SUB_KEY right. The reserved, class,
// options and security arguments are ignored.
QOR_API int32_t QorRegCreateKeyEx(QorHKEY key, const char* subKey, uint32_t /*reserved*/,
                                  char* /*className*/, uint32_t /*options*/, uint32_t access,
                                  void* /*security*/, QorHKEY* result)
{
    return Guarded([&] {
        if (!result) return QOR_FAILURE;
        *result = nullptr;
        if (!IsKnownKey(key) || !Allows(key, QOR_KEY_CREATE_SUB_KEY) || !subKey)
            return QOR_FAILURE;
        *result = Registered(qor::CreateKey(*key, subKey, access));
        return *result ? QOR_SUCCESS : QOR_FAILURE;
    });
}

// Null and root handles succeed with nothing done. Erasing before releasing means a second close
// of the same handle, or a handle never made, fails and frees nothing.
QOR_API int32_t QorRegCloseKey(QorHKEY key)
{
    return Guarded([&] {
        if (!key || IsRootKey(key)) return QOR_SUCCESS;
        if (liveKeys.erase(key) == 0) return QOR_FAILURE;
        qor::ReleaseKeyHandle(key);
        return QOR_SUCCESS;
    });
}

// Deleting is checked against QOR_KEY_SET_VALUE. The file is saved only after RemoveKeyRun
// succeeds.
QOR_API int32_t QorRegDeleteKey(QorHKEY key, const char* subKey)
{
    return Guarded([&] {
        if (!IsKnownKey(key)) return QOR_FAILURE;
        HiveImage* image = LoadedImage(key);
        if (!image || !subKey || !Allows(key, QOR_KEY_SET_VALUE)) return QOR_FAILURE;
        if (!qor::RemoveKeyRun(*image, *key, subKey)) return QOR_FAILURE;
        return SaveResult(*image);
    });
}

// *type is read, never written; it chooses how the value is read.
QOR_API int32_t QorRegQueryValueEx(QorHKEY key, const char* valueName, uint32_t* /*reserved*/,
                                   uint32_t* type, unsigned char* data, uint32_t* dataSize)
{
    return Guarded([&] {
        if (!IsKnownKey(key)) return QOR_FAILURE;
        HiveImage* image = LoadedImage(key);
        if (!image || !valueName || !type || !Allows(key, QOR_KEY_QUERY_VALUE))
            return QOR_FAILURE;
        // When both data and dataSize are null, the call succeeds without looking the value up, so
        // the value's existence is not checked.
        if (!data && !dataSize) return QOR_SUCCESS;
        switch (*type) {
        case QOR_REG_SZ: return QueryString(*image, key, valueName, data, dataSize);
        case QOR_REG_DWORD: return QueryNumber(*image, key, valueName, data, dataSize);
        default: return QOR_FAILURE;
        }
    });
}

QOR_API int32_t QorRegSetValueEx(QorHKEY key, const char* valueName, uint32_t /*reserved*/,
                                 uint32_t type, const unsigned char* data, uint32_t dataSize)
{
    return Guarded([&] {
        if (!IsKnownKey(key)) return QOR_FAILURE;
        HiveImage* image = LoadedImage(key);
        if (!image || !valueName || !Allows(key, QOR_KEY_SET_VALUE)) return QOR_FAILURE;
        std::string text;
        // A string is read up to its first NUL, and dataSize is ignored for strings.
        if (type == QOR_REG_SZ) {
            if (!data) return QOR_FAILURE;
            text = reinterpret_cast<const char*>(data);
        } else if (type == QOR_REG_DWORD) {
            // The memcpy reads the four bytes without assuming alignment. Every value is stored as
            // text, numbers through NumberText.
            if (dataSize != sizeof(uint32_t) || !data) return QOR_FAILURE;
            uint32_t bits;
            std::memcpy(&bits, data, sizeof bits);
            text = qor::NumberText(bits);
        } else {
            return QOR_FAILURE;
        }
        // Each successful set rewrites the hive file at once.
        if (!qor::SetValueText(*image, key->path, valueName, text)) return QOR_FAILURE;
        return SaveResult(*image);
    });
}

QOR_API int32_t QorRegEnumKey(QorHKEY key, uint32_t index, char* name, uint32_t nameSize)
{
    return Guarded([&] {
        if (!IsKnownKey(key) || !LoadedImage(key) || !Allows(key, QOR_KEY_ENUMERATE_SUB_KEYS) ||
            !name)
            return QOR_FAILURE;
        // Only whether index is 0 reaches NextSubkey: 0 restarts the enumeration, and any other
        // value continues it.
        return ResultOf(qor::NextSubkey(*key, index == 0, name, nameSize));
    });
}

QOR_API int32_t QorRegEnumValue(QorHKEY key, uint32_t index, char* name, uint32_t* nameSize,
                                uint32_t* /*reserved*/, uint32_t* type, unsigned char* data,
                                uint32_t* dataSize)
{
    return Guarded([&] {
        // Values are refused on a key with an empty path, the roots among them, and when data is
        // given without dataSize.
        if (!IsKnownKey(key) || !LoadedImage(key) || key->path.empty() ||
            !Allows(key, QOR_KEY_QUERY_VALUE) || !name || !nameSize || (data && !dataSize))
            return QOR_FAILURE;
        qor::ValueSizes needed;
        EnumResult result = qor::NextValue(*key, index == 0, name, *nameSize, data, dataSize, needed);
        switch (result) {
        // On success both sizes report what the value needed, and the type is always given as
        // QOR_REG_SZ.
        case EnumResult::Item:
            *nameSize = needed.name;
            if (dataSize) *dataSize = needed.data;
            if (type) *type = QOR_REG_SZ;
            return QOR_SUCCESS;
        case EnumResult::TooSmall: return RaiseSizes(needed, nameSize, data, dataSize);
        case EnumResult::NoMoreItems: return QOR_NO_MORE_ITEMS;
        case EnumResult::Failure: break;
        }
        return QOR_FAILURE;
    });
}

QOR_API int32_t QorRegGetRegFile(QorHKEY key, char* buffer)
{
    return Guarded([&] {
        if (!IsKnownKey(key) || !buffer) return QOR_FAILURE;
        // Any known key reports its root's file. The caller's buffer must hold
        // QOR_REG_FILE_NAME_SIZE bytes, which the static_assert above shows every name fits.
        const char* fileName = key->root->fileName;
        std::memcpy(buffer, fileName, std::strlen(fileName) + 1);
        return QOR_SUCCESS;
    });
}

QOR_API const char* QorVersion(void)
{
    // This call takes no lock and reads no state.
    return QOR_VERSION;
}

}  // extern "C"
