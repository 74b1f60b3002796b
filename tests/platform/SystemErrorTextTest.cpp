// The system's wording of an error code: the text without its closing line
// break, and nothing for a code the system has no text for.

#include <varnok/platform/SystemErrorText.h>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using varnok::platform::SystemErrorText;

TEST(SystemErrorText, KnownCodesGiveOneTrimmedLine)
{
    for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_MOD_NOT_FOUND}}) {
        SCOPED_TRACE(code);
        const std::wstring text = SystemErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos);
        EXPECT_NE(text.back(), L' ');
    }
    EXPECT_NE(SystemErrorText(ERROR_FILE_NOT_FOUND), SystemErrorText(ERROR_ACCESS_DENIED));
}

TEST(SystemErrorText, UnknownCodeGivesNothing)
{
    EXPECT_EQ(SystemErrorText(0x2000BEEFu), std::wstring());
}

}  // namespace
