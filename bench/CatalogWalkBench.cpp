// Numbering every section in catalogue order, as the library update does after
// each run: a categories model that reads the catalogue up front
// (setLoadAllData) walked depth first, each section's code taken in turn.
// Beside it, in the same run, the least any such walk must do: the two
// whole-table reads alone (every book with its categories, every section).
// Goal: <= 1.5x the two reads.
//
// And the lazy model as the reader meets it in the catalogue, walked the
// same way: every node counted when the tree asks whether it has children,
// then its children read level by level. Beside it, the reads such a walk
// must make, bare: per node the same count and list statements, prepared
// once on sqlite3's own connection and reused, their rows read into plain
// records. Goal: <= 2x the bare reads.
//
// The library is generated in the shape of the stand-in server's synthetic
// library (tools/gen-library): three top categories of four subcategories
// each holding the books, and per book chapters of nine verses (two levels).
// Sizes: --books=N and --sections=N before the benchmark's own arguments
// (defaults 500 and 100).

#include "bench/Goals.h"
#include "bench/MedianReporter.h"
#include "bench/Percentiles.h"
#include "database/BookTables.h"
#include "database/DatabasePool.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "database/TarnolixDBNames.h"
#include "models/CatalogCategoriesModel.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One language for the whole run: the generated names, the model and the bare statements all use
// it, so changing it here changes every side together.
constexpr auto kLanguage = TarnolixConstants::Russian;

const char* const kWords[] = {"дхарма", "йога", "знание", "свет", "путь", "слово", "песнь", "сказание",
                              "учитель", "ученик", "лотос", "река", "гора", "мудрость", "сердце", "тишина"};

// The sizes must be final before build() runs, since the benchmarks compute the expected number of
// sections from them. The folder is declared before the database, so this object lets go of the
// database before the folder is removed.
struct Library
{
    QTemporaryDir dir;
    std::shared_ptr<TarnolixDB> db;
    int books = 500;
    int sectionsPerBook = 100;

    void build()
    {
        db = std::make_shared<TarnolixDB>();
        openTarnolixDB(*db, dir.filePath(QStringLiteral("Tarnolix.db")), 60000);
        db->initialize();
        // The seed is fixed and the engine's output is set by the C++ standard, so runs of the
        // same size get the same words, and their timings compare like with like.
        std::mt19937 random(1);
        auto words = [&](int count) {
            QString text;
            for (int i = 0; i < count; ++i) {
                if (i)
                    text += QLatin1Char(' ');
                text += QString::fromUtf8(kWords[random() % std::size(kWords)]);
            }
            // Needs a non-empty text, so count must be at least 1; the calls below pass 1 to 3.
            text[0] = text[0].toUpper();
            return text;
        };

        DatabaseTransaction transaction(db);
        std::vector<TarnolixDB::CategoryPtr> categories;
        std::vector<int> leaves;
        // Numbers the categories depth first, parent before children: the first top category gets
        // 1 and its four subcategories 2 to 5, the second top category gets 6, the third 11. The
        // bare category lists sort by this value.
        int left = 1;
        for (int top = 1; top <= 3; ++top) {
            auto category = std::make_shared<Category>();
            category->id = top;
            category->left = left++;
            // The same value as left, so the catalogue order does not depend on which of the two
            // columns the chosen language sorts by.
            category->leftEn = category->left;
            category->names[kLanguage] = words(1);
            categories.push_back(category);
            for (int i = 1; i <= 4; ++i) {
                auto sub = std::make_shared<Category>();
                // Top 2 with i = 3 gives 23. These ids run from 11 to 34 and so cannot meet the
                // top categories' 1 to 3.
                sub->id = top * 10 + i;
                sub->parentId = top;
                sub->depth = 1;
                sub->left = left++;
                sub->leftEn = sub->left;
                sub->names[kLanguage] = words(2);
                categories.push_back(sub);
                leaves.push_back(sub->id);
            }
        }
        db->insertCategories(categories);

        for (int n = 0; n < books; ++n) {
            const int id = 1000 + n;
            BookBase base;
            base.id = id;
            base.slug = QStringLiteral("book-%1").arg(id);
            // Books are dealt in turn to the twelve subcategories: n = 13 goes to index 1, which
            // is id 12. With 500 books the first eight subcategories hold 42 each and the other
            // four 41. The top categories hold no book directly.
            base.categories = {leaves[std::size_t(n) % leaves.size()]};
            base.languages = {kLanguage};
            db->insertBookBase(base);

            auto book = std::make_shared<Book>();
            book->info = std::make_shared<BookInfo>();
            book->info->bookId = id;
            book->info->language = kLanguage;
            book->info->shortName = words(3);
            book->info->name = book->info->shortName;
            QString chapter;
            int chapters = 0, verses = 0;
            for (int s = 0; s < sectionsPerBook; ++s) {
                auto section = std::make_shared<BookSection>();
                // left grows with the section's place in the book: 1, 3, 5 and so on. A chapter's
                // left and right do not enclose its verses; what ties a verse to its chapter is
                // parentCode, and depth follows it.
                section->left = 2 * s + 1;
                section->right = section->left + 1;
                // A chapter opens at the first section and again after nine verses, so every tenth
                // row is a chapter: s = 0, 10, 20. A book of 100 sections has 10 chapters and 90
                // verses. parentCode stays unset on a chapter, which is how the bare top-level
                // statements find it.
                if (chapter.isEmpty() || verses == 9) {
                    // The book's id is part of the code, which keeps codes distinct across books:
                    // the first chapter of book 1000 is 1000-1 and its second verse 1000-1.2.
                    chapter = QStringLiteral("%1-%2").arg(id).arg(++chapters);
                    verses = 0;
                    section->code = chapter;
                    section->index = chapters;
                    section->name = QString::number(chapters);
                } else {
                    // Raises verses before it is used below, so the code, the index and the name
                    // of a verse carry the same number, starting at 1.
                    section->code = QStringLiteral("%1.%2").arg(chapter).arg(++verses);
                    section->parentCode = chapter;
                    section->depth = 1;
                    section->index = verses;
                    section->name = QStringLiteral("%1.%2").arg(chapters).arg(verses);
                }
                section->slug = section->code;
                section->title = words(2);
                book->sections.push_back(section);
            }
            db->insertBook(book);
        }
        // One transaction spans the whole library, which spares a commit per insert. The bare walk
        // reads the file over a connection of its own and sees nothing until this commit.
        transaction.commit();
        // Has to follow the inserts: the bare category statements keep only rows whose booksExists
        // column is not zero, and the categories were inserted before there was any book.
        db->reloadBooksExists();
    }
};

