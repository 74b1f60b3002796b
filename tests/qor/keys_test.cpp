// What key and value operations do to the hive text, checked on the file's
// bytes.
#include "hive_fixture.h"

namespace qortest {
namespace {

using KeyTextTest = HiveTest;

// Asks for index 0, 1, 2 and so on until the call returns anything but 0, so the list keeps the
// order in which the library enumerates.
std::vector<std::string> SubkeysOf(QorHKEY key)
{
    std::vector<std::string> names;
    char name[256];
    for (uint32_t index = 0; QorRegEnumKey(key, index, name, sizeof name) == 0; ++index)
        names.emplace_back(name);
    return names;
}

// Both sizes are in-out, so they are reset before every call; the data is taken as text up to its
// first NUL.
std::vector<std::pair<std::string, std::string>> ValuesOf(QorHKEY key)
{
    std::vector<std::pair<std::string, std::string>> values;
    char name[256];
    unsigned char data[256];
    for (uint32_t index = 0;; ++index) {
        uint32_t nameSize = sizeof name;
        uint32_t dataSize = sizeof data;
        if (QorRegEnumValue(key, index, name, &nameSize, nullptr, nullptr, data, &dataSize) != 0) break;
        values.emplace_back(name, reinterpret_cast<char*>(data));
    }
    return values;
}

TEST_F(KeyTextTest, CreatingADeepKeyInAnEmptyHiveAppendsEachAncestor)
{
    QorHKEY key = Create(QorHKEY_CURRENT_USER, "A\\B\\C");
    ASSERT_NE(key, nullptr);
    // Each missing ancestor gets its own header with a leading backslash, written from the root
    // down.
    EXPECT_EQ(Hive(), "[\\A]\n[\\A\\B]\n[\\A\\B\\C]\n");
    // Lower case and a trailing backslash still name the existing key \A\B.
    Create(QorHKEY_CURRENT_USER, "a\\b\\");
    EXPECT_EQ(Hive(), "[\\A]\n[\\A\\B]\n[\\A\\B\\C]\n") << "an existing key, any case, changes nothing";
}

TEST_F(KeyTextTest, NewSubkeyStandsAfterParentValuesAndBeforeOlderSubkeys)
{
    WriteHive("[\\A]\nv=1\n[\\A\\C]\n[\\Z]\n");
    QorHKEY a = Open(QorHKEY_CURRENT_USER, "A");
    Create(a, "B");
    // B goes after v=1, the last value line of \A, and ahead of \A\C; enumeration then follows
    // this text order.
    EXPECT_EQ(Hive(), "[\\A]\nv=1\n[\\A\\B]\n[\\A\\C]\n[\\Z]\n");
    EXPECT_EQ(SubkeysOf(a), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(SubkeysOf(QorHKEY_CURRENT_USER), (std::vector<std::string>{"A", "Z"}));
}

TEST_F(KeyTextTest, ValuesSetLaterStandAboveEarlierOnesAndReplaceInPlace)
{
    QorHKEY key = Create(QorHKEY_CURRENT_USER, "Software\\Example");
    ASSERT_EQ(SetNumber(key, "Mode", 2), 0);
    ASSERT_EQ(SetString(key, "Folder", "D:\\Lists"), 0);
    // Folder was set second yet stands above Mode, because each new value goes straight below the
    // header.
    EXPECT_EQ(Hive(), "[\\Software]\n[\\Software\\Example]\nFolder=D:\\Lists\nMode=2\n");
    // MODE matches Mode, so that line is rewritten where it stands: the stored spelling of the
    // name stays, and only the value grows to the longer text.
    ASSERT_EQ(SetString(key, "MODE", "longer text"), 0);
    ASSERT_EQ(SetString(key, "", "default"), 0);
    EXPECT_EQ(Hive(),
              "[\\Software]\n[\\Software\\Example]\n=default\nFolder=D:\\Lists\nMode=longer text\n");
    EXPECT_EQ(ValuesOf(key), (std::vector<std::pair<std::string, std::string>>{
                                 {"", "default"}, {"Folder", "D:\\Lists"}, {"Mode", "longer text"}}));
}

TEST_F(KeyTextTest, CrLfLinesCommentsAndTextAfterTheHeader)
{
    // In this text, x=1 follows the header on the header's own line, ;c=2 is a comment, " ;a=b" is
    // a value whose name starts with a blank, plain line has no equal sign, and a =3 names "a ".
    WriteHive("[\\A]x=1\r\n;c=2\r\n ;a=b\r\nplain line\r\nMode=2\r\na =3\r\n[\\B]\r\n");
    QorHKEY a = Open(QorHKEY_CURRENT_USER, "A");
    EXPECT_EQ(QueryNumber(a, "Mode"), 2u);
    EXPECT_EQ(QueryString(a, "Mode"), "2") << "one trailing CR is dropped when read";
    EXPECT_EQ(QueryString(a, "x"), "1");
    EXPECT_EQ(QueryString(a, "c"), std::nullopt) << "comment";
    EXPECT_EQ(QueryString(a, " ;a"), "b");
    EXPECT_EQ(QueryString(a, "a"), std::nullopt) << "the name is 'a ' with its blank";
    // Unlike the queries above, enumeration returns each value with its CR.
    EXPECT_EQ(ValuesOf(a), (std::vector<std::pair<std::string, std::string>>{
                               {"x", "1\r"}, {" ;a", "b\r"}, {"Mode", "2\r"}, {"a ", "3\r"}}));
    ASSERT_EQ(SetString(a, "Mode", "7"), 0);
    ASSERT_EQ(SetString(a, "new", "v"), 0);
    // The replaced Mode line and the new line both end in a bare LF, and the new line goes after
    // the header's first line, which holds x=1.
    EXPECT_EQ(Hive(), "[\\A]x=1\r\nnew=v\n;c=2\r\n ;a=b\r\nplain line\r\nMode=7\na =3\r\n[\\B]\r\n");
    QorHKEY b = Open(QorHKEY_CURRENT_USER, "b");
    EXPECT_NE(b, nullptr) << "header ending in CR LF, found in any case";
}

TEST_F(KeyTextTest, TextWithoutFinalLineFeedGetsOneBeforeAnAppendedLine)
{
    // Neither text ends in a LF: the first gets a header appended, and the second, whose header
    // line also holds y=2, gets a value.
    WriteHive("[\\A]\nv=1");
    Close(Create(QorHKEY_CURRENT_USER, "B"));
    EXPECT_EQ(Hive(), "[\\A]\nv=1\n[\\B]\n");
    WriteHive("[\\A]y=2");
    QorHKEY a = Open(QorHKEY_CURRENT_USER, "A");
    ASSERT_EQ(SetString(a, "x", "1"), 0);
    EXPECT_EQ(Hive(), "[\\A]y=2\nx=1\n");
    EXPECT_EQ(QueryString(a, "y"), "2");
}

TEST_F(KeyTextTest, ANewValueNeverLandsBelowTheNextKeysHeader)
{
    // Both headers share one line; the set splits them so that x=1 belongs to \A.
    WriteHive("[\\A][\\B]\nb=1\n");
    QorHKEY a = Open(QorHKEY_CURRENT_USER, "A");
    ASSERT_EQ(SetString(a, "x", "1"), 0);
    EXPECT_EQ(Hive(), "[\\A]\nx=1\n[\\B]\nb=1\n");
    EXPECT_EQ(QueryString(a, "x"), "1");
}

TEST_F(KeyTextTest, BytesBeyondAsciiCompareExactly)
{
    // Narrow names such as the code page 1251 "\xCA\xEB\xFE\xF7" (a Ukrainian
    // word with a capital first letter): only A to Z fold.
    Close(Create(QorHKEY_CURRENT_USER, "Soft\\\xCA\xEB\xFE\xF7"));
    // ASCII letters fold, so SOFT opens Soft.
    Close(Open(QorHKEY_CURRENT_USER, "SOFT\\\xCA\xEB\xFE\xF7"));
    QorHKEY other = nullptr;
    // Each of these two names differs from the stored one only in bit 0x20 of one byte beyond
    // ASCII, and each open fails with -1.
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "Soft\\\xEA\xEB\xFE\xF7", 0,
                              QOR_KEY_ALL_ACCESS, &other),
              -1);
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "Soft\\\xCA\xEB\xFE\xD7", 0,
                              QOR_KEY_ALL_ACCESS, &other),
              -1);
    EXPECT_EQ(Hive(), "[\\Soft]\n[\\Soft\\\xCA\xEB\xFE\xF7]\n");
}

