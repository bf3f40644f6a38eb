// The search field's settings: the form's properties, the catalogue scope
// and the frozen settings a new search takes.
#include "core/Exception.h"
#include "models/TreeViewProxyModel.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/FavoritesSearchRecords.h"
#include "search/searchers/GlossarySearchRecords.h"
#include "search/searchers/SearchSettingsCreator.h"
#include "search/searchers/SearchUrlRegistration.h"
#include "search/searchers/WBWSearchRecords.h"
#include "tests/search_searchers/FakeCatalogTreeHelper.h"
#include "tests/search_searchers/FakeSearchServices.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"
#include "urls/UrlCreator.h"
#include "urls/UrlCreatorImpl.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace tarnolix;
using C = TarnolixConstants;
using tarnolix::test::FakeCatalogTreeHelper;
using tarnolix::test::MessageLog;

namespace {

// Drives a SearchSettingsCreator the way a search form does: properties are set, a fake catalogue
// supplies the checked items, and the creator is asked whether a search may start, for a settings
// record, or to fill an address. The fixture starts with a Russian full-text query on the original
// side. The fake counts how often its checked items are collected, which shows whether the creator
// reused a scope or asked again. Writing to the fake's fields sends no signal, so a test that
// changes them after a collection must also make the scope stale. Failures are read from the
// message log and from the fake services.
class SearchSettingsCreatorTest : public ::testing::Test
{
protected:
    SearchSettingsCreatorTest()
    {
        // Runs anew for each test, since the fixture is built once per test, so registering again
        // must do no harm.
        registerSearchUrlFamilies();
        creator.setLanguage(C::Russian);
        creator.setSearchType(C::FullText);
        // Set before the query, because setQuery logs an error when neither side is chosen.
        creator.setSearchAreaOriginal(true);
        creator.setQuery(QStringLiteral("рама"));
        creator.setCatalogTreeHelper(&helper);
    }

    template <typename Settings>
    std::shared_ptr<const Settings> settings()
    {
        // A record of another family casts to null and is reported here, but the helper still
        // returns it. Callers that read the result must have set the matching search type first.
        const auto made = std::dynamic_pointer_cast<const Settings>(creator.createSearchSettings());
        EXPECT_TRUE(made);
        return made;
    }

    // Runs what was queued for the GUI thread (the reader's error notices).
    void deliverQueued() { QCoreApplication::processEvents(); }

    // The creator holds a plain pointer to the helper. Members are destroyed in reverse order, so
    // the creator goes first, while the helper and the services still exist.
    test::FakeSearchServices services;
    FakeCatalogTreeHelper helper;
    SearchSettingsCreator creator;
};

} // namespace

TEST_F(SearchSettingsCreatorTest, ASearchMayStartWhenItsTypeHasAScope)
{
    struct Row
    {
        std::string name;
        C::SearchType type;
        std::vector<uint32_t> categories, glossaries, books;
        QStringList sections;
        bool expected;
    };
    // Full text and word by word accept a category, a book or a section. The glossary accepts a
    // category or a glossary, and favorites need nothing. An invalid type is refused even with
    // something checked of every kind.
    const Row rows[] = {
        {"full text, nothing checked", C::FullText, {}, {}, {}, {}, false},
        {"word by word, nothing checked", C::WordByWord, {}, {}, {}, {}, false},
        {"glossary, nothing checked", C::GlossarySearch, {}, {}, {}, {}, false},
        {"favorites, nothing checked", C::FavoritesSearch, {}, {}, {}, {}, true},
        {"no search type", C::InvalidSearchType, {1}, {1}, {1}, {QStringLiteral("1")}, false},
        {"full text, a category", C::FullText, {3}, {}, {}, {}, true},
        {"full text, a book", C::FullText, {}, {}, {101}, {}, true},
        {"full text, a section", C::FullText, {}, {}, {}, {QStringLiteral("101.1")}, true},
        {"full text, a glossary only", C::FullText, {}, {7}, {}, {}, false},
        {"word by word, a section", C::WordByWord, {}, {}, {}, {QStringLiteral("101.1")}, true},
        {"glossary, a category", C::GlossarySearch, {3}, {}, {}, {}, true},
        {"glossary, a glossary", C::GlossarySearch, {}, {7}, {}, {}, true},
        {"glossary, a book only", C::GlossarySearch, {}, {}, {101}, {}, false},
    };
    for (const Row& row : rows) {
        // A new catalogue and creator for each row, so the count starts at 0 and no scope is
        // carried over from the row before.
        FakeCatalogTreeHelper checked;
        checked.categories = row.categories;
        checked.glossaries = row.glossaries;
        checked.books = row.books;
        checked.sections = row.sections;
        SearchSettingsCreator scoped;
        scoped.setCatalogTreeHelper(&checked);
        scoped.setSearchType(row.type);

        // Without the filter the catalogue is not asked.
        EXPECT_TRUE(scoped.hasValidSearchScope()) << row.name;
        EXPECT_EQ(checked.collections, 0) << row.name;

        scoped.setSearchFilter(true);
        EXPECT_EQ(scoped.hasValidSearchScope(), row.expected) << row.name;
        // One collection is made for every type, even for favorites, which pass with nothing
        // checked, and for the invalid type, which fails with everything checked.
        EXPECT_EQ(checked.collections, 1) << row.name;
    }

    // With the filter off a missing catalogue is no obstacle. With the filter on it refuses the
    // search, as the next test shows.
    SearchSettingsCreator alone;
    alone.setSearchType(C::FullText);
    EXPECT_TRUE(alone.hasValidSearchScope());
}

