// The transliteration converter: its roads between the seven schemes with
// their fix-ups, every IAST letter of its tables into every other scheme and
// back, the failures the page shows, ties settled by table order, and one
// allocation per conversion.
#include "app/Tarnolix.h"
#include "tabs/ConverterPageStatus.h"
#include "tabs/ConverterTables.h"
#include "tabs/TabStatus.h"
#include "tabs/TabWebChannel.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/HeapBytes.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstddef>
#include <map>

// Counts the calls to malloc and realloc on a thread that asked for it:
// QString's buffers come from there. Not under AddressSanitizer, which owns
// the allocator.
#ifndef TARNOLIX_TEST_ASAN
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);

namespace {
thread_local bool t_countAllocations = false;
thread_local int t_allocations = 0;
} // namespace

extern "C" void* malloc(std::size_t size) noexcept
{
    if (t_countAllocations)
        ++t_allocations;
    return __libc_malloc(size);
}

extern "C" void* realloc(void* pointer, std::size_t size) noexcept
{
    if (t_countAllocations)
        ++t_allocations;
    return __libc_realloc(pointer, size);
}
#endif

namespace {

using namespace tarnolix::test;
using converter::Balaram;
using converter::CyrillicIast;
using converter::CyrillicRussian;
using converter::CyrillicUkrainian;
using converter::HarvardKyoto;
using converter::Iast;
using converter::Velthuis;

// The text with every unit outside ASCII as U+XXXX, for failure messages.
std::string units(const QString& text)
{
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out += char(c.unicode());
        else
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().toStdString();
    }
    return out;
}