TEST_F(KeyTextTest, AnEnumerationRestartsWhereverTheLastOneStopped)
{
    WriteHive("[\\A]\nx=0\n[\\P]\na=1\nb=2\nc=3\n[\\Q]\ny=4\n");
    QorHKEY p = Open(QorHKEY_CURRENT_USER, "P");
    const std::vector<std::pair<std::string, std::string>> all = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    EXPECT_EQ(ValuesOf(p), all);
    EXPECT_EQ(ValuesOf(p), all) << "after a whole run";
    char name[16];
    // The indices run 0, 1, then 0 again, 1 and 2: stepping back to 0 restarts the walk, and index
    // 2 still reaches c.
    for (uint32_t index : {0u, 1u, 0u, 1u, 2u}) {
        uint32_t nameSize = sizeof name;
        ASSERT_EQ(QorRegEnumValue(p, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 0);
    }
    EXPECT_STREQ(name, "c") << "a restart in the middle begins at the first value";
    uint32_t nameSize = sizeof name;
    // Index 3 is one past the last of three values and yields 259, not the -1 of a failed call.
    EXPECT_EQ(QorRegEnumValue(p, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 259);
}

TEST_F(KeyTextTest, OnlyTheFirstOfTwoEqualSectionsIsSeen)
{
    // The second header differs only in case; w, which only that section holds, is not found.
    WriteHive("[\\A]\nv=first\n[\\a]\nv=second\nw=2\n");
    QorHKEY a = Open(QorHKEY_CURRENT_USER, "A");
    EXPECT_EQ(QueryString(a, "v"), "first");
    EXPECT_EQ(QueryString(a, "w"), std::nullopt);
}

TEST_F(KeyTextTest, BracketedDataIsAHeaderToSubkeyScansButNotToValueLines)
{
    WriteHive("[\\A]\nv=[\\A\\x]\n");
    QorHKEY a = Open(QorHKEY_CURRENT_USER, "A");
    EXPECT_EQ(QueryString(a, "v"), "[\\A\\x]");
    EXPECT_EQ(SubkeysOf(a), (std::vector<std::string>{"x"}));
}

struct RemovalCase {
    const char* name;
    const char* hive;
    const char* subKey;
    const char* expected;  // null: the removal fails and the file stays
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

class RemovalTest : public HiveTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, RemovesTheFirstRunOfTheKeyAndItsDescendants)
{
    // Every case's hive holds a Keep section, so this open succeeds. The handle is taken with raw
    // calls, outside the fixture's list, and stays open across the removal.
    const RemovalCase& c = GetParam();
    WriteHive(c.hive);
    QorHKEY keep = nullptr;
    QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "Keep", 0, QOR_KEY_ALL_ACCESS, &keep);
    ASSERT_NE(keep, nullptr);
    int32_t result = QorRegDeleteKey(QorHKEY_CURRENT_USER, c.subKey);
    QorRegCloseKey(keep);
    if (c.expected) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Hive(), c.expected);
        QorHKEY removed = nullptr;
        EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, c.subKey, 0, QOR_KEY_READ, &removed), -1)
            << "the key is gone";
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(Hive(), c.hive);
    }
}