TEST_F(SearchSettingsCreatorTest, AFailedScopeCollectionRefusesTheSearch)
{
    // Without the filter the catalogue would not be asked and none of these failures would come
    // up.
    creator.setSearchFilter(true);
    struct Row
    {
        std::string name;
        std::function<void()> arrange;
        QString logged;
    };
    // The rows build on each other with the same creator. The second gets its own message without
    // anything making the scope stale, so a failed collection is not kept but tried again. In the
    // third the helper is still set to fail, but the missing catalogue is noticed first.
    const Row rows[] = {
        {"the program's exception", [&] { helper.failure = 1; },
         QStringLiteral("Search scope validation failed: Unknown mode(0x85761759)(9)")},
        {"something else", [&] { helper.failure = 2; }, QStringLiteral("Search scope validation failed")},
        {"no catalogue", [&] { creator.setCatalogTreeHelper(nullptr); },
         QStringLiteral("Search scope validation failed: catalogTreeHelper=nullptr")},
    };
    for (const Row& row : rows) {
        row.arrange();
        MessageLog log;
        EXPECT_FALSE(creator.hasValidSearchScope()) << row.name;
        // The list must hold the whole text, not a part of it. The short message of the second row
        // would therefore not be satisfied by the longer one of the first.
        EXPECT_TRUE(log.texts(QtCriticalMsg).contains(row.logged)) << row.name << ": "
                                                                   << log.texts(QtCriticalMsg).join('|').toStdString();
    }
}

TEST_F(SearchSettingsCreatorTest, ACheckChangeMakesTheNextCallCollectAgain)
{
    QStandardItemModel source;
    for (const char* name : {"Писания", "Философия"}) {
        auto* item = new QStandardItem(QString::fromUtf8(name));
        item->setCheckable(true);
        source.appendRow(item);
    }
    TreeViewProxyModel proxy;
    proxy.setSourceModel(&source);
    // The creator already has this helper from the fixture, so it has to pick up a proxy model
    // that is given to the helper later.
    helper.setProxy(&proxy);
    helper.books = {101};
    creator.setSearchFilter(true);

    EXPECT_TRUE(creator.hasValidSearchScope());
    EXPECT_TRUE(creator.hasValidSearchScope());
    creator.createSearchSettings();
    // Two scope checks and one settings record share a single collection.
    EXPECT_EQ(helper.collections, 1);

    struct Row
    {
        std::string name;
        std::function<void()> change;
    };
    // The order matters for the single item: it is checked first, so that unchecking it is a real
    // change.
    const Row rows[] = {
        {"an item checked", [&] { proxy.setCheckState(proxy.index(0, 0), Qt::Checked); }},
        {"an item unchecked", [&] { proxy.setCheckState(proxy.index(0, 0), Qt::Unchecked); }},
        {"all checked", [&] { proxy.checkAll(); }},
        {"all unchecked", [&] { proxy.uncheckAll(); }},
        {"the language", [&] { creator.setLanguage(C::English); }},
        {"the filter off and on", [&] {
             // Off and on again ends in the same state, yet the scope collected before is not used
             // again.
             creator.setSearchFilter(false);
             creator.setSearchFilter(true);
         }},
        {"another catalogue", [&] {
             creator.setCatalogTreeHelper(nullptr);
             creator.setCatalogTreeHelper(&helper);
         }},
    };
    for (const Row& row : rows) {
        const int before = helper.collections;
        row.change();
        EXPECT_TRUE(creator.hasValidSearchScope()) << row.name;
        // Takes the scope that the check just collected. If it asked again, the count would rise
        // by 2.
        creator.createSearchSettings();
        EXPECT_EQ(helper.collections, before + 1) << row.name;
    }

    // The helper's new proxy model is followed; the old one is let go.
    TreeViewProxyModel other;
    helper.setProxy(&other);
    // Read after the proxy model was swapped. The count does not move at the next check, so the
    // swap alone does not make the scope stale.
    const int before = helper.collections;
    proxy.checkAll();
    EXPECT_TRUE(creator.hasValidSearchScope());
    EXPECT_EQ(helper.collections, before);
    // This model has no source and therefore no items, but the call still makes the creator
    // collect again.
    other.uncheckAll();
    EXPECT_TRUE(creator.hasValidSearchScope());
    EXPECT_EQ(helper.collections, before + 1);
}