QString u(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// A text, the two schemes, the check box and the result.
struct Case
{
    const char16_t* text;
    int source;
    int target;
    bool useM;
    const char16_t* expected;
};

template <std::size_t N>
void expectConversions(const Case (&cases)[N])
{
    ConverterPageStatus converter;
    for (const Case& c : cases) {
        const QString text = u(c.text);
        SCOPED_TRACE(units(text) + " " + std::to_string(c.source) + " -> " + std::to_string(c.target) +
                     (c.useM ? " useM" : ""));
        EXPECT_EQ(units(converter.convert(text, c.source, c.target, c.useM)), units(u(c.expected)));
    }
}

TEST(Converter, RoadsBetweenTheSchemes)
{
    const Case cases[] = {
        // Harvard-Kyoto: a lower-case text through the short tables, one with
        // capitals through its lower-case form and the long tables.
        {u"v\u1E5B\u1E63\u1E47i", Iast, HarvardKyoto, false, u"vRSNi"},
        {u"V\u1E5B\u1E63\u1E47i", Iast, HarvardKyoto, false, u"vRSNi"},
        // The longest entry wins.
        {u".rr", Velthuis, Iast, false, u"\u1E5D"},
        {u"RR", HarvardKyoto, Iast, false, u"\u1E5D"},
        {u"R", HarvardKyoto, Iast, false, u"\u1E5B"},
        {u"kRSNa", HarvardKyoto, Iast, false, u"k\u1E5B\u1E63\u1E47a"},
        // Harvard-Kyoto as the source ends in lower case.
        {u"Ka", HarvardKyoto, Iast, false, u"ka"},
        // J: "ДЖ" alone or before a capital, "Дж" before a small letter.
        {u"J", Iast, CyrillicRussian, false, u"\u0414\u0416"},
        {u"JA", Iast, CyrillicRussian, false, u"\u0414\u0416\u0410"},
        {u"Jaya", Iast, CyrillicRussian, false, u"\u0414\u0436\u0430\u0439\u0430"},
        {u"J", Iast, CyrillicUkrainian, false, u"\u0414\u0416"},
        // е at the start of the text, a line or a word is э; after a tab it stays.
        {u"ekam eva", Iast, CyrillicRussian, false, u"\u044D\u043A\u0430\u043C \u044D\u0432\u0430"},
        {u"ekam\teva", Iast, CyrillicRussian, false, u"\u044D\u043A\u0430\u043C\t\u0435\u0432\u0430"},
        {u"Eka\neva", Iast, CyrillicRussian, false, u"\u042D\u043A\u0430\n\u044D\u0432\u0430"},
        // ... and back: the Latin e, or the Ukrainian е.
        {u"\u044D", CyrillicRussian, Iast, false, u"e"},
        {u"\u042D\u043A\u0430", CyrillicRussian, Balaram, false, u"Eka"},
        {u"\u044D", CyrillicRussian, CyrillicUkrainian, false, u"\u0435"},
        {u"\u042D", CyrillicRussian, CyrillicUkrainian, false, u"\u0415"},
        // Ukrainian aspirates: h after an aspirable consonant is "г".
        {u"kh", Iast, CyrillicUkrainian, false, u"\u043A\u0433"},
        {u"gh", Iast, CyrillicUkrainian, false, u"\u0491\u0433"},
        {u"\u043A\u0433", CyrillicUkrainian, Iast, false, u"kh"},
        {u"\u0491\u0433", CyrillicUkrainian, Iast, false, u"gh"},
        {u"\u043A\u0433", CyrillicUkrainian, CyrillicRussian, false, u"\u043A\u0445"},
        {u"\u041A\u0413", CyrillicUkrainian, CyrillicRussian, false, u"\u041A\u0425"},
        // ґг was left "гг": the Russian fix-up looks at the letter the table
        // has already written.
        {u"\u0491\u0433", CyrillicUkrainian, CyrillicRussian, false, u"\u0433\u0445"},
        {u"\u0490\u0413", CyrillicUkrainian, CyrillicRussian, false, u"\u0413\u0425"},
        {u"\u0491\u0433\u0430\u0440\u0443\u0434\u0430", CyrillicUkrainian, CyrillicRussian, false,
         u"\u0433\u0445\u0430\u0440\u0443\u0434\u0430"},
        // The aspirate rule looks at one character: ṭh and ḍh stay т̣х and
        // д̣х in Ukrainian, and come back as they went.
        {u"\u1E6Dh", Iast, CyrillicUkrainian, false, u"\u0442\u0323\u0445"},
        {u"\u1E0Dh", Iast, CyrillicUkrainian, false, u"\u0434\u0323\u0445"},
        {u"\u0442\u0323\u0445", CyrillicUkrainian, Iast, false, u"\u1E6Dh"},
        {u"\u0434\u0323\u0445", CyrillicUkrainian, Iast, false, u"\u1E0Dh"},
        {u"\u0442\u0323\u0445", CyrillicUkrainian, CyrillicRussian, false, u"\uF119\u0445"},
        // Cyrillic IAST (Russian) through the pair table.
        {u"sa\u1E41sk\u1E5Bta", Iast, CyrillicIast, true, u"\u0441\u0430\u043C\u0323\u0441\u043A\u0440\u0323\u0442\u0430"},
        {u"sa\u1E41sk\u1E5Bta", Iast, CyrillicIast, false, u"\u0441\u0430\u043C\u0307\u0441\u043A\u0440\u0323\u0442\u0430"},
        {u"\u1E5A\u1E63abha", Iast, CyrillicIast, false, u"\u0420\u0323\u0448\u0323\u0430\u0431\u0445\u0430"},
        {u"KH", Iast, CyrillicIast, false, u"\u041A\u0425"},
        {u"Kh", Iast, CyrillicIast, false, u"\u041A\u0445"},
        {u"\u1E6Dh jh", Iast, CyrillicIast, false, u"\u0442\u0323\u0445 \u0434\u0436\u0445"},
        {u"f q w x z", Iast, CyrillicIast, false, u"f q w x z"},
        {u"ekam\teva", Iast, CyrillicIast, false, u"\u044D\u043A\u0430\u043C\t\u044D\u0432\u0430"},
        {u"\u044D \u0435", CyrillicIast, Iast, false, u"e e"},
        // A decomposed ṝ is the same key as the precomposed one.
        {u"\u1E5B\u0304", Iast, CyrillicIast, false, u"\u0440\u0323\u0304"},
        {u"\u0438\u0304", CyrillicIast, Iast, false, u"\u012B"},
        {u"\u043C\u0307", CyrillicIast, Iast, true, u"\u1E43"},
        // One capital J: the case of what follows decides, as in Russian
        // Cyrillic (it gave "ДЖайа").
        {u"Jaya", Iast, CyrillicIast, false, u"\u0414\u0436\u0430\u0439\u0430"},
        {u"JAYA", Iast, CyrillicIast, false, u"\u0414\u0416\u0410\u0419\u0410"},
        {u"J", Iast, CyrillicIast, false, u"\u0414\u0416"},
        {u"\u0414\u0436\u0430\u0439\u0430", CyrillicIast, Iast, false, u"Jaya"},
        // Through IAST on both sides.
        {u"k\u00E5\u00F1\u00EBa", Balaram, CyrillicIast, false, u"\u043A\u0440\u0323\u0448\u0323\u043D\u0323\u0430"},
        {u"\u043A\u0440\u0323\u0448\u0323\u043D\u0323\u0430", CyrillicIast, Velthuis, false, u"k.r.s.na"},
        // useM changes the Latin anusvara when there is one, else the Cyrillic.
        {u"\u00E0 \u043C\u0307", Balaram, Iast, true, u"\u1E43 \u043C\u0307"},
        {u"\u1E41", Iast, CyrillicUkrainian, true, u"\u043C\u0323"},
        {u"\u1E41", Iast, CyrillicRussian, true, u"\uF109"},
        // р̣̄ with its dot below first matches ṛ; the macron is copied after it.
        {u"\u0440\u0323\u0304", CyrillicUkrainian, Iast, false, u"\u1E5B\u0304"},
        {u"\u0440\u0304\u0323", CyrillicUkrainian, Iast, false, u"\u1E5D"},
        // Equal schemes return the text, also numbers of no scheme.
        {u"k\u1E5B\u1E63\u1E47a <b>", Iast, Iast, false, u"k\u1E5B\u1E63\u1E47a <b>"},
        {u"x", 0, 0, false, u"x"},
        {u"x", 9, 9, true, u"x"},
        // What no table covers is copied, also outside the BMP; the lower-case
        // road lowers it too.
        {u"k\u1E5B\u1E63\u1E47a \u2014 1.1 \U0001D538", Iast, CyrillicRussian, false,
         u"\u043A\uF115\u0448\uF111\u0430 \u2014 1.1 \U0001D538"},
        {u"\u0100\U00010400", Iast, HarvardKyoto, false, u"A\U00010428"},
        {u"", Iast, CyrillicRussian, false, u""},
        {u"", Iast, CyrillicIast, false, u""},
    };
    expectConversions(cases);
}

// What each IAST letter of the tables becomes in the other schemes.
struct Letter
{
    const char16_t* iast;
    const char16_t* balaram;
    const char16_t* velthuis;
    const char16_t* harvardKyoto;
    const char16_t* russian;
    const char16_t* ukrainian;
    const char16_t* cyrillicIast;
};

const Letter kLetters[] = {
    {u"\u0101", u"\u00E4", u"aa", u"A", u"\uF101", u"\u0101", u"\u0430\u0304"},
    {u"\u012B", u"\u00E9", u"ii", u"I", u"\uF121", u"\u012B", u"\u0438\u0304"},
    {u"\u016B", u"\u00FC", u"uu", u"U", u"\uF11F", u"\u04EF", u"\u0443\u0304"},
    {u"\u1E37", u"\u00FF", u".l", u"lR", u"\uF105", u"\u043B\u0323", u"\u043B\u0323"},
    {u"\u1E5D", u"\u00E8", u".rr", u"RR", u"\uF117", u"\u0440\u0304\u0323", u"\u0440\u0323\u0304"},
    {u"\u1E5B", u"\u00E5", u".r", u"R", u"\uF115", u"\u0440\u0323", u"\u0440\u0323"},
    {u"\u1E63", u"\u00F1", u".s", u"S", u"\u0448", u"\u0448", u"\u0448\u0323"},
    {u"\u1E45", u"\u00EC", u"\"n", u"G", u"\uF10F", u"\u043D\u0307", u"\u043D\u0307"},
    {u"\u00F1", u"\u00EF", u"~n", u"J", u"\uF113", u"\u043D\u0303", u"\u043D\u0303"},
    {u"\u1E6D", u"\u00F6", u".t", u"T", u"\uF119", u"\u0442\u0323", u"\u0442\u0323"},
    {u"\u1E0D", u"\u00F2", u".d", u"D", u"\uF103", u"\u0434\u0323", u"\u0434\u0323"},
    {u"\u1E47", u"\u00EB", u".n", u"N", u"\uF111", u"\u043D\u0323", u"\u043D\u0323"},
    {u"\u015B", u"\u00E7", u"\"s", u"z", u"\uF11D", u"\u0448\u0301", u"\u0448\u0301"},
    {u"\u1E25", u"\u00F9", u".h", u"H", u"\uF11B", u"\u0445\u0323", u"\u0445\u0323"},
    {u"\u1E41", u"\u00E0", u".m", u"M", u"\uF109", u"\u043C\u0307", u"\u043C\u0307"},
    {u"\u0100", u"\u00C4", u"AA", u"A", u"\uF50E", u"\u0100", u"\u0410\u0304"},
    {u"\u012A", u"\u00C9", u"II", u"I", u"\uF120", u"\u012A", u"\u0418\u0304"},
    {u"\u016A", u"\u00DC", u"UU", u"U", u"\uF11E", u"\u04EE", u"\u0423\u0304"},
    {u"\u1E36", u"\u0178", u".L", u"lR", u"\uF104", u"\u041B\u0323", u"\u041B\u0323"},
    {u"\u1E5C", u"\u00C8", u".RR", u"RR", u"\uF116", u"\u0420\u0304\u0323", u"\u0420\u0323\u0304"},
    {u"\u1E5A", u"\u00C5", u".R", u"R", u"\uF114", u"\u0420\u0323", u"\u0420\u0323"},
    {u"\u1E62", u"\u00D1", u".S", u"S", u"\u0428", u"\u0428", u"\u0428\u0323"},
    {u"\u1E44", u"\u00CC", u"\"N", u"G", u"\uF10E", u"\u041D\u0307", u"\u041D\u0307"},
    {u"\u00D1", u"\u00CF", u"~N", u"J", u"\uF112", u"\u041D\u0303", u"\u041D\u0303"},
    {u"\u1E6C", u"\u00D6", u".T", u"T", u"\uF118", u"\u0422\u0323", u"\u0422\u0323"},
    {u"\u1E0C", u"\u00D2", u".D", u"D", u"\uF102", u"\u0414\u0323", u"\u0414\u0323"},
    {u"\u1E46", u"\u00CB", u".N", u"N", u"\uF110", u"\u041D\u0323", u"\u041D\u0323"},
    {u"\u015A", u"\u00C7", u"\"S", u"z", u"\uF11C", u"\u0428\u0301", u"\u0428\u0301"},
    {u"\u1E24", u"\u00D9", u".H", u"H", u"\uF11A", u"\u0425\u0323", u"\u0425\u0323"},
    {u"\u1E40", u"\u00C0", u".M", u"M", u"\uF108", u"\u041C\u0307", u"\u041C\u0307"},
    // The plain letters: the romanisations keep them (Harvard-Kyoto in lower
    // case); a lone J is "ДЖ", a lone e "э".
    {u"a", u"a", u"a", u"a", u"\u0430", u"\u0430", u"\u0430"},
    {u"b", u"b", u"b", u"b", u"\u0431", u"\u0431", u"\u0431"},
    {u"c", u"c", u"c", u"c", u"\u0447", u"\u0447", u"\u0447"},
    {u"j", u"j", u"j", u"j", u"\u0434\u0436", u"\u0434\u0436", u"\u0434\u0436"},
    {u"d", u"d", u"d", u"d", u"\u0434", u"\u0434", u"\u0434"},
    {u"e", u"e", u"e", u"e", u"\u044D", u"\u0435", u"\u044D"},
    {u"g", u"g", u"g", u"g", u"\u0433", u"\u0491", u"\u0433"},
    {u"h", u"h", u"h", u"h", u"\u0445", u"\u0445", u"\u0445"},
    {u"i", u"i", u"i", u"i", u"\u0438", u"\u0456", u"\u0438"},
    {u"k", u"k", u"k", u"k", u"\u043A", u"\u043A", u"\u043A"},
    {u"l", u"l", u"l", u"l", u"\u043B", u"\u043B", u"\u043B"},
    {u"m", u"m", u"m", u"m", u"\u043C", u"\u043C", u"\u043C"},
    {u"n", u"n", u"n", u"n", u"\u043D", u"\u043D", u"\u043D"},
    {u"o", u"o", u"o", u"o", u"\u043E", u"\u043E", u"\u043E"},
    {u"p", u"p", u"p", u"p", u"\u043F", u"\u043F", u"\u043F"},
    {u"r", u"r", u"r", u"r", u"\u0440", u"\u0440", u"\u0440"},
    {u"s", u"s", u"s", u"s", u"\u0441", u"\u0441", u"\u0441"},
    {u"t", u"t", u"t", u"t", u"\u0442", u"\u0442", u"\u0442"},
    {u"u", u"u", u"u", u"u", u"\u0443", u"\u0443", u"\u0443"},
    {u"v", u"v", u"v", u"v", u"\u0432", u"\u0432", u"\u0432"},
    {u"y", u"y", u"y", u"y", u"\u0439", u"\u0439", u"\u0439"},
    {u"A", u"A", u"A", u"a", u"\u0410", u"\u0410", u"\u0410"},
    {u"B", u"B", u"B", u"b", u"\u0411", u"\u0411", u"\u0411"},
    {u"C", u"C", u"C", u"c", u"\u0427", u"\u0427", u"\u0427"},
    {u"J", u"J", u"J", u"j", u"\u0414\u0416", u"\u0414\u0416", u"\u0414\u0416"},
    {u"D", u"D", u"D", u"d", u"\u0414", u"\u0414", u"\u0414"},
    {u"E", u"E", u"E", u"e", u"\u042D", u"\u0415", u"\u042D"},
    {u"G", u"G", u"G", u"g", u"\u0413", u"\u0490", u"\u0413"},
    {u"H", u"H", u"H", u"h", u"\u0425", u"\u0425", u"\u0425"},
    {u"I", u"I", u"I", u"i", u"\u0418", u"\u0406", u"\u0418"},
    {u"K", u"K", u"K", u"k", u"\u041A", u"\u041A", u"\u041A"},
    {u"L", u"L", u"L", u"l", u"\u041B", u"\u041B", u"\u041B"},
    {u"M", u"M", u"M", u"m", u"\u041C", u"\u041C", u"\u041C"},
    {u"N", u"N", u"N", u"n", u"\u041D", u"\u041D", u"\u041D"},
    {u"O", u"O", u"O", u"o", u"\u041E", u"\u041E", u"\u041E"},
    {u"P", u"P", u"P", u"p", u"\u041F", u"\u041F", u"\u041F"},
    {u"R", u"R", u"R", u"r", u"\u0420", u"\u0420", u"\u0420"},
    {u"S", u"S", u"S", u"s", u"\u0421", u"\u0421", u"\u0421"},
    {u"T", u"T", u"T", u"t", u"\u0422", u"\u0422", u"\u0422"},
    {u"U", u"U", u"U", u"u", u"\u0423", u"\u0423", u"\u0423"},
    {u"V", u"V", u"V", u"v", u"\u0412", u"\u0412", u"\u0412"},
    {u"Y", u"Y", u"Y", u"y", u"\u0419", u"\u0419", u"\u0419"},
};

// Each IAST cell of the short and the long tables, alone, into every other
// scheme and back: a mistyped cell of any column shows here by its row.
TEST(Converter, EveryIastLetterOfTheTablesIntoEveryScheme)
{
    std::map<QString, const Letter*> letters;
    for (const Letter& letter : kLetters)
        letters[u(letter.iast)] = &letter;

    ConverterPageStatus converter;
    const auto walk = [&](const converter::LetterTable& table, const char* name) {
        for (int row = 0; row < table.size(); ++row) {
            const QString cell = table.cell(row);
            SCOPED_TRACE(std::string(name) + " row " + std::to_string(row + 1) + ": " + units(cell));
            const auto found = letters.find(cell);
            ASSERT_NE(found, letters.end()) << "no such IAST letter";
            const Letter& letter = *found->second;
            const std::pair<int, const char16_t*> targets[] = {
                {Balaram, letter.balaram},        {Velthuis, letter.velthuis},
                {HarvardKyoto, letter.harvardKyoto}, {CyrillicRussian, letter.russian},
                {CyrillicUkrainian, letter.ukrainian}, {CyrillicIast, letter.cyrillicIast},
            };
            for (const auto& [scheme, expected] : targets) {
                SCOPED_TRACE(scheme);
                const QString converted = converter.convert(cell, Iast, scheme, false);
                EXPECT_EQ(units(converted), units(u(expected)));
                // Harvard-Kyoto has no capitals of its own.
                if (scheme != HarvardKyoto || cell == cell.toLower()) {
                    EXPECT_EQ(units(converter.convert(converted, scheme, Iast, false)), units(cell)) << "back";
                }
            }
        }
    };
    walk(*converter::shortTable(Iast), "short");
    walk(*converter::longTable(Iast), "long");
    EXPECT_EQ(converter::shortTable(Iast)->size(), 30);
    EXPECT_EQ(converter::longTable(Iast)->size(), 73);
}

// Standard IAST writes the anusvara with the dot below: "ṃ" converts as the
// tables' "ṁ" does, out of IAST and out of Cyrillic IAST (which gives "ṃ" for
// "м̣"), and the check box still only chooses how the result writes it.
TEST(Converter, TheAnusvaraWithTheDotBelowReadsAsTheTablesAnusvara)
{
    const Case cases[] = {
        {u"sa\u1E43sk\u1E5Btam", Iast, HarvardKyoto, false, u"saMskRtam"},
        {u"SA\u1E42SK\u1E5ATAM", Iast, HarvardKyoto, false, u"saMskRtam"},
        {u"sa\u1E43sk\u1E5Btam", Iast, Velthuis, false, u"sa.msk.rtam"},
        {u"sa\u1E43sk\u1E5Btam", Iast, Balaram, false, u"sa\u00E0sk\u00E5tam"},
        {u"\u1E43 \u1E42", Iast, CyrillicRussian, false, u"\uF109 \uF108"},
        {u"\u1E43 \u1E42", Iast, CyrillicRussian, true, u"\uF109 \uF108"},
        {u"\u1E43 \u1E42", Iast, CyrillicUkrainian, false, u"\u043C\u0307 \u041C\u0307"},
        {u"\u1E43 \u1E42", Iast, CyrillicUkrainian, true, u"\u043C\u0323 \u041C\u0323"},
        // The pair table has "ṃ" of its own: "м̣" with or without the check box.
        {u"\u1E43 \u1E41", Iast, CyrillicIast, false, u"\u043C\u0323 \u043C\u0307"},
        {u"\u0441\u0430\u043C\u0323\u0441\u043A\u0440\u0323\u0442\u0430", CyrillicIast, HarvardKyoto, false,
         u"saMskRta"},
        {u"\u0441\u0430\u043C\u0323", CyrillicIast, CyrillicRussian, false, u"\u0441\u0430\uF109"},
        {u"\u0441\u0430\u043C\u0323", CyrillicIast, Iast, false, u"sa\u1E43"},
        {u"\u0441\u0430\u043C\u0307", CyrillicIast, Iast, true, u"sa\u1E43"},
        // Only IAST reads it so: in Balaram it is no letter of the table.
        {u"\u1E43", Balaram, Iast, false, u"\u1E43"},
    };
    expectConversions(cases);

    // Into every scheme, with and without the check box, exactly as "ṁ".
    ConverterPageStatus converter;
    for (const int target : {Balaram, Velthuis, HarvardKyoto, CyrillicRussian, CyrillicUkrainian}) {
        for (const bool useM : {false, true}) {
            SCOPED_TRACE(std::to_string(target) + (useM ? " useM" : ""));
            EXPECT_EQ(units(converter.convert(u(u"Sa\u1E43s\u1E42 \u1E43"), Iast, target, useM)),
                      units(converter.convert(u(u"Sa\u1E41s\u1E40 \u1E41"), Iast, target, useM)));
        }
    }
}

// A letter typed decomposed (a and a combining macron, r and a dot below)
// converts as its composed letter does, from every scheme; a cell the tables
// write decomposed matches as written; what no cell holds stays as written.
TEST(Converter, DecomposedLettersConvertAsTheirComposedLetters)
{
    const auto nfd = [](const QString& text) { return text.normalized(QString::NormalizationForm_D); };
    const auto nfc = [](const QString& text) { return text.normalized(QString::NormalizationForm_C); };
    ConverterPageStatus converter;
    int decomposed = 0;
    for (int source = Balaram; source <= CyrillicUkrainian; ++source) {
        for (const converter::LetterTable* table : {converter::shortTable(source), converter::longTable(source)}) {
            if (!table)
                continue;
            for (const QString& cell : table->cells()) {
                // The Ukrainian р̣̄ puts its macron first: its canonical order
                // is another spelling, which the tables read as р̣ and a macron.
                if (nfd(cell) == cell || nfc(cell) != cell)
                    continue;
                ++decomposed;
                for (int target = Balaram; target <= CyrillicIast; ++target) {
                    if (target == source)
                        continue;
                    for (const bool useM : {false, true}) {
                        const QString word = QStringLiteral("ka") + cell + QStringLiteral(" ") + cell.toUpper();
                        SCOPED_TRACE(units(word) + " " + std::to_string(source) + " -> " + std::to_string(target) +
                                     (useM ? " useM" : ""));
                        EXPECT_EQ(units(converter.convert(nfd(word), source, target, useM)),
                                  units(converter.convert(word, source, target, useM)));
                    }
                }
            }
        }
    }
    // Balaram's and IAST's letters, ӯ and й: the fixture holds what it tests.
    EXPECT_GE(decomposed, 60);

    const Case cases[] = {
        {u"hr\u0323daye di\u0304pah\u0323 jvalati", Iast, CyrillicRussian, false,
         u"\u0445\uF115\u0434\u0430\u0439\u0435 \u0434\uF121\u043F\u0430\uF11B \u0434\u0436\u0432\u0430\u043B\u0430\u0442\u0438"},
        {u"hr\u0323daye di\u0304pah\u0323 jvalati", Iast, HarvardKyoto, false, u"hRdaye dIpaH jvalati"},
        // Partly composed, or with its marks in another order: still ṝ.
        {u"\u1E5B\u0304 r\u0304\u0323 R\u0323\u0304", Iast, HarvardKyoto, false, u"RR RR RR"},
        {u"m\u0323", Iast, HarvardKyoto, false, u"M"},
        {u"\u0438\u0306\u043E\u0433\u0430", CyrillicRussian, Iast, false, u"yoga"},
        {u"\u0443\u0304", CyrillicUkrainian, Iast, false, u"\u016B"},
        // As the table writes it, and in canonical order (which it is not).
        {u"\u0440\u0304\u0323", CyrillicUkrainian, HarvardKyoto, false, u"RR"},
        {u"\u0440\u0323\u0304", CyrillicUkrainian, HarvardKyoto, false, u"R\u0304"},
        // No cell: copied as written, decomposed or not.
        {u"e\u0301 \u212B \u0435\u0308", Iast, Velthuis, false, u"e\u0301 \u212B \u0435\u0308"},
        {u"\u0435\u0308\u0436", CyrillicRussian, Iast, false, u"e\u0308\u0436"},
        // A letter with a mark no cell has: the letter converts, the mark stays.
        {u"a\u0304\u0301", Iast, HarvardKyoto, false, u"A\u0301"},
        {u"A\u0304\u0301", Iast, HarvardKyoto, false, u"A\u0301"},
        {u"a\u0304\u0301", Iast, CyrillicRussian, false, u"\uF101\u0301"},
    };
    expectConversions(cases);
}

// A letter no cell holds whole (ḹ, ё, é) is the same letter precomposed,
// partly composed or decomposed: the letter of the tables with the most of
// its marks converts and the other marks follow it, into every scheme and
// back. The tables have no row for ḹ: a scheme writes it as its ḷ and a
// macron, and reads its own spellings of ḷ and ṝ as those letters.
TEST(Converter, ALetterWithMarksNoCellHoldsConvertsAlikeInEverySpelling)
{
    const auto nfd = [](const QString& text) { return text.normalized(QString::NormalizationForm_D); };
    const auto nfc = [](const QString& text) { return text.normalized(QString::NormalizationForm_C); };
    ConverterPageStatus converter;
    // Precomposed ḹ, Ḹ, ё, Ё, é, ǖ and ṝ with an acute, each also written
    // as its first mark composed and the rest decomposed.
    const QString spellings[][3] = {
        {u(u"\u1E39"), u(u"\u1E37\u0304"), u(u"l\u0323\u0304")},
        {u(u"\u1E38"), u(u"\u1E36\u0304"), u(u"L\u0323\u0304")},
        {u(u"\u0451"), u(u"\u0435\u0308"), u(u"\u0435\u0308")},
        {u(u"\u0401"), u(u"\u0415\u0308"), u(u"\u0415\u0308")},
        {u(u"\u00E9"), u(u"e\u0301"), u(u"e\u0301")},
        {u(u"\u01D6"), u(u"\u00FC\u0304"), u(u"u\u0308\u0304")},
        {u(u"\u1E5D\u0301"), u(u"\u1E5B\u0304\u0301"), u(u"r\u0323\u0304\u0301")},
    };
    for (const auto& letter : spellings) {
        for (int source = Balaram; source <= CyrillicIast; ++source) {
            for (int target = Balaram; target <= CyrillicIast; ++target) {
                if (target == source)
                    continue;
                const QString word = QStringLiteral("ka") + letter[0] + QStringLiteral("la");
                const QString converted = converter.convert(word, source, target, false);
                for (const QString& spelling : {letter[1], letter[2], nfd(letter[0])}) {
                    const QString other = QStringLiteral("ka") + spelling + QStringLiteral("la");
                    SCOPED_TRACE(units(other) + " " + std::to_string(source) + " -> " + std::to_string(target));
                    EXPECT_EQ(units(nfc(converter.convert(other, source, target, false))), units(nfc(converted)));
                }
            }
        }
    }

    const Case cases[] = {
        {u"\u1E39 \u1E38", Iast, CyrillicRussian, false, u"\uF105\u0304 \uF104\u0304"},
        {u"\u1E39", Iast, CyrillicUkrainian, false, u"\u043B\u0323\u0304"},
        {u"\u1E39", Iast, CyrillicIast, false, u"\u043B\u0323\u0304"},
        {u"\u1E39", Iast, HarvardKyoto, false, u"lR\u0304"},
        {u"\u1E38a", Iast, HarvardKyoto, false, u"lR\u0304a"},
        {u"\u1E39", Iast, Velthuis, false, u".l\u0304"},
        {u"\u1E39", Iast, Balaram, false, u"\u00FF\u0304"},
        // Back: ḷ and the macron, which is ḹ.
        {u"\uF105\u0304", CyrillicRussian, Iast, false, u"\u1E37\u0304"},
        {u"\u043B\u0323\u0304", CyrillicUkrainian, Iast, false, u"\u1E37\u0304"},
        {u"\u043B\u0323\u0304", CyrillicIast, Iast, false, u"\u1E39"},
        {u"lR\u0304", HarvardKyoto, Iast, false, u"\u1E37\u0304"},
        {u".l\u0304", Velthuis, Iast, false, u"\u1E37\u0304"},
        // The tables' own letters: lR is ḷ and RR is ṝ, .l is ḷ.
        {u"lRR", HarvardKyoto, Iast, false, u"\u1E37\u1E5B"},
        {u".ll", Velthuis, Iast, false, u"\u1E37l"},
        // Russian ё is е with its diaeresis; the aspirate and э rules still see е.
        {u"\u0451\u0436 \u042D", CyrillicRussian, Iast, false, u"e\u0308\u0436 E"},
        {u"\u00E9ka", Iast, CyrillicRussian, false, u"\u044D\u0301\u043A\u0430"},
    };
    expectConversions(cases);
}

// Equally long matches: the first row wins, the last with Harvard-Kyoto as
// the source; tables of unequal length convert nothing.
TEST(Converter, TiesFollowTableOrderAndUnequalTablesAreRefused)
{
    const converter::LetterTable from({QStringLiteral("x"), QStringLiteral("xy"), QStringLiteral("x"), QString()});
    const converter::LetterTable to({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    EXPECT_EQ(ConverterPageStatus::convertWithTables(QStringLiteral("x xy xz"), from, to, Balaram, Iast, false), QStringLiteral("1 2 1z"));
    EXPECT_EQ(ConverterPageStatus::convertWithTables(QStringLiteral("x xy xz"), from, to, HarvardKyoto, Iast, false),
              QStringLiteral("3 2 3z"));

    // The same in the program's tables.
    ConverterPageStatus converter;
    EXPECT_EQ(converter.convert(QStringLiteral("A"), HarvardKyoto, Balaram, false), QStringLiteral("\u00E4"));
    EXPECT_EQ(converter.convert(QStringLiteral("\u0414\u0416"), CyrillicRussian, Iast, false), QStringLiteral("J"));

    MessageLog log;
    const QString refused = ConverterPageStatus::convertWithTables(
        QStringLiteral("k"), *converter::shortTable(Iast), *converter::longTable(CyrillicRussian), Iast, CyrillicRussian, false);
    EXPECT_EQ(refused, QStringLiteral("Преобразование не поддерживается"));
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{QStringLiteral("ERROR 0x58524698")});
}

// The output is sized once from the tables: a text made only of the cell
// that writes most per unit fills it exactly (an overrun shows under the
// sanitizers), and a longer cell's share is rounded up.
TEST(Converter, TheOutputHoldsTheCellThatWritesMostPerUnit)
{
    const converter::LetterTable from({QStringLiteral("x"), QStringLiteral("yz"), QString()});
    const converter::LetterTable to({QStringLiteral("123"), QStringLiteral("45678"), QStringLiteral("9")});
    EXPECT_EQ(from.expansionInto(to), 3);
    EXPECT_EQ(to.expansionInto(from), 1);
    EXPECT_EQ(ConverterPageStatus::convertWithTables(QStringLiteral("xxxx"), from, to, Balaram, Iast, false),
              QStringLiteral("123123123123"));
    EXPECT_EQ(ConverterPageStatus::convertWithTables(QStringLiteral("yzyzx"), from, to, Balaram, Iast, false),
              QStringLiteral("4567845678123"));
    EXPECT_EQ(from.cellSize(1), 2);
    EXPECT_EQ(QString::fromUtf16(from.cellUnits(1), from.cellSize(1)), QStringLiteral("yz"));
    EXPECT_EQ(from.cellSize(2), 0);
}

// The page asks through the tab's web-channel object: a failure is shown
// and the result box gets an empty text.
TEST(Converter, FailuresReachThePageAsAnEmptyResult)
{
    TabStatus tab;
    ConverterPageStatus page;
    page.setTabStatus(&tab);
    tab.setPageStatus(&page);
    TabWebChannel& channel = *tab.webChannel();
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);

    EXPECT_EQ(channel.convertText(QStringLiteral("Jaya"), QStringLiteral("4"), QStringLiteral("5"), false),
              QStringLiteral("\u0414\u0436\u0430\u0439\u0430"));
    EXPECT_EQ(channel.convertText(QStringLiteral("sa\u1E41"), QStringLiteral("4"), QStringLiteral("7"), true),
              QStringLiteral("\u0441\u0430\u043C\u0323"));
    EXPECT_EQ(errors.count(), 0);

    const std::pair<const char*, const char*> failures[] = {
        {"9", "ERROR 0x18741574"}, // 9 -> 4: the short tables
        {"x", "ERROR 0x18741574"}, // not a number: 0
    };
    for (const auto& [source, error] : failures) {
        errors.clear();
        EXPECT_EQ(channel.convertText(QStringLiteral("k"), QString::fromLatin1(source), QStringLiteral("4"), false), QString());
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), QString());
        EXPECT_EQ(errors.at(0).at(1).toString(), QString::fromLatin1(error));
    }
    errors.clear();
    EXPECT_EQ(channel.convertText(QStringLiteral("k"), QStringLiteral("9"), QStringLiteral("5"), false), QString());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("ERROR 0x18741571"));
    errors.clear();
    EXPECT_EQ(channel.convertText(QStringLiteral("k"), QStringLiteral("9"), QStringLiteral("9"), false), QStringLiteral("k"));
    EXPECT_EQ(errors.count(), 0);

    // Its title once the page is there.
    EXPECT_EQ(page.type(), UrlCreator::Converter);
    EXPECT_EQ(page.tabTitle(), QString());
    page.initializePage();
    EXPECT_EQ(page.tabTitle(), QStringLiteral("Конвертер"));
    tab.setPageStatus(nullptr);
}

