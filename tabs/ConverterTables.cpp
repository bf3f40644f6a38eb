/*
 * Turns the literal letter arrays into the lookup structures the converter walks, and wraps the
 * ICU normalisation it needs. Each column of an array becomes one LetterTable, so a row number
 * found in one table picks the same letter in another; the pair table becomes two PairLists, one
 * per direction. Both kinds index their items by the bucket of the first unit, through the shared
 * buildIndex. Everything is built on first use in function-local statics and handed out by pointer
 * or reference. Building the pair lists already calls normalizedC, so a failure in ICU can surface
 * there as an Exception.
 */
#include "tabs/ConverterTables.h"

#include "core/Exception.h"

#include <QChar>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace converter {

namespace {

// Table S: the fifteen diacritic letters in lower case, then in upper case.
// Columns: IAST, Balaram, Harvard-Kyoto, Velthuis.
const char16_t* const kShort[30][4] = {
    {u"\u0101", u"\u00E4", u"A", u"aa"},     // ā
    {u"\u012B", u"\u00E9", u"I", u"ii"},     // ī
    {u"\u016B", u"\u00FC", u"U", u"uu"},     // ū
    {u"\u1E37", u"\u00FF", u"lR", u".l"},    // ḷ
    {u"\u1E5D", u"\u00E8", u"RR", u".rr"},   // ṝ
    {u"\u1E5B", u"\u00E5", u"R", u".r"},     // ṛ
    {u"\u1E63", u"\u00F1", u"S", u".s"},     // ṣ
    {u"\u1E45", u"\u00EC", u"G", u"\"n"},    // ṅ
    {u"\u00F1", u"\u00EF", u"J", u"~n"},     // ñ
    {u"\u1E6D", u"\u00F6", u"T", u".t"},     // ṭ
    {u"\u1E0D", u"\u00F2", u"D", u".d"},     // ḍ
    {u"\u1E47", u"\u00EB", u"N", u".n"},     // ṇ
    {u"\u015B", u"\u00E7", u"z", u"\"s"},    // ś
    {u"\u1E25", u"\u00F9", u"H", u".h"},     // ḥ
    {u"\u1E41", u"\u00E0", u"M", u".m"},     // ṁ
    {u"\u0100", u"\u00C4", u"A", u"AA"},     // Ā
    {u"\u012A", u"\u00C9", u"I", u"II"},     // Ī
    {u"\u016A", u"\u00DC", u"U", u"UU"},     // Ū
    {u"\u1E36", u"\u0178", u"lR", u".L"},    // Ḷ
    {u"\u1E5C", u"\u00C8", u"RR", u".RR"},   // Ṝ
    {u"\u1E5A", u"\u00C5", u"R", u".R"},     // Ṛ
    {u"\u1E62", u"\u00D1", u"S", u".S"},     // Ṣ
    {u"\u1E44", u"\u00CC", u"G", u"\"N"},    // Ṅ
    {u"\u00D1", u"\u00CF", u"J", u"~N"},     // Ñ
    {u"\u1E6C", u"\u00D6", u"T", u".T"},     // Ṭ
    {u"\u1E0C", u"\u00D2", u"D", u".D"},     // Ḍ
    {u"\u1E46", u"\u00CB", u"N", u".N"},     // Ṇ
    {u"\u015A", u"\u00C7", u"z", u"\"S"},    // Ś
    {u"\u1E24", u"\u00D9", u"H", u".H"},     // Ḥ
    {u"\u1E40", u"\u00C0", u"M", u".M"},     // Ṁ
};

// Table L: fifteen upper-case diacritic letters, the upper-case plain
// letters (J twice, once for each Cyrillic form), fifteen lower-case
// diacritic letters, the lower-case plain letters. Columns: IAST, Balaram,
// Harvard-Kyoto, Velthuis, Cyrillic (Russian) with its private-use letters,
// Cyrillic (Ukrainian) with combining marks.
const char16_t* const kLong[73][6] = {
    {u"\u0100", u"\u00C4", u"A", u"AA", u"\uF50E", u"\u0100"},                    // Ā
    {u"\u012A", u"\u00C9", u"I", u"II", u"\uF120", u"\u012A"},                    // Ī
    {u"\u016A", u"\u00DC", u"U", u"UU", u"\uF11E", u"\u04EE"},                    // Ū
    {u"\u1E36", u"\u0178", u"lR", u".L", u"\uF104", u"\u041B\u0323"},             // Ḷ
    {u"\u1E5C", u"\u00C8", u"RR", u".RR", u"\uF116", u"\u0420\u0304\u0323"},      // Ṝ
    {u"\u1E5A", u"\u00C5", u"R", u".R", u"\uF114", u"\u0420\u0323"},              // Ṛ
    {u"\u1E44", u"\u00CC", u"G", u"\"N", u"\uF10E", u"\u041D\u0307"},             // Ṅ
    {u"\u00D1", u"\u00CF", u"J", u"~N", u"\uF112", u"\u041D\u0303"},              // Ñ
    {u"\u1E6C", u"\u00D6", u"T", u".T", u"\uF118", u"\u0422\u0323"},              // Ṭ
    {u"\u1E0C", u"\u00D2", u"D", u".D", u"\uF102", u"\u0414\u0323"},              // Ḍ
    {u"\u1E46", u"\u00CB", u"N", u".N", u"\uF110", u"\u041D\u0323"},              // Ṇ
    {u"\u015A", u"\u00C7", u"z", u"\"S", u"\uF11C", u"\u0428\u0301"},             // Ś
    {u"\u1E62", u"\u00D1", u"S", u".S", u"\u0428", u"\u0428"},                    // Ṣ
    {u"\u1E24", u"\u00D9", u"H", u".H", u"\uF11A", u"\u0425\u0323"},              // Ḥ
    {u"\u1E40", u"\u00C0", u"M", u".M", u"\uF108", u"\u041C\u0307"},              // Ṁ
    {u"A", u"A", u"a", u"A", u"\u0410", u"\u0410"},
    {u"B", u"B", u"b", u"B", u"\u0411", u"\u0411"},
    {u"C", u"C", u"c", u"C", u"\u0427", u"\u0427"},
    {u"J", u"J", u"j", u"J", u"\u0414\u0436", u"\u0414\u0436"},                   // Дж
    {u"J", u"J", u"j", u"J", u"\u0414\u0416", u"\u0414\u0416"},                   // ДЖ
    {u"D", u"D", u"d", u"D", u"\u0414", u"\u0414"},
    {u"E", u"E", u"e", u"E", u"\u0415", u"\u0415"},
    {u"G", u"G", u"g", u"G", u"\u0413", u"\u0490"},                               // Г, Ґ
    {u"H", u"H", u"h", u"H", u"\u0425", u"\u0425"},
    {u"I", u"I", u"i", u"I", u"\u0418", u"\u0406"},                               // И, І
    {u"K", u"K", u"k", u"K", u"\u041A", u"\u041A"},
    {u"L", u"L", u"l", u"L", u"\u041B", u"\u041B"},
    {u"M", u"M", u"m", u"M", u"\u041C", u"\u041C"},
    {u"N", u"N", u"n", u"N", u"\u041D", u"\u041D"},
    {u"O", u"O", u"o", u"O", u"\u041E", u"\u041E"},
    {u"P", u"P", u"p", u"P", u"\u041F", u"\u041F"},
    {u"R", u"R", u"r", u"R", u"\u0420", u"\u0420"},
    {u"S", u"S", u"s", u"S", u"\u0421", u"\u0421"},
    {u"T", u"T", u"t", u"T", u"\u0422", u"\u0422"},
    {u"U", u"U", u"u", u"U", u"\u0423", u"\u0423"},
    {u"V", u"V", u"v", u"V", u"\u0412", u"\u0412"},
    {u"Y", u"Y", u"y", u"Y", u"\u0419", u"\u0419"},
    {u"\u0101", u"\u00E4", u"A", u"aa", u"\uF101", u"\u0101"},                    // ā
    {u"\u012B", u"\u00E9", u"I", u"ii", u"\uF121", u"\u012B"},                    // ī
    {u"\u016B", u"\u00FC", u"U", u"uu", u"\uF11F", u"\u04EF"},                    // ū
    {u"\u1E37", u"\u00FF", u"lR", u".l", u"\uF105", u"\u043B\u0323"},             // ḷ
    {u"\u1E5D", u"\u00E8", u"RR", u".rr", u"\uF117", u"\u0440\u0304\u0323"},      // ṝ
    {u"\u1E5B", u"\u00E5", u"R", u".r", u"\uF115", u"\u0440\u0323"},              // ṛ
    {u"\u015B", u"\u00E7", u"z", u"\"s", u"\uF11D", u"\u0448\u0301"},             // ś
    {u"\u1E63", u"\u00F1", u"S", u".s", u"\u0448", u"\u0448"},                    // ṣ
    {u"\u1E45", u"\u00EC", u"G", u"\"n", u"\uF10F", u"\u043D\u0307"},             // ṅ
    {u"\u00F1", u"\u00EF", u"J", u"~n", u"\uF113", u"\u043D\u0303"},              // ñ
    {u"\u1E6D", u"\u00F6", u"T", u".t", u"\uF119", u"\u0442\u0323"},              // ṭ
    {u"\u1E0D", u"\u00F2", u"D", u".d", u"\uF103", u"\u0434\u0323"},              // ḍ
    {u"\u1E47", u"\u00EB", u"N", u".n", u"\uF111", u"\u043D\u0323"},              // ṇ
    {u"\u1E25", u"\u00F9", u"H", u".h", u"\uF11B", u"\u0445\u0323"},              // ḥ
    {u"\u1E41", u"\u00E0", u"M", u".m", u"\uF109", u"\u043C\u0307"},              // ṁ
    {u"a", u"a", u"a", u"a", u"\u0430", u"\u0430"},
    {u"b", u"b", u"b", u"b", u"\u0431", u"\u0431"},
    {u"c", u"c", u"c", u"c", u"\u0447", u"\u0447"},
    {u"j", u"j", u"j", u"j", u"\u0434\u0436", u"\u0434\u0436"},                   // дж
    {u"d", u"d", u"d", u"d", u"\u0434", u"\u0434"},
    {u"e", u"e", u"e", u"e", u"\u0435", u"\u0435"},
    {u"g", u"g", u"g", u"g", u"\u0433", u"\u0491"},                               // г, ґ
    {u"h", u"h", u"h", u"h", u"\u0445", u"\u0445"},
    {u"i", u"i", u"i", u"i", u"\u0438", u"\u0456"},                               // и, і
    {u"k", u"k", u"k", u"k", u"\u043A", u"\u043A"},
    {u"l", u"l", u"l", u"l", u"\u043B", u"\u043B"},
    {u"m", u"m", u"m", u"m", u"\u043C", u"\u043C"},
    {u"n", u"n", u"n", u"n", u"\u043D", u"\u043D"},
    {u"o", u"o", u"o", u"o", u"\u043E", u"\u043E"},
    {u"p", u"p", u"p", u"p", u"\u043F", u"\u043F"},
    {u"r", u"r", u"r", u"r", u"\u0440", u"\u0440"},
    {u"s", u"s", u"s", u"s", u"\u0441", u"\u0441"},
    {u"t", u"t", u"t", u"t", u"\u0442", u"\u0442"},
    {u"u", u"u", u"u", u"u", u"\u0443", u"\u0443"},
    {u"v", u"v", u"v", u"v", u"\u0432", u"\u0432"},
    {u"y", u"y", u"y", u"y", u"\u0439", u"\u0439"},
};

// Table A. The Latin entries are single precomposed letters; the Cyrillic
// т̣ and д̣ are two units each.
const char16_t* const kAspirates[10][2] = {
    {u"\u043A", u"k"},
    {u"\u0491", u"g"},
    {u"\u0447", u"c"},
    {u"\u0436", u"j"},
    {u"\u0442\u0323", u"\u1E6D"},
    {u"\u0434\u0323", u"\u1E0D"},
    {u"\u0442", u"t"},
    {u"\u0434", u"d"},
    {u"\u043F", u"p"},
    {u"\u0431", u"b"},
};

// Table P, (IAST, Cyrillic IAST), in its order.
const std::array<Pair, 53> kPairs = {{
    {u"ai", u"\u0430\u0438"},
    {u"au", u"\u0430\u0443"},
    {u"kh", u"\u043A\u0445"},
    {u"gh", u"\u0433\u0445"},
    {u"ch", u"\u0447\u0445"},
    {u"jh", u"\u0434\u0436\u0445"},
    {u"\u1E6Dh", u"\u0442\u0323\u0445"},
    {u"\u1E0Dh", u"\u0434\u0323\u0445"},
    {u"th", u"\u0442\u0445"},
    {u"dh", u"\u0434\u0445"},
    {u"ph", u"\u043F\u0445"},
    {u"bh", u"\u0431\u0445"},
    {u"\u1E5D", u"\u0440\u0323\u0304"},
    {u"\u1E5B\u0304", u"\u0440\u0323\u0304"},
    {u"\u1E39", u"\u043B\u0323\u0304"},
    {u"\u1E37\u0304", u"\u043B\u0323\u0304"},
    {u"\u0101", u"\u0430\u0304"},
    {u"\u012B", u"\u0438\u0304"},
    {u"\u016B", u"\u0443\u0304"},
    {u"\u1E5B", u"\u0440\u0323"},
    {u"\u1E37", u"\u043B\u0323"},
    {u"\u1E45", u"\u043D\u0307"},
    {u"\u00F1", u"\u043D\u0303"},
    {u"\u1E6D", u"\u0442\u0323"},
    {u"\u1E0D", u"\u0434\u0323"},
    {u"\u1E47", u"\u043D\u0323"},
    {u"\u015B", u"\u0448\u0301"},
    {u"\u1E63", u"\u0448\u0323"},
    {u"\u1E25", u"\u0445\u0323"},
    {u"\u1E43", u"\u043C\u0323"},
    {u"\u1E41", u"\u043C\u0307"},
    {u"k", u"\u043A"},
    {u"g", u"\u0433"},
    {u"c", u"\u0447"},
    {u"j", u"\u0434\u0436"},
    {u"t", u"\u0442"},
    {u"d", u"\u0434"},
    {u"n", u"\u043D"},
    {u"p", u"\u043F"},
    {u"b", u"\u0431"},
    {u"m", u"\u043C"},
    {u"y", u"\u0439"},
    {u"r", u"\u0440"},
    {u"l", u"\u043B"},
    {u"v", u"\u0432"},
    {u"s", u"\u0441"},
    {u"h", u"\u0445"},
    {u"a", u"\u0430"},
    {u"i", u"\u0438"},
    {u"u", u"\u0443"},
    {u"e", u"\u0435"},
    {u"e", u"\u044D"},
    {u"o", u"\u043E"},
}};

QString fromUtf16(const char16_t* text)
{
    // Reads up to the terminating zero unit and copies, so the string does not depend on the
    // literal afterwards.
    return QString::fromUtf16(text);
}

// The column of table S for scheme 1 to 4.
int shortColumn(int scheme)
{
    // The column numbers must follow the column order of kShort. The -1 for other schemes, the
    // Cyrillic ones included, is what makes shortTable answer with a null pointer.
    switch (scheme) {
    case Iast: return 0;
    case Balaram: return 1;
    case HarvardKyoto: return 2;
    case Velthuis: return 3;
    default: return -1;
    }
}

int longColumn(int scheme)
{
    // The first four columns of kLong stand in the same order as those of kShort, so the
    // romanisations reuse shortColumn. A column inserted before them in one array alone would make
    // this delegation pick the wrong letters.
    switch (scheme) {
    case CyrillicRussian: return 4;
    case CyrillicUkrainian: return 5;
    default: return shortColumn(scheme);
    }
}

// Transposes the array: the source is written letter by letter, while a walk needs all spellings
// of one scheme together. Row r of every resulting table is the same letter, and the walk relies
// on this when it matches in one table and writes the cell of the same row from another.
template <std::size_t Rows, std::size_t Columns>
std::vector<LetterTable> buildTables(const char16_t* const (&rows)[Rows][Columns])
{
    std::vector<LetterTable> tables;
    for (std::size_t column = 0; column < Columns; ++column) {
        std::vector<QString> cells;
        cells.reserve(Rows);
        for (const auto& row : rows)
            cells.push_back(fromUtf16(row[column]));
        tables.emplace_back(std::move(cells));
    }
    return tables;
}

// Fills a bucket index of `count` items whose first units `firstUnit` gives
// (-1 for an item in no bucket), keeping the items' order in each bucket.
template <class FirstUnit>
void buildIndex(int count, FirstUnit firstUnit, std::array<quint32, 257>& start, std::vector<quint16>& rows)
{
    // A counting sort in two passes: count the items per bucket, turn the counts into start
    // positions, then place the items. The array has 256 slots, so unitBucket must answer with 0
    // to 255.
    std::array<quint32, 256> sizes{};
    for (int i = 0; i < count; ++i) {
        const int unit = firstUnit(i);
        if (unit >= 0)
            ++sizes[std::size_t(unitBucket(char16_t(unit)))];
    }
    // Bucket b occupies the rows from start[b] up to, but not including, start[b + 1], which is
    // why there are 257 starts for 256 buckets. Counts of 2, 0 and 3 give the starts 0, 2, 2 and
    // 5; the empty bucket begins and ends at 2.
    start[0] = 0;
    for (std::size_t b = 0; b < 256; ++b)
        start[b + 1] = start[b] + sizes[b];
    // The last start is the number of items that have a bucket, so items skipped with -1 take no
    // room.
    rows.assign(start[256], 0);
    std::array<quint32, 256> fill{};
    for (int i = 0; i < count; ++i) {
        // The second pass must get the same answers as the first; a different unit here would
        // write outside the room counted for its bucket.
        const int unit = firstUnit(i);
        if (unit < 0)
            continue;
        const std::size_t b = std::size_t(unitBucket(char16_t(unit)));
        // Going through the items in ascending order keeps that order within a bucket. The
        // searches depend on it: the first or last of equally long cells wins in a LetterTable,
        // and the first fitting entry wins in a PairList. Item numbers are stored in 16 bits,
        // which limits a table to 65536 items.
        rows[start[b] + fill[b]++] = quint16(i);
    }
}

QString capitalised(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    // Raises the first unit alone, so "дж" becomes "Дж" where toUpper on the whole string gives
    // "ДЖ". Marks after the first letter stay as they are.
    out[0] = out.at(0).toUpper();
    return out;
}

PairList buildPairList(bool towardsCyrillic)
{
    // Both directions come from the same rows, with key and value swapped.
    std::vector<PairEntry> entries;
    entries.reserve(kPairs.size());
    for (const Pair& pair : kPairs) {
        const QString iast = fromUtf16(pair.iast);
        const QString cyrillic = fromUtf16(pair.cyrillic);
        PairEntry entry;
        // The walk brings its text to form C before comparing, so a key left in another form could
        // never match. This can shorten a key: ṛ with U+0304 becomes the single unit U+1E5D, the
        // same key as the row before it. The value is not normalised and is written out as the
        // table spells it.
        entry.key = normalizedC(towardsCyrillic ? iast : cyrillic);
        entry.value = towardsCyrillic ? cyrillic : iast;
        entry.foldedKey = entry.key;
        // Folding unit by unit keeps the folded key as long as the key. The walk folds the text
        // the same way and advances by the folded key's length, so a folding that changed the
        // length would break both.
        for (QChar& c : entry.foldedKey)
            c = c.toCaseFolded();
        // The three case forms are prepared here so that the walk only chooses among them: for "j"
        // they are "дж", "ДЖ" and "Дж".
        entry.valueUpper = entry.value.toUpper();
        entry.valueTitle = capitalised(entry.value);
        entries.push_back(std::move(entry));
    }
    // The walk takes the first entry that fits, so longer keys must come first; otherwise "k"
    // would match before "kh" and leave the h to be converted by itself. The sort has to be stable
    // because keys repeat: "e" has the values "е" and "э", and the earlier row must stay in front.
    // Lengths are those after normalisation, not those written in kPairs.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PairEntry& a, const PairEntry& b) { return a.key.size() > b.key.size(); });
    return PairList(std::move(entries));
}

} // namespace