// In KeyWithDescendants, removing a\b takes [\A\B], its value and [\A\B\C], then stops at [\AB],
// which only shares a prefix, so [\A\D] after it stays too. OnlyTheFirstRun keeps a later [\A\B]
// because the run of \A ends at [\Keep]. An empty name removes every section and keeps only the
// text before the first header.
const RemovalCase removalCases[] = {
    {"KeyWithDescendants", "[\\Keep]\n[\\A]\n[\\A\\B]\nv=1\n[\\A\\B\\C]\n[\\AB]\n[\\A\\D]\n", "a\\b",
     "[\\Keep]\n[\\A]\n[\\AB]\n[\\A\\D]\n"},
    {"LastRunCutsTheText", "[\\Keep]\n[\\A]\nv=1\n[\\A\\B]\n", "A", "[\\Keep]\n"},
    {"OnlyTheFirstRun", "[\\A]\n[\\Keep]\n[\\A\\B]\n", "A", "[\\Keep]\n[\\A\\B]\n"},
    {"TrailingBackslash", "[\\Keep]\n[\\A]\n", "A\\", "[\\Keep]\n"},
    {"MissingKey", "[\\Keep]\n[\\A]\n", "B", nullptr},
    {"BracketsInsideAValueStayInTheirLine", "[\\Keep]\n[\\A]\nv=[x]\nw=1\n[\\B]\n", "A",
     "[\\Keep]\n[\\B]\n"},
    {"BracketsInsideAValueAreNoKeyToRemove", "[\\Keep]\nv=[\\A]\n[\\B]\n", "A", nullptr},
    {"ByteOrderMarkBeforeTheKey", "\xEF\xBB\xBF[\\A]\nv=1\n[\\A\\B]\n[\\Keep]\n", "A",
     "[\\Keep]\n"},
    {"BlanksBeforeTheKey", "[\\Keep]\n \t[\\A]\nv=1\n[\\A\\B]\n[\\C]\n", "A", "[\\Keep]\n[\\C]\n"},
    {"BlanksBeforeTheNextKey", "[\\Keep]\n[\\A]\n [\\C]\nw=1\n", "A", "[\\Keep]\n [\\C]\nw=1\n"},
    {"NextKeyOnTheSameLine", "[\\Keep]\n[\\A][\\C]\nw=1\n", "A", "[\\Keep]\n[\\C]\nw=1\n"},
    {"KeyFoundInsideAValueIsRefused", "[\\Keep]\nv=[\\A]\n[\\A]\n", "A", nullptr},
    {"KeyFoundInsideACommentIsRefused", "[\\Keep]\n; [\\A]\n[\\A]\n", "A", nullptr},
    {"EmptyNameBelowTheRootRemovesEveryKey", "; head\n[\\Keep]\n[\\A]\nv=1\n", "",
     "; head\n"},
};

