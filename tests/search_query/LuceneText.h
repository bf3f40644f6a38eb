#pragma once
// Lucene++'s wide strings as UTF-8, for failure messages and comparisons.

#include <LuceneHeaders.h>

#include <string>

inline std::string utf8(const Lucene::String& text)
{
    return Lucene::StringUtils::toUTF8(text);
}