namespace {

// One of ICU's normaliser instances, which ICU owns.
const icu::Normalizer2& normalizerInstance(const icu::Normalizer2* (*get)(UErrorCode&), const char* name)
{
    // ICU functions do nothing when they are given a status that already holds a failure, so it
    // must start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = get(status);
    // Checked before the pointer is dereferenced, since ICU gives a null pointer on failure.
    if (U_FAILURE(status))
        throw Exception(QStringLiteral("Normalizer2::%1: %2").arg(QLatin1String(name), QString::fromLatin1(u_errorName(status))));
    return *normalizer;
}

} // namespace

const icu::Normalizer2& nfcInstance()
{
    return normalizerInstance(&icu::Normalizer2::getNFCInstance, "getNFCInstance");
}

bool isNormalizedC(const char16_t* units, int size)
{
    // A read-only alias of the text: checking it copies nothing.
    const icu::UnicodeString source(false, units, size);
    // A failed check counts as "not normalised" instead of throwing. normalizedC then tries the
    // full normalisation and reports the error from there, and the table walk merely looks at more
    // stretches through their decomposition.
    UErrorCode status = U_ZERO_ERROR;
    return nfcInstance().isNormalized(source, status) && U_SUCCESS(status);
}

// Finds where the stretch beginning at p ends, such that it normalises independently of what
// follows. For "a", U+0304, "b" and p = 0 the answer is 2: the macron has no boundary before it,
// the b has one. p must be below size, because the first code point is read without a check.
int normalizationSegmentEnd(const char16_t* units, int p, int size)
{
    const icu::Normalizer2& nfc = nfcInstance();
    UChar32 c;
    int q = p;
    // U16_NEXT moves q past the code point it reads, by two units for a surrogate pair, so a pair
    // is never split.
    U16_NEXT(units, q, size, c);
    // A character that may combine with what precedes it, such as a lone mark, starts no stretch
    // of its own. Returning p gives the table walk a length of zero, which exceeds no match, so
    // the unit is handled as written.
    if (!nfc.hasBoundaryBefore(c))
        return p;
    while (q < size) {
        // Remembers where the code point starts, because q already stands behind it when the
        // boundary test is made.
        const int at = q;
        U16_NEXT(units, q, size, c);
        if (nfc.hasBoundaryBefore(c))
            return at;
    }
    // No further boundary was found, so the stretch runs to the end of the text and q equals size.
    return q;
}