// Each run is named by the case's name field.
INSTANTIATE_TEST_SUITE_P(Runs, RemovalTest, ::testing::ValuesIn(removalCases),
                         [](const auto& run) { return std::string(run.param.name); });

TEST_F(KeyTextTest, RestartingAfterEachRemovalVisitsEverySubkeyOnce)
{
    WriteHive("[\\P]\n[\\P\\a]\n[\\P\\a\\x]\n[\\P\\b]\n[\\P\\c]\nv=1\n");
    QorHKEY p = Open(QorHKEY_CURRENT_USER, "P");
    std::vector<std::string> visited;
    char name[16];
    // Index 0 is asked each time because each removal shifts the remaining subkeys up; removing a
    // also takes a\x, so x is never visited.
    while (QorRegEnumKey(p, 0, name, sizeof name) == 0) {
        visited.emplace_back(name);
        ASSERT_EQ(QorRegDeleteKey(p, name), 0);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Hive(), "[\\P]\n");
}

TEST_F(KeyTextTest, CursorsStayInsideTheTextWhenOtherHandlesShrinkIt)
{
    WriteHive("[\\P]\na=1\nb=2\n[\\P\\x]\n[\\P\\y]\n[\\Q]\n");
    QorHKEY p = Open(QorHKEY_CURRENT_USER, "P");
    char name[16];
    ASSERT_EQ(QorRegEnumKey(p, 0, name, sizeof name), 0);
    ASSERT_EQ(QorRegEnumKey(p, 1, name, sizeof name), 0);
    uint32_t nameSize = sizeof name;
    ASSERT_EQ(QorRegEnumValue(p, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(QorRegEnumValue(p, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 0);
    // Through the root handle, not p: p's cursors do not follow.
    ASSERT_EQ(QorRegDeleteKey(QorHKEY_CURRENT_USER, "Q"), 0);
    ASSERT_EQ(QorRegDeleteKey(QorHKEY_CURRENT_USER, "P\\x"), 0);
    ASSERT_EQ(QorRegDeleteKey(QorHKEY_CURRENT_USER, "P\\y"), 0);
    EXPECT_EQ(QorRegEnumKey(p, 1, name, sizeof name), 259);
    nameSize = sizeof name;
    EXPECT_EQ(QorRegEnumValue(p, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), 259);
    EXPECT_EQ(Hive(), "[\\P]\na=1\nb=2\n");
}

TEST_F(KeyTextTest, RemovingThroughTheEnumeratingHandleKeepsItsCursorsOnTheSameText)
{
    WriteHive("[\\P]\n[\\P\\a]\n[\\P\\b]\n[\\P\\c]\n[\\P\\d]\n");
    QorHKEY p = Open(QorHKEY_CURRENT_USER, "P");
    char name[16];
    ASSERT_EQ(QorRegEnumKey(p, 0, name, sizeof name), 0);
    ASSERT_EQ(QorRegEnumKey(p, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "b");
    // a stood before b, the cursor's last key, so index 1 now names c, the key after b.
    ASSERT_EQ(QorRegDeleteKey(p, "a"), 0) << "before the cursor: it moves back";
    ASSERT_EQ(QorRegEnumKey(p, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "c");
    ASSERT_EQ(QorRegDeleteKey(p, "c"), 0) << "the key just returned";
    ASSERT_EQ(QorRegEnumKey(p, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "d");
    EXPECT_EQ(QorRegEnumKey(p, 1, name, sizeof name), 259);
}

}  // namespace
}  // namespace qortest