// Made and dropped by main, while the application object lives: the
// connection must close before it goes.
Library* g_library = nullptr;

// A benchmark function receives nothing but its State, so it reaches the library through this.
// Valid only between main setting the pointer and clearing it.
Library& library()
{
    return *g_library;
}

// The update's walk: depth first, rows in order, every section's code taken
// in turn (its position is its place in `codes`; the update's table of
// positions is its own cost, not the walk's).
void walk(const QAbstractItemModel& model, const QModelIndex& parent, std::vector<QString>& codes)
{
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // The code is taken before descending, so a chapter comes ahead of its verses. Categories
        // and books are passed through without adding anything.
        if (model.data(index, CatalogModelBase::TypeRole).toInt() == TarnolixConstants::Section)
            codes.push_back(model.data(index, CatalogModelBase::IdRole).toString());
        // Asked of every node, verses included, although they have no children. With the lazy
        // model this question is part of the cost being measured, and the bare walk answers it
        // with a count for each node too.
        if (model.hasChildren(index))
            walk(model, index, codes);
    }
}

// Shared by both model rows, which differ only in loadAll. Building the model, the walk and the
// model's destruction all fall inside the timed loop.
void numberSections(benchmark::State& state, bool loadAll)
{
    Library& lib = library();
    const int expected = lib.books * lib.sectionsPerBook;
    for (auto _ : state) {
        // A new model for each iteration, so that children loaded by one walk are not found ready
        // by the next.
        CatalogCategoriesModel model(lib.db, nullptr);
        model.setLanguage(kLanguage);
        // Set before reload, so that the load that follows already works in the chosen mode.
        model.setLoadAllData(loadAll);
        model.reload(false);
        std::vector<QString> codes;
        codes.reserve(std::size_t(expected));
        walk(model, QModelIndex(), codes);
        // A walk that skipped part of the tree would look fast, so a wrong number of codes fails
        // the row. With the default sizes 50000 are expected.
        if (int(codes.size()) != expected)
            state.SkipWithError("the walk missed sections");
        benchmark::DoNotOptimize(codes);
    }
}

