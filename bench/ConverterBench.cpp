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
// normalised to NFC, the value taken in the match's case. The bare side
// makes no fix-ups.
//
// Roads: IAST -> Cyrillic (Russian), Cyrillic (Russian) -> IAST, IAST ->
// Cyrillic IAST (Russian); each at the large size and at a sample the size
// of one pasted verse with its translation. p50 and p90 of both sides.
// Goal: ours p50 <= 1.25 x bare p50 on every road.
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
    LongestMatch(const std::vector<QString>& from, const std::vector<QString>& to, bool foldCase)
        : m_foldCase(foldCase)
    {
        for (std::size_t row = 0; row < from.size() && row < to.size(); ++row)
            add(from[row], to[row], to[row], to[row]);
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

    QString walk(const QString& text) const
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
                out.append(s[p]);
                ++p;
                continue;
            }
            const int length = match->key.size();
            if (m_foldCase && s[p].isUpper()) {
                bool allUpper = true;
                for (int i = 1; i < length && allUpper; ++i)
                    allUpper = !s[p + i].isLower();
                out.append(allUpper ? match->upper : match->title);
            } else {
                out.append(match->value);
            }
            p += length;
        }
        return out;
    }

private:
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

double timeMs(const std::function<QString()>& work, int* size)
{
    QElapsedTimer timer;
    timer.start();
    const QString result = work();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *size = result.size();
    return ms;
}

struct Road
{
    const char* name;
    int source;
    int target;
    std::function<QString(const QString&)> bare;
};

// Times both sides on `text`, `runs` times each, each side first in every
// other run; prints a row with the goal's verdict.
void measure(const Road& road, const QString& text, const char* size, int runs)
{
    const ConverterPageStatus converter;
    std::vector<double> ours, bare;
    int oursSize = 0;
    int bareSize = 0;
    // Warm: the pair lists are built on the first use.
    converter.convert(text, road.source, road.target, false);
    road.bare(text);
    const auto runOurs = [&] {
        ours.push_back(timeMs([&] { return converter.convert(text, road.source, road.target, false); }, &oursSize));
    };
    const auto runBare = [&] { bare.push_back(timeMs([&] { return road.bare(text); }, &bareSize)); };
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            runOurs();
            runBare();
        } else {
            runBare();
            runOurs();
        }
    }
    const bench::Percentiles o = bench::percentiles(ours);
    const bench::Percentiles b = bench::percentiles(bare);
    std::printf("RESULT %s | %s, %d units | ours p50 %.4f ms p90 %.4f ms | bare p50 %.4f ms p90 %.4f ms | "
                "p50 ratio %s | output units ours %d bare %d\n",
                road.name, size, text.size(), o.p50, o.p90, b.p50, b.p90,
                bench::ratioAtMost(o.p50, b.p50, 1.25).c_str(), oursSize, bareSize);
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
    const LongestMatch towardsRussian(iast, russian, false);
    const LongestMatch towardsIast(russian, iast, false);
    const LongestMatch towardsCyrillicIast(converter::pairsTowardsCyrillic().entries(), true);
    const Road roads[] = {
        {"IAST -> Cyrillic (Russian)", converter::Iast, converter::CyrillicRussian,
         [&](const QString& t) { return towardsRussian.walk(t); }},
        {"Cyrillic (Russian) -> IAST", converter::CyrillicRussian, converter::Iast,
         [&](const QString& t) { return towardsIast.walk(t); }},
        {"IAST -> Cyrillic IAST (Russian)", converter::Iast, converter::CyrillicIast,
         [&](const QString& t) { return towardsCyrillicIast.walk(t.normalized(QString::NormalizationForm_C)); }},
    };

    for (const Road& road : roads) {
        measure(road, text, "about 1 MB", runs);
        measure(road, sample, "one verse and its line", runs * 100);
    }
    return bench::goalsExitStatus();
}
