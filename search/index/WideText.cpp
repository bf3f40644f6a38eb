#include "search/index/WideText.h"

namespace tarnolix {

static_assert(sizeof(wchar_t) == sizeof(char32_t), "Lucene++ text is UTF-32 here");

QString fromWide(std::wstring_view text)
{
    const auto viaQt = [text] {
        return QString::fromUcs4(reinterpret_cast<const uint*>(text.data()), int(text.size()));
    };
    // Qt reads a leading U+FEFF as a byte-order mark and drops it.
    if (text.empty() || char32_t(text.front()) == 0xFEFF)
        return viaQt();
    QString out(int(text.size()), Qt::Uninitialized);
    QChar* to = out.data();
    for (const wchar_t c : text) {
        const auto code = char32_t(c);
        // Surrogates and characters beyond the plane: Qt pairs or replaces them.
        if (code >= 0xD800 && (code <= 0xDFFF || code > 0xFFFF))
            return viaQt();
        *to++ = QChar(char16_t(code));
    }
    return out;
}

} // namespace tarnolix