void WalkLoadAll(benchmark::State& state)
{
    numberSections(state, true);
}

void WalkLazy(benchmark::State& state)
{
    numberSections(state, false);
}

// The reads a lazy walk must make, done bare: the model's statements, the
// same texts, prepared once on sqlite3's own connection to the file and
// reused, each row's columns read into a plain record. Per node, as the tree
// asks: the count of its children (a category's subcategories and books, a
// book's or a section's child sections), then, when it has any, their
// lists; the codes of the sections in catalogue order.
class BareLazyWalk
{
public:
    explicit BareLazyWalk(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return;
        const QString name = tarnolixdb::languageColumn("name", kLanguage);
        const QString withBooks = QStringLiteral(" AND c.%1!=0").arg(tarnolixdb::languageColumn("booksExists", kLanguage));
        const QString order = kLanguage == TarnolixConstants::Russian ? QStringLiteral(" ORDER BY c.left ASC")
                                                                      : QStringLiteral(" ORDER BY c.leftEn ASC");
        const QString bookInfo = tarnolixdb::languageTable("BookInfo", kLanguage);
        const QString sections = tarnolixdb::languageTable("BookSections", kLanguage);
        // The roots need a statement of their own, because in SQL a comparison with a bound NULL
        // matches no row; the top sections below are split off for the same reason.
        m_rootCategories = prepare(QStringLiteral("SELECT c.id, c.%1 FROM Categories c WHERE c.parentId IS NULL").arg(name)
                                   + withBooks + order);
        m_categories = prepare(QStringLiteral("SELECT c.id, c.%1 FROM Categories c WHERE c.parentId=?").arg(name)
                               + withBooks + order);
        // Carries the same booksExists filter as the list above it. Without it a category could be
        // counted as having children that the list then does not return.
        m_categoryCount = prepare(QStringLiteral("SELECT count(*) FROM Categories c WHERE c.parentId=?") + withBooks);
        // category() reads these columns by position, so a change to their order or number must be
        // made there too.
        m_books = prepare(QStringLiteral(
                              "SELECT bi.id, bi.name, bi.shortName, bi.cover, bi.annotation, bi.parentTranslatorId, "
                              "bi.translatorId, bi.editorId, bi.publisherId, bi.publishingYear, bi.pagesCount, "
                              "bi.bookCopies, bi.downloadFiles, bi.searchMacrosSection FROM %1 bi INNER JOIN "
                              "BookBaseCategories c ON c.categoryId=? AND bi.id=c.bookId ORDER BY bi.shortNameLC ASC")
                              .arg(bookInfo));
        m_bookCount = prepare(QStringLiteral("SELECT count(*) FROM %1 bi INNER JOIN BookBaseCategories c ON "
                                             "c.categoryId=? AND bi.id=c.bookId")
                                  .arg(bookInfo));
        // The column list comes from the program's own table code, while readSections() takes
        // columns 0 to 13 by position. If that list changes, readSections() must follow.
        const QString columns = booktables::sectionColumns();
        m_topSections = prepare(QStringLiteral("SELECT %1 FROM %2 WHERE bookId=? AND parentCode IS NULL").arg(columns, sections)
                                + booktables::sectionOrder());
        m_childSections = prepare(QStringLiteral("SELECT %1 FROM %2 WHERE bookId=? AND parentCode=?").arg(columns, sections)
                                  + booktables::sectionOrder());
        m_topCount = prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE bookId=? AND parentCode IS NULL").arg(sections));
        m_childCount = prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE bookId=? AND parentCode=?").arg(sections));
    }
    ~BareLazyWalk()
    {
        // Statements go before the connection, since sqlite3_close refuses to close while any is
        // left. Finalizing the null left by a failed prepare does nothing.
        for (sqlite3_stmt* statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    BareLazyWalk(const BareLazyWalk&) = delete;
    BareLazyWalk& operator=(const BareLazyWalk&) = delete;

    bool ready() const { return m_db && m_failed == 0; }

    // Every section's code in catalogue order.
    void walk(std::vector<QString>& codes)
    {
        std::vector<Category> roots;
        readCategories(m_rootCategories, roots);
        for (const Category& root : roots)
            category(root.id, codes);
    }

private:
    // Plain records holding what each row returns. Inside this class Category and Book mean these,
    // not the program's records that Library fills.
    struct Category
    {
        int id;
        QString name;
    };
    struct Book
    {
        int id;
        QString name, shortName, cover, annotation;
        int numbers[7];
        QByteArray downloadFiles;
        QString searchMacros;
    };
    struct Section
    {
        QString code, parentCode;
        int left, right, depth, index;
        QString slug, name;
        int numbers[4];
        QString title;
        int bookId;
    };

    // Reports a statement that does not compile and counts it, which makes ready() false. The
    // pointer is stored either way, as null after a failure, and the destructor finalizes them all
    // from the one list.
    sqlite3_stmt* prepare(const QString& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK) {
            std::fprintf(stderr, "bare walk: %s: %s\n", sqlite3_errmsg(m_db), qUtf8Printable(sql));
            ++m_failed;
        }
        m_statements.push_back(statement);
        return statement;
    }

    static QString text(sqlite3_stmt* statement, int column)
    {
        // The text is fetched before its size, because the size in UTF-16 bytes holds once the
        // value has been converted. Half the bytes are the units: a four-letter Cyrillic word is 8
        // bytes and 4 units. The characters are copied, as SQLite's buffer lasts only until the
        // next step or reset. NULL becomes a null string.
        const auto* units = static_cast<const QChar*>(sqlite3_column_text16(statement, column));
        return units ? QString(units, sqlite3_column_bytes16(statement, column) / 2) : QString();
    }

    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the code must stay alive and
    // unchanged while the statement runs. In sections() it belongs to the caller's list of
    // children, which outlives the call.
    static void bindCode(sqlite3_stmt* statement, int at, const QString& code)
    {
        sqlite3_bind_text16(statement, at, code.utf16(), code.size() * 2, SQLITE_STATIC);
    }

    // Expects the parameters to be bound already. The reset makes the statement ready for the next
    // node; a step that returns no row counts as 0.
    static int count(sqlite3_stmt* statement)
    {
        const int n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
        sqlite3_reset(statement);
        return n;
    }

    void readCategories(sqlite3_stmt* statement, std::vector<Category>& out)
    {
        while (sqlite3_step(statement) == SQLITE_ROW)
            out.push_back({sqlite3_column_int(statement, 0), text(statement, 1)});
        sqlite3_reset(statement);
    }

    void readSections(sqlite3_stmt* statement, std::vector<Section>& out)
    {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Section section;
            section.code = text(statement, 0);
            section.parentCode = text(statement, 1);
            section.left = sqlite3_column_int(statement, 2);
            section.right = sqlite3_column_int(statement, 3);
            section.depth = sqlite3_column_int(statement, 4);
            section.index = sqlite3_column_int(statement, 5);
            section.slug = text(statement, 6);
            section.name = text(statement, 7);
            // Columns 8 to 11, which leaves the title at 12 and the book's id at 13.
            for (int i = 0; i < 4; ++i)
                section.numbers[i] = sqlite3_column_int(statement, 8 + i);
            section.title = text(statement, 12);
            section.bookId = sqlite3_column_int(statement, 13);
            out.push_back(std::move(section));
        }
        sqlite3_reset(statement);
    }