namespace {

const icu::Normalizer2& nfdInstance()
{
    return normalizerInstance(&icu::Normalizer2::getNFDInstance, "getNFDInstance");
}

// Normalises into the caller's buffer without allocating for the result, and returns the number of
// units written or -1. Nothing here ends the result with a zero unit, so the returned length is
// what marks its end.
int normalizeInto(const icu::Normalizer2& normalizer, const char16_t* units, int size, char16_t* out, int capacity)
{
    const icu::UnicodeString source(false, units, size);
    icu::UnicodeString target(out, 0, capacity); // writes into `out`
    UErrorCode status = U_ZERO_ERROR;
    normalizer.normalize(source, target, status);
    // When the result outgrows the capacity, the UnicodeString moves to a buffer of its own and
    // leaves `out` without the full result; comparing the pointers catches that. The walk copes
    // with -1: letterWithMarks skips such a length, and given it as the size its loop does not
    // run, so the text is read as written.
    if (U_FAILURE(status) || target.length() > capacity || target.getBuffer() != out)
        return -1;
    return target.length();
}

} // namespace

int normalizeC(const char16_t* units, int size, char16_t* out, int capacity)
{
    return normalizeInto(nfcInstance(), units, size, out, capacity);
}

// Form D splits a letter into its base and marks in canonical order, which brings different
// spellings together: U+1E39, and U+1E37 followed by U+0304, both become l, U+0323, U+0304.
int normalizeD(const char16_t* units, int size, char16_t* out, int capacity)
{
    return normalizeInto(nfdInstance(), units, size, out, capacity);
}

