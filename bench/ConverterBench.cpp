// The transliteration converter's roads, timed on about 1 MB of mixed text
// built from the generated library (tools/gen-library): its IAST verses and
// its Russian literary lines, in turns. Each road beside, in the same run, a
// bare longest match over the same text with the same table, as a plain
// program would write it: the source cells filed by their first unit in a
// hash table, longest first, so that each position looks one unit up and
// tries only the cells that begin with it; the first cell that matches in
// full gives its row's target cell, else the unit is copied, into an output
// reserved ahead. For IAST to Cyrillic IAST the pair keys are filed by their
// case-folded first unit and matched without regard to case on the text
// normalised to NFC, the value taken in the match's case. Both sides must
// write the same text, so the bare side follows the converter's own rules
// too, as plain code: IAST's anusvara with the dot below read as the
// table's one with the dot above, a letter no cell holds read through its
// canonical decomposition (ё as е and its mark), an "e" starting a word
// written "э" in Russian Cyrillic (and back to "e"), "ДЖ" at the end or
// before a capital, and on the Cyrillic IAST road a lone capital before a
// small letter capitalised (the match's case for the rest).
//
// Roads: IAST -> Cyrillic (Russian), Cyrillic (Russian) -> IAST, IAST ->
// Cyrillic IAST (Russian); each at the large size and at a sample the size
// of one pasted verse with its translation. p50 and p90 of both sides.
// Goals: ours p50 <= 1.25 x bare p50 on every road, and both sides writing
// the same text.
//
//   bench_converter [--plan books=N,sections=N,seed=N] [--runs N]

#include "bench/BenchSupport.h"
#include "bench/GeneratedLibrary.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "core/BookRecords.h"
#include "core/LocationInfo.h"
#include "database/BookTextCipher.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "tabs/ConverterPageStatus.h"
#include "tabs/ConverterTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStringView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

const char kDefaultPlan[] = "books=40,sections=100,seed=1";
constexpr qint64 kTargetBytes = 1000 * 1000;
constexpr quint8 kDiacritic = 3;
constexpr quint8 kLiterary = 5;

// The library's IAST verses and Russian lines, alternating, until the text
// holds about 1 MB of UTF-8; `sample` gets the first verse and line.
QString libraryText(const QString& folder, QString* sample)
{
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Locations/Data"), folder);
    LocationInfo locations(settings);
    LocationInfo::setCurrent(&locations);
    setBookTextCipher(&bench::keyPair());
    const QString databasePath = locations.databasePath();
    DatabasePool pool(std::this_thread::get_id(), [databasePath] { return databasePath; });
    setDatabasePool(&pool);
    TarnolixDB& db = *pool.database(std::this_thread::get_id(), true, 60000);

    QString text;
    qint64 bytes = 0;
    for (const int id : db.selectBookIds()) {
        std::vector<std::shared_ptr<BookPart>> parts;
        try {
            parts = db.selectBookParts(id, TarnolixConstants::Russian);
        } catch (...) {
            continue;
        }
        for (const auto& part : parts) {
            QString verse, line;
            for (const auto& entity : part->entities) {
                if (entity->texts.isEmpty())
                    continue;
                if (entity->kind == kDiacritic && verse.isEmpty())
                    verse = entity->texts.join(QLatin1Char(' ')).replace(QLatin1String("<br>"), QLatin1String("\n"));
                else if (entity->kind == kLiterary && line.isEmpty())
                    line = entity->texts.join(QLatin1Char(' '));
            }
            if (verse.isEmpty() || line.isEmpty())
                continue;
            const QString piece = verse + QLatin1Char('\n') + line + QLatin1Char('\n');
            if (sample->isEmpty())
                *sample = piece;
            text += piece;
            bytes += piece.toUtf8().size();
            if (bytes >= kTargetBytes)
                break;
        }
        if (bytes >= kTargetBytes)
            break;
    }

    setDatabasePool(nullptr);
    LocationInfo::setCurrent(nullptr);
    return text;
}

// The bare longest match over a table's two columns: the non-empty source
// cells filed by their first unit in a hash table, each unit's list longest
// first (table order among equally long ones, so the first longest row
// wins); at every position the walk looks its unit up and takes the first
// candidate that matches in full, else copies the unit.
class LongestMatch
{
public:
    // `anusvaraBelow`: a cell with IAST's anusvara (dot above) is filed with
    // the dot below too, the two spellings being one letter.
    LongestMatch(const std::vector<QString>& from, const std::vector<QString>& to, bool foldCase,
                 bool anusvaraBelow = false)
        : m_foldCase(foldCase)
    {
        for (std::size_t row = 0; row < from.size() && row < to.size(); ++row) {
            add(from[row], to[row], to[row], to[row]);
            if (!anusvaraBelow)
                continue;
            QString below = from[row];
            below.replace(QChar(0x1E41), QChar(0x1E43)).replace(QChar(0x1E40), QChar(0x1E42));
            if (below != from[row])
                add(below, to[row], to[row], to[row]);
        }
        sortLongestFirst();
    }
    // The pair keys in the list's order (longest first already), matched
    // without regard to case; the value's case follows the match's.
    LongestMatch(const std::vector<converter::PairEntry>& entries, bool foldCase)
        : m_foldCase(foldCase)
    {
        for (const converter::PairEntry& entry : entries)
            add(entry.foldedKey, entry.value, entry.valueUpper, entry.valueTitle);
        sortLongestFirst();
    }

