#include "tabs/ConverterPageStatus.h"

#include "core/Exception.h"

#include <QChar>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace converter {
namespace {

constexpr char16_t kAnusvara = 0x1E41;           // ṁ
constexpr char16_t kAnusvaraUpper = 0x1E40;      // Ṁ
constexpr char16_t kAnusvaraBelow = 0x1E43;      // ṃ
constexpr char16_t kAnusvaraBelowUpper = 0x1E42; // Ṃ
constexpr char16_t kCombiningDotAbove = 0x0307;
constexpr char16_t kCombiningDotBelow = 0x0323;

// The simple lower-case (QChar::toLower) or case-folded (QChar::toCaseFolded)
// form of one unit, with the letters of the tables on the fast road: for
// ASCII and basic Cyrillic both are the small letter.
template <uint (*Map)(uint)>
inline char16_t smallUnit(char16_t u)
{
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + 0x20) : u;
    if (u >= 0x0410 && u <= 0x042F)
        return char16_t(u + 0x20);
    if (u >= 0x0430 && u <= 0x045F)
        return u;
    return char16_t(Map(uint(u)));
}

inline char16_t lowerUnit(char16_t u)
{
    return smallUnit<&QChar::toLower>(u);
}

inline char16_t foldUnit(char16_t u)
{
    return smallUnit<&QChar::toCaseFolded>(u);
}

// Whether a unit is its own upper-case form.
inline bool upperUnit(char16_t u)
{
    if (u < 0x80)
        return !(u >= 'a' && u <= 'z');
    if (u >= 0x0430 && u <= 0x045F)
        return false;
    return QChar::toUpper(uint(u)) == u;
}

// The code point at `i` of `units` (a whole surrogate pair counts as one).
inline uint codePointAt(const char16_t* units, int i, int size)
{
    const char16_t u = units[i];
    if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(units[i + 1]))
        return QChar::surrogateToUcs4(u, units[i + 1]);
    return u;
}

// An upper-case letter at `i`.
inline bool upperLetterAt(const char16_t* units, int i, int size)
{
    const char16_t u = units[i];
    if (u < 0x80)
        return u >= 'A' && u <= 'Z';
    if (u >= 0x0410 && u <= 0x042F)
        return true;
    if (u >= 0x0430 && u <= 0x045F)
        return false;
    return QChar::isUpper(codePointAt(units, i, size));
}

bool isLowerCase(const QString& text)
{
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            if (u >= 'A' && u <= 'Z')
                return false;
            continue;
        }
        const uint cp = codePointAt(s, i, n);
        if (QChar::toLower(cp) != cp)
            return false;
        if (QChar::requiresSurrogates(cp))
            ++i;
    }
    return true;
}

// Room for `size` units, each of which may become `expansion` units.
int outputCapacity(int size, int expansion)
{
    // QString's own limit, with room for its header.
    constexpr qint64 limit = (std::numeric_limits<int>::max() - 64) / 2;
    const qint64 units = qint64(size) * std::max(expansion, 1);
    if (units > limit)
        throw Exception("ERROR 0x18741580");
    return int(units);
}

// The output string, sized for `capacity` units: one allocation, written
// through units(), then cut to the units written (which keeps its buffer).
class Output
{
public:
    explicit Output(int capacity)
    {
        m_text.resize(capacity);
        m_units = reinterpret_cast<char16_t*>(m_text.data());
    }

    char16_t* units() { return m_units; }
    void append(char16_t unit) { m_units[m_size++] = unit; }
    void append(const QString& text) { append(reinterpret_cast<const char16_t*>(text.utf16()), text.size()); }
    void append(const char16_t* units, int size)
    {
        std::memcpy(m_units + m_size, units, std::size_t(size) * sizeof(char16_t));
        m_size += size;
    }
    int size() const { return m_size; }
    // Room for `now` more units and `later` after them: a letter read with
    // marks no cell holds may write more than the tables' share of its
    // units. When it must grow, it grows for the rest at its worst, once.
    void ensureRoom(int now, qint64 later, qint64 laterAtWorst)
    {
        if (m_size + now + later <= m_text.size())
            return;
        constexpr qint64 limit = (std::numeric_limits<int>::max() - 64) / 2;
        const qint64 wanted = qint64(m_size) + now + std::max(later, laterAtWorst);
        if (wanted > limit)
            throw Exception("ERROR 0x18741580");
        m_text.resize(int(wanted));
        m_units = reinterpret_cast<char16_t*>(m_text.data());
    }
    QString take()
    {
        m_text.resize(m_size);
        return std::move(m_text);
    }

private:
    QString m_text;
    char16_t* m_units = nullptr;
    int m_size = 0;
};

