/*
 * Checks the two letter-grouped catalogue models against the data of CatalogLibrary. Unfiltered,
 * the roots are first letters that open into authors or books and then sections; filtered, the
 * roots are the authors or books named by rows of CatalogSearch, with no letter level. The tables
 * are prepared before a model loads or reloads, and the result is read back through roles. The
 * last test also calls the load hooks directly and hides tables, to see failures become notices in
 * services.errors.
 */
#include "models/CatalogAuthorsModel.h"
#include "models/CatalogNamesModel.h"
#include "tests/models/CatalogLibrary.h"
#include "tests/models/LoadedModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace tarnolix::test;
using C = TarnolixConstants;
using M = CatalogModelBase;

namespace {

QStringList rootTexts(const QAbstractItemModel& m, int role = M::DisplayTextRole)
{
    QStringList texts;
    for (int row = 0; row < m.rowCount(); ++row)
        texts << m.data(m.index(row, 0), role).toString();
    return texts;
}

} // namespace

using CatalogLetters = CatalogLibrary;

TEST_F(CatalogLetters, AuthorsUnderUpperCaseLettersWithTheirBooksAndSections)
{
    auto m = loaded<CatalogAuthorsModel>(false);
    EXPECT_EQ(rootTexts(*m), QStringList({"В"})) << "\"Вьяса\" and \"вальмики\" share one letter";
    const QModelIndex letter = m->index(0, 0);
    EXPECT_EQ(m->data(letter, M::IdRole), QVariant(QChar(u'В')));
    EXPECT_FALSE(m->data(letter, M::BookIdRole).isValid());
    EXPECT_EQ(m->rowCount(letter), 2);

    // Each line is indented by depth and reads type:id:display, so " 3:1:Вьяса" is author 1 one
    // level below the letter. Вьяса before вальмики is what a case-sensitive comparison gives;
    // ignoring case, вальмики would come first.
    const QStringList tree = walk(*m);
    EXPECT_EQ(tree, QStringList({"1:В:В", " 3:1:Вьяса", "  4:107:%Процент", "  4:105:Арифметика",
                                 "  4:101:Бхагавад-гита", "   5:101.1:Глава 101.1", "    5:101.1.1:Глава 101.1.1",
                                 "    5:101.1.2:Глава 101.1.2", "   5:101.2:Глава 101.2",
                                 "    5:101.2.1:Глава 101.2.1", " 3:2:вальмики", "  4:102:_подчёркнутая книга",
                                 "  4:106:Бхагавата-пурана"}));
    const QModelIndex author = m->index(0, 0, letter);
    EXPECT_FALSE(m->data(author, M::BookIdRole).isValid());
    EXPECT_EQ(m->data(author, M::IsBookRole), false);
    EXPECT_EQ(m->data(author, Qt::DisplayRole), "Вьяса");
    const QModelIndex book = m->index(2, 0, author);
    EXPECT_EQ(m->data(book, M::IsBookRole), true);
    EXPECT_EQ(m->data(book, M::BookIdRole), 101);
    // Row 1 of the book is 101.2 and its row 0 is 101.2.1, two levels below the book.
    const QModelIndex deep = m->index(0, 0, m->index(1, 0, book));
    EXPECT_EQ(m->data(deep, M::IdRole), QVariant(QStringLiteral("101.2.1")));
    EXPECT_EQ(m->data(deep, M::BookIdRole), 101) << "the book id at every depth";
    EXPECT_EQ(m->data(deep, M::GetIndexRole).value<QModelIndex>(), deep);
    EXPECT_FALSE(m->hasChildren(m->index(0, 0, m->index(1, 0, letter))));
    EXPECT_TRUE(services.errors.isEmpty());
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
}

TEST_F(CatalogLetters, FilteredAuthorsAreTheRootsInNameOrder)
{
    found(TarnolixDB::CatalogSearchPerson, {2, 3, 4, 1});
    auto m = loaded<CatalogAuthorsModel>(true);
    // Person 4 is linked to book 104 but has only the translator role, so it drops out; person 3
    // has no Russian name and its empty text sorts first.
    EXPECT_EQ(rootTexts(*m, M::IdRole), QStringList({"3", "1", "2"})) << "a translator is no author";
    EXPECT_EQ(m->data(m->index(0, 0), M::DisplayTextRole), QVariant(QStringLiteral("")))
        << "no name in the language: an empty text";
    EXPECT_EQ(m->data(m->index(0, 0), M::TypeRole), int(C::Author));
    EXPECT_EQ(m->rowCount(m->index(0, 0)), 1) << "its book 103";
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // An empty search table in filter mode must give no roots, not the whole catalogue. The tester
    // is still alive here, so it also watches the reload.
    db->execSql(QStringLiteral("DELETE FROM CatalogSearch"));
    m->reload(true);
    EXPECT_EQ(m->rowCount(), 0);
}

