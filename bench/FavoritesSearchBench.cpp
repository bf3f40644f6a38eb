// A favorites text search of one word, timed on the thread that runs it from
// the call to the results stored, beside a bare side in the same run: one
// prepared read of uuid, title, note and quoted text, each text keyed by the
// same search-key function and tested with indexOf, the matches kept, and
// the folder names likewise. Apart: the hand-off of the finished status to
// the GUI thread (a worker runs the search; from its return to the status
// delivered on the main thread).
//
// The library: 100 folders and N favorites (2,000, then 10,000) whose quoted
// texts run to 1,500 characters with diacritics, written by this program.
// Each side goes first in every other round. Goal: ours p50 <= 1.5 x bare,
// both sides finding the same.
//
//   bench_favoritessearch [--runs N]

#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "core/FavoriteRecords.h"
#include "core/TextNormalization.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/searchers/FavoritesSearcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace tarnolix;
using C = TarnolixConstants;
using Clock = std::chrono::steady_clock;

namespace {

// Our own sample sentences; "самавета" stands in about one text in twelve.
const char* const kSentences[] = {
    "Шрӣ Ӣшопанишад — мантра седьмая, с комментарием переводчика. ",
    "Бхагавад-гӣта̄ как она есть: песнь вторая, стих сорок седьмой. ",
    "Ум, не знающий покоя, подобен светильнику на ветру; мы учимся держать его ровно. ",
    "Слово за словом: дхарма — долг; кшетре — на поле; юйутсавах — желающие битвы. ",
    "Учение о долге записано у реки, в году, когда разлилась вода. ",
    "Śrī Īśopaniṣad, mantra seven, with the translator's commentary on ṛṣi and dhárma. ",
    "Краткий словарь: карма, йога, ёмкость, пра̄на, ахим̇са̄. ",
    "Письма ученикам отвечают на вопросы о практике и о терпении. ",
    "Когда собрались на поле дхармы самавета, они спросили о долге. ",
    "Песнь о постоянстве: мысль и речь идут вместе, как два берега. ",
    "Комментарий говорит о тишине, в которой слышно каждое слово. ",
    "The river and the stone keep the same place through every flood. ",
};
const QString kWord = QStringLiteral("самавета");

struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<DatabasePool> pool;
    std::shared_ptr<TarnolixDB> db;
};

std::unique_ptr<Library> makeLibrary(int favorites)
{
    auto library = std::make_unique<Library>();
    const QString path = library->dir.filePath(QStringLiteral("Tarnolix.db"));
    library->pool = std::make_unique<DatabasePool>(std::this_thread::get_id(), [path] { return path; });
    setDatabasePool(library->pool.get());
    library->db = library->pool->database(std::this_thread::get_id(), true, 60000);
    TarnolixDB& db = *library->db;
    db.initialize();

    std::mt19937 random(7);
    std::vector<std::shared_ptr<FavoriteFolder>> folders;
    for (int i = 0; i < 100; ++i) {
        auto folder = std::make_shared<FavoriteFolder>();
        folder->setUuid(QUuid::createUuid());
        folder->setName(QStringLiteral("Папка %1 — ").arg(i) + QString::fromUtf8(kSentences[i % 12]).left(30));
        folder->setTimeOfChange(1700000000000);
        folders.push_back(folder);
    }
    db.insertFavoriteCatalogs(folders);
    std::vector<TarnolixDB::FavoritePtr> rows;
    for (int i = 0; i < favorites; ++i) {
        auto f = std::make_shared<Favorite>();
        f->setUuid(QUuid::createUuid());
        f->setCatalogUuid(folders[std::size_t(i % 100)]->uuid());
        f->setBookId(1 + i % 50);
        f->setLanguage(C::Russian);
        for (SelectedPosition* p : {&f->startSelectedPosition(), &f->endSelectedPosition()}) {
            p->setSectionCode(QStringLiteral("1.%1").arg(i % 40));
            p->setSectionSlug(QStringLiteral("1-%1").arg(i % 40));
            p->setSectionIndex(quint64(i % 40));
        }
        QString text;
        const int length = 100 + int(random() % 1400);
        while (text.size() < length)
            text += QString::fromUtf8(kSentences[random() % 12]);
        f->setFavoriteText(text.left(length));
        f->setTitle(QStringLiteral("Избранное %1").arg(i));
        if (i % 3 == 0)
            f->setNote(QString::fromUtf8(kSentences[random() % 12]));
        f->setTimeOfChange(1700000000000 + i);
        rows.push_back(f);
    }
    db.insertFavorites(rows);
    return library;
}