TEST_F(SearchSettingsCreatorTest, TheCatalogueFilterReplacesTheOneBookSearch)
{
    helper.categories = {3};
    helper.books = {101, 105};
    helper.sections = QStringList{QStringLiteral("106.2")};
    creator.setSearchInBook(107);

    // With the filter off the single book is used, and the checked items are left out without the
    // catalogue being asked.
    const auto unfiltered = settings<FTSearchSettings>();
    EXPECT_EQ(unfiltered->searchInBook(), 107);
    EXPECT_TRUE(unfiltered->books().empty());
    EXPECT_EQ(helper.collections, 0);

    creator.setSearchFilter(true);
    const auto filtered = settings<FTSearchSettings>();
    // 0 means no single book. The two kinds of scope exclude each other in the settings, while the
    // form keeps its 107 for when the filter is off again.
    EXPECT_EQ(filtered->searchInBook(), 0);
    EXPECT_EQ(filtered->categories(), std::vector<int>{3});
    EXPECT_EQ(filtered->books(), (std::vector<int>{101, 105}));
    EXPECT_EQ(filtered->sections(), QStringList{QStringLiteral("106.2")});
    EXPECT_EQ(filtered->query(), QStringLiteral("рама"));
    EXPECT_EQ(filtered->language(), C::Russian);
    // The form keeps its button.
    EXPECT_EQ(creator.searchInBook(), 107);

    // The glossary takes the categories and the glossaries.
    helper.glossaries = {12};
    // The new glossary was written straight into the fake, which tells nobody. Switching the
    // filter off and on makes the creator collect it.
    creator.setSearchFilter(false);
    creator.setSearchFilter(true);
    creator.setSearchType(C::GlossarySearch);
    const auto glossary = settings<GlossarySearchSettings>();
    EXPECT_EQ(glossary->categories(), std::vector<int>{3});
    EXPECT_EQ(glossary->glossaries(), std::vector<int>{12});
    EXPECT_EQ(glossary->query(), QStringLiteral("рама"));
}

TEST_F(SearchSettingsCreatorTest, WordByWordIgnoresTheFilterOfACatalogueInAnotherLanguage)
{
    helper.books = {101};
    creator.setSearchType(C::WordByWord);
    creator.setSearchFilter(true);
    creator.setOriginalChoise(C::Contains);

    // The catalogue and the search have the same language here, so the filter goes into the
    // settings and the reader gets no message.
    const auto matching = settings<WBWSearchSettings>();
    EXPECT_EQ(matching->books(), std::vector<int>{101});
    EXPECT_EQ(matching->originalChoise(), C::Contains);
    EXPECT_TRUE(services.messages.isEmpty());

    // Nothing marks the scope as stale after this change, yet the very next settings follow it:
    // the catalogue's language is compared again when settings are made.
    helper.catalogLanguage = C::English;
    const auto ignored = settings<WBWSearchSettings>();
    EXPECT_TRUE(ignored->books().empty());
    EXPECT_TRUE(ignored->categories().empty());
    EXPECT_TRUE(ignored->sections().isEmpty());
    EXPECT_EQ(services.messages,
              QStringList{QStringLiteral("Нельзя использовать фильтр по каталогу, если язык каталога не соответствует "
                                         "языку поиска!\nФильтр проигнорирован!")});

    // Nothing checked: no filter to ignore, no message.
    helper.books.clear();
    // Called directly in place of a signal from a proxy model, since clearing the list in the fake
    // goes unnoticed.
    creator.treeViewProxyModelCheckStateChanged();
    // The record itself is not needed. The call is made to see whether it adds a second message.
    settings<WBWSearchSettings>();
    EXPECT_EQ(services.messages.size(), 1);
}

