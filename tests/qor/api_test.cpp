// The exported functions' checks, result codes and size protocols.
#include "hive_fixture.h"

#include <cstddef>
#include <cstring>

namespace qortest {
namespace {

using ApiTest = HiveTest;

// Passes type by value, so each caller states the type it asks for, and anything written back
// stays local. The reserved argument is always null.
int32_t Query(QorHKEY key, const char* name, uint32_t type, void* data, uint32_t* size)
{
    return QorRegQueryValueEx(key, name, nullptr, &type, static_cast<unsigned char*>(data), size);
}

TEST_F(ApiTest, RootHandlesWorkOnlyWhileAKeyOfTheirRootIsOpen)
{
    // Writes a hive with K holding v, and K\S below it. Until a key is opened, the current user's
    // root is not loaded.
    WriteHive("[\\K]\nv=1\n[\\K\\S]\n");
    char buffer[16];
    uint32_t size = sizeof buffer;
    // Every call through a root handle is refused with -1 while its root is unloaded.
    EXPECT_EQ(QorRegEnumKey(QorHKEY_CURRENT_USER, 0, buffer, sizeof buffer), -1);
    EXPECT_EQ(Query(QorHKEY_CURRENT_USER, "v", QOR_REG_SZ, buffer, &size), -1);
    EXPECT_EQ(SetString(QorHKEY_CURRENT_USER, "v", "x"), -1);
    EXPECT_EQ(QorRegDeleteKey(QorHKEY_CURRENT_USER, "K"), -1);
    // The file name can be asked of a root that is not loaded. QorHKEY_USERS answers "zatus.ini".
    EXPECT_EQ(QorRegGetRegFile(QorHKEY_USERS, buffer), 0);
    EXPECT_STREQ(buffer, "zatus.ini");

    // Opening K loads the current user's root. From here on, root-handle calls on that root work.
    QorHKEY k = Open(QorHKEY_CURRENT_USER, "K");
    EXPECT_EQ(QorRegGetRegFile(k, buffer), 0);
    EXPECT_STREQ(buffer, "zatcu.ini");
    ASSERT_EQ(QorRegEnumKey(QorHKEY_CURRENT_USER, 0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "K") << "only keys directly below the root";
    // K is the only key directly below the root, so index 1 is past the end and gives 259.
    EXPECT_EQ(QorRegEnumKey(QorHKEY_CURRENT_USER, 1, buffer, sizeof buffer), 259);
    uint32_t nameSize = sizeof buffer;
    // Values are not enumerated through a root handle, even once the root is loaded.
    EXPECT_EQ(QorRegEnumValue(QorHKEY_CURRENT_USER, 0, buffer, &nameSize, nullptr, nullptr, nullptr,
                              nullptr),
              -1);
    EXPECT_EQ(QorRegEnumKey(QorHKEY_LOCAL_MACHINE, 0, buffer, sizeof buffer), -1)
        << "another root stays unloaded";
    EXPECT_EQ(QorRegCloseKey(QorHKEY_CURRENT_USER), 0);
    // Closing a null handle succeeds without doing anything.
    EXPECT_EQ(QorRegCloseKey(nullptr), 0);
    ASSERT_EQ(QorRegEnumKey(QorHKEY_CURRENT_USER, 0, buffer, sizeof buffer), 0)
        << "closing a root handle leaves the root loaded";
}

TEST_F(ApiTest, OpenAndCreateClearTheResultAndRefuseNullArguments)
{
    // Points the result at a non-null sentinel, its own address. The check can then see that a
    // failing call resets it to null.
    QorHKEY key = reinterpret_cast<QorHKEY>(&key);
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, nullptr, 0, QOR_KEY_ALL_ACCESS, &key), -1);
    EXPECT_EQ(key, nullptr);
    key = reinterpret_cast<QorHKEY>(&key);
    EXPECT_EQ(QorRegCreateKeyEx(nullptr, "A", 0, nullptr, 0, QOR_KEY_ALL_ACCESS, nullptr, &key), -1);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "A", 0, QOR_KEY_ALL_ACCESS, nullptr), -1);
    // This call passes a null result pointer and an access mask of 0.
    EXPECT_EQ(QorRegCreateKeyEx(QorHKEY_CURRENT_USER, "A", 0, nullptr, 0, 0, nullptr, nullptr), -1);
    // A null handle and a null output buffer are each refused.
    EXPECT_EQ(QorRegGetRegFile(nullptr, reinterpret_cast<char*>(&key)), -1);
    EXPECT_EQ(QorRegGetRegFile(QorHKEY_CURRENT_USER, nullptr), -1);
}