struct BareFound
{
    QString uuid;
    QString title;
    QString note;
    QString text;
};

// The same work without the program's reads: one statement each.
std::size_t bareSearch(TarnolixDB& db, const QString& word)
{
    const C::Language language = detectTextLanguage(word);
    const QString key = removeDiacritics(language, word);
    std::vector<BareFound> found;
    QSqlQuery q(db.sqlDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT uuid, title, note, favoriteText FROM Favorites"));
    q.exec();
    while (q.next()) {
        for (int column = 1; column <= 3; ++column) {
            if (removeDiacritics(language, q.value(column).toString()).indexOf(key) >= 0) {
                found.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                 q.value(3).toString()});
                break;
            }
        }
    }
    std::vector<std::pair<QString, QString>> folders;
    QSqlQuery f(db.sqlDatabase());
    f.setForwardOnly(true);
    f.prepare(QStringLiteral("SELECT uuid, name FROM FavoritesCatalog"));
    f.exec();
    while (f.next()) {
        if (removeDiacritics(language, f.value(1).toString()).indexOf(key) >= 0)
            folders.emplace_back(f.value(0).toString(), f.value(1).toString());
    }
    return found.size() + folders.size();
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void run(int favorites, int runs)
{
    auto library = makeLibrary(favorites);
    TarnolixDB& db = *library->db;
    auto settings = std::make_shared<FavoritesSearchSettings>();
    settings->setText(kWord);

    std::vector<double> ours;
    std::vector<double> bare;
    std::size_t oursFound = 0;
    std::size_t bareFound = 0;
    for (int round = 0; round < runs + 2; ++round) {
        double oursMs = 0;
        double bareMs = 0;
        const auto runOurs = [&] {
            FavoritesSearcher searcher;
            const auto start = Clock::now();
            searcher.search(settings);
            oursMs = msSince(start);
            const auto results = searcher.takeResults();
            oursFound = results ? results->folders().size() + results->favorites().size() : 0;
        };
        const auto runBare = [&] {
            const auto start = Clock::now();
            bareFound = bareSearch(db, kWord);
            bareMs = msSince(start);
        };
        // Each side first in every other round: the second finds the rows
        // the first read in the caches.
        if (round % 2 == 0) {
            runOurs();
            runBare();
        } else {
            runBare();
            runOurs();
        }
        QCoreApplication::processEvents();
        if (round >= 2) { // two warm-up rounds
            ours.push_back(oursMs);
            bare.push_back(bareMs);
        }
    }

    // The hand-off: a worker searches, the GUI thread gets the status.
    std::vector<double> handoff;
    for (int round = 0; round < runs; ++round) {
        FavoritesSearcher searcher;
        Clock::time_point returned;
        Clock::time_point delivered;
        bool finished = false;
        QObject::connect(&searcher, &Searcher::statusChanged, [&](C::SearchStatus status) {
            if (status == C::SearchFinished) {
                delivered = Clock::now();
                finished = true;
            }
        });
        std::thread worker([&] {
            searcher.search(settings);
            returned = Clock::now();
        });
        worker.join();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        handoff.push_back(std::chrono::duration<double, std::milli>(delivered - returned).count());
    }

    const auto o = bench::percentiles(ours);
    const auto b = bench::percentiles(bare);
    const auto h = bench::percentiles(handoff);
    std::printf("favorites=%d found ours=%zu bare=%zu runs=%d\n", favorites, oursFound, bareFound, runs);
    std::printf("  text search, ours (search to results stored): p50 %.2f ms  p90 %.2f ms\n", o.p50, o.p90);
    std::printf("  bare (one read, search keys, indexOf):         p50 %.2f ms  p90 %.2f ms\n", b.p50, b.p90);
    std::printf("  ratio p50 %s, p90 %.2fx\n", bench::ratioAtMost(o.p50, b.p50, 1.5).c_str(), bench::ratio(o.p90, b.p90));
    bench::sameCount("  both sides found the same", static_cast<long long>(oursFound),
                     static_cast<long long>(bareFound));
    std::printf("  hand-off of the finished status to the GUI thread: p50 %.3f ms  p90 %.3f ms\n", h.p50, h.p90);
    library->db.reset();
    setDatabasePool(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 30;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < args.size())
        runs = args[at + 1].toInt();
    initCharFoldingTable();
    run(2000, runs);
    run(10000, std::max(5, runs / 3));
    return bench::goalsExitStatus();
}