// The single-unit entries of the aspirate lists: after the Cyrillic ones a
// Ukrainian h is "г"; after the Latin ones a "г" left from Cyrillic is h.
// The Russian list is the Cyrillic one as the table writes it in Cyrillic
// (Russian): its "ґ" has already become "г" when the fix-up looks at it.
struct AspirateSets
{
    std::vector<char16_t> cyrillic;
    std::vector<char16_t> latin;
    std::vector<char16_t> russian;

    static bool has(const std::vector<char16_t>& set, char16_t u)
    {
        return std::find(set.begin(), set.end(), u) != set.end();
    }
};

const AspirateSets& aspirateSets()
{
    static const AspirateSets sets = [] {
        AspirateSets out;
        const LetterTable& ukrainian = *longTable(CyrillicUkrainian);
        const LetterTable& russian = *longTable(CyrillicRussian);
        for (const QString& entry : cyrillicAspirates()) {
            if (entry.size() != 1)
                continue;
            out.cyrillic.push_back(entry.at(0).unicode());
            QString written = entry;
            for (int row = 0; row < ukrainian.size(); ++row) {
                if (ukrainian.cell(row) == entry) {
                    written = russian.cell(row);
                    break;
                }
            }
            if (written.size() == 1)
                out.russian.push_back(written.at(0).unicode());
        }
        for (const QString& entry : latinAspirates()) {
            if (entry.size() == 1)
                out.latin.push_back(entry.at(0).unicode());
        }
        return out;
    }();
    return sets;
}

// ṁ and Ṁ with the dot below, in place; whether there was one.
bool setAnusvaraDotBelow(char16_t* units, int size)
{
    bool found = false;
    for (int i = 0; i < size; ++i) {
        if (units[i] == kAnusvara) {
            units[i] = kAnusvaraBelow;
            found = true;
        } else if (units[i] == kAnusvaraUpper) {
            units[i] = kAnusvaraBelowUpper;
            found = true;
        }
    }
    return found;
}

inline char16_t readAnusvaraBelow(char16_t u)
{
    return u == kAnusvara ? kAnusvaraBelow : u == kAnusvaraUpper ? kAnusvaraBelowUpper : u;
}

inline char16_t readAnusvaraAbove(char16_t u)
{
    return u == kAnusvaraBelow ? kAnusvara : u == kAnusvaraBelowUpper ? kAnusvaraUpper : u;
}

// The most units a stretch that normalises on its own may have for the walk
// to read it through its decomposition; longer ones (a letter under a pile
// of marks) are read as written. A unit decomposes into at most four, and
// normalising needs room beyond its result.
constexpr int kLongestSegment = 16;
constexpr int kMostDecomposedPerUnit = 4;
constexpr int kDecomposedCapacity = 2 * kMostDecomposedPerUnit * kLongestSegment;

// The best row of a table at one position: its cell's length and the row
// (-1 for none).
struct Match
{
    int length = 0;
    int row = -1;
};

// The longest cell of `from` that the units `unitAt(0)`, `unitAt(1)` ...
// (`available` of them) begin with: the first among equally long ones, or
// the last with `lastWins`.
template <class UnitAt>
Match longestMatch(const LetterTable& from, UnitAt unitAt, int available, bool lastWins)
{
    Match best;
    const char16_t first = unitAt(0);
    const int bucket = unitBucket(first);
    for (const quint16 *row = from.bucketBegin(bucket), *end = from.bucketEnd(bucket); row != end; ++row) {
        const int length = from.cellSize(*row);
        if (length < best.length || (length == best.length && !lastWins) || length > available)
            continue;
        const char16_t* c = from.cellUnits(*row);
        if (c[0] != first)
            continue;
        int i = 1;
        while (i < length && unitAt(i) == c[i])
            ++i;
        if (i == length) {
            best.length = length;
            best.row = *row;
        }
    }
    return best;
}

// A letter of the tables inside a decomposed stretch: the cell's row and how
// many units of the decomposition it stands for (-1 and 0 for none).
struct Spelling
{
    int row = -1;
    int decomposedLength = 0;
};