    // `towardsCyrillic`: the pair road's "e" starting a word is "э", and a
    // lone capital before anything but a capital takes the capitalised value.
    QString walk(const QString& text, bool towardsCyrillic = false) const
    {
        QString out;
        out.reserve(text.size() + text.size() / 2);
        const QChar* s = text.constData();
        const int n = text.size();
        for (int p = 0; p < n;) {
            const auto found = m_byFirstUnit.find(unit(s[p]));
            const Candidate* match = nullptr;
            if (found != m_byFirstUnit.end()) {
                for (const Candidate& candidate : found->second) {
                    const int length = candidate.key.size();
                    if (length > n - p)
                        continue;
                    const QChar* k = candidate.key.constData();
                    int i = 1;
                    while (i < length && unit(s[p + i]) == k[i].unicode())
                        ++i;
                    if (i == length) {
                        match = &candidate;
                        break;
                    }
                }
            }
            if (!match) {
                if (!m_foldCase && s[p].unicode() >= 0xC0 && s[p].decompositionTag() == QChar::Canonical)
                    appendDecomposed(s[p], out);
                else
                    out.append(s[p]);
                ++p;
                continue;
            }
            const int length = match->key.size();
            const bool upper = m_foldCase && s[p].isUpper();
            if (towardsCyrillic && length == 1 && match->key.at(0) == QLatin1Char('e')
                && (p == 0 || s[p - 1].isSpace())) {
                out.append(upper ? QChar(0x042D) : QChar(0x044D));
            } else if (upper) {
                bool allUpper = true;
                for (int i = 1; i < length && allUpper; ++i)
                    allUpper = !s[p + i].isLower();
                const bool lowerFollows = length == 1 && p + 1 < n && !s[p + 1].isUpper();
                out.append(allUpper && !lowerFollows ? match->upper : match->title);
            } else {
                out.append(match->value);
            }
            p += length;
        }
        return out;
    }

private:
    // A letter no cell holds, read through its canonical decomposition: the
    // longest start of it (composed again) that a cell holds whole, the rest
    // of its marks copied after the cell's value; else the letter as it is.
    void appendDecomposed(QChar letter, QString& out) const
    {
        const QString decomposed = QString(letter).normalized(QString::NormalizationForm_D);
        for (int k = decomposed.size(); k > 0; --k) {
            const QString start = decomposed.left(k).normalized(QString::NormalizationForm_C);
            const auto found = m_byFirstUnit.find(start.at(0).unicode());
            if (found == m_byFirstUnit.end())
                continue;
            for (const Candidate& candidate : found->second) {
                if (candidate.key == start) {
                    out.append(candidate.value);
                    out.append(decomposed.mid(k));
                    return;
                }
            }
        }
        out.append(letter);
    }

    struct Candidate
    {
        QString key;
        QString value;
        QString upper;
        QString title;
    };

    char16_t unit(QChar c) const { return m_foldCase ? c.toCaseFolded().unicode() : c.unicode(); }

    void add(const QString& key, const QString& value, const QString& upper, const QString& title)
    {
        if (!key.isEmpty())
            m_byFirstUnit[key.at(0).unicode()].push_back({key, value, upper, title});
    }

    void sortLongestFirst()
    {
        for (auto& [first, candidates] : m_byFirstUnit)
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const Candidate& a, const Candidate& b) { return a.key.size() > b.key.size(); });
    }

    const bool m_foldCase;
    std::unordered_map<char16_t, std::vector<Candidate>> m_byFirstUnit;
};

// The fix-ups after a table walk into or out of Russian Cyrillic, as
// passes over the output: "Дж" at the end or before a capital is "ДЖ"; an
// "е" starting a word is "э" when Russian Cyrillic is written, and "э" is
// "e" when it is read.
QString fixedUp(QString out, int source, int target)
{
    QChar* o = out.data();
    const int n = out.size();
    for (int i = 0; i + 1 < n; ++i) {
        if (o[i] == QChar(0x0414) && o[i + 1] == QChar(0x0436) && (i + 2 == n || o[i + 2].isUpper()))
            o[i + 1] = QChar(0x0416);
    }
    if (target == converter::CyrillicRussian && source != converter::CyrillicRussian) {
        for (int i = 0; i < n; ++i) {
            if (i > 0 && o[i - 1] != QLatin1Char('\n') && o[i - 1] != QLatin1Char(' '))
                continue;
            if (o[i] == QChar(0x0435))
                o[i] = QChar(0x044D);
            else if (o[i] == QChar(0x0415))
                o[i] = QChar(0x042D);
        }
    } else if (source == converter::CyrillicRussian) {
        for (int i = 0; i < n; ++i) {
            if (o[i] == QChar(0x044D))
                o[i] = QLatin1Char('e');
            else if (o[i] == QChar(0x042D))
                o[i] = QLatin1Char('E');
        }
    }
    return out;
}

