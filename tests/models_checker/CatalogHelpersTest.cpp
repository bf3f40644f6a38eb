// The catalogue tree helper and the catalogue helper, beside a real tab.
#include "core/TarnolixEvents.h"
#include "models/CatalogCategoriesModel.h"
#include "models/CatalogGlossariesModel.h"
#include "models/CatalogHelper.h"
#include "models/CatalogTreeCheckerMngr.h"
#include "models/CatalogTreeHelper.h"
#include "models/TreeViewProxyModel.h"
#include "tests/models_checker/CheckerLibrary.h"
#include "tests/tabs/TabFakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarnolix::test;
using C = TarnolixConstants;

namespace tarnolix::test {

// The open book's page kind as the helper reads it: the catalogue tab the
// book was opened from.
class FakeOpenBookPage : public PageStatus
{
    Q_OBJECT
    Q_PROPERTY(TarnolixConstants::CatalogTab bookOfCatalog MEMBER bookOfCatalog NOTIFY bookOfCatalogChanged)

public:
    // Gives the page the open-book kind, so the helper takes this page for an open book and reads
    // bookOfCatalog from it.
    UrlCreator::QueryType type() const override { return UrlCreator::OpenBook; }

    // A plain member behind the property, so assigning it tells nobody. A test has to emit
    // bookOfCatalogChanged() itself after each write.
    TarnolixConstants::CatalogTab bookOfCatalog = TarnolixConstants::Categories;

signals:
    void bookOfCatalogChanged();
};

} // namespace tarnolix::test

namespace {

// The proxy row showing the source item with this id.
QModelIndex findRow(const TreeViewProxyModel& proxy, const QVariant& id)
{
    // Walks the rows under the proxy's root only. A child is found here once its parent has been
    // expanded, which is why the tests expand 1 before looking up 12.
    for (int r = 0; r < proxy.rowCount(); ++r) {
        const QModelIndex index = proxy.index(r, 0);
        if (proxy.data(index, CatalogModelBase::IdRole) == id)
            return index;
    }
    // An invalid index stands for "no such row"; callers pass it straight on to the proxy.
    return {};
}

// toInt() turns an empty variant into 0, the same number as Qt::Unchecked. Expand the parent
// before expecting Unchecked of a child, or a row that isn't shown could pass for an unticked one.
int stateOf(const TreeViewProxyModel& proxy, const QVariant& id)
{
    return proxy.data(findRow(proxy, id), TreeViewProxyModel::CheckStateRole).toInt();
}

// The tests compare whole strings, so the colour and the quotes must equal the helper's markup
// character for character.
const QString kPrefix = QStringLiteral("<font color=\"#c99c66\">");
const QString kSuffix = QStringLiteral("</font>");

// Adds the markup without escaping, so a caller passes text that is already escaped, as in
// marked("&lt;b&gt;").
QString marked(const QString& text)
{
    return kPrefix + text + kSuffix;
}

// Stacks the category model, the proxy over it and the helper over both, on top of the library
// that CheckerLibrary sets up.
class Helpers : public CheckerLibrary
{
protected:
    void SetUp() override
    {
        // The base goes first, because the model is built from its db.
        CheckerLibrary::SetUp();
        model = std::make_unique<CatalogCategoriesModel>(db, nullptr);
        model->setLanguage(kRu);
        model->reload(false);
        proxy = std::make_unique<TreeViewProxyModel>();
        proxy->setSourceModel(model.get());
        helper = std::make_unique<CatalogTreeHelper>();
        helper->setLanguage(kRu);
        // The helper gets the same model the proxy shows. Both arrive as raw pointers and the
        // fixture keeps the ownership.
        helper->setCatalogModel(model.get());
        helper->setTreeViewProxyModel(proxy.get());
    }
    void TearDown() override
    {
        // Reverse order of creation: the helper was given the proxy and the model, the proxy was
        // given the model, and the model was given the base's db.
        helper.reset();
        proxy.reset();
        model.reset();
        CheckerLibrary::TearDown();
    }

    // Looks the row up anew on each call, since expanding or reloading can move rows and make a
    // kept index stale.
    QModelIndex row(const QVariant& id) { return findRow(*proxy, id); }
    int checkState(const QVariant& id) { return stateOf(*proxy, id); }

    std::unique_ptr<CatalogCategoriesModel> model;
    std::unique_ptr<TreeViewProxyModel> proxy;
    std::unique_ptr<CatalogTreeHelper> helper;
};

} // namespace