TEST_F(SearchSettingsCreatorTest, AFavoritesSearchTakesTheLanguageOfItsLetters)
{
    creator.setSearchType(C::FavoritesSearch);
    struct Row
    {
        std::string name;
        C::Language tab;
        QString query;
        C::Language expected;
    };
    // Digits and quotation marks do not count. In the second row the Latin word decides, although
    // a Cyrillic letter follows it, and a query without letters gives English whatever the tab is.
    const Row rows[] = {
        {"Cyrillic in an English tab", C::English, QStringLiteral("12 рама"), C::Russian},
        {"Latin in a Russian tab", C::Russian, QStringLiteral("«dharma» и"), C::English},
        {"Cyrillic in a Russian tab", C::Russian, QStringLiteral("сита"), C::Russian},
        {"no letters", C::Sanskrit, QStringLiteral("108"), C::English},
    };
    for (const Row& row : rows) {
        creator.setLanguage(row.tab);
        creator.setQuery(row.query);
        MessageLog log;
        const auto made = settings<FavoritesSearchSettings>();
        EXPECT_EQ(made->language(), row.expected) << row.name;
        // An assertion that stops the test, because the next line reads through the optional
        // value.
        ASSERT_TRUE(made->text()) << row.name;
        EXPECT_EQ(*made->text(), row.query) << row.name;
        EXPECT_FALSE(made->catalog()) << row.name;
        EXPECT_EQ(creator.catalogModelLanguage(), row.expected) << row.name;
        // The change is logged for three of the four rows. Cyrillic in a Russian tab changes
        // nothing and must stay silent.
        EXPECT_EQ(log.contains(QtDebugMsg, QStringLiteral("SearchSettingsCreator: language changed to ")),
                  row.tab != row.expected)
            << row.name;
    }
    creator.setSearchType(C::FullText);
    // The last row left the tab at Sanskrit, and its search was made in English. Getting Sanskrit
    // back shows that a favorites search does not overwrite the form's own language.
    EXPECT_EQ(creator.catalogModelLanguage(), C::Sanskrit);
}

TEST_F(SearchSettingsCreatorTest, ANewSearchTakesAFrozenCopy)
{
    UrlCreator url;
    creator.setExactMatch(true);
    ASSERT_TRUE(creator.setSearch(&url));
    EXPECT_EQ(url.queryType(), UrlCreator::FTSearch);
    // Holding this pointer keeps the first record alive. The comparison with the second search's
    // record further down can then not be fooled by a reused memory address.
    const SearchSettingsConstPtr started = url.impl().searchSettings();
    const auto fullText = std::dynamic_pointer_cast<const FTSearchSettings>(started);
    ASSERT_TRUE(fullText);
    EXPECT_EQ(fullText->query(), QStringLiteral("рама"));
    EXPECT_EQ(fullText->fieldName().toString(), L"E");

    // Typing on changes neither the search started nor its address.
    const QString address = url.toString();
    creator.setQuery(QStringLiteral("сита"));
    creator.setExactMatch(false);
    creator.setSearchInBook(101);
    EXPECT_EQ(fullText->query(), QStringLiteral("рама"));
    EXPECT_EQ(fullText->fieldName().toString(), L"E");
    // The book was chosen after the start, so the running search still covers no single book.
    EXPECT_EQ(fullText->searchInBook(), 0);
    EXPECT_EQ(url.toString(), address);

    ASSERT_TRUE(creator.setSearch(&url));
    // A second start makes a new record and leaves the first one as it was.
    EXPECT_NE(url.impl().searchSettings(), started);

    creator.setSearchType(C::GlossarySearch);
    ASSERT_TRUE(creator.setSearch(&url));
    EXPECT_EQ(url.queryType(), UrlCreator::GlossarySearch);
    creator.setSearchType(C::WordByWord);
    ASSERT_TRUE(creator.setSearch(&url));
    EXPECT_EQ(url.queryType(), UrlCreator::WBWSearch);
    const auto wordByWord = std::dynamic_pointer_cast<const WBWSearchSettings>(url.impl().searchSettings());
    ASSERT_TRUE(wordByWord);
    EXPECT_EQ(wordByWord->originalQuery(), QStringLiteral("сита"));
    // The fixture chose the original side alone, so the translation side stays empty.
    EXPECT_TRUE(wordByWord->translationQuery().isEmpty());
}