    // Counts first and stops at an empty category, as a tree would; otherwise it reads both lists
    // whole and only then descends, subcategories before books. That order has to match the
    // model's, since main compares the two sequences of codes.
    void category(int id, std::vector<QString>& codes)
    {
        sqlite3_bind_int(m_categoryCount, 1, id);
        sqlite3_bind_int(m_bookCount, 1, id);
        if (count(m_categoryCount) + count(m_bookCount) == 0)
            return;
        std::vector<Category> children;
        sqlite3_bind_int(m_categories, 1, id);
        readCategories(m_categories, children);
        // Collected in full and the statement reset before any descent: the recursion into
        // subcategories uses the same statement, and rebinding it halfway through a list would
        // break the outer loop.
        std::vector<Book> books;
        sqlite3_bind_int(m_books, 1, id);
        while (sqlite3_step(m_books) == SQLITE_ROW) {
            Book book;
            book.id = sqlite3_column_int(m_books, 0);
            book.name = text(m_books, 1);
            book.shortName = text(m_books, 2);
            book.cover = text(m_books, 3);
            book.annotation = text(m_books, 4);
            // Columns 5 to 11, from parentTranslatorId to bookCopies; the blob follows at 12.
            for (int i = 0; i < 7; ++i)
                book.numbers[i] = sqlite3_column_int(m_books, 5 + i);
            book.downloadFiles = QByteArray(static_cast<const char*>(sqlite3_column_blob(m_books, 12)),
                                            sqlite3_column_bytes(m_books, 12));
            book.searchMacros = text(m_books, 13);
            books.push_back(std::move(book));
        }
        sqlite3_reset(m_books);
        for (const Category& child : children)
            category(child.id, codes);
        // The empty code asks for the book's top sections.
        for (const Book& book : books)
            sections(book.id, QString(), codes);
    }