// Compatibility decompositions do not count: ā has a canonical one, while the ligature U+FB01 has
// a compatibility one, which form D leaves whole as well.
bool decomposes(uint codePoint)
{
    // The character property itself: the same data as the normaliser's
    // decomposition, read from one table lookup without building a string.
    return u_getIntPropertyValue(UChar32(codePoint), UCHAR_DECOMPOSITION_TYPE) == U_DT_CANONICAL;
}

QString normalizedC(const QString& text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    // Text already in form C comes back as it is, sharing its data with the argument, so the usual
    // case costs a check and no new string.
    if (isNormalizedC(units, text.size()))
        return text;
    const icu::UnicodeString source(false, units, text.size());
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfcInstance().normalize(source, status);
    if (U_FAILURE(status))
        throw Exception(QStringLiteral("Normalizer2::normalize: %1").arg(QString::fromLatin1(u_errorName(status))));
    // Copies out of the local ICU string, which ends with this function; the length is passed
    // because the buffer need not be terminated.
    return QString::fromUtf16(normalized.getBuffer(), normalized.length());
}

LetterTable::LetterTable(std::vector<QString> cells)
    : m_cells(std::move(cells))
{
    // There is one offset more than there are cells: cell r occupies the units from m_offsets[r]
    // to m_offsets[r + 1], which also gives its length without a special case for the last one.
    // The cells "aa", "ii" and ".l" give 0, 2, 4 and 6.
    m_offsets.reserve(m_cells.size() + 1);
    m_offsets.push_back(0);
    for (const QString& cell : m_cells) {
        const auto* units = reinterpret_cast<const char16_t*>(cell.utf16());
        // All cells lie one after another in a single array, so comparing them during a walk does
        // not go through separate strings.
        m_units.insert(m_units.end(), units, units + cell.size());
        m_offsets.push_back(quint32(m_units.size()));
    }
    // An empty cell gets -1 and so enters no bucket. It could match nothing, and longestMatch
    // reads the first unit of every row it visits.
    buildIndex(
        size(), [this](int row) { return m_cells[std::size_t(row)].isEmpty() ? -1 : int(m_cells[std::size_t(row)].at(0).unicode()); },
        m_start, m_rows);
}