TEST_F(SearchSettingsCreatorTest, AFailedStartIsShownToTheReader)
{
    struct Row
    {
        std::string name;
        std::function<void()> arrange;
        UrlCreator* url;
        QString logged;
        QString shown;
    };
    UrlCreator url;
    // The last number in the logged text is the refused search type, 9 in the second row. The
    // first three rows show one code and the last another: that one is for a failure that is not
    // the program's own exception.
    const Row rows[] = {
        {"no search type", [&] { creator.setSearchType(C::InvalidSearchType); }, &url,
         QStringLiteral("setSearch failed: Invalid search type(2)!(1;0)"),
         QStringLiteral("Не удалось начать поиск!(0x54977751)")},
        {"an unknown search type", [&] { creator.setSearchType(C::SearchType(9)); }, &url,
         QStringLiteral("setSearch failed: Invalid search type(2)!(1;9)"),
         QStringLiteral("Не удалось начать поиск!(0x54977751)")},
        {"no address", [&] { creator.setSearchType(C::FullText); }, nullptr,
         QStringLiteral("setSearch failed: urlCreator=nullptr"), QStringLiteral("Не удалось начать поиск!(0x54977751)")},
        {"a collection failing with something else",
         [&] {
             // Turning the filter on makes the start ask the catalogue, which is the only way to
             // reach the failure set on the helper.
             creator.setSearchFilter(true);
             helper.failure = 2;
         },
         &url, QStringLiteral("setSearch failed"), QStringLiteral("Не удалось начать поиск!(0x54977752)")},
    };
    for (const Row& row : rows) {
        row.arrange();
        // Emptied for each row, so that one message is expected and not the sum of the rows so
        // far.
        services.errors.clear();
        MessageLog log;
        EXPECT_FALSE(creator.setSearch(row.url)) << row.name;
        EXPECT_TRUE(log.texts(QtCriticalMsg).contains(row.logged)) << row.name << ": "
                                                                   << log.texts(QtCriticalMsg).join('|').toStdString();
        // Shown later, on the GUI thread's loop.
        EXPECT_TRUE(services.errors.isEmpty()) << row.name;
        // The notice is queued, not shown during the call. Without running the event loop the list
        // would still be empty.
        deliverQueued();
        EXPECT_EQ(services.errors, QStringList{row.shown}) << row.name;
        // All rows share this address, and a failed start must not leave a half-made search in it.
        EXPECT_EQ(url.queryType(), UrlCreator::InvalidQuery) << row.name;
    }
}

TEST_F(SearchSettingsCreatorTest, TheQueryFillsEveryFamily)
{
    // The fixture chose the original side. Both switches are set before the query, which goes to
    // the chosen side.
    creator.setSearchAreaOriginal(false);
    creator.setSearchAreaTranslate(true);
    creator.setQuery(QStringLiteral("сита"));
    creator.setSearchType(C::WordByWord);
    auto wordByWord = settings<WBWSearchSettings>();
    EXPECT_TRUE(wordByWord->originalQuery().isEmpty());
    EXPECT_EQ(wordByWord->translationQuery(), QStringLiteral("сита"));

    // Neither side chosen: logged, and searched on the translation side.
    creator.setSearchAreaTranslate(false);
    MessageLog log;
    creator.setQuery(QStringLiteral("гита"));
    EXPECT_TRUE(log.texts(QtCriticalMsg).contains(QStringLiteral("ERROR 0x88797451")));
    wordByWord = settings<WBWSearchSettings>();
    EXPECT_TRUE(wordByWord->originalQuery().isEmpty());
    EXPECT_EQ(wordByWord->translationQuery(), QStringLiteral("гита"));

    // Choosing the side afterwards moves the query over without setQuery being called again.
    creator.setSearchAreaOriginal(true);
    wordByWord = settings<WBWSearchSettings>();
    EXPECT_EQ(wordByWord->originalQuery(), QStringLiteral("гита"));
    creator.setSearchType(C::GlossarySearch);
    EXPECT_EQ(settings<GlossarySearchSettings>()->query(), QStringLiteral("гита"));
}

