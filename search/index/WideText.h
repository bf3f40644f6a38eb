#pragma once
// Lucene++ keeps text as std::wstring, UTF-32 here. Qt's own conversion runs
// its UTF-32 codec (a byte-order look and a step per character), some
// hundreds of instructions even for a short code; the search records convert
// one such text per section, so text of the Basic Multilingual Plane is
// copied straight in and the rest takes Qt's way.

#include <QString>

#include <string_view>

namespace tarnolix {

// As QString::fromStdWString, null and empty alike.
QString fromWide(std::wstring_view text);

} // namespace tarnolix
