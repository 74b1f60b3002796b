// Qor driven from C code, and the version the library reports.
#include "c_example.h"
#include "hive_fixture.h"

#include <cstdio>
#include <string>

namespace qortest {
namespace {

using CExampleTest = HiveTest;

TEST_F(CExampleTest, StoresAndReadsANumberFromC)
{
    uint32_t mode = 0;
    // The C code creates Software as its own section before Software\Example.
    ASSERT_EQ(qor_c_example(&mode), QOR_SUCCESS);
    EXPECT_EQ(mode, 2u);
    // The number 2 is stored as the text "2".
    EXPECT_EQ(Hive(), "[\\Software]\n[\\Software\\Example]\nMode=2\n");
}

TEST(VersionTest, LibraryAndHeaderAgree)
{
    EXPECT_EQ(qor_c_version_matches(), 1);
    EXPECT_STREQ(QorVersion(), QOR_VERSION);
    int major = -1, minor = -1, patch = -1;
    ASSERT_EQ(std::sscanf(QOR_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    // The number packs the parts, so 1.2.3 would be 1002003.
    EXPECT_EQ(major * 1000000 + minor * 1000 + patch, QOR_VERSION_NUMBER);
}

}  // namespace
}  // namespace qortest
