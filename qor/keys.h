// Keys and values as edits and lookups in a hive's text, and the record
// behind a key handle.
#pragma once

#include "hive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// Where the next value of an enumeration is looked for. AtBodyStart differs
// from a position so that a value that did not fit right after a restart is
// offered again instead of ending the enumeration.
struct ValueCursor {
    enum class Kind {
        None,
        AtBodyStart,
        At
    };
    Kind kind = Kind::None;
    size_t pos = 0;
    // For At: the section's body start in the text of this version.
    size_t bodyStart = 0;
    uint64_t version = 0;
};

}  // namespace qor

// The record behind a QorHKEY.
struct QorKey {
    std::string path;  // full key path below the root; empty for a root handle
    uint32_t access = 0;
    std::optional<size_t> subkeyCursor;
    qor::ValueCursor valueCursor;
    qor::HiveRecord* root = nullptr;
};

namespace qor {

// The limits documented in qor.h. Each is what a fixed buffer of the
// interface's contract leaves once its other bytes are counted.
// A new header "[" path "]" LF is built in 2048 bytes, as is each missing
// ancestor's path.
constexpr size_t kMaxNewSectionPath = 2044;
// A new value line, name "=" data LF, is built in 2048 bytes: name and data
// together.
constexpr size_t kMaxNewValueLine = 2045;
// The full path of a key to delete (handle path, "\", sub-key) is built in
// 256 bytes with its NUL.
constexpr size_t kMaxDeletePath = 255;
// Stored data, a trailing CR counted, is read back through 2048 bytes with
// its NUL.
constexpr size_t kMaxReadData = 2047;

enum class EnumResult {
    Item,
    TooSmall,
    NoMoreItems,
    Failure
};

// The parent's path, "\", the sub-key name, less one trailing "\".
std::string ChildPath(std::string_view parentPath, std::string_view subKey);

// A new handle below parent; loads the root's file for its first handle.
QorKey* MakeKeyHandle(const QorKey& parent, std::string_view subKey, uint32_t access);
void ReleaseKeyHandle(QorKey* handle);

QorKey* OpenKey(const QorKey& parent, std::string_view subKey, uint32_t access);
QorKey* CreateKey(const QorKey& parent, std::string_view subKey, uint32_t access);

// Adds the key's section, and its missing ancestors' first, right after the
// parent's values.
bool InsertSection(HiveImage& image, std::string_view keyPath);

// Removes the run of sections of the key named by handle's path and subKey
// and of its descendants; moves the handle's cursors with the text.
bool RemoveKeyRun(HiveImage& image, QorKey& handle, std::string_view subKey);

EnumResult NextSubkey(QorKey& handle, bool restart, char* name, uint32_t nameSize);

struct ValueSizes {
    uint32_t name = 0;  // the name's length plus one
    uint32_t data = 0;  // the data's length plus one
};

// The next value line of the handle's key. data may be null; dataSize may be
// null, then the data is neither copied nor measured against a size.
EnumResult NextValue(QorKey& handle, bool restart, char* name, uint32_t nameSize,
                     unsigned char* data, const uint32_t* dataSize, ValueSizes& needed);

bool SetValueText(HiveImage& image, std::string_view keyPath, std::string_view name,
                  std::string_view data);

// The stored data of a value, a trailing CR included.
std::optional<std::string_view> GetValueText(std::string_view text, std::string_view keyPath,
                                             std::string_view name);

std::optional<std::string_view> ReadStringValue(std::string_view text, std::string_view keyPath,
                                                std::string_view name);
std::optional<int32_t> ReadNumberValue(std::string_view text, std::string_view keyPath,
                                       std::string_view name);

// The signed decimal text a number is stored as.
std::string NumberText(uint32_t bits);

// The number a stored text reads as, or none when it does not read as one.
std::optional<int32_t> ParseNumber(std::string_view data);

}  // namespace qor