    // Makes one count per node and one list per node with children: a book of 100 sections costs
    // 101 counts and 11 lists. An empty parentCode stands for the book itself, so section codes
    // must not be empty, or the walk would start again at the top of the book.
    void sections(int bookId, const QString& parentCode, std::vector<QString>& codes)
    {
        const bool top = parentCode.isEmpty();
        sqlite3_stmt* counting = top ? m_topCount : m_childCount;
        sqlite3_bind_int(counting, 1, bookId);
        if (!top)
            bindCode(counting, 2, parentCode);
        if (count(counting) == 0)
            return;
        sqlite3_stmt* listing = top ? m_topSections : m_childSections;
        sqlite3_bind_int(listing, 1, bookId);
        if (!top)
            bindCode(listing, 2, parentCode);
        // Local to this level and filled before the loop, so the shared listing statement is
        // already reset when a child's call binds it anew. It also keeps alive the codes that the
        // calls below bind by pointer.
        std::vector<Section> children;
        readSections(listing, children);
        for (const Section& child : children) {
            codes.push_back(child.code);
            sections(bookId, child.code, codes);
        }
    }

    sqlite3* m_db = nullptr;
    int m_failed = 0;
    // Used for finalizing; the named pointers below refer to the same statements and own nothing.
    std::vector<sqlite3_stmt*> m_statements;
    sqlite3_stmt* m_rootCategories = nullptr;
    sqlite3_stmt* m_categories = nullptr;
    sqlite3_stmt* m_categoryCount = nullptr;
    sqlite3_stmt* m_books = nullptr;
    sqlite3_stmt* m_bookCount = nullptr;
    sqlite3_stmt* m_topSections = nullptr;
    sqlite3_stmt* m_childSections = nullptr;
    sqlite3_stmt* m_topCount = nullptr;
    sqlite3_stmt* m_childCount = nullptr;
};

void BareLazy(benchmark::State& state)
{
    Library& lib = library();
    const int expected = lib.books * lib.sectionsPerBook;
    // Opened and prepared ahead of the loop, so the timed part holds the statements' runs and the
    // copying of their rows, not the compiling of the SQL.
    BareLazyWalk bare(lib.dir.filePath(QStringLiteral("Tarnolix.db")));
    if (!bare.ready()) {
        state.SkipWithError("the bare walk's statements did not prepare");
        return;
    }
    for (auto _ : state) {
        std::vector<QString> codes;
        codes.reserve(std::size_t(expected));
        bare.walk(codes);
        if (int(codes.size()) != expected)
            state.SkipWithError("the bare walk missed sections");
        benchmark::DoNotOptimize(codes);
    }
}

void TwoReads(benchmark::State& state)
{
    // Goes through the program's own database class rather than bare sqlite3, so the ratio to the
    // full walk shows what the model adds to these reads, not what the database layer costs. The
    // results are freed inside the loop, so that is timed as well.
    TarnolixDB& db = *library().db;
    for (auto _ : state) {
        auto books = db.selectBooksWithCategories(kLanguage);
        auto sections = db.selectAllSections(kLanguage);
        benchmark::DoNotOptimize(books);
        benchmark::DoNotOptimize(sections);
    }
}