// The longest start of `decomposed` (a base letter and its marks in canonical
// order) whose form C a cell of `from` matches whole, through `read`.
template <class Read>
Spelling letterWithMarks(const LetterTable& from, const char16_t* decomposed, int size, Read read, bool lastWins)
{
    for (int k = size; k > 0; --k) {
        if (QChar::isHighSurrogate(decomposed[k - 1]))
            continue;
        char16_t composed[kDecomposedCapacity];
        const int length = normalizeC(decomposed, k, composed, kDecomposedCapacity);
        if (length <= 0)
            continue;
        const Match match = longestMatch(from, [&](int i) { return read(composed[i]); }, length, lastWins);
        if (match.row >= 0 && match.length == length)
            return {match.row, k};
    }
    return {};
}

// The fix-ups after the table walk, in place on the output.
void fixUp(char16_t* o, int w, int source, int target, bool useM)
{
    // Д and ж: "ДЖ" at the end of the text and before an upper-case letter.
    for (int i = 0; i + 1 < w; ++i) {
        if (o[i] == u'\u0414' && o[i + 1] == u'\u0436' && (i + 2 == w || upperLetterAt(o, i + 2, w)))
            o[i + 1] = u'\u0416';
    }

    // The letter E of Russian Cyrillic: э at the start of a word.
    if (target == CyrillicRussian && source != CyrillicRussian) {
        for (int i = 0; i < w; ++i) {
            if (i > 0 && o[i - 1] != u'\n' && o[i - 1] != u' ')
                continue;
            if (o[i] == u'\u0435')
                o[i] = u'\u044D';
            else if (o[i] == u'\u0415')
                o[i] = u'\u042D';
        }
    } else if (source == CyrillicRussian) {
        const bool ukrainian = target == CyrillicUkrainian;
        for (int i = 0; i < w; ++i) {
            if (o[i] == u'\u044D')
                o[i] = ukrainian ? u'\u0435' : u'e';
            else if (o[i] == u'\u042D')
                o[i] = ukrainian ? u'\u0415' : u'E';
        }
    }

    // The anusvara with the dot below: the Latin letters when there are
    // any, else the Cyrillic ones.
    if (useM && !setAnusvaraDotBelow(o, w)) {
        for (int i = 0; i + 1 < w; ++i) {
            if ((o[i] == u'\u043C' || o[i] == u'\u041C') && o[i + 1] == kCombiningDotAbove)
                o[i + 1] = kCombiningDotBelow;
        }
    }

    if (source == HarvardKyoto) {
        for (int i = 0; i < w; ++i) {
            const uint cp = codePointAt(o, i, w);
            if (!QChar::requiresSurrogates(cp)) {
                o[i] = lowerUnit(o[i]);
                continue;
            }
            const uint lower = QChar::toLower(cp);
            if (QChar::requiresSurrogates(lower)) {
                o[i] = QChar::highSurrogate(lower);
                o[i + 1] = QChar::lowSurrogate(lower);
            }
            ++i;
        }
    }

    // h after an aspirate consonant: "г" in Ukrainian Cyrillic, back to h
    // in Latin, and "х" in Russian. Each looks at the one character before
    // it, as already changed.
    const AspirateSets& sets = aspirateSets();
    if (source == CyrillicUkrainian || target == CyrillicUkrainian) {
        for (int i = 1; i < w; ++i) {
            const char16_t q = lowerUnit(o[i - 1]);
            if (AspirateSets::has(sets.cyrillic, q)) {
                if (o[i] == u'\u0445')
                    o[i] = u'\u0433';
                else if (o[i] == u'\u0425')
                    o[i] = u'\u0413';
            } else if (AspirateSets::has(sets.latin, q)) {
                if (o[i] == u'\u0433')
                    o[i] = u'h';
                else if (o[i] == u'\u0413')
                    o[i] = u'H';
            }
        }
    }
    if (source == CyrillicUkrainian && target == CyrillicRussian) {
        for (int i = 1; i < w; ++i) {
            if (!AspirateSets::has(sets.russian, lowerUnit(o[i - 1])))
                continue;
            if (o[i] == u'\u0433')
                o[i] = u'\u0445';
            else if (o[i] == u'\u0413')
                o[i] = u'\u0425';
        }
    }
}

const LetterTable& shortTableOf(int scheme)
{
    const LetterTable* table = shortTable(scheme);
    if (!table)
        throw Exception("ERROR 0x18741574");
    return *table;
}

const LetterTable& longTableOf(int scheme)
{
    const LetterTable* table = longTable(scheme);
    if (!table)
        throw Exception("ERROR 0x18741571");
    return *table;
}

bool cyrillicScheme(int scheme)
{
    return scheme == CyrillicRussian || scheme == CyrillicUkrainian;
}

} // namespace
} // namespace converter

using converter::LetterTable;