// A conversion allocates its output, once: no buffer grows while it is
// written, no copy is made for the fix-ups or for a text in form C.
TEST(Converter, AConversionAllocatesOnlyItsOutputOnce)
{
#ifdef TARNOLIX_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer owns the allocator";
#else
    struct Case
    {
        const char16_t* text;
        int source;
        int target;
        bool useM;
    };
    const Case cases[] = {
        {u"Jaya ekam eva sa\u1E41sk\u1E5Bta \u1E5A\u1E63abha kh\u1E6Dh", Iast, CyrillicRussian, true},
        {u"\u0414\u0436\u0430\u0439\u0430 \u044D\u043A\u0430\u043C \uF115\uF117", CyrillicRussian, Iast, true},
        {u"sa\u1E41sk\u1E5Bta \u1E5D\u1E5D\u1E5D gh J", Iast, CyrillicUkrainian, true},
        {u"\u0491\u0433\u0430 \u043A\u0433", CyrillicUkrainian, CyrillicRussian, false},
        {u"V\u1E5B\u1E63\u1E47i \U00010400", Iast, HarvardKyoto, false},
        {u"kRSNa Ka", HarvardKyoto, Iast, true},
        {u"Jaya \u1E5D\u1E5D\u1E5D \u1E5A\u1E63abha ekam KH", Iast, CyrillicIast, true},
        {u"\u0414\u0436\u0430\u0439\u0430 \u0440\u0323\u0304 \u044D", CyrillicIast, Iast, false},
        // Letters typed decomposed, read in form C a few units at a time.
        {u"hr\u0323daye di\u0304pah\u0323 jvalati sa\u1E43", Iast, CyrillicRussian, true},
        {u"HR\u0323DAYE a\u0304\u0301", Iast, HarvardKyoto, false},
        // Precomposed letters no cell holds, read through their decomposition.
        {u"k\u1E39pta \u0451\u0436", Iast, CyrillicRussian, true},
    };
    ConverterPageStatus converter;
    for (const Case& c : cases) {
        const QString text = u(c.text);
        SCOPED_TRACE(units(text));
        converter.convert(text, c.source, c.target, c.useM); // builds the process-wide lists
        t_allocations = 0;
        t_countAllocations = true;
        const QString result = converter.convert(text, c.source, c.target, c.useM);
        t_countAllocations = false;
        EXPECT_EQ(t_allocations, 1);
        EXPECT_FALSE(result.isEmpty());
    }
#endif
}

} // namespace