TEST_F(Helpers, HighlightVariantsHoldNoDuplicates)
{
    struct Case
    {
        C::Language language;
        QString text;
        QStringList variants;
    };
    // The variants are the text, its form without diacritics and that form in lower case, each
    // kept once. "Kṛṣṇa" gives three; in "Abc" the second equals the first and drops out; "abc"
    // shrinks to one; an empty text gives an empty list.
    const std::vector<Case> cases = {
        {C::English, "Abc", {"Abc", "abc"}},
        {C::English, "abc", {"abc"}},
        {C::English, "Kṛṣṇa", {"Kṛṣṇa", "Krsna", "krsna"}},
        {C::English, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        helper->setLanguage(c.language);
        helper->setSearchText(c.text);
        // Comparing lists checks the order as well as the contents.
        EXPECT_EQ(helper->highlightVariants(), c.variants);
    }
}

TEST_F(Helpers, ProcessTextMarksEveryMatchAndEscapesTheName)
{
    helper->setLanguage(C::English);
    struct Case
    {
        const char* name;
        QString filter;
        QString text;
        QString result;
    };
    const std::vector<Case> cases = {
        {"every occurrence in the text itself", "ab", "ab cab", marked("ab") + " c" + marked("ab")},
        {"found through the form without diacritics, marked in the text", "krs", "Kṛṣṇa and Kṛṣṇa",
         marked("Kṛṣ") + "ṇa and " + marked("Kṛṣ") + "ṇa"},
        {"a form of another length is never used", "Krs", QStringLiteral("Kr\u0325sna"), QStringLiteral("Kr\u0325sna")},
        {"a name from the server shows as text", "b", "a<b&c", "a&lt;" + marked("b") + "&amp;c"},
        {"markup inside the match is escaped too", "<b>", "x<b>y", "x" + marked("&lt;b&gt;") + "y"},
        {"a name without a match shows as text too", "zz", "a<b", "a&lt;b"},
    };
    // Marking needs the search mode on as well as a filter text; the end of the test turns the
    // mode off again.
    helper->setSearchMode(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        helper->setSearchText(c.filter);
        EXPECT_EQ(helper->processText(c.text), c.result);
    }

    helper->setSearchText("");
    EXPECT_EQ(helper->processText("a<b>"), "a&lt;b&gt;") << "an empty filter marks nothing, and escapes all the same";

    // The filter still matches here, so only the mode can explain the missing mark.
    helper->setSearchText("ab");
    helper->setSearchMode(false);
    EXPECT_EQ(helper->processText("ab"), "ab") << "filter off";
}

TEST_F(Helpers, ParentHierarchyFollowsTheTabInOneReloadPerPass)
{
    FakeTabServices tabServices;
    TabStatus tab;
    tab.setLanguage(kRu);
    // The spy is in place before the helper gets its tab, so it also counts the reload that
    // setTabStatus() asks for.
    QSignalSpy changed(helper.get(), &CatalogTreeHelper::parentHierarchyCountChanged);
    // Changes the URL and then runs the event loop, because the reload is deferred: without
    // processEvents() the checks would still see the previous path.
    auto show = [&](const char* url) {
        tab.setUrl(QUrl(QString::fromUtf8(url)));
        QCoreApplication::processEvents();
    };

    // The tab write and the URL with its new item path, all in one pass.
    helper->setTabStatus(&tab);
    // No events run between setTabStatus() and this call, so their requests have to merge into one
    // reload. The path holds four items: a category, a book and two sections.
    tab.setUrl(QUrl(QStringLiteral("tarnolix://openbook.ru/Category-1/Book-101/Section-101.1/Section-101.1.2"
                                   "?catalogTab=Categories")));
    QCoreApplication::processEvents();
    // A second pass gives a reload queued during the first one the chance to run, so a count of 1
    // really means there was no other.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1) << "one reload for the tab write and both signals";
    EXPECT_EQ(helper->parentHierarchyCount(), 4);

    MessageLog log;
    struct Case
    {
        QVariant id;
        int type;
        bool on;
    };
    // Id and kind must both match: 1 is on the path as a category but not as an author. The empty
    // letter and the invalid kind answer false without a warning, which is checked after the loop.
    const std::vector<Case> cases = {
        {1, C::Category, true},      {12, C::Category, false},     {101, C::Book, true},  {102, C::Book, false},
        {"101.1", C::Section, true}, {"101.2", C::Section, false}, {1, C::Author, false}, {"", C::Letter, false},
        {1, C::InvalidCatalogItemType, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helper->isExistsInParentHierarchy(c.id, c.type), c.on) << c.type << " " << c.id.toString().toStdString();
    EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty());
    for (int type : {int(C::Glossary), int(C::SRItemId), 42}) {
        // Cleared on each turn, so every kind has to write its own warning.
        log.clear();
        EXPECT_FALSE(helper->isExistsInParentHierarchy(1, type));
        EXPECT_TRUE(log.contains(QtWarningMsg, "CatalogTreeHelper::isExistsInParentHierarchy: Entity not supported!"));
    }

    // The open book's page kind says it was opened from another catalogue
    // tab: nothing is selected here.
    FakeOpenBookPage page;
    page.bookOfCatalog = C::Authors;
    tab.setPageStatus(&page);
    emit page.bookOfCatalogChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(helper->parentHierarchyCount(), 0);
    EXPECT_FALSE(helper->isExistsInParentHierarchy(101, C::Book));
    // The first signal came with the four items, the second with the drop to 0.
    EXPECT_EQ(changed.count(), 2) << "going to 0 is told";
    page.bookOfCatalog = C::Categories;
    emit page.bookOfCatalogChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(helper->parentHierarchyCount(), 4);

    // A book page in another language than the tab's selects nothing.
    tab.setLanguage(C::English);
    // Asks for the reload directly, so the check doesn't depend on whether setLanguage() starts
    // one. The URL is still openbook.ru while the tab is now English.
    helper->startTimerReloadParentHierarchy();
    QCoreApplication::processEvents();
    EXPECT_EQ(helper->parentHierarchyCount(), 0);
    tab.setLanguage(kRu);

    // An author path of a letter tree: the letter is compared in upper case.
    show("tarnolix://openbook.ru/Letter-в/Author-2/Book-102?catalogTab=Categories");
    // Three items: the letter, author 2 and book 102. The URL has a small "в", and the lookup
    // below asks for the capital.
    EXPECT_EQ(helper->parentHierarchyCount(), 3);
    EXPECT_TRUE(helper->isExistsInParentHierarchy("В", C::Letter));
    EXPECT_TRUE(helper->isExistsInParentHierarchy(2, C::Author));

    // A favorite folder's page: its folders, but not the favorite itself.
    show("tarnolix://favorites.ru/FavoriteFolder-6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11/"
         "FavoriteItemId-0b8f6e2c-51c4-4d7e-9c1a-3f2e5d6c7b8a?catalogTab=AllFavorites");
    // The path has two items, and only the folder counts.
    EXPECT_EQ(helper->parentHierarchyCount(), 1);
    EXPECT_TRUE(helper->isExistsInParentHierarchy("6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11", C::FavoriteFolder));

    // Other pages select nothing.
    show("tarnolix://openauthor.ru/Letter-В/Author-2?catalogTab=Categories");
    EXPECT_EQ(helper->parentHierarchyCount(), 0);

    // A path item of no known kind selects nothing either.
    show("tarnolix://openbook.ru/Category-1/Bogus-5/Book-101?catalogTab=Categories");
    // The unknown item stands between two good ones, yet the whole path is dropped: category 1,
    // which comes before it, is not kept either.
    EXPECT_TRUE(log.contains(QtWarningMsg, "reloadParentHierarchyItems error: Unknown error 0x77995896"));
    EXPECT_EQ(helper->parentHierarchyCount(), 0);
    EXPECT_FALSE(helper->isExistsInParentHierarchy(1, C::Category));
}

TEST_F(Helpers, SavedCheckStatesComeBackThroughTheProxy)
{
    // Row 12 is a child of 1 and can't be found while 1 is collapsed.
    proxy->expand(row(1));
    ASSERT_TRUE(proxy->setCheckState(row(12), Qt::Checked));
    // Only 12 of the children of 1 is ticked, so 1 is partial.
    ASSERT_EQ(checkState(1), Qt::PartiallyChecked);

    // A reload forgets the rows' states; the manager still has them.
    model->reload(false);
    // Proves that the states are really gone from the rows, so what appears after
    // loadSavedCheckStates() can only have been restored.
    ASSERT_EQ(checkState(1), Qt::Unchecked);
    helper->loadSavedCheckStates();
    EXPECT_EQ(checkState(1), Qt::PartiallyChecked);
    EXPECT_FALSE(proxy->isExpanded(row(1))) << "expanded only to restore its rows";
    proxy->expand(row(1));
    EXPECT_EQ(checkState(12), Qt::Checked);
    EXPECT_EQ(checkState(11), Qt::Unchecked);
    EXPECT_EQ(checkState(2), Qt::Unchecked);

    // What the search is limited to: the ticked category, through the
    // interface the search settings creator knows.
    auto* source = qobject_cast<tarnolix::CheckedItemsSource*>(static_cast<QObject*>(helper.get()));
    // qobject_cast finds an interface only when the class lists it in Q_INTERFACES; inheriting
    // from it isn't enough, and the result would be null.
    ASSERT_NE(source, nullptr);
    std::vector<uint32_t> categories, glossaries, books;
    QStringList sections;
    source->getCheckedItems(categories, glossaries, books, sections);
    // Category 1 is only partial and so is left out; a search limited to it would be wider than
    // what was ticked.
    EXPECT_EQ(categories, std::vector<uint32_t>{12});
    EXPECT_TRUE(books.empty());
}

TEST_F(Helpers, GlossaryTicksComeBackUnderTheirLetters)
{
    // Model, proxy and helper are declared in the order they depend on each other, so they are
    // destroyed the other way round.
    CatalogGlossariesNamesModel names;
    names.setLanguage(kRu);
    names.reload(false);
    TreeViewProxyModel namesProxy;
    namesProxy.setSourceModel(&names);
    CatalogTreeHelper glossaries;
    glossaries.setLanguage(kRu);
    glossaries.setCatalogModel(&names);
    glossaries.setTreeViewProxyModel(&namesProxy);

    // Letter rows are looked up by a QChar, not by a string.
    const QVariant letterA = QChar(u'A');
    namesProxy.expand(findRow(namesProxy, letterA));
    ASSERT_TRUE(namesProxy.setCheckState(findRow(namesProxy, 8), Qt::Checked)); // Arjuna, under A

    names.reload(false);
    glossaries.loadSavedCheckStates();
    // Glossary 8 is one of several under A, so the letter comes back partial, while B, where
    // nothing was ticked, stays unchecked.
    EXPECT_EQ(stateOf(namesProxy, letterA), Qt::PartiallyChecked);
    EXPECT_EQ(stateOf(namesProxy, QChar(u'B')), Qt::Unchecked);
    namesProxy.expand(findRow(namesProxy, letterA));
    EXPECT_EQ(stateOf(namesProxy, 8), Qt::Checked);
    EXPECT_EQ(stateOf(namesProxy, 3), Qt::Unchecked);

    std::vector<uint32_t> categories, glossaryIds, books;
    QStringList sections;
    glossaries.getCheckedItems(categories, glossaryIds, books, sections);
    // The partial letter adds nothing of its own: only the ticked glossary is collected.
    EXPECT_EQ(glossaryIds, std::vector<uint32_t>{8});
    EXPECT_TRUE(categories.empty());
}

TEST_F(Helpers, CatalogHelperKeepsTheBookCountOfItsLanguage)
{
    TarnolixEvents events;
    // Made current before the helper is built, and declared before it, so the events object also
    // outlives it.
    TarnolixEvents::setCurrent(&events);
    CatalogHelper catalog;
    QSignalSpy count(&catalog, &CatalogHelper::bookCountChanged);
    QSignalSpy base(&catalog, &CatalogHelper::bookBaseChanged);
    QSignalSpy glossaries(&catalog, &CatalogHelper::glossaryTreeChanged);

    catalog.setLanguage(kRu);
    EXPECT_EQ(catalog.bookCount(), 7);
    EXPECT_EQ(count.count(), 1);

    // Adding the book alone tells the helper nothing. The count stays 7 through the English event
    // and becomes 8 with the Russian one.
    addBook(108, u"Новая", 2, 1);
    emit events.booksBaseChanged(C::English);
    EXPECT_EQ(catalog.bookCount(), 7) << "another language's library is not ours";
    EXPECT_EQ(base.count(), 0);
    emit events.booksBaseChanged(kRu);
    EXPECT_EQ(catalog.bookCount(), 8);
    EXPECT_EQ(base.count(), 1);

    // The catalogue is told once the manager gives the new tree.
    GlossaryTree tree = sampleGlossaryTree();
    tree.addCategory(glossaryCategory(14, QStringLiteral("Itihasa"), QStringLiteral("itihasa")));
    db->setGlossaryTree(tree);
    // Starts at 0, so a signal that never arrives fails the check below.
    size_t categoriesSeen = 0;
    // Reads the manager's tree at the moment of the signal: a signal sent too early would still
    // see the old tree without the new category.
    QObject::connect(&catalog, &CatalogHelper::glossaryTreeChanged,
                     [&] { categoriesSeen = manager->glossaryTree()->categories.size(); });
    manager->handleGlossaryTreeChanged();
    EXPECT_EQ(glossaries.count(), 1);
    EXPECT_EQ(categoriesSeen, 4u);

    services.errors.clear();
    catalog.setLanguage(C::InvalidLanguage);
    EXPECT_EQ(services.errors, QStringList{"Не удалось обновить каталог: Неизвестный язык"});
    // The refused language leaves the last good count in place.
    EXPECT_EQ(catalog.bookCount(), 8);
}

#include "CatalogHelpersTest.moc"