ConverterPageStatus::ConverterPageStatus(QObject* parent)
    : PageStatus(parent)
{
    // The tables are the program's: built by the first converter, shared after.
    converter::shortTable(converter::Iast);
    converter::longTable(converter::Iast);
    converter::aspirateSets();
}

void ConverterPageStatus::initializePage()
{
    setTabTitle(tr("Конвертер"));
}

QString ConverterPageStatus::convert(const QString& text, int sourceScheme, int targetScheme, bool useM) const
{
    if (sourceScheme == targetScheme)
        return text;
    if (targetScheme == converter::CyrillicIast) {
        if (sourceScheme == converter::Iast)
            return convertViaPairs(text, true, useM);
        return convertViaPairs(convert(text, sourceScheme, converter::Iast, useM), true, useM);
    }
    if (sourceScheme == converter::CyrillicIast) {
        QString iast = convertViaPairs(text, false);
        if (useM && (iast.contains(QChar(converter::kAnusvara)) || iast.contains(QChar(converter::kAnusvaraUpper))))
            converter::setAnusvaraDotBelow(reinterpret_cast<char16_t*>(iast.data()), iast.size());
        if (targetScheme == converter::Iast)
            return iast;
        return convert(iast, converter::Iast, targetScheme, useM);
    }
    if (targetScheme == converter::HarvardKyoto) {
        // Harvard-Kyoto writes the diacritic letters in upper case: a text
        // with capitals is read through its lower-case form and the long
        // tables, which hold the plain letters too.
        if (!converter::cyrillicScheme(sourceScheme) && converter::isLowerCase(text)) {
            const LetterTable& from = converter::shortTableOf(sourceScheme);
            return walkTables(text, from, converter::shortTableOf(targetScheme), sourceScheme, targetScheme, useM, false);
        }
        const LetterTable& from = converter::longTableOf(sourceScheme);
        return walkTables(text, from, converter::longTableOf(targetScheme), sourceScheme, targetScheme, useM, true);
    }
    if (!converter::cyrillicScheme(sourceScheme) && !converter::cyrillicScheme(targetScheme)) {
        const LetterTable& from = converter::shortTableOf(sourceScheme);
        return walkTables(text, from, converter::shortTableOf(targetScheme), sourceScheme, targetScheme, useM, false);
    }
    const LetterTable& from = converter::longTableOf(sourceScheme);
    return walkTables(text, from, converter::longTableOf(targetScheme), sourceScheme, targetScheme, useM, false);
}

QString ConverterPageStatus::convertWithTables(const QString& text, const LetterTable& from, const LetterTable& to,
                                               int sourceScheme, int targetScheme, bool useM)
{
    return walkTables(text, from, to, sourceScheme, targetScheme, useM, false);
}

QString ConverterPageStatus::walkTables(const QString& text, const LetterTable& from, const LetterTable& to,
                                        int sourceScheme, int targetScheme, bool useM, bool lowerText)
{
    if (from.size() != to.size()) {
        qWarning("ERROR 0x58524698");
        return tr("Преобразование не поддерживается");
    }
    const int n = text.size();
    if (n == 0)
        return text;

    converter::Output out(converter::outputCapacity(n, from.expansionInto(to)));
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    // Harvard-Kyoto as the source: among equally long matches the last row
    // wins, so its upper-case rows lose to the lower-case ones repeating them.
    const bool lastWins = sourceScheme == converter::HarvardKyoto;
    // IAST's anusvara written with the dot below reads as the tables' ṁ.
    const bool anusvaraAbove = sourceScheme == converter::Iast;
    const auto read = [lowerText, anusvaraAbove](char16_t u) {
        if (lowerText)
            u = converter::lowerUnit(u);
        return anusvaraAbove ? converter::readAnusvaraAbove(u) : u;
    };
    // One letter has several spellings: ḹ, ḷ and a macron, l and both marks.
    // Where the cells match less of a stretch that normalises on its own than
    // the whole, the stretch is read through its canonical decomposition: the
    // letter with the most of its marks that a cell holds whole, the rest of
    // the marks copied after it. A stretch the cells match as written (the
    // Ukrainian р̣̄ with its macron first) keeps its match. In a text in form C
    // only a precomposed letter without a cell can gain by it.
    const bool composes = !converter::isNormalizedC(s, n);
    const int expansion = from.expansionInto(to);

    for (int p = 0; p < n;) {
        const char16_t u = read(s[p]);
        converter::Match match = converter::longestMatch(from, [&](int i) { return read(s[p + i]); }, n - p, lastWins);
        if (composes || (match.row < 0 && u >= 0xC0 && converter::decomposes(converter::codePointAt(s, p, n)))) {
            const int end = converter::normalizationSegmentEnd(s, p, n);
            if (end - p > match.length && end - p <= converter::kLongestSegment) {
                char16_t decomposed[converter::kDecomposedCapacity];
                const int size = converter::normalizeD(s + p, end - p, decomposed, converter::kDecomposedCapacity);
                const converter::Spelling spelling = converter::letterWithMarks(from, decomposed, size, read, lastWins);
                if (spelling.row >= 0) {
                    const int marks = size - spelling.decomposedLength;
                    const int written = to.cellSize(spelling.row) + marks;
                    out.ensureRoom(written, qint64(n - end) * expansion,
                                   qint64(n - end) * converter::kMostDecomposedPerUnit * expansion);
                    out.append(to.cellUnits(spelling.row), to.cellSize(spelling.row));
                    for (int i = spelling.decomposedLength; i < size; ++i)
                        out.append(decomposed[i]);
                    p = end;
                    continue;
                }
            }
        }
        if (match.row >= 0) {
            out.append(to.cellUnits(match.row), to.cellSize(match.row));
            p += match.length;
            continue;
        }
        const uint cp = lowerText ? converter::codePointAt(s, p, n) : 0;
        if (QChar::requiresSurrogates(cp)) {
            // A letter outside the BMP in its lower case, when that is one too.
            const uint lower = QChar::toLower(cp);
            const uint written = QChar::requiresSurrogates(lower) ? lower : cp;
            out.append(QChar::highSurrogate(written));
            out.append(QChar::lowSurrogate(written));
            p += 2;
            continue;
        }
        out.append(u);
        ++p;
    }

    converter::fixUp(out.units(), out.size(), sourceScheme, targetScheme, useM);
    return out.take();
}