int LetterTable::expansionInto(const LetterTable& to) const
{
    // At least 1, because a unit that matches no cell is copied as one unit.
    int expansion = 1;
    // Stopping at the shorter table keeps both lookups in range when the tables differ in length.
    const int rows = std::min(size(), to.size());
    for (int row = 0; row < rows; ++row) {
        const int length = cellSize(row);
        // Output units per input unit, rounded up, with the worst row deciding: one unit becoming
        // three gives 3, and two becoming three give (3 + 2 - 1) / 2 = 2. The text length times
        // this factor therefore covers every replacement by whole cells. Empty source cells are
        // skipped, as they would divide by zero.
        if (length > 0)
            expansion = std::max(expansion, (to.cellSize(row) + length - 1) / length);
    }
    return expansion;
}

PairList::PairList(std::vector<PairEntry> entries)
    : m_entries(std::move(entries))
{
    for (const PairEntry& entry : m_entries) {
        if (entry.key.isEmpty())
            continue;
        // The walk may write any of the three case forms, and changing case can change a length,
        // so the longest of them counts. Towards Cyrillic, the one-unit key ṝ with its three-unit
        // value already needs a factor of 3.
        const int longest = std::max({entry.value.size(), entry.valueUpper.size(), entry.valueTitle.size()});
        m_expansion = std::max(m_expansion, (longest + entry.key.size() - 1) / entry.key.size());
    }
    // The towards-Cyrillic list also writes "э" and "Э" for "e".
    buildIndex(
        int(m_entries.size()),
        [this](int i) {
            // Indexed by the folded key, since the walk folds a unit before it looks up the
            // bucket. The buckets keep the order of the entries, so these must arrive sorted with
            // the longest key first.
            const PairEntry& entry = m_entries[std::size_t(i)];
            return entry.foldedKey.isEmpty() ? -1 : int(entry.foldedKey.at(0).unicode());
        },
        m_start, m_rows);
}

