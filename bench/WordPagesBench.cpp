// The word-by-word results page of a frequent original word in a real tab,
// from the search URL opened in the tab as the program opens one (a loaded
// new-tab page shown before)
// to the page shown ("showPage()" run by the page logic) and painted: the
// request, the searcher's run on the request's pool job, the page built
// there, loaded, and the logic's show script.
//
// Bare side, in the same run: a web view of the same size whose profile has
// a scheme handler of its own. For each page request it runs, on a pool
// thread as ours does, the same search done bare (the searcher's own query
// builder, the same active-library filter, a collector keeping every hit's
// book, section, original and translation) and writes the same markup by
// plain appends, grouping the hits by original and translation in hash maps
// and reading each book's short name and category path and each section's
// numbers and parent chain once with prepared statements; the answer comes
// back to the GUI thread by a queued call, as ours does. The page is shown
// by the same "showPage()" and painted.
//
// The library is generated here: 50 books of 80 sections in Russian, each
// section with the pairs ("dharma", one of six translations), ("karma", one
// of six) and a filler pair, so each word has 4,000 hits. Rounds alternate
// the two words, so that no round finds the other's stored results, and each
// side goes first in every other pair of rounds. Goal: ours p50 <= 1.5 x
// bare. The word-by-word logic shows its page with
// no delay, so no show delay is timed apart. Printed apart: the window's
// frames drawn in each side's span with the time their drawing took
// (bench::FrameCost).
// Needs a display (scripts/bench runs it under Xvfb).
//
//   bench_wordpages [--rounds N]
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/TabBench.h"
#include "bench/WordSearches.h"
#include "core/BookRecords.h"
#include "core/CatalogRecords.h"
#include "core/LocationInfo.h"
#include "core/ProgramConstants.h"
#include "core/WordByWordDataForIndex.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/ActiveLibraryFilter.h"
#include "search/index/DatabaseStamp.h"
#include "search/index/WordByWordIndex.h"
#include "search/searchers/SearchIndexLookup.h"
#include "search/searchers/WBWSearchRecords.h"
#include "search/searchers/WordByWordSearcher.h"
#include "tabs/TabStatus.h"

#include <LuceneHeaders.h>
#include <MapFieldSelector.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlQuery>
#include <QThreadPool>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngine/QQuickWebEngineProfile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

using bench::waitFor;
using C = TarnolixConstants;

constexpr int kBooks = 50;
constexpr int kSections = 80;
constexpr int kFirstBookId = 1000;
// Timed rounds; "--rounds N" changes them.
int g_rounds = 40;
const char* const kWords[] = {"dharma", "karma"};
const char* const kTranslations[] = {"закон", "долг", "порядок", "праведность", "природа", "истина"};

void fillLibrary(TarnolixDB& db, tarnolix::WordByWordIndex& index)
{
    auto category = std::make_shared<Category>();
    category->id = 1;
    category->left = 1;
    category->right = 2;
    category->names[C::Russian] = QStringLiteral("Писания");
    db.insertCategories({category});
    std::vector<std::shared_ptr<WordByWordDataForIndex>> pairs;
    for (int b = 0; b < kBooks; ++b) {
        const int bookId = kFirstBookId + b;
        auto base = std::make_shared<BookBase>();
        base->id = bookId;
        base->slug = QStringLiteral("book-%1").arg(bookId);
        base->categories = {1};
        base->languages = {C::Russian};
        db.insertBookBase(*base);
        auto book = std::make_shared<Book>();
        book->info = std::make_shared<BookInfo>();
        book->info->bookId = bookId;
        book->info->language = C::Russian;
        book->info->name = QStringLiteral("Книга %1").arg(b + 1);
        book->info->shortName = QStringLiteral("К%1").arg(b + 1);
        auto data = std::make_shared<WordByWordDataForIndex>(C::Russian);
        data->setBook(base);
        for (int s = 0; s < kSections; ++s) {
            auto section = std::make_shared<BookSection>();
            section->code = QStringLiteral("%1.%2").arg(bookId).arg(s + 1);
            section->index = s + 1;
            section->left = 2 * s + 1;
            section->right = 2 * s + 2;
            section->slug = QString::number(s + 1);
            section->name = QStringLiteral("Текст %1").arg(s + 1);
            section->numberCodeSection = 1 + s / 20;
            section->numberCodeChapter = 1 + s % 20;
            book->sections.push_back(section);
            data->pairs[section->code] = {{QString::fromLatin1(kWords[0]), QString::fromUtf8(kTranslations[s % 6])},
                                          {QString::fromLatin1(kWords[1]), QString::fromUtf8(kTranslations[(s + 1) % 6])},
                                          {QStringLiteral("sattva"), QStringLiteral("благость")}};
        }
        db.insertBook(book);
        pairs.push_back(data);
    }
    db.reloadBooksExists();
    index.beginIndexing();
    index.index(pairs);
    index.finishIndexing();
}