QString ConverterPageStatus::convertViaPairs(const QString& input, bool towardsCyrillic, bool anusvaraDotBelow)
{
    static const QString e = QStringLiteral("\u044D");
    static const QString eUpper = QStringLiteral("\u042D");

    const converter::PairList& list = towardsCyrillic ? converter::pairsTowardsCyrillic() : converter::pairsTowardsIast();
    // Shares the input when it is in form C already.
    const QString text = converter::normalizedC(input);
    const int n = text.size();
    if (n == 0)
        return text;
    converter::Output out(converter::outputCapacity(n, list.expansion()));
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    const std::vector<converter::PairEntry>& entries = list.entries();
    const auto read = [&](int i) { return anusvaraDotBelow ? converter::readAnusvaraBelow(s[i]) : s[i]; };

    for (int p = 0; p < n;) {
        const char16_t folded = converter::foldUnit(read(p));
        const int bucket = converter::unitBucket(folded);
        const converter::PairEntry* match = nullptr;
        for (const quint16 *row = list.bucketBegin(bucket), *end = list.bucketEnd(bucket); row != end; ++row) {
            const converter::PairEntry& entry = entries[*row];
            const int length = entry.foldedKey.size();
            const auto* k = reinterpret_cast<const char16_t*>(entry.foldedKey.utf16());
            if (length > n - p || k[0] != folded)
                continue;
            int i = 1;
            while (i < length && converter::foldUnit(read(p + i)) == k[i])
                ++i;
            if (i == length) {
                match = &entry;
                break;
            }
        }
        if (!match) {
            out.append(s[p]);
            ++p;
            continue;
        }

        const int length = match->foldedKey.size();
        bool allUpper = true;
        for (int i = 0; i < length && allUpper; ++i)
            allUpper = converter::upperUnit(read(p + i));
        const bool firstUpper = !allUpper && converter::upperLetterAt(s, p, n);

        if (towardsCyrillic && length == 1 && folded == u'e' && (p == 0 || QChar::isSpace(s[p - 1]))) {
            // e at the start of a word is "э".
            out.append(allUpper || firstUpper ? eUpper : e);
        } else if (allUpper) {
            // One capital whose value has several letters (J) takes the case
            // of what follows, as the Russian Cyrillic table road does:
            // "Дж" before a small letter, "ДЖ" before a capital or at the end.
            const bool lowerFollows = length == 1 && p + 1 < n && !converter::upperLetterAt(s, p + 1, n);
            out.append(lowerFollows && match->valueUpper != match->valueTitle ? match->valueTitle
                                                                               : match->valueUpper);
        } else if (firstUpper) {
            out.append(match->valueTitle);
        } else {
            out.append(match->value);
        }
        p += length;
    }
    return out.take();
}