const LetterTable* shortTable(int scheme)
{
    // The first call builds the tables of all columns, whichever scheme it asks for, and C++
    // guarantees that this happens once even with several threads. The vector never changes
    // afterwards, so the returned pointers stay valid until the program ends.
    static const std::vector<LetterTable> tables = buildTables(kShort);
    const int column = shortColumn(scheme);
    // The null pointer is the answer for a scheme this array has no column for; the converter
    // turns it into an Exception.
    return column < 0 ? nullptr : &tables[std::size_t(column)];
}

const LetterTable* longTable(int scheme)
{
    static const std::vector<LetterTable> tables = buildTables(kLong);
    // Unlike the short tables, these have columns for both Cyrillic schemes.
    const int column = longColumn(scheme);
    return column < 0 ? nullptr : &tables[std::size_t(column)];
}

const std::vector<QString>& cyrillicAspirates()
{
    // Keeps the two-unit entries т̣ and д̣ too; aspirateSets leaves them out itself, because it
    // compares a single preceding unit.
    static const std::vector<QString> list = [] {
        std::vector<QString> out;
        for (const auto& row : kAspirates)
            out.push_back(fromUtf16(row[0]));
        return out;
    }();
    return list;
}

const std::vector<QString>& latinAspirates()
{
    // Same rows and order as the Cyrillic list, taken from the second column.
    static const std::vector<QString> list = [] {
        std::vector<QString> out;
        for (const auto& row : kAspirates)
            out.push_back(fromUtf16(row[1]));
        return out;
    }();
    return list;
}

const std::array<Pair, 53>& pairTable()
{
    // The rows as written, before buildPairList normalises and sorts them.
    return kPairs;
}

const PairList& pairsTowardsCyrillic()
{
    // Of the two rows for "e" the first is found here, giving "е"; the "э" at the start of a word
    // is chosen by the walk, not by this list.
    static const PairList list = buildPairList(true);
    return list;
}

const PairList& pairsTowardsIast()
{
    // In this direction "е" and "э" are different keys with the same value "e", so the second "e"
    // row of kPairs is needed here although it never wins towards Cyrillic. For the repeated key
    // р̣̄ the earlier row wins, which writes the single letter ṝ.
    static const PairList list = buildPairList(false);
    return list;
}

} // namespace converter
