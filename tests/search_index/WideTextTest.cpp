#include "search/index/WideText.h"

#include <gtest/gtest.h>

#include <string>

using tarnolix::fromWide;

TEST(WideText, AsQtConvertsIt)
{
    const std::wstring cases[] = {
        L"",
        L"12.3.45",
        L"Бхагавад-гита",
        L"kṛṣṇa",
        L"कृष्ण",
        std::wstring(1, wchar_t(0x1F600)) + L"x",  // beyond the plane: a surrogate pair
        L"a" + std::wstring(1, wchar_t(0xD800)),   // a lone surrogate
        std::wstring(1, wchar_t(0xFEFF)) + L"bom", // a leading byte-order mark
        L"in" + std::wstring(1, wchar_t(0xFEFF)),  // one inside the text
        std::wstring(1, wchar_t(0xFFFF)),
        L"x" + std::wstring(1, wchar_t(0x110000)), // no character at all
        std::wstring(L"a\0b", 3),
    };
    for (const std::wstring& text : cases) {
        const QString expected = QString::fromStdWString(text);
        const QString got = fromWide(text);
        EXPECT_EQ(got, expected) << expected.toStdString();
        EXPECT_EQ(got.isNull(), expected.isNull());
        EXPECT_EQ(got.size(), expected.size());
    }
}