QByteArray wordUrlQuery(const char* word)
{
    return QByteArray("original=") + word + "&originalChoise=exactword";
}

// ---- the bare side

class KeepPageHits : public bench::BareCollector
{
public:
    explicit KeepPageHits(Lucene::FieldSelectorPtr fields) : m_fields(std::move(fields)) {}
    void collect(int32_t doc) override
    {
        hits.push_back({m_docBase + doc, m_reader->document(doc, m_fields)});
    }
    struct Hit
    {
        int32_t doc;
        Lucene::DocumentPtr document;
    };
    std::vector<Hit> hits;

private:
    const Lucene::FieldSelectorPtr m_fields;
};

// The bare page of `word` for the tab `tabId`, on the calling thread with
// its own connection.
QByteArray barePage(const QString& word, int tabId)
{
    static const Lucene::FieldSelectorPtr fields = Lucene::newLucene<Lucene::MapFieldSelector>(
        Lucene::newCollection<Lucene::String>(IndexField::bid, IndexField::s, IndexField::wwso, IndexField::wwst));
    tarnolix::WBWSearchSettings settings(C::Russian);
    settings.setOriginalQuery(word);
    settings.setOriginalChoise(C::ExactWord);
    const Lucene::IndexReaderPtr reader = tarnolix::sharedIndexReader(tarnolix::SharedIndex::WordByWord);
    const std::shared_ptr<TarnolixDB>& db = currentDatabase();
    const QSqlDatabase& database = db->sqlDatabase();
    const auto query = tarnolix::WordByWordSearcher::createQuery(settings, reader);
    const auto collector = Lucene::newLucene<KeepPageHits>(fields);
    if (query.query) {
        const Lucene::FilterPtr library =
            tarnolix::readActiveLibraryBooks(database, C::Russian, IndexField::bid, tarnolix::databaseStamp(database));
        Lucene::newLucene<Lucene::IndexSearcher>(reader)->search(
            query.query, tarnolix::admitsEveryDocument(library, reader) ? Lucene::FilterPtr() : library, collector);
    }

    // Original -> translation -> hits, in the order met.
    struct Hit
    {
        int id;
        int bookId;
        QString code;
    };
    std::vector<std::pair<QString, std::vector<std::pair<QString, std::vector<Hit>>>>> origins;
    std::unordered_map<QString, std::size_t> originAt;
    std::unordered_map<QString, std::size_t> translationAt;
    for (const KeepPageHits::Hit& hit : collector->hits) {
        const QString original = QString::fromStdWString(hit.document->get(IndexField::wwso));
        const QString translation = QString::fromStdWString(hit.document->get(IndexField::wwst));
        auto o = originAt.find(original);
        if (o == originAt.end()) {
            o = originAt.emplace(original, origins.size()).first;
            origins.push_back({original, {}});
        }
        auto& translations = origins[o->second].second;
        const QString key = original + QChar(0) + translation;
        auto t = translationAt.find(key);
        if (t == translationAt.end()) {
            t = translationAt.emplace(key, translations.size()).first;
            translations.push_back({translation, {}});
        }
        translations[t->second].second.push_back({hit.doc, std::stoi(hit.document->get(IndexField::bid)),
                                                  QString::fromStdWString(hit.document->get(IndexField::s))});
    }

    QSqlQuery shortName(database);
    shortName.prepare(QStringLiteral("SELECT shortName FROM BookInfo2 WHERE id = ?"));
    QSqlQuery bookCategory(database);
    bookCategory.prepare(QStringLiteral("SELECT categoryId FROM BookBaseCategories WHERE bookId = ?"));
    QSqlQuery categoryParent(database);
    categoryParent.prepare(QStringLiteral("SELECT parentId FROM Categories WHERE id = ?"));
    QSqlQuery sectionRow(database);
    sectionRow.prepare(QStringLiteral(
        "SELECT parentCode, numberCodeSection, numberCodeChapter, numberCodePoem FROM BookSections2 WHERE code = ?"));
    struct Book
    {
        QString shortName;
        QString path;
    };
    std::unordered_map<int, Book> books;
    struct Section
    {
        QString path;
        QString number;
    };
    std::unordered_map<QString, Section> sections;
    const auto bookOf = [&](int bookId) -> const Book& {
        auto found = books.find(bookId);
        if (found != books.end())
            return found->second;
        Book book;
        shortName.addBindValue(bookId);
        shortName.exec();
        if (shortName.next())
            book.shortName = shortName.value(0).toString().toHtmlEscaped();
        bookCategory.addBindValue(bookId);
        bookCategory.exec();
        QStringList path;
        for (int category = bookCategory.next() ? bookCategory.value(0).toInt() : 0; category != 0;) {
            path.prepend(QStringLiteral("Category-%1").arg(category));
            categoryParent.addBindValue(category);
            categoryParent.exec();
            category = categoryParent.next() ? categoryParent.value(0).toInt() : 0;
        }
        book.path = path.join(QLatin1Char('/')) + QStringLiteral("/Book-%1").arg(bookId);
        return books.emplace(bookId, std::move(book)).first->second;
    };
    const auto sectionOf = [&](const QString& code) -> const Section& {
        auto found = sections.find(code);
        if (found != sections.end())
            return found->second;
        Section section;
        QStringList chain;
        for (QString at = code; !at.isEmpty();) {
            chain.prepend(QStringLiteral("Section-") + at);
            sectionRow.addBindValue(at);
            sectionRow.exec();
            if (!sectionRow.next())
                break;
            if (at == code) {
                QStringList parts;
                for (int i = 1; i <= 3; ++i) {
                    if (const int n = sectionRow.value(i).toInt())
                        parts << QString::number(n);
                }
                section.number = parts.join(QLatin1Char('.'));
            }
            at = sectionRow.value(0).toString();
        }
        section.path = chain.join(QLatin1Char('/'));
        return sections.emplace(code, std::move(section)).first->second;
    };

    QByteArray out;
    out.reserve(10240 * 256);
    out += "<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"utf-8\">\n"
           "    <link href=\"/resource/web/css/app.css\" rel=\"stylesheet\">\n"
           "  <script type=\"application/javascript\" src=\"/resource/web/js/wbwsearch.js\"></script></head>\n"
           "<body>\n<div id=\"page\" class=\"invisible content-inner light\">\n<div id=\"content\">\n";
    const QByteArray tail = "?catalogTab=Categories&searchId=1&tabId=" + QByteArray::number(tabId);
    for (const auto& [original, translations] : origins) {
        out += "<div class=\"wbw-search-item\"><div class=\"search-item-title wbw-search-item-title\">";
        out += original.toHtmlEscaped().toUtf8();
        out += "</div>";
        for (const auto& [translation, hits] : translations) {
            out += "<div class=\"wbw-search-item-body\">";
            out += translation.toHtmlEscaped().toUtf8();
            out += "&nbsp;—&nbsp;";
            for (std::size_t i = 0; i < hits.size(); ++i) {
                const Book& book = bookOf(hits[i].bookId);
                const Section& section = sectionOf(hits[i].code);
                out += "<span id=\"";
                out += QByteArray::number(hits[i].id);
                out += "\"><a href=\"tarnolix://openbook.ru/";
                out += book.path.toUtf8();
                out += '/';
                out += section.path.toUtf8();
                out += "/SRItemId-";
                out += QByteArray::number(hits[i].id);
                out += tail;
                out += "\">";
                out += book.shortName.toUtf8();
                out += "&nbsp;";
                out += section.number.toUtf8();
                out += "</a>";
                if (i + 1 < hits.size())
                    out += ",&nbsp;";
                out += "</span>";
            }
            out += "</div>";
        }
        out += "</div>";
    }
    out += "</div>\n</div>\n</body>\n</html>\n";
    return out;
}