double timeMs(const std::function<QString()>& work, QString* output)
{
    QElapsedTimer timer;
    timer.start();
    QString result = work();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *output = std::move(result);
    return ms;
}

// Where two outputs first part, for the line that reports it.
QString firstDifference(const QString& ours, const QString& bare)
{
    int at = 0;
    while (at < ours.size() && at < bare.size() && ours.at(at) == bare.at(at))
        ++at;
    const int from = std::max(0, at - 20);
    return QStringLiteral("at unit %1 of %2 / %3: ours \"%4\", bare \"%5\"")
        .arg(at)
        .arg(ours.size())
        .arg(bare.size())
        .arg(ours.mid(from, 40), bare.mid(from, 40));
}

struct Road
{
    const char* name;
    int source;
    int target;
    std::function<QString(const QString&)> bare;
};

// Times both sides on `text`, `runs` times each, each side first in every
// other run; prints a row with the goal's verdict, and the goal that both
// sides write the same text in every run.
void measure(const Road& road, const QString& text, const char* size, int runs)
{
    const ConverterPageStatus converter;
    std::vector<double> ours, bare;
    QString oursOutput;
    QString bareOutput;
    int differ = 0;
    QString difference;
    // Warm: the pair lists are built on the first use.
    converter.convert(text, road.source, road.target, false);
    road.bare(text);
    const auto runOurs = [&] {
        ours.push_back(timeMs([&] { return converter.convert(text, road.source, road.target, false); }, &oursOutput));
    };
    const auto runBare = [&] { bare.push_back(timeMs([&] { return road.bare(text); }, &bareOutput)); };
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            runOurs();
            runBare();
        } else {
            runBare();
            runOurs();
        }
        if (oursOutput != bareOutput && differ++ == 0)
            difference = firstDifference(oursOutput, bareOutput);
    }
    const bench::Percentiles o = bench::percentiles(ours);
    const bench::Percentiles b = bench::percentiles(bare);
    std::printf("RESULT %s | %s, %d units | ours p50 %.4f ms p90 %.4f ms | bare p50 %.4f ms p90 %.4f ms | "
                "p50 ratio %s | output units ours %d bare %d\n",
                road.name, size, text.size(), o.p50, o.p90, b.p50, b.p90,
                bench::ratioAtMost(o.p50, b.p50, 1.25).c_str(), oursOutput.size(), bareOutput.size());
    if (differ > 0)
        std::printf("RESULT %s | %s | the outputs differ in %d of %d runs, first %s\n", road.name, size, differ, runs,
                    qUtf8Printable(difference));
    bench::outcome(qUtf8Printable(QStringLiteral("RESULT %1 | %2 | both sides write the same text")
                                      .arg(QLatin1String(road.name), QLatin1String(size))),
                   differ == 0 && bench::sameAndPresent(oursOutput, bareOutput));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& fallback) { return bench::optionValue(args, name, fallback); };
    const QString plan = option("--plan", QLatin1String(kDefaultPlan));
    const int runs = option("--runs", QStringLiteral("30")).toInt();

    const bench::GeneratedLibrary library = bench::loadGeneratedLibrary(plan);
    QString sample;
    const QString text = libraryText(library.folder, &sample);
    if (text.isEmpty()) {
        std::fprintf(stderr, "no verses in the library %s\n", qUtf8Printable(plan));
        return 2;
    }
    std::printf("Converting %.2f MB of UTF-8 (%d UTF-16 units) of the generated library %s\n",
                double(text.toUtf8().size()) / 1e6, text.size(), qUtf8Printable(plan));

    const auto cells = [](const converter::LetterTable* table) { return table->cells(); };
    const std::vector<QString> iast = cells(converter::longTable(converter::Iast));
    const std::vector<QString> russian = cells(converter::longTable(converter::CyrillicRussian));
    const LongestMatch towardsRussian(iast, russian, false, true);
    const LongestMatch towardsIast(russian, iast, false);
    const LongestMatch towardsCyrillicIast(converter::pairsTowardsCyrillic().entries(), true);
    const Road roads[] = {
        {"IAST -> Cyrillic (Russian)", converter::Iast, converter::CyrillicRussian,
         [&](const QString& t) {
             return fixedUp(towardsRussian.walk(t), converter::Iast, converter::CyrillicRussian);
         }},
        {"Cyrillic (Russian) -> IAST", converter::CyrillicRussian, converter::Iast,
         [&](const QString& t) {
             return fixedUp(towardsIast.walk(t), converter::CyrillicRussian, converter::Iast);
         }},
        {"IAST -> Cyrillic IAST (Russian)", converter::Iast, converter::CyrillicIast,
         [&](const QString& t) { return towardsCyrillicIast.walk(t.normalized(QString::NormalizationForm_C), true); }},
    };

    for (const Road& road : roads) {
        measure(road, text, "about 1 MB", runs);
        measure(road, sample, "one verse and its line", runs * 100);
    }
    return bench::goalsExitStatus();
}
