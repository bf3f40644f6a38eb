// The transliteration converter's roads, timed on about 1 MB of mixed text
// built from the generated library (tools/gen-library): its IAST verses and
// its Russian literary lines, in turns. Each road beside, in the same run, a
// bare longest-match walk over the same text with the same table: at every
// position it tries each entry in table order with a unit-by-unit prefix
// compare, keeps the first longest and appends that row's target cell (or
// the unit) to an output reserved to the input length. For IAST to Cyrillic
// IAST the bare walk goes over the sorted pair keys with a case-insensitive
// compare, on the text normalised to NFC. The bare side makes no fix-ups.
//
// Roads: IAST -> Cyrillic (Russian), Cyrillic (Russian) -> IAST, IAST ->
// Cyrillic IAST (Russian); each at the large size and at a sample the size
// of one pasted verse with its translation. p50 and p90 of both sides.
// Goal: ours p50 <= 1.25 x bare p50 on every road.
//
//   bench_converter [--plan books=N,sections=N,seed=N] [--runs N]

#include "bench/BenchSupport.h"
#include "bench/GeneratedLibrary.h"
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

#include <cstdio>
#include <functional>
#include <thread>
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

// The bare walk over a table's two columns.
QString bareTableWalk(const QString& text, const std::vector<QString>& from, const std::vector<QString>& to)
{
    QString out;
    out.reserve(text.size());
    const QChar* s = text.constData();
    const int n = text.size();
    for (int p = 0; p < n;) {
        int bestLength = 0;
        int bestRow = -1;
        for (std::size_t row = 0; row < from.size(); ++row) {
            const QString& entry = from[row];
            const int length = entry.size();
            if (length == 0 || length <= bestLength || length > n - p)
                continue;
            const QChar* e = entry.constData();
            int i = 0;
            while (i < length && s[p + i] == e[i])
                ++i;
            if (i == length) {
                bestLength = length;
                bestRow = int(row);
            }
        }
        if (bestRow >= 0) {
            out.append(to[std::size_t(bestRow)]);
            p += bestLength;
        } else {
            out.append(s[p]);
            ++p;
        }
    }
    return out;
}

// The bare walk over the sorted pair keys: the first key that matches
// without regard to case.
QString barePairWalk(const QString& input, const std::vector<converter::PairEntry>& entries)
{
    const QString text = input.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int p = 0; p < n;) {
        const converter::PairEntry* match = nullptr;
        for (const converter::PairEntry& entry : entries) {
            const int length = entry.key.size();
            if (length <= n - p && QStringView(text).mid(p, length).compare(entry.key, Qt::CaseInsensitive) == 0) {
                match = &entry;
                break;
            }
        }
        if (match) {
            out.append(match->value);
            p += match->key.size();
        } else {
            out.append(text.at(p));
            ++p;
        }
    }
    return out;
}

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

// Times both sides on `text`, `runs` times each, alternating; prints a row
// and says whether ours met the goal.
bool measure(const Road& road, const QString& text, const char* size, int runs)
{
    const ConverterPageStatus converter;
    std::vector<double> ours, bare;
    int oursSize = 0;
    int bareSize = 0;
    // Warm: the pair lists are built on the first use.
    converter.convert(text, road.source, road.target, false);
    road.bare(text);
    for (int run = 0; run < runs; ++run) {
        ours.push_back(timeMs([&] { return converter.convert(text, road.source, road.target, false); }, &oursSize));
        bare.push_back(timeMs([&] { return road.bare(text); }, &bareSize));
    }
    const bench::Percentiles o = bench::percentiles(ours);
    const bench::Percentiles b = bench::percentiles(bare);
    const double ratio = bench::ratio(o.p50, b.p50);
    std::printf("RESULT %s | %s, %d units | ours p50 %.4f ms p90 %.4f ms | bare p50 %.4f ms p90 %.4f ms | "
                "p50 ratio %.2f (goal <= 1.25) | output units ours %d bare %d\n",
                road.name, size, text.size(), o.p50, o.p90, b.p50, b.p90, ratio, oursSize, bareSize);
    std::fflush(stdout);
    return ratio <= 1.25;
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
    const std::vector<converter::PairEntry>& pairs = converter::pairsTowardsCyrillic().entries();
    const Road roads[] = {
        {"IAST -> Cyrillic (Russian)", converter::Iast, converter::CyrillicRussian,
         [&](const QString& t) { return bareTableWalk(t, iast, russian); }},
        {"Cyrillic (Russian) -> IAST", converter::CyrillicRussian, converter::Iast,
         [&](const QString& t) { return bareTableWalk(t, russian, iast); }},
        {"IAST -> Cyrillic IAST (Russian)", converter::Iast, converter::CyrillicIast,
         [&](const QString& t) { return barePairWalk(t, pairs); }},
    };

    bool goal = true;
    for (const Road& road : roads) {
        goal = measure(road, text, "about 1 MB", runs) && goal;
        goal = measure(road, sample, "one verse and its line", runs * 100) && goal;
    }
    return goal ? 0 : 1;
}