// Runs the rows and keeps their times; the summary compares each row's
// fastest.
class Summary : public bench::MedianReporter
{
public:
    void print(const Library& lib) const
    {
        const Times reads = time("TwoReads");
        std::printf("\nNumbering %d sections of %d books (fastest of the rounds); "
                    "goals: walk with all data read first <= 1.5x the two reads, lazy walk <= 2x its bare reads\n",
                    lib.books * lib.sectionsPerBook, lib.books);
        std::printf("%-34s %10s %10s\n", "", "wall (ms)", "CPU (ms)");
        // The first entry spells out the pair's type, which the braces after it take on. The first
        // string is the key the times are looked up by and must match the benchmark's function
        // name.
        for (const auto& [name, text] : {std::pair{"TwoReads", "two whole-table reads"},
                                         {"WalkLoadAll", "walk, all data read first"},
                                         {"BareLazy", "a lazy walk's reads, bare"},
                                         {"WalkLazy", "walk, lazy model"}}) {
            const Times t = time(name);
            std::printf("%-34s %10.1f %10.1f\n", text, t.wall, t.cpu);
        }
        std::printf("walk with all data read first / two reads, wall: %s\n",
                    bench::ratioAtMost(time("WalkLoadAll").wall, reads.wall, 1.5).c_str());
        // The goal is on wall time; the CPU ratio is printed beside it without a limit.
        const Times lazy = time("WalkLazy");
        const Times bareLazy = time("BareLazy");
        std::printf("lazy walk / its reads done bare, wall: %s; CPU %.2fx\n",
                    bench::ratioAtMost(lazy.wall, bareLazy.wall, 2.0).c_str(), bench::ratio(lazy.cpu, bareLazy.cpu));
    }

private:
    Times time(const std::string& name) const { return fastest(name); }
};

// Takes "--name=N" out of the arguments.
bool takeSize(std::vector<char*>& args, const char* name, int& value)
{
    // The equals sign is part of the match, so "--books=50" is taken while "--books 50" is left
    // for the benchmark library.
    const std::string prefix = std::string("--") + name + "=";
    for (auto it = args.begin() + 1; it != args.end(); ++it) {
        if (std::strncmp(*it, prefix.c_str(), prefix.size()) == 0) {
            // Text that is not a number reads as 0 and so returns false, as do zero and negative
            // values. The value must be read before the erase, which shifts the later arguments
            // down.
            value = std::atoi(*it + prefix.size());
            args.erase(it);
            return value > 0;
        }
    }
    // An option that was not given is no error: the value keeps its default.
    return true;
}

} // namespace

// UseRealTime makes the library choose the number of iterations by wall time, the measure the
// goals are set on.
BENCHMARK(WalkLoadAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TwoReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WalkLazy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareLazy)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    std::vector<char*> args(argv, argv + argc);
    auto owned = std::make_unique<Library>();
    g_library = owned.get();
    Library& lib = *owned;
    // Our own options are taken out before the benchmark library gets the rest of the arguments.
    if (!takeSize(args, "books", lib.books) || !takeSize(args, "sections", lib.sectionsPerBook)) {
        std::fprintf(stderr, "--books and --sections take a positive number\n");
        return 2;
    }
    // Rounds of each pair, the sides taking turns at going first, compared
    // by their fastest runs; the lazy walks are slower, and fewer.
    const int rounds = bench::takeRounds(args, 16);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    std::fprintf(stderr, "Building a library of %d books x %d sections...\n", lib.books, lib.sectionsPerBook);
    lib.build();
    {
        // Both lazy walks must number the same sections in the same order.
        std::vector<QString> ours, bare;
        CatalogCategoriesModel model(lib.db, nullptr);
        model.setLanguage(kLanguage);
        model.reload(false);
        walk(model, QModelIndex(), ours);
        BareLazyWalk(lib.dir.filePath(QStringLiteral("Tarnolix.db"))).walk(bare);
        // Untimed, and ahead of the measured rounds. The size is checked besides the equality,
        // because two walks that both found nothing would be equal too.
        bench::outcome("the lazy walk and its bare reads number the same sections",
                       ours == bare && int(ours.size()) == lib.books * lib.sectionsPerBook);
    }
    Summary summary;
    summary.runAlternating({{"WalkLoadAll", "TwoReads"}}, rounds);
    // About a third of the rounds, made even so that each side goes first equally often, and at
    // least 2: 16 rounds give 16 / 3 = 5, then 6 / 2 * 2 = 6; 1 round gives 0, raised to 2.
    summary.runAlternating({{"WalkLazy", "BareLazy"}}, std::max(2, (rounds / 3 + 1) / 2 * 2));
    summary.print(lib);
    benchmark::Shutdown();
    // Cleared while the library still exists. It is destroyed on return, before the application
    // object, because it was declared later.
    g_library = nullptr;
    return bench::goalsExitStatus();
}
