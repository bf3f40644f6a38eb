#pragma once
// The private-use letters of the library's Russian text, gathered from where
// the program uses them: the converter's "Cyrillic (Russian)" column and the
// search folding table. Each comes with the spelling its glyph draws: the
// letter converted to Cyrillic IAST (a Cyrillic letter and combining marks).

#include "core/TarnolixConstants.h"
#include "core/TextNormalization.h"
#include "tabs/ConverterPageStatus.h"
#include "tabs/ConverterTables.h"

#include <QChar>
#include <QHash>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tarnolix::test {

struct PrivateUseLetter
{
    char16_t code;
    QString spelling; // base letter and marks
};

inline std::vector<PrivateUseLetter> libraryPrivateUseLetters()
{
    std::map<char16_t, QString> letters;
    const ConverterPageStatus converter;
    for (const QString& cell : converter::longTable(converter::CyrillicRussian)->cells()) {
        for (const QChar c : cell) {
            if (c.category() == QChar::Other_PrivateUse)
                letters[c.unicode()] =
                    converter.convert(QString(c), converter::CyrillicRussian, converter::CyrillicIast, false);
        }
    }
    // The folding table reads two more as plain л and м; their marks are those
    // of the only Cyrillic IAST letters on л and м that the converter's scheme
    // writes with no character of its own: ḹ and ṃ.
    const QHash<char16_t, QString> foldingMarks = {{0xF107, QStringLiteral("\u0323\u0304")},
                                                   {0xF10D, QStringLiteral("\u0323")}};
    for (uint unit = 0xE000; unit <= 0xF8FF; ++unit) {
        const QString letter{QChar(char16_t(unit))};
        const QString folded = icuToQString(toIcuString(TarnolixConstants::Russian, letter));
        if (folded == letter || letters.count(char16_t(unit)))
            continue;
        EXPECT_TRUE(foldingMarks.contains(char16_t(unit))) << "no spelling known for U+" << std::hex << unit;
        letters[char16_t(unit)] = folded + foldingMarks.value(char16_t(unit));
    }
    std::vector<PrivateUseLetter> out;
    for (const auto& [code, spelling] : letters)
        out.push_back({code, spelling});
    return out;
}

} // namespace tarnolix::test
