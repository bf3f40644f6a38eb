#pragma once
// The letter tables of the transliteration converter: the short tables of
// the romanisations, the long tables that add the two Cyrillic schemes, the
// aspirate consonant lists and the IAST / Cyrillic IAST pair table with its
// two lookup lists. All are built once per process, never changed after,
// and read from any thread.
//
// Each table keeps its rows in their order, which settles ties between
// equally long matches; beside its cells it keeps an index of its rows by
// the first UTF-16 unit of their cells, so a walk tries at each position
// only the rows that can match there, in table order.

#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

namespace converter {

// The scheme numbers of the page's choosers.
enum Scheme : int {
    Balaram = 1,
    Velthuis = 2,
    HarvardKyoto = 3,
    Iast = 4,
    CyrillicRussian = 5,
    CyrillicUkrainian = 6,
    CyrillicIast = 7,
};

// `text` in Unicode normalisation form C (ICU's, the latest Unicode version
// it knows); the text itself, shared, when it is in that form already.
QString normalizedC(const QString& text);

// Whether `size` units are in normalisation form C; copies nothing.
bool isNormalizedC(const char16_t* units, int size);

// Where the stretch of `units` (of `size`) that normalises on its own and
// begins at `p` ends: after the code point at `p` and every code point that
// may combine with it. `p` itself when a stretch cannot begin there.
int normalizationSegmentEnd(const char16_t* units, int p, int size);

// The form C of `size` units into `out`, which has room for `capacity`:
// the units written, or -1 when they do not fit. The normaliser works in
// `out` and needs room beyond its result there: with a `capacity` of twice
// `size` it allocates nothing.
int normalizeC(const char16_t* units, int size, char16_t* out, int capacity);

// The same for normalisation form D (canonical decomposition).
int normalizeD(const char16_t* units, int size, char16_t* out, int capacity);

// Whether a code point has a canonical decomposition (ḹ, ё), so that a
// letter of the tables may stand in it with marks of its own.
bool decomposes(uint codePoint);

// The bucket of a first unit in the tables' indexes.
inline int unitBucket(char16_t unit)
{
    return int((quint32(unit) * 0x9E3779B1u) >> 24);
}

// One column of a letter table.
class LetterTable
{
public:
    explicit LetterTable(std::vector<QString> cells);

    int size() const { return int(m_cells.size()); }
    const QString& cell(int row) const { return m_cells[std::size_t(row)]; }
    const std::vector<QString>& cells() const { return m_cells; }

    // A cell's units and length read from one flat copy of the column: the
    // walk looks at many cells per position, and a QString each costs a
    // pointer chase and a call.
    int cellSize(int row) const { return int(m_offsets[std::size_t(row) + 1] - m_offsets[std::size_t(row)]); }
    const char16_t* cellUnits(int row) const { return m_units.data() + m_offsets[std::size_t(row)]; }

    // The most units a row of `to` writes for each unit this column's row
    // matches (rounded up, at least 1): the output's room per input unit.
    int expansionInto(const LetterTable& to) const;

    // The rows in table order whose cells may begin with a unit of this
    // bucket (unitBucket); empty cells are in none.
    const quint16* bucketBegin(int bucket) const { return m_rows.data() + m_start[std::size_t(bucket)]; }
    const quint16* bucketEnd(int bucket) const { return m_rows.data() + m_start[std::size_t(bucket) + 1]; }

private:
    std::vector<QString> m_cells;
    std::vector<char16_t> m_units;
    std::vector<quint32> m_offsets;
    std::array<quint32, 257> m_start{};
    std::vector<quint16> m_rows;
};

// The short table of schemes 1 to 4 (30 rows) and the long table of schemes
// 1 to 6 (73 rows); null for another number.
const LetterTable* shortTable(int scheme);
const LetterTable* longTable(int scheme);

// The aspirate consonants after which an h is written "г" in Cyrillic
// (Ukrainian): the Cyrillic and the Latin list, ten entries each.
const std::vector<QString>& cyrillicAspirates();
const std::vector<QString>& latinAspirates();

// One key of a pair lookup list: the key in normalisation form C, its units
// case-folded, and the value as stored with its upper-case and capitalised
// forms.
struct PairEntry
{
    QString key;
    QString foldedKey;
    QString value;
    QString valueUpper;
    QString valueTitle;
};

// A lookup list of the pair table: longest keys first, table order among
// equally long ones; a key equal to an earlier one never matches.
class PairList
{
public:
    explicit PairList(std::vector<PairEntry> entries);

    const std::vector<PairEntry>& entries() const { return m_entries; }
    // The most units a value has per unit of its key, rounded up.
    int expansion() const { return m_expansion; }
    // The entries in list order whose folded keys may begin with a folded
    // unit of this bucket.
    const quint16* bucketBegin(int bucket) const { return m_rows.data() + m_start[std::size_t(bucket)]; }
    const quint16* bucketEnd(int bucket) const { return m_rows.data() + m_start[std::size_t(bucket) + 1]; }

private:
    std::vector<PairEntry> m_entries;
    int m_expansion = 1;
    std::array<quint32, 257> m_start{};
    std::vector<quint16> m_rows;
};

// The IAST to Cyrillic IAST (Russian) pair table as written: 53 pairs.
struct Pair
{
    const char16_t* iast;
    const char16_t* cyrillic;
};
const std::array<Pair, 53>& pairTable();

// The two lookup lists of the pair table, each built on first use.
const PairList& pairsTowardsCyrillic();
const PairList& pairsTowardsIast();

} // namespace converter