// Search keys drop punctuation today; keys written by an older normaliser may
// begin with a LIKE wildcard, which must match only itself.
TEST_F(CatalogLetters, NamesListEachLetterExactlyItsOwnBooks)
{
    // The keys change before the model loads. In LIKE, _ matches any one character, so an
    // unescaped pattern _% would list all seven books under that letter instead of 102 alone.
    for (auto [id, key] : {std::pair{102, "_подчёркнутая книга"}, {103, "'апостроф"}, {107, "%процент"}})
        db->execSql(QStringLiteral("UPDATE BookInfo2 SET shortNameLC=? WHERE id=?"),
                    QVariantList{QString::fromUtf8(key), id});
    auto m = loaded<CatalogNamesModel>(false);
    // ASSERT rather than EXPECT, because the row indexes expected[] below and a sixth root would
    // read past its end.
    ASSERT_EQ(rootTexts(*m), QStringList({"%", "'", "_", "А", "Б"}));
    const QStringList expected[] = {{"%Процент"}, {"'Апостроф"}, {"_подчёркнутая книга"}, {"азбука", "Арифметика"},
                                    {"Бхагавад-гита", "Бхагавата-пурана"}};
    for (int row = 0; row < m->rowCount(); ++row) {
        const QModelIndex letter = m->index(row, 0);
        SCOPED_TRACE(m->data(letter, M::IdRole).toString().toStdString());
        // Taken before the first index() under this letter; read any later, it could not show that
        // the count made in advance agrees with the rows delivered.
        const int counted = m->rowCount(letter);
        QStringList books;
        for (int r = 0; r < counted; ++r)
            books << m->data(m->index(r, 0, letter), M::DisplayTextRole).toString();
        EXPECT_EQ(books, expected[row]);
        EXPECT_EQ(m->rowCount(letter), counted) << "the count before expanding is the rows after";
        EXPECT_FALSE(m->index(counted, 0, letter).isValid());
    }
    const QModelIndex gita = m->index(0, 0, m->index(4, 0));
    EXPECT_EQ(m->data(gita, M::BookIdRole), 101);
    EXPECT_EQ(m->rowCount(gita), 2);
    EXPECT_EQ(m->data(m->index(1, 0, m->index(0, 0, gita)), M::BookIdRole), 101);
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
}

TEST_F(CatalogLetters, FilteredNamesAreTheFoundBooks)
{
    found(TarnolixDB::CatalogSearchBook, {101, 105});
    auto m = loaded<CatalogNamesModel>(true);
    // Book 101 was inserted first, yet 105 leads: the roots follow the names, not the search rows.
    EXPECT_EQ(rootTexts(*m), QStringList({"Арифметика", "Бхагавад-гита"}));
    EXPECT_EQ(m->rowCount(m->index(1, 0)), 2);
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    db->execSql(QStringLiteral("DELETE FROM CatalogSearch"));
    m->reload(true);
    EXPECT_EQ(m->rowCount(), 0);
}

// A letter item in filter mode (which has no letters) is refused with the
// model's own code; any failure reaches the reader and leaves the node unread.
TEST_F(CatalogLetters, FailuresReachTheReaderAndLeaveTheNodeUnread)
{
    CatalogAuthorsModel authors;
    CatalogNamesModel names;
    struct Case
    {
        CatalogLettersModel* model;
        // Built by hand, since a filtered model has no index leading to a letter.
        TreeModelBase::TreeModelItemPtr letter;
        const char* countError;
        const char* loadError;
    };
    for (const Case& c :
         {Case{&authors, CatalogLettersModel::LetterItem::makeLetter<CatalogAuthorsModel::CatalogAuthorsItem>(u'В'),
               "unknown error 0x77896519", "unknown error 0x77896521"},
          Case{&names, CatalogLettersModel::LetterItem::makeLetter(u'А'), "error 0x88478965", "error 0x88478966"}}) {
        c.model->setLanguage(kRu);
        c.model->reload(true);
        // Cleared after the reload, so the list below holds just the notices of the two direct
        // calls, count first and load second.
        services.errors.clear();
        c.model->loadChildCount(c.letter);
        c.model->loadChildren(c.letter);
        EXPECT_EQ(services.errors, QStringList({QStringLiteral("Ошибка при загрузке каталога: %1").arg(c.countError),
                                                QStringLiteral("Ошибка при загрузке каталога: %1").arg(c.loadError)}));
        // Neither CountKnown nor ChildrenLoaded is set, so the node does not pass for an empty one
        // that was read.
        EXPECT_EQ(c.letter->state, 0u);
        EXPECT_EQ(c.letter->childCount, 0);
    }

    // Over a failing connection the models stay consistent.
    for (CatalogLettersModel* m : {static_cast<CatalogLettersModel*>(&authors), static_cast<CatalogLettersModel*>(&names)}) {
        // The letters are loaded while the tables are still in place, so the failures come from
        // reading below them.
        m->reload(false);
        ASSERT_GT(m->rowCount(), 0);
    }
    hide("BookSections2");
    hide("BookBaseAuthors");
    services.errors.clear();
    for (CatalogLettersModel* m : {static_cast<CatalogLettersModel*>(&authors), static_cast<CatalogLettersModel*>(&names)}) {
        // The constructor itself walks the model, which sets off the reads that now fail; Fatal
        // ends the run if the model then contradicts itself.
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Without a notice the loop below would check nothing and pass.
    EXPECT_FALSE(services.errors.isEmpty());
    for (const QString& error : services.errors)
        EXPECT_TRUE(error.startsWith("Ошибка при загрузке каталога: ")) << error.toStdString();
}