// Every export that takes a key, called through key: all must refuse it.
void ExpectEveryCallRefused(QorHKEY key, const char* what)
{
    // The result handle starts as a non-null sentinel, so open must clear it to null even when
    // refusing. Every call below, including close, must return -1 through this handle.
    SCOPED_TRACE(what);
    char name[32];
    uint32_t nameSize = sizeof name;
    uint32_t type = QOR_REG_SZ;
    unsigned char data[32];
    uint32_t dataSize = sizeof data;
    QorHKEY made = reinterpret_cast<QorHKEY>(&made);
    EXPECT_EQ(QorRegOpenKeyEx(key, "", 0, QOR_KEY_ALL_ACCESS, &made), -1);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(QorRegCreateKeyEx(key, "New", 0, nullptr, 0, QOR_KEY_ALL_ACCESS, nullptr, &made), -1);
    EXPECT_EQ(QorRegQueryValueEx(key, "v", nullptr, &type, data, &dataSize), -1);
    EXPECT_EQ(QorRegSetValueEx(key, "v", 0, QOR_REG_SZ, reinterpret_cast<const unsigned char*>("2"), 0),
              -1);
    EXPECT_EQ(QorRegEnumKey(key, 0, name, sizeof name), -1);
    EXPECT_EQ(QorRegEnumValue(key, 0, name, &nameSize, nullptr, nullptr, data, &dataSize), -1);
    EXPECT_EQ(QorRegGetRegFile(key, name), -1);
    EXPECT_EQ(QorRegDeleteKey(key, ""), -1);
    EXPECT_EQ(QorRegCloseKey(key), -1);
}

TEST_F(ApiTest, ClosedAndNeverMadeHandlesAreRefusedWithoutBeingRead)
{
    WriteHive("[\\K]\nv=1\n");
    QorHKEY kept = Open(QorHKEY_CURRENT_USER, "K");
    QorHKEY closed = nullptr;
    // A second handle to K is opened and closed. It now names a record that no longer exists,
    // while kept holds the root loaded.
    ASSERT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "K", 0, QOR_KEY_ALL_ACCESS, &closed), 0);
    ASSERT_EQ(QorRegCloseKey(closed), 0);
    // The root stays loaded through kept, so nothing but the check stands
    // between a closed handle and the freed record.
    ExpectEveryCallRefused(closed, "a closed handle");
    // Bytes that no open or create made.
    alignas(std::max_align_t) unsigned char forged[256] = {};
    // A zeroed, aligned 256-byte block posing as a handle must be refused the same way, without
    // any call reading it as a record.
    ExpectEveryCallRefused(reinterpret_cast<QorHKEY>(forged), "a handle never made");
    // kept still reads v and the file is unchanged, so none of the refused calls wrote anything.
    EXPECT_EQ(QueryString(kept, "v"), "1");
    EXPECT_EQ(Hive(), "[\\K]\nv=1\n");
}