// Pages by the bare search, resources from the program's own.
class BarePages : public QWebEngineUrlSchemeHandler
{
public:
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const QString path = url.path();
        if (path.startsWith(QLatin1String("/resource/web/"))) {
            QFile file(QStringLiteral(":/web/") + path.mid(int(strlen("/resource/web/"))));
            if (!file.open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            const QByteArray type = path.endsWith(QLatin1String(".css"))  ? "text/css"
                                  : path.endsWith(QLatin1String(".js"))   ? "application/javascript"
                                  : path.endsWith(QLatin1String(".woff2")) ? "font/woff2"
                                                                          : "application/octet-stream";
            reply(job, type, file.readAll());
            return;
        }
        const QString word = QUrlQuery(url).queryItemValue(QStringLiteral("original"));
        const int tabId = QUrlQuery(url).queryItemValue(QStringLiteral("tabId")).toInt();
        QPointer<QWebEngineUrlRequestJob> request(job);
        QThreadPool::globalInstance()->start([this, request, word, tabId] {
            QByteArray page = barePage(word, tabId);
            QMetaObject::invokeMethod(
                this, [this, request, page = std::move(page)] {
                    if (request)
                        reply(request, "text/html", page);
                },
                Qt::QueuedConnection);
        });
    }

private:
    void reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& data)
    {
        auto* buffer = new QBuffer(job);
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
    }
};