TEST_F(SearchSettingsCreatorTest, PropertiesTellOnlyChanges)
{
    struct Row
    {
        const char* property;
        QVariant value;
    };
    // Each value differs from what the property holds at that moment. A row with the current value
    // would send no signal and fail.
    const Row rows[] = {
        {"language", QVariant::fromValue(C::Sanskrit)},
        {"searchType", QVariant::fromValue(C::WordByWord)},
        {"query", QStringLiteral("гита")},
        {"exactMatch", true},
        {"searchFilter", true},
        {"searchInBook", 101},
        {"searchAreaOriginal", false},
        {"searchAreaTranslate", true},
        {"originalChoise", QVariant::fromValue(C::WordStartsWith)},
    };
    const QMetaObject& meta = *creator.metaObject();
    for (const Row& row : rows) {
        const QMetaProperty property = meta.property(meta.indexOfProperty(row.property));
        // Also catches a misspelled name: an unknown property comes back invalid and has no
        // signal.
        ASSERT_TRUE(property.hasNotifySignal()) << row.property;
        QSignalSpy spy(&creator, property.notifySignal());
        ASSERT_TRUE(creator.setProperty(row.property, row.value)) << row.property;
        EXPECT_EQ(creator.property(row.property), row.value) << row.property;
        // The same value again must send nothing, so the count below stays at 1 after two calls.
        creator.setProperty(row.property, row.value);
        EXPECT_EQ(spy.count(), 1) << row.property;
    }

    // Diacritics are refused, the program goes on.
    QSignalSpy diacritics(&creator, &SearchSettingsCreator::accountOfDiacriticsChanged);
    MessageLog log;
    creator.setProperty("accountOfDiacritics", true);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("accountOfDiacritics not supported")));
    EXPECT_FALSE(creator.accountOfDiacritics());
    creator.setAccountOfDiacritics(false);
    // Neither call changed the value: true was refused, and false was already set.
    EXPECT_EQ(diacritics.count(), 0);
    creator.setSearchType(C::FullText);
    // The table left exact match on, which gives E. Had diacritics been taken too, the name would
    // be G.
    EXPECT_EQ(settings<FTSearchSettings>()->fieldName().toString(), L"E");
}

TEST_F(SearchSettingsCreatorTest, ACatalogueThatGoesIsLetGo)
{
    // Made after the fixture set its own helper, so that change is not counted.
    QSignalSpy changed(&creator, &SearchSettingsCreator::catalogTreeHelperChanged);
    {
        FakeCatalogTreeHelper shortLived;
        // A child of the helper, so it is destroyed along with it, while the creator still follows
        // both.
        auto* proxy = new TreeViewProxyModel(&shortLived);
        shortLived.setProxy(proxy);
        creator.setCatalogTreeHelper(&shortLived);
        EXPECT_EQ(creator.catalogTreeHelper(), &shortLived);
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(creator.catalogTreeHelper(), nullptr);
    // The second change is the helper's destruction, which the creator notices without being told.
    EXPECT_EQ(changed.count(), 2);
    creator.setSearchFilter(true);
    EXPECT_FALSE(creator.hasValidSearchScope());

    // An object that keeps no checked items is no catalogue.
    QObject stranger;
    MessageLog log;
    creator.setCatalogTreeHelper(&stranger);
    EXPECT_EQ(creator.catalogTreeHelper(), nullptr);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("is no catalogue tree helper")));
    // The refused object leaves the helper at null, where it already was, so no signal is sent.
    EXPECT_EQ(changed.count(), 2);

    // The helper's proxy model going first is let go too.
    auto* proxy = new TreeViewProxyModel;
    helper.setProxy(proxy);
    creator.setCatalogTreeHelper(&helper);
    // Deleted before the helper is told. The creator has to drop the model on its own, and can
    // still collect a scope without one.
    delete proxy;
    helper.setProxy(nullptr);
    helper.books = {101};
    EXPECT_TRUE(creator.hasValidSearchScope());
}

TEST_F(SearchSettingsCreatorTest, SettingsAreMadeOnTheCreatorsThreadOnly)
{
    // Stays empty if nothing is thrown, and the comparison at the end then fails.
    std::string error;
    std::thread other([&] {
        try {
            // Caught inside the thread, because an exception that leaves a thread's function ends
            // the whole program.
            creator.createSearchSettings();
        } catch (const Exception& e) {
            error = e.what();
        }
    });
    // Joined before the text is read, so the two threads do not touch it at the same time.
    other.join();
    EXPECT_EQ(error, "SearchSettingsCreator is used off its thread");
}