TEST_F(ApiTest, AccessMaskDecidesWhatAHandleMayDo)
{
    // Creating K\S creates K as well. Three handles to K are then opened with the read, zero and
    // set-value masks.
    Close(Create(QorHKEY_CURRENT_USER, "K\\S"));
    QorHKEY read = Open(QorHKEY_CURRENT_USER, "K", QOR_KEY_READ);
    QorHKEY none = Open(QorHKEY_CURRENT_USER, "K", 0);
    QorHKEY setOnly = Open(QorHKEY_CURRENT_USER, "K", QOR_KEY_SET_VALUE);
    char name[16];
    uint32_t nameSize = sizeof name;
    uint32_t dataSize = 0;
    QorHKEY child = nullptr;

    // The read mask allows enumeration but refuses create, set and delete. Value enumeration gives
    // 259 because K has no values.
    EXPECT_EQ(QorRegCreateKeyEx(read, "New", 0, nullptr, 0, QOR_KEY_ALL_ACCESS, nullptr, &child), -1);
    EXPECT_EQ(SetString(read, "v", "1"), -1);
    EXPECT_EQ(QorRegDeleteKey(read, "S"), -1);
    EXPECT_EQ(QorRegEnumKey(read, 0, name, sizeof name), 0);
    EXPECT_EQ(QorRegEnumValue(read, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 259);

    // A mask of 0 refuses enumeration and queries alike.
    EXPECT_EQ(QorRegEnumKey(none, 0, name, sizeof name), -1);
    EXPECT_EQ(QorRegEnumValue(none, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(Query(none, "v", QOR_REG_SZ, nullptr, &dataSize), -1);
    QorHKEY reopened = nullptr;
    EXPECT_EQ(QorRegOpenKeyEx(none, "S", 0, QOR_KEY_ALL_ACCESS, &reopened), 0)
        << "open asks nothing of the parent";
    QorRegCloseKey(reopened);

    // The set-value mask allows setting values and deleting subkeys, but not querying. The final
    // hive shows S gone and v kept.
    EXPECT_EQ(SetString(setOnly, "v", "1"), 0);
    EXPECT_EQ(Query(setOnly, "v", QOR_REG_SZ, nullptr, &dataSize), -1);
    EXPECT_EQ(QorRegDeleteKey(setOnly, "S"), 0);
    EXPECT_EQ(Hive(), "[\\K]\nv=1\n");
}

// "12345" needs 6 bytes with its NUL. Every call reports a size of 6. With a buffer, a size of 5
// gives 234 and leaves the buffer untouched, while 6 or 16 copies the string. Without a buffer,
// any size, even 0, succeeds.
TEST_F(ApiTest, QueryStringSizeProtocol)
{
    QorHKEY key = Create(QorHKEY_CURRENT_USER, "K");
    ASSERT_EQ(SetString(key, "s", "12345"), 0);
    char data[16] = "untouched";
    struct Case {
        bool withBuffer;
        uint32_t sizeIn;
        int32_t result;
        uint32_t sizeOut;
    };
    for (Case c : {Case{true, 5, 234, 6}, Case{true, 6, 0, 6}, Case{true, 16, 0, 6},
                   Case{false, 5, 0, 6}, Case{false, 6, 0, 6}, Case{false, 0, 0, 6}}) {
        uint32_t size = c.sizeIn;
        std::strcpy(data, "untouched");
        EXPECT_EQ(Query(key, "s", QOR_REG_SZ, c.withBuffer ? data : nullptr, &size), c.result)
            << "size " << c.sizeIn << (c.withBuffer ? " with" : " without") << " buffer";
        EXPECT_EQ(size, c.sizeOut);
        EXPECT_STREQ(data, c.withBuffer && c.result == 0 ? "12345" : "untouched");
    }
    // With both data and size null, the call succeeds without looking the name up, so even a
    // missing value passes.
    EXPECT_EQ(Query(key, "missing", QOR_REG_SZ, nullptr, nullptr), 0) << "no lookup at all";
    uint32_t size = sizeof data;
    // A buffer without a size pointer, type 3, and null type, data and size are each refused.
    EXPECT_EQ(Query(key, "missing", QOR_REG_SZ, data, &size), -1);
    EXPECT_EQ(Query(key, "s", QOR_REG_SZ, data, nullptr), -1);
    EXPECT_EQ(Query(key, "s", 3, data, &size), -1);
    EXPECT_EQ(QorRegQueryValueEx(key, "s", nullptr, nullptr, nullptr, nullptr), -1);
    // A set with type 3, or with string type and null data, is refused. The hive shows that none
    // of these wrote.
    EXPECT_EQ(QorRegSetValueEx(key, "t", 0, 3, reinterpret_cast<const unsigned char*>("x"), 2), -1);
    EXPECT_EQ(QorRegSetValueEx(key, "t", 0, QOR_REG_SZ, nullptr, 0), -1);
    EXPECT_EQ(Hive(), "[\\K]\ns=12345\n");
}

TEST_F(ApiTest, QueryNumberSizeProtocol)
{
    QorHKEY key = Create(QorHKEY_CURRENT_USER, "K");
    // 0xFFFFFFFF is stored as the signed text "-1".
    ASSERT_EQ(SetNumber(key, "n", 0xFFFFFFFFu), 0);
    EXPECT_EQ(Hive(), "[\\K]\nn=-1\n");
    uint32_t number = 0;
    uint32_t size = 8;
    // With a buffer, a size of 8 is answered with 234 and a size of 4, and the number is not
    // written. Without a buffer, the same size gives 0 and 4.
    EXPECT_EQ(Query(key, "n", QOR_REG_DWORD, &number, &size), 234);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(number, 0u);
    size = 8;
    EXPECT_EQ(Query(key, "n", QOR_REG_DWORD, nullptr, &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(Query(key, "n", QOR_REG_DWORD, nullptr, &size), 0);
    // Once the size is 4, the buffered query fills the number.
    EXPECT_EQ(Query(key, "n", QOR_REG_DWORD, &number, &size), 0);
    EXPECT_EQ(number, 0xFFFFFFFFu);
    // A number set with a size of 8, or with null data, is refused.
    EXPECT_EQ(QorRegSetValueEx(key, "m", 0, QOR_REG_DWORD,
                               reinterpret_cast<const unsigned char*>(&number), 8),
              -1);
    EXPECT_EQ(QorRegSetValueEx(key, "m", 0, QOR_REG_DWORD, nullptr, 4), -1);
    EXPECT_EQ(SetString(key, "any size", "whole string"), 0);
    EXPECT_EQ(QueryString(key, "any size"), "whole string");
}

TEST_F(ApiTest, StoredTextsReadAsNumbers)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> number;
    };
    // Each text paired with what it reads as. "4294967295" reads as 2147483647 and "-2147483649"
    // as 0x80000000. Digits stop at the first other byte, so "12abc" gives 12 and "0x10" gives 0.
    // " 42" and "+7" read, but " 0", "-0", "-" and "" read as nothing.
    const Case cases[] = {
        {"-1", 0xFFFFFFFFu},
        {"4294967295", 2147483647u},
        {"0", 0u},
        {"12abc", 12u},
        {"abc", std::nullopt},
        {"-0", std::nullopt},
        {" 0", std::nullopt},
        {" 42", 42u},
        {"+7", 7u},
        {"-2147483649", 0x80000000u},
        {"", std::nullopt},
        {"0x10", 0u},
        {"9\r", 9u},
        {"-", std::nullopt},
    };
    // All cases go into one section as v0, v1 and so on, in table order.
    std::string hive = "[\\K]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        hive += "v" + std::to_string(i) + "=" + cases[i].text + "\n";
    WriteHive(hive);
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(QueryNumber(key, ("v" + std::to_string(i)).c_str()), cases[i].number)
            << "text '" << cases[i].text << "'";
}

TEST_F(ApiTest, EnumValueSizesAndTheValueThatDidNotFit)
{
    WriteHive("[\\K]\nMode=2\r\nFolder=D:\\Lists\n");
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    char name[16];
    unsigned char data[16];
    uint32_t type = 0;

    uint32_t nameSize = 2;
    uint32_t dataSize = sizeof data;
    // "Mode" needs 5 bytes, so a name size of 2 gives 234. The size is raised to 5 and the name
    // becomes empty.
    EXPECT_EQ(QorRegEnumValue(key, 0, name, &nameSize, nullptr, &type, data, &dataSize), 234)
        << "the first value after a restart";
    EXPECT_EQ(nameSize, 5u);
    EXPECT_STREQ(name, "");
    nameSize = sizeof name;
    // The value that did not fit is returned on the next call even though index 1 is asked. Its
    // data keeps the CR before the LF, so "2\r" is 3 bytes.
    ASSERT_EQ(QorRegEnumValue(key, 1, name, &nameSize, nullptr, &type, data, &dataSize), 0)
        << "comes back on the next call";
    EXPECT_STREQ(name, "Mode");
    EXPECT_EQ(nameSize, 5u);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "2\r");
    EXPECT_EQ(dataSize, 3u);
    EXPECT_EQ(type, 1u);

    nameSize = sizeof name;
    // "D:\Lists" needs 9 bytes. A data size of 4 gives 234 and reports 9, while the name is still
    // written.
    dataSize = 4;
    EXPECT_EQ(QorRegEnumValue(key, 1, name, &nameSize, nullptr, nullptr, data, &dataSize), 234);
    EXPECT_EQ(dataSize, 9u);
    EXPECT_EQ(nameSize, sizeof name) << "a name that fitted is not raised";
    EXPECT_STREQ(name, "Folder");
    EXPECT_STREQ(reinterpret_cast<char*>(data), "");
    dataSize = 4;
    ASSERT_EQ(QorRegEnumValue(key, 1, name, &nameSize, nullptr, nullptr, nullptr, &dataSize), 0)
        << "without a data buffer only the size is reported";
    EXPECT_STREQ(name, "Folder") << "the value that did not fit, again";
    EXPECT_EQ(dataSize, 9u);
    // After Folder, the next call reports the end with 259. A data buffer without a size pointer
    // is refused.
    EXPECT_EQ(QorRegEnumValue(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 259);
    EXPECT_EQ(QorRegEnumValue(key, 1, name, &nameSize, nullptr, nullptr, data, nullptr), -1);

    QorHKEY fresh = Open(QorHKEY_CURRENT_USER, "K");
    nameSize = sizeof name;
    // Enumeration starts only with index 0. A fresh handle asked for index 5 reports the end at
    // once.
    EXPECT_EQ(QorRegEnumValue(fresh, 5, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 259)
        << "no restart yet";
}

TEST_F(ApiTest, EnumKeyIndexesAndTheNameThatDidNotFit)
{
    // K's direct children are first, second-longer and third. The deeper key and L are not
    // counted.
    WriteHive("[\\K]\n[\\K\\first]\n[\\K\\first\\deep]\n[\\K\\second-longer]\n[\\K\\third]\n[\\L]\n");
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    char name[8];
    ASSERT_EQ(QorRegEnumKey(key, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "first");
    std::strcpy(name, "keep");
    // Non-zero indexes continue from the last call, so index 7 still yields the second child.
    // "second-longer" does not fit 8 bytes, so the call gives 234 and leaves the buffer as it was.
    EXPECT_EQ(QorRegEnumKey(key, 7, name, sizeof name), 234);
    EXPECT_STREQ(name, "keep");
    // Unlike a value, a subkey name that did not fit is skipped rather than returned again.
    ASSERT_EQ(QorRegEnumKey(key, 3, name, sizeof name), 0) << "goes on after the one skipped";
    EXPECT_STREQ(name, "third");
    EXPECT_EQ(QorRegEnumKey(key, 4, name, sizeof name), 259);
    EXPECT_EQ(QorRegEnumKey(key, 5, name, sizeof name), 259);
    // K is deleted through the root while the handle stays open. Calls on it then fail or find
    // nothing.
    ASSERT_EQ(QorRegDeleteKey(QorHKEY_CURRENT_USER, "K"), 0);
    EXPECT_EQ(QorRegEnumKey(key, 0, name, sizeof name), -1) << "its section is gone";
    EXPECT_EQ(QueryString(key, "v"), std::nullopt);
}

TEST_F(ApiTest, RequestsBeyondTheLimitsChangeNothing)
{
    QorHKEY key = Create(QorHKEY_CURRENT_USER, "K");
    const std::string before = Hive();
    // A new section "[" + path + "]" + LF fits 2048 bytes with its NUL.
    std::string name2043(2043 - 3, 'n');   // "\K\" + name: 2043 bytes
    std::string longest = name2043 + "x";  // 2044
    std::string tooLong = longest + "y";   // 2045
    QorHKEY child = nullptr;
    EXPECT_EQ(QorRegCreateKeyEx(key, tooLong.c_str(), 0, nullptr, 0, QOR_KEY_ALL_ACCESS, nullptr,
                                &child),
              -1);
    EXPECT_EQ(Hive(), before);
    EXPECT_EQ(QorRegCreateKeyEx(key, (tooLong + "\\deeper").c_str(), 0, nullptr, 0,
                                QOR_KEY_ALL_ACCESS, nullptr, &child),
              -1)
        << "no ancestor is added for a key that cannot be";
    EXPECT_EQ(Hive(), before);
    Close(Create(key, longest.c_str()));
    EXPECT_EQ(Hive(), before + "[\\K\\" + longest + "]\n");

    const std::string withKey = Hive();
    std::string data2044(2044, 'd');
    EXPECT_EQ(SetString(key, "ab", data2044.c_str()), -1) << "name and data over 2045 bytes";
    EXPECT_EQ(Hive(), withKey);
    // Name and data of 2045 bytes together are accepted.
    ASSERT_EQ(SetString(key, "a", data2044.c_str()), 0);
    EXPECT_EQ(QueryString(key, "a"), data2044);

    std::string data2048(2048, 'e');
    ASSERT_EQ(SetString(key, "a", data2048.c_str()), 0) << "replacing has no such limit";
    EXPECT_EQ(QueryString(key, "a"), std::nullopt) << "but over 2047 bytes it cannot be read";
    // 2047 bytes of data read back, one past that does not.
    ASSERT_EQ(SetString(key, "a", data2048.substr(1).c_str()), 0);
    EXPECT_EQ(QueryString(key, "a"), data2048.substr(1));

    const std::string withValue = Hive();
    // A LF in the name or data, an '=' in the name, or a name starting with ';' or '[' is refused.
    EXPECT_EQ(SetString(key, "line\nfeed", "x"), -1);
    EXPECT_EQ(SetString(key, "eq=uals", "x"), -1);
    EXPECT_EQ(SetString(key, ";comment", "x"), -1);
    EXPECT_EQ(SetString(key, "[header", "x]"), -1);
    EXPECT_EQ(SetString(key, "x", "two\nlines"), -1);
    // A delete path of 256 bytes is refused. The next test shows 255 is accepted.
    std::string deletePath(256 - 3, 'p');  // "\K\" + 253 bytes: 256
    EXPECT_EQ(QorRegDeleteKey(key, deletePath.c_str()), -1);
    // None of the refused calls changed the file.
    EXPECT_EQ(Hive(), withValue);
}

TEST_F(ApiTest, DeletePathAtTheLimitIsAccepted)
{
    // "\K\" plus 252 bytes is a 255-byte path, the longest a delete takes.
    std::string name(255 - 3, 'p');
    QorHKEY key = Create(QorHKEY_CURRENT_USER, ("K\\" + name).c_str());
    Close(key);
    QorHKEY k = Open(QorHKEY_CURRENT_USER, "K");
    EXPECT_EQ(QorRegDeleteKey(k, name.c_str()), 0);
    EXPECT_EQ(Hive(), "[\\K]\n");
}

TEST_F(ApiTest, EmptySubKeyNamesTheKeyItself)
{
    WriteHive("[\\K]\nv=1\n");
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    // An empty subkey opens the key itself, while on a root it names no section and fails.
    QorHKEY same = Open(key, "");
    EXPECT_EQ(QueryString(same, "v"), "1");
    QorHKEY rootSelf = nullptr;
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "", 0, QOR_KEY_ALL_ACCESS, &rootSelf), -1)
        << "the empty path has no section";
    // Deleting the empty subkey removes K itself, leaving an empty hive.
    EXPECT_EQ(QorRegDeleteKey(same, ""), 0);
    EXPECT_EQ(Hive(), "");
    EXPECT_EQ(QueryString(key, "v"), std::nullopt) << "a handle whose key is gone stays usable";
    // Setting a value under the deleted key does not bring its section back.
    EXPECT_EQ(SetString(key, "v", "2"), -1);
}

}  // namespace
}  // namespace qortest