void print(const char* what, const std::vector<double>& times)
{
    bench::printTimes(what, times, 64);
}

int run(Tarnolix& app)
{
    bench::openBenchAccount(app);
    if (!app.wordByWordIndex()) {
        std::fprintf(stderr, "no word-by-word index\n");
        return 1;
    }
    fillLibrary(*currentDatabase(), *app.wordByWordIndex());

    auto engine = createQmlEngine(app);
    engine->load(QUrl::fromLocalFile(QStringLiteral(TARNOLIX_BENCH_SOURCE_DIR "/WordPagesBench.qml")));
    auto* root = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().last());
    if (!root) {
        std::fprintf(stderr, "the bench window did not load\n");
        return 1;
    }
    root->show();
    bench::checkDrawingPath(root);
    bench::FrameCost frames(root);
    BarePages barePages;
    auto* bareProfile = root->property("bareProfile").value<QQuickWebEngineProfile*>();
    bareProfile->installUrlSchemeHandler("tarnolix", &barePages);
    auto* tabs = root->property("tabs").value<QQuickItem*>();
    auto currentTab = [&] { return tabs->property("currentTab").value<QQuickItem*>(); };
    auto* bare = root->property("bare").value<QQuickItem*>();
    if (!waitFor([&] {
            return currentTab() && !currentTab()->property("webView").value<QQuickItem*>()->property("loading").toBool();
        })) {
        std::fprintf(stderr, "no tab\n");
        return 1;
    }
    TabStatus* tab = currentTab()->property("status").value<TabStatus*>();
    QQuickItem* view = currentTab()->property("webView").value<QQuickItem*>();
    QObject* content = currentTab()->property("presentationContent").value<QObject*>();

    auto runIn = [&](const char* function, const QString& script) { return bench::runScriptIn(root, function, script); };
    auto painted = [&] { return bench::painted(root); };
    // The answer of one script in the tab: whether the page element shows.
    const QString shownCheck =
        QStringLiteral("!document.getElementById('page').classList.contains('invisible')");
    auto shownInTab = [&] {
        return waitFor([&] {
            return runIn("runInTab", shownCheck) && root->property("lastResult").toBool();
        });
    };

    // Rounds alternate the two words, and each side goes first in every
    // other pair of rounds, so that each word meets both orders.
    std::vector<double> ours;
    std::vector<double> bareTimes;
    // The window's frames in each span and their drawing time.
    std::vector<double> oursFrames, oursDrawing, bareFrames, bareDrawing;
    for (int round = 0; round < g_rounds + 2; ++round) {
        const char* word = kWords[round % 2];
        double oursMs = 0;
        double bareMs = 0;
        int oursFrameCount = 0, bareFrameCount = 0;
        double oursDrawingMs = 0, bareDrawingMs = 0;
        const auto runOurs = [&] {
            // From a shown new-tab page.
            if (!bench::openNewTabPage(tab, view))
                return false;
            const QUrl oursUrl(QStringLiteral("tarnolix://wbwsearch.ru?%1&tabId=%2")
                                   .arg(QString::fromLatin1(wordUrlQuery(word)))
                                   .arg(tab->id()));
            QElapsedTimer timer;
            frames.reset();
            timer.start();
            // As the program opens an address in a tab: its content view
            // has the page start the navigation, which keeps it in the
            // page's renderer; one set on the view moves to a new renderer
            // when the host changes (new tab to results).
            QMetaObject::invokeMethod(currentTab(), "openUrl", Q_ARG(QVariant, oursUrl));
            QObject* page = nullptr;
            if (!waitFor([&] {
                    page = tab->pageStatus();
                    return tab->pageStatusType() == UrlCreator::WBWSearch && page
                        && page->property("status").toInt() == C::SearchFinished && !view->property("loading").toBool()
                        && content->property("activeScriptCount").toInt() == 0;
                }, 60000)
                || !shownInTab() || !painted()) {
                std::fprintf(stderr, "the word-by-word page did not show\n");
                return false;
            }
            oursMs = timer.nsecsElapsed() / 1e6;
            oursFrameCount = frames.frames();
            oursDrawingMs = frames.drawingMs();
            return true;
        };
        const auto runBare = [&] {
            QElapsedTimer timer;
            frames.reset();
            timer.start();
            bare->setProperty("url", QUrl(QStringLiteral("tarnolix://wbwsearch.ru/%1?%2&tabId=%3")
                                              .arg(round)
                                              .arg(QString::fromLatin1(wordUrlQuery(word)))
                                              .arg(tab->id())));
            waitFor([&] { return bare->property("loading").toBool(); }, 2000);
            if (!waitFor([&] { return !bare->property("loading").toBool(); }, 60000)
                || !runIn("runInBare", QStringLiteral("showPage()")) || !painted()) {
                std::fprintf(stderr, "the bare page did not show\n");
                return false;
            }
            bareMs = timer.nsecsElapsed() / 1e6;
            bareFrameCount = frames.frames();
            bareDrawingMs = frames.drawingMs();
            return true;
        };
        const bool done = (round / 2) % 2 == 0 ? runOurs() && runBare() : runBare() && runOurs();
        if (!done)
            return 1;
        if (round >= 2) {
            ours.push_back(oursMs);
            bareTimes.push_back(bareMs);
            oursFrames.push_back(oursFrameCount);
            oursDrawing.push_back(oursDrawingMs);
            bareFrames.push_back(bareFrameCount);
            bareDrawing.push_back(bareDrawingMs);
        }
    }

    print("word-by-word page of 4,000 hits in the tab, URL to shown, painted:", ours);
    print("bare: own scheme, bare search, appended markup, shown, painted:", bareTimes);
    const bench::Percentiles a = bench::percentiles(ours);
    const bench::Percentiles b = bench::percentiles(bareTimes);
    std::printf("ratio p50 %s, p90 %.2fx\n", bench::ratioAtMost(a.p50, b.p50, 1.5).c_str(), bench::ratio(a.p90, b.p90));

    bench::printFrameCosts(oursFrames, oursDrawing, bareFrames, bareDrawing);

    engine.reset();
    app.setTabControl(nullptr);
    app.setMainWindowDPCalculate(nullptr);
    return bench::goalsExitStatus();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            g_rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    return bench::runInProgram(argc, argv, run);
}
