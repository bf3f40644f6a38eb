// The favorites dialogs in the program's main window, signed in once to the
// stand-in for the whole executable, over a small book written into the
// account's library: the favorite dialog adding and editing, the folder
// chooser, the note popup, the item menu, the main window's triggers, and the
// export and import dialogs with their file dialogs. The reader's texts are
// shown as typed. Screenshots of each dialog go into the build's screenshots/.
#include "tests/support/WindowTest.h"

#include "app/Tarnolix.h"
#include "core/TarnolixConstants.h"
#include "core/TranslatorMngr.h"
#include "database/TarnolixDB.h"
#include "app/FavoritesSyncManager.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesImportData.h"
#include "favorites/FavoritesPageStatus.h"
#include "pages/BookSectionItem.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/FavoritesSearchResults.h"
#include "tabs/TabStatus.h"
#include "tests/support/EventLoopGaps.h"
#include "tests/support/FolderRemoval.h"
#include "tests/support/MessageLog.h"
#include "urls/UrlCreatorImpl.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJSEngine>
#include <QLineEdit>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace tarnolix::test;

namespace {

using C = TarnolixConstants;
using L = TarnolixConstants::Language;

// Drives the favorites dialogs as a reader would, by clicks, keys and the application's signals,
// and checks the outcome in the database. One signed-in window serves the whole suite: SetUp takes
// it over from the previous test, brings the tab back to the base page and removes all folders and
// favorites, and TearDown hands it on. Test data is written through the favorites service, so open
// views hear of it. Most effects arrive through the event loop, so steps wait with settle for a
// visible state before the next click or key.
constexpr int kBookId = 7;
// A second book whose name and section title are the awkward text below. One test changes its
// section's slug to make an import fail and then puts the slug back.
constexpr int kOddBookId = 9;
// The menu counts as opened once its enter transition ends, which a
// machine busy with builds and sanitizers may hold up for seconds.
constexpr int kMenuOpenMs = 30000;
// Holds markup, backquotes, a dollar expression and both kinds of quote, so a label that read it
// as rich text, or a script it was pasted into, would change it visibly. It is 41 characters long,
// within the 43 that the note popup shows uncut.
const QString kInjection = QStringLiteral("<img src=x onerror=\"alert(1)\"> `${1}` 'q\"");

std::shared_ptr<BookSection> section(const QString& code, int index, const QString& name)
{
    auto s = std::make_shared<BookSection>();
    s->code = code;
    // Left and right are nested-set bounds for siblings without children: section 1 gets 1 and 2,
    // section 3 gets 5 and 6, so no section encloses another.
    s->left = 2 * index - 1;
    s->right = 2 * index;
    s->depth = 1;
    s->index = index;
    // The slug is always "slug-" plus the code. The failed-import test rebuilds it in SQL by the
    // same rule, so the two must change together.
    s->slug = QStringLiteral("slug-") + code;
    s->name = s->title = name;
    return s;
}

// One Russian edition of `sections` sections "Стих n: альфа бета гамма".
void insertBook(TarnolixDB& db, int bookId, const QString& name, const QString& sectionName, int sections)
{
    BookBase base;
    base.id = bookId;
    base.slug = QStringLiteral("book-%1").arg(bookId);
    base.name = name;
    base.languages = {L::Russian};
    // The base record, which lists the languages, goes in before the Russian edition that refers
    // to the same book id.
    db.insertBookBase(base);
    auto book = std::make_shared<Book>();
    book->info = std::make_shared<BookInfo>();
    book->info->bookId = bookId;
    book->info->language = L::Russian;
    book->info->name = book->info->shortName = name;
    for (int n = 1; n <= sections; ++n) {
        // The book id is part of the code, as in b7c2 or b9c1, which keeps the sections of the two
        // books apart.
        const QString code = QStringLiteral("b%1c%2").arg(bookId).arg(n);
        // sectionName needs a %1 for the number. The awkward text has no percent placeholder of
        // its own, so arg replaces just the one appended to it.
        book->sections.push_back(section(code, n, sectionName.arg(n)));
        auto part = std::make_shared<BookPart>();
        // The part is joined to its section by this code, and position() later looks both up with
        // it.
        part->sectionCode = code;
        part->entities.push_back(std::make_shared<BookEntity>(
            1, QMap<QString, QString>{}, QStringList{QStringLiteral("Стих %1: альфа бета гамма").arg(n)}));
        book->parts.push_back(part);
    }
    db.insertBook(book);
}

// Fixture that carries one signed-in window from test to test. Ownership moves from s_window to
// m_window in SetUp and back in TearDown. Dialogs of the main window live in loaders and are
// merely rejected between tests, while dialogs made by a test are deleted.
class FavoriteDialogs : public WindowTest
{
protected:
    static void TearDownTestSuite()
    {
        closeMessageBoxes();
        // When the first SetUp failed before the sign-in there is no session to leave. The logout
        // comes before the window is destroyed.
        if (app().runtimeReady()) {
            EXPECT_TRUE(logoutAndWait());
        }
        s_window.reset();
    }

    void SetUp() override
    {
        // The first test finds no window and does the costly part: start, sign-in and the two
        // books. Later tests reuse all of it, so a test that alters a book or a loader's property
        // has to restore it.
        if (s_window) {
            m_window = std::move(s_window);
        } else {
            // The reader's documents folder, where the export proposes its file.
            QDir(appTestRoot()).mkpath(QStringLiteral("Documents"));
            // The XDG user directories file names the documents folder on Linux. It is written
            // before WindowTest::SetUp, so it is in place when the file dialogs ask for that
            // folder.
            QFile dirs(appTestRoot() + QStringLiteral("/config/user-dirs.dirs"));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(appTestRoot()) + "/Documents\"\n");
            dirs.close();
            WindowTest::SetUp();
            ASSERT_TRUE(openSignedIn());
            // The database and the favorites service are taken from the running application, so
            // the books wait until its runtime is ready.
            ASSERT_TRUE(settle([] { return app().runtimeReady(); }, 15000));
            insertBook(*db(), kBookId, QStringLiteral("Гита"), QStringLiteral("Глава %1"), 3);
            insertBook(*db(), kOddBookId, kInjection, kInjection + QStringLiteral(" %1"), 1);
            ASSERT_TRUE(settle([this] { return tabs() && currentTab(); }, 15000));
        }
        // Off the favorites page the last test left open: that page would
        // answer the removal of its folder with an error of its own, at a
        // moment of its choosing, over this test's dialogs.
        tabStatus()->openBasePage();
        // The new page status alone is not enough: the web view must have finished loading too, or
        // a late page event could fall into the test.
        ASSERT_TRUE(settle([this] {
            QObject* view = currentTab()->property("webView").value<QObject*>();
            return tabStatus()->pageStatusType() == UrlCreator::NewTab && view && !view->property("loading").toBool();
        }, 20000));
        clearFavorites();
        // The window has the keys back from the dialogs of the last test: a
        // menu opened before that activation arrives would close with it.
        ASSERT_TRUE(settle([this] { return QGuiApplication::focusWindow() == window(); }));
    }
    void TearDown() override
    {
        closeMessageBoxes();
        for (const char* loader : {"favoriteEditLoader", "exportLoader", "importSelectLoader", "importLoader"}) {
            // A loader whose dialog was never opened, or was unloaded again, gives null here.
            // Rejecting what a failed test left open keeps it from covering the next test.
            if (QQuickWindow* dialog = loaded(loader); dialog && dialog->isVisible())
                QMetaObject::invokeMethod(dialog, "reject");
        }
        for (QQuickWindow* dialog : m_ownDialogs)
            delete dialog;
        settle([] { return true; }, 0);
        // Without this move the fixture's end would destroy the window, and the next test would
        // have to start and sign in again.
        s_window = std::move(m_window);
    }

    static std::shared_ptr<TarnolixDB> db() { return app().guiDatabase(); }
    static FavoriteHelper& helper() { return *app().favoriteHelperService(); }

    // Every folder and favorite removed through the service, so that every
    // open view hears it.
    static void clearFavorites()
    {
        // A null uuid as parent lists the top-level folders, and removing one takes its contents
        // along. Each removal is waited for, so the loop below sees just the favorites that lay in
        // no removed folder.
        for (const auto& folder : db()->selectFavoriteFolders(QUuid()))
            ASSERT_TRUE(tarnolix::test::removeFolderAndWait(helper(), folder->uuid()));
        for (const auto& favorite : db()->selectFavoritesInFolder(std::nullopt, false, 0))
            helper().deleteFavorite(favorite->uuid().toString(QUuid::WithoutBraces));
    }

    static QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces); }

    // The position the page script reports just after `before` in section n
    // of the book.
    static QVariantMap position(int bookId, int n, const QString& before)
    {
        // n counts from one, as the book's texts do, while the reported sectionIndex counts from
        // zero: section 2 is code b7c2 with index 1.
        const QString code = QStringLiteral("b%1c%2").arg(bookId).arg(n);
        BookSectionItem item;
        item.section = db()->selectBookSection(code, L::Russian).first;
        item.part = db()->selectBookPart(code, L::Russian);
        item.index = static_cast<quint64>(n - 1);
        // Rendered without favorites, so marks made earlier in the test do not get into the HTML
        // the offset is counted in.
        const QString html = app().htmlCreator()->getBookSections(db()->selectBookInfo(bookId, L::Russian), item, nullptr);
        const int at = html.lastIndexOf(before);
        EXPECT_GE(at, 0) << qPrintable(before);
        // The offset is counted in the HTML passed along with it, not in plain text. After "Стих
        // 1: " it points at the first letter of "альфа", and after "Стих 1: альфа" it is five
        // further on.
        return QVariantMap{{QStringLiteral("sectionCode"), code},
                           {QStringLiteral("sectionIndex"), n - 1},
                           {QStringLiteral("html"), html},
                           {QStringLiteral("offset"), at + before.size()}};
    }

    // "альфа" of section n, added through the service.
    static std::shared_ptr<const Favorite> mark(const QString& title, const QString& note = QString(),
                                                const QUuid& folder = {}, int n = 1, int bookId = kBookId)
    {
        // The signal is counted right after the call, so the service has to raise it before
        // addFavorite returns. A refused favorite fails the expectation and gives null instead of
        // reading an empty list.
        QSignalSpy added(&helper(), &FavoriteHelper::favoritesAdded);
        // A null folder is passed on as an empty string, the service's way of saying top level.
        // The quoted text matches the range between the two positions.
        helper().addFavorite(bookId, L::Russian, position(bookId, n, QStringLiteral("Стих %1: ").arg(n)),
                             position(bookId, n, QStringLiteral("Стих %1: альфа").arg(n)), title, note,
                             QStringLiteral("альфа"), folder.isNull() ? QString() : uuidText(folder));
        EXPECT_EQ(added.count(), 1);
        return added.isEmpty() ? nullptr : added.at(0).at(0).value<FavoriteConstArray>().front();
    }
    static QUuid folder(const QString& name, const QUuid& parent = {})
    {
        return helper().addFolder(parent, name)->uuid();
    }

    QQuickItem* mainWindow() const { return item(QStringLiteral("mainWindow")); }
    QObject* tabs() const
    {
        QQuickItem* main = mainWindow();
        return main ? main->property("tabControl").value<QObject*>() : nullptr;
    }
    QQuickItem* currentTab() const { return tabs()->property("currentTab").value<QQuickItem*>(); }
    TabStatus* tabStatus() const { return currentTab()->property("status").value<TabStatus*>(); }
    // Null while the loader holds nothing, and also when what it holds is not a window. Callers
    // that look after a refused opening therefore allow for null as well as for a hidden dialog.
    QQuickWindow* loaded(const char* loaderName) const
    {
        QObject* loader = object(QString::fromLatin1(loaderName));
        return loader ? qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>()) : nullptr;
    }
    QObject* loadedObject(const char* loaderName) const
    {
        QObject* loader = object(QString::fromLatin1(loaderName));
        return loader ? loader->property("item").value<QObject*>() : nullptr;
    }

    // Where the keys are, when a field that should have them has not.
    static std::string focusReport(QQuickItem* field)
    {
        // Any of these may be missing at the moment of a failure, so each has a fallback word, and
        // the report can be streamed even when the field itself was never found.
        const QWindow* focus = QGuiApplication::focusWindow();
        const auto* quick = qobject_cast<const QQuickWindow*>(focus);
        const QQuickItem* item = quick ? quick->activeFocusItem() : nullptr;
        return QStringLiteral("field %1, its window %2; keys with window %3, item %4 (%5)")
            .arg(field ? (field->isVisible() ? "shown" : "hidden") : "missing")
            .arg(field && field->window() ? field->window()->objectName() : QStringLiteral("none"))
            .arg(focus ? focus->objectName() + QLatin1Char('/') + QString::fromLatin1(focus->metaObject()->className())
                       : QStringLiteral("none"))
            .arg(item ? item->objectName() : QStringLiteral("none"))
            .arg(item ? QString::fromLatin1(item->metaObject()->className()) : QString())
            .toStdString();
    }

    // Closed, and the keys handed on to another window (the one it was shown
    // over): a menu opened before that activation arrives would close with it.
    static bool hidden(QQuickWindow* window)
    {
        // A null window counts as closed, because a loader may already have dropped its dialog.
        return settle([&] {
            QWindow* focus = QGuiApplication::focusWindow();
            return !window || (!window->isVisible() && focus && focus != window);
        });
    }

    // A favorite dialog of our own, opened directly as the page's context menu does.
    QQuickWindow* newFavoriteDialog()
    {
        QQmlComponent component(&qml().engine(), QUrl(QStringLiteral("qrc:/dialog/FavoriteDlg.qml")));
        QObject* made = component.create();
        EXPECT_NE(made, nullptr) << component.errorString().toStdString();
        auto* dialog = qobject_cast<QQuickWindow*>(made);
        if (dialog) {
            // Made the main window's transient child, as a dialog opened over it would be. It is
            // also recorded for TearDown, since nothing else deletes it.
            dialog->setTransientParent(window());
            m_ownDialogs.push_back(dialog);
        }
        return dialog;
    }
    // Calls `function` with the dialog in the engine: `script` is
    // "function(dialog) {...}".
    QJSValue callWith(QObject* object, const QString& script)
    {
        // The parentheses turn the text into a function expression, so evaluate gives a callable
        // value instead of reading it as a declaration.
        QJSValue function = qml().engine().evaluate(QStringLiteral("(") + script + QStringLiteral(")"));
        QJSValue result = function.call({qml().engine().newQObject(object)});
        // Wrapping an object that has no parent gives it to the script engine, whose garbage
        // collector could then delete the dialog. Ownership goes back to C++, where TearDown
        // deletes it.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        EXPECT_FALSE(result.isError()) << result.toString().toStdString();
        return result;
    }
    // Opens the dialog in add mode on "альфа" of section 1.
    void openAdd(QQuickWindow* dialog)
    {
        const QVariantMap start = position(kBookId, 1, QStringLiteral("Стих 1: "));
        const QVariantMap end = position(kBookId, 1, QStringLiteral("Стих 1: альфа"));
        // Functions declared in QML take their arguments as QVariant, so each value is wrapped.
        // invokeMethod matches the parameter types and would not find the function with plain
        // ones.
        QMetaObject::invokeMethod(dialog, "openAdd", Q_ARG(QVariant, int(L::Russian)), Q_ARG(QVariant, kBookId),
                                  Q_ARG(QVariant, start), Q_ARG(QVariant, end), Q_ARG(QVariant, QStringLiteral("альфа")));
    }

    // ASCII text typed into the window's focus item.
    static void typeKeys(QWindow* target, const QString& text)
    {
        // keyClick takes a single byte, and the cast keeps just the low one: Г, U+0413, would
        // become 0x13. That is why folder names typed by the tests are Latin, while Cyrillic text
        // goes in by other means.
        for (const QChar c : text)
            QTest::keyClick(target, char(c.unicode()));
    }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }
    static QString messageBoxText()
    {
        // Gives an empty string when no box shows up in time, so comparing the text also proves
        // that a box came. The box stays open and the caller has to close it.
        QString found;
        settle([&] {
            const QList<QMessageBox*> boxes = visibleMessageBoxes();
            if (boxes.isEmpty())
                return false;
            found = boxes.constFirst()->text();
            return true;
        });
        return found;
    }
    // Opens the current tab on a favorites page and waits for its results.
    bool openFavoritesPage(C::CatalogTab catalogTab, const HierarchyItems& path)
    {
        UrlCreatorImpl request;
        request.setQueryType(UrlCreator::Favorites);
        request.setLanguage(L::Russian);
        request.setCatalogTab(catalogTab);
        request.setItemPathItems(path);
        const QUrl url = request.toUrl(tabStatus()->id());
        QMetaObject::invokeMethod(currentTab(), "openUrl", Q_ARG(QVariant, url.toString()));
        // The tab may already show another favorites page with results, so the address is compared
        // as well. Both sides pass through UrlCreatorImpl, which evens out differences in how the
        // same address is written.
        return settle(
            [&] {
                auto* page = qobject_cast<FavoritesPageStatus*>(tabStatus()->pageStatus());
                return page && page->results() && viewLoaded()
                    && UrlCreatorImpl::fromUrl(tabStatus()->url()).toString() == UrlCreatorImpl::fromUrl(url).toString();
            },
            30000);
    }
    bool openAllFavorites()
    {
        const auto shown = [&] {
            auto* page = qobject_cast<FavoritesPageStatus*>(tabStatus()->pageStatus());
            return page && page->results() && page->getPageInfo().toMap().value("allFavorites").toBool()
                && tabStatus()->property("catalogTab").toInt() == C::AllFavorites && viewLoaded();
        };
        // Asked for just when the page is not there yet. The same condition then serves as the
        // wait, so a call on the page already open returns at once.
        if (!shown())
            QMetaObject::invokeMethod(tabStatus(), "openAllFavorites");
        return settle(shown, 30000);
    }
    bool openConverter()
    {
        // The converter serves the export tests as a page that is not a favorites page. Like
        // openAllFavorites, this does not open it twice.
        if (tabStatus()->property("pageType").toInt() != UrlCreator::Converter)
            QMetaObject::invokeMethod(tabStatus(), "openConverter");
        return settle([&] { return tabStatus()->property("pageType").toInt() == UrlCreator::Converter && viewLoaded(); },
                      20000);
    }
    bool viewLoaded() const
    {
        QObject* view = currentTab()->property("webView").value<QObject*>();
        return view && !view->property("loading").toBool();
    }
    // The shown rows of that objectName, top to bottom.
    static QList<QQuickItem*> rowsNamed(QQuickItem* tree, const QString& name)
    {
        QList<QQuickItem*> rows;
        auto* content = tree->property("contentItem").value<QQuickItem*>();
        // The content item also holds hidden rows, and its children need not be in the order seen
        // on screen. Hidden ones are skipped and the rest sorted by their y.
        for (QQuickItem* row : content->childItems()) {
            if (row->objectName() == name && row->isVisible())
                rows.append(row);
        }
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return rows;
    }
    QQuickItem* treeRow(QQuickItem* tree, const QString& display) const
    {
        // A row is named after the text it shows, so renaming a folder changes the name to search
        // for. Several create-folder rows share one name, and tests that need a particular one use
        // rowsNamed.
        return itemIn(tree, QStringLiteral("folderRow ") + display);
    }
    // Clicks the create-folder row; the new folder's name editor once it
    // has the keys, else null.
    QQuickItem* nameNewFolder(QQuickItem* tree, QQuickItem* createRow) const
    {
        click(itemIn(createRow, QStringLiteral("labelArea")));
        QQuickItem* editor = nullptr;
        // The row of the new folder does not exist until the model has added it, so row and editor
        // are looked up afresh on each pass. Visible is not enough: without active focus the keys
        // typed next would go elsewhere.
        const bool open = settle([&] {
            editor = itemIn(treeRow(tree, QStringLiteral("Новая папка")), QStringLiteral("nameEditor"));
            return editor && editor->isVisible() && editor->hasActiveFocus();
        });
        EXPECT_TRUE(open) << focusReport(editor);
        return open ? editor : nullptr;
    }
    static QString selectedFolder(QQuickItem* tree)
    {
        // Three answers matter to the tests: an empty string for the top level, a uuid for a
        // folder, and "not_select_favorite_folder" when the current row is no choice at all.
        QVariant answer;
        QMetaObject::invokeMethod(tree, "getSelectedFolderUuid", Q_RETURN_ARG(QVariant, answer));
        return answer.toString();
    }
    // An empty uuid chooses the top level. For an unknown uuid the answer is false and a message
    // box appears, which the caller has to close.
    static bool selectFolder(QQuickItem* tree, const QString& uuid)
    {
        QVariant answer;
        QMetaObject::invokeMethod(tree, "selectFolder", Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, uuid));
        return answer.toBool();
    }
    static QFileDialog* fileDialog() { return visibleFileDialog(); }

    // A button's question (the page's export or import), answered "Да" or
    // "Выбрать файл": its file dialog, null when one of them did not show.
    QFileDialog* fileDialogOf(void (Tarnolix::*button)(), const char* loaderName)
    {
        // Raises the signal that the page's button raises, passed as a member pointer so that
        // export and import share these steps. The loader is asked for its dialog after the
        // signal, since it may not have been loaded before.
        emit (app().*button)();
        QQuickWindow* question = loaded(loaderName);
        if (!shown(question))
            return nullptr;
        click(itemIn(question, QStringLiteral("acceptButton")));
        return fileDialog();
    }
    // Everything exported into `path` from the all-favorites page.
    bool exportAllTo(const QString& path)
    {
        // The export follows the page that is open, so the tab goes to all favorites first. True
        // means that the question has closed and the file exists. The closing notice is dismissed
        // here, so a test that wants its text has to spy on the signal beforehand.
        if (!openAllFavorites())
            return false;
        QFileDialog* save = fileDialogOf(&Tarnolix::favoriteExportClicked, "exportLoader");
        if (!save)
            return false;
        choose(save, path);
        const bool done = hidden(loaded("exportLoader")) && QFile::exists(path);
        closeMessageBoxes();
        return done;
    }
    // The import's file question answered with `path`.
    bool importFile(const QString& path)
    {
        QFileDialog* open = fileDialogOf(&Tarnolix::favoriteImportClicked, "importSelectLoader");
        if (!open)
            return false;
        // True says that the path was handed over, not that the import worked. Reading the file
        // may still end in a message instead of the import dialog.
        choose(open, path);
        return true;
    }

    // Chooses `path` in the file dialog and presses its Open or Save button.
    static void choose(QFileDialog* dialog, const QString& path)
    {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // As pasted: typing a path lets the completer move the dialog's folder.
        name->setText(path);
        // Makes sure the dialog has taken exactly this path before the button is pressed,
        // otherwise a wrong file would show up much later as a puzzling failure.
        ASSERT_EQ(dialog->selectedFiles().value(0), path);
        chooseIn(dialog);
    }
    static void chooseIn(QFileDialog* dialog)
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        for (QAbstractButton* button : buttons->buttons()) {
            // Found by role, so neither the language of the label nor the difference between Open
            // and Save matters.
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no accept button";
    }

    // Owns the window between two tests and is empty while one runs. An empty pointer in SetUp
    // therefore means that the application has yet to be started.
    static inline std::unique_ptr<QmlWindow> s_window;
    // Dialogs made by newFavoriteDialog. They have no other owner, and TearDown deletes them
    // whether or not the test got to its end.
    std::vector<QQuickWindow*> m_ownDialogs;
};

TEST_F(FavoriteDialogs, AddModeProposesAFreeTitleRefusesOnceAndStoresWhatItKept)
{
    // The proposal starts from the book's name and takes the first free number: "Гита" and "Гита
    // 2" are in use, so the dialog has to offer "Гита 3".
    mark(QStringLiteral("Гита"));
    mark(QStringLiteral("Гита 2"));
    QQuickWindow* dialog = newFavoriteDialog();
    ASSERT_NE(dialog, nullptr);
    // The opener's position objects change right after the opening, as a
    // reopened context menu's would: the dialog keeps its copies.
    callWith(dialog, QStringLiteral(R"(function(dialog) {
        var start = %1, end = %2
        dialog.openAdd(2, 7, start, end, "альфа")
        start.offset = 0; start.sectionCode = "b7c3"; end.offset = 1; end.sectionCode = "b7c3"
    })")
                         .arg(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(
                                                    position(kBookId, 1, QStringLiteral("Стих 1: "))))
                                                    .toJson(QJsonDocument::Compact)),
                              QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(position(
                                                    kBookId, 1, QStringLiteral("Стих 1: альфа"))))
                                                    .toJson(QJsonDocument::Compact))));
    ASSERT_TRUE(shown(dialog));
    EXPECT_EQ(dialog->title(), QStringLiteral("Добавить в избранное"));
    EXPECT_EQ(text(itemIn(dialog, QStringLiteral("sectionLabel"))), QStringLiteral("Гита \u2022 Глава 1"));
    QQuickItem* proposal = itemIn(dialog, QStringLiteral("proposalButton"));
    EXPECT_EQ(text(proposal), QStringLiteral("Гита 3"));
    QQuickItem* tree = itemIn(dialog, QStringLiteral("folderTree"));
    EXPECT_EQ(selectedFolder(tree), QString()) << "the top level after init";

    // An empty title is refused with a message.
    QQuickItem* save = itemIn(dialog, QStringLiteral("saveButton"));
    click(save);
    EXPECT_EQ(messageBoxText(), QStringLiteral("Нужно указать заголовок для избранного!"));
    EXPECT_EQ(closeMessageBoxes(), 1);
    ASSERT_TRUE(shown(dialog)) << "still open, active again";

    // A title in use: the field's error the first time, saved the second.
    QQuickItem* titleField = itemIn(dialog, QStringLiteral("titleField"));
    // The spaces around the title must not hide the clash with the stored "Гита", and they are
    // gone from the stored title further down.
    typeInto(titleField, QStringLiteral("  Гита  "));
    click(save);
    EXPECT_TRUE(titleField->property("error").toBool());
    EXPECT_FALSE(itemIn(dialog, QStringLiteral("insertRow"))->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(screenshotOf(dialog, QStringLiteral("favorite-dialog-title-taken")).isEmpty());
    QSignalSpy added(&helper(), &FavoriteHelper::favoritesAdded);
    // The second click with the same title is taken as consent, so a duplicate title is allowed
    // once the reader has seen the error.
    click(save);
    ASSERT_TRUE(hidden(dialog));
    ASSERT_EQ(added.count(), 1);
    const auto stored = db()->selectFavorite(added.at(0).at(0).value<FavoriteConstArray>().front()->uuid(),
                                             TarnolixDB::FavoriteTitle | TarnolixDB::FavoriteQuotedText);
    EXPECT_EQ(stored->title(), QStringLiteral("Гита"));
    EXPECT_EQ(stored->favoriteText(), QStringLiteral("альфа"));
    // Had the dialog kept the opener's objects, the sections here would be b7c3 and the offsets 0
    // and 1. The difference of 5 below is the length of "альфа".
    EXPECT_EQ(stored->startSelectedPosition().sectionCode(), QStringLiteral("b7c1"));
    EXPECT_EQ(stored->endSelectedPosition().sectionCode(), QStringLiteral("b7c1"));
    EXPECT_EQ(stored->endSelectedPosition().offset() - stored->startSelectedPosition().offset(), 5);
    EXPECT_TRUE(stored->catalogUuid().isNull());

    // Opened again: the proposal skips the new "Гита" too; the proposal's
    // button fills the field; no folder chosen is refused.
    openAdd(dialog);
    ASSERT_TRUE(shown(dialog));
    // The favorite just saved reused "Гита", so "Гита 3" is still free. The dialog object is the
    // same one as before, and the title field must come up empty all the same.
    EXPECT_EQ(text(proposal), QStringLiteral("Гита 3"));
    EXPECT_EQ(text(itemIn(titleField, QStringLiteral("field"))), QString());
    click(proposal);
    EXPECT_EQ(titleField->property("text").toString(), QStringLiteral("Гита 3"));
    tree->setProperty("currentIndex", 1); // the create-folder row
    click(save);
    EXPECT_EQ(messageBoxText(), QStringLiteral("Не выбрана папка для избранного!"));
    closeMessageBoxes();
    EXPECT_TRUE(dialog->isVisible());
    QMetaObject::invokeMethod(dialog, "reject");
    // The spy from the first round is still counting: neither the refused save nor the rejected
    // dialog has added a favorite.
    EXPECT_EQ(added.count(), 1);
}

TEST_F(FavoriteDialogs, TheChooserCreatesRenamesRemovesAndSelectsFolders)
{
    // Three levels, one inside the other, and beside them a folder with a favorite. The nested
    // ones test opening the ancestors, and the filled one tests the question before a removal.
    const QUuid top = folder(QStringLiteral("Верхняя"));
    const QUuid middle = folder(QStringLiteral("Средняя"), top);
    const QUuid deep = folder(QStringLiteral("Нижняя"), middle);
    const QUuid full = folder(QStringLiteral("С закладкой"));
    mark(QStringLiteral("В папке"), QString(), full);

    QQuickWindow* dialog = newFavoriteDialog();
    openAdd(dialog);
    ASSERT_TRUE(shown(dialog));
    QQuickItem* tree = itemIn(dialog, QStringLiteral("folderTree"));
    EXPECT_EQ(selectedFolder(tree), QString());

    // Two levels down: the ancestors open, the folder is current.
    EXPECT_TRUE(selectFolder(tree, uuidText(deep)));
    EXPECT_EQ(selectedFolder(tree), uuidText(deep));
    EXPECT_FALSE(selectFolder(tree, uuidText(QUuid::createUuid())));
    EXPECT_EQ(closeMessageBoxes(), 1) << "the model tells the reader";
    // Closing the message gives the keys back with a delay, so the dialog is waited for before it
    // is used again.
    ASSERT_TRUE(shown(dialog));
    EXPECT_TRUE(selectFolder(tree, QString()));
    EXPECT_EQ(selectedFolder(tree), QString());

    // "Создать папку" at the top: "Новая папка" last among the top folders,
    // current and open for its name; Escape keeps the name.
    QQuickItem* editor = nameNewFolder(tree, treeRow(tree, QStringLiteral("Создать папку")));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->property("selectedText").toString(), QStringLiteral("Новая папка"));
    auto tops = db()->selectFavoriteFolders(QUuid());
    // "Верхняя", "С закладкой" and the new one. The folder is stored as soon as it is created,
    // before it has been named, and for that reason Escape below leaves a folder behind.
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops.back()->name(), QStringLiteral("Новая папка"));
    const QString created = uuidText(tops.back()->uuid());
    EXPECT_EQ(selectedFolder(tree), created);
    EXPECT_FALSE(screenshotOf(dialog, QStringLiteral("favorite-chooser-new-folder")).isEmpty());
    // These letters replace the selected name in the editor. Escape must drop them, and the
    // database still holds the proposed name afterwards.
    typeKeys(dialog, QStringLiteral("xyz"));
    key(editor, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !editor->isVisible(); }));
    EXPECT_EQ(db()->selectFavoriteFolder(tops.back()->uuid())->name(), QStringLiteral("Новая папка"));

    // Renamed from its menu: an emptied name changes nothing, a new one is stored.
    QQuickItem* row = treeRow(tree, QStringLiteral("Новая папка"));
    click(itemIn(row, QStringLiteral("labelArea")), Qt::RightButton);
    QQuickItem* rename = itemIn(dialog, QStringLiteral("renameFolderItem"));
    ASSERT_TRUE(settle([&] { return rename && rename->isVisible(); }));
    EXPECT_FALSE(screenshotOf(dialog, QStringLiteral("favorite-chooser-menu")).isEmpty());
    // The menu fades out where the next right-click lands: a press that
    // comes before the fade has ended goes to the fading menu, not the row.
    QObject* menu = dialog->findChild<QObject*>(QStringLiteral("folderMenu"));
    ASSERT_NE(menu, nullptr);
    const auto menuGone = [&] { return !menu->property("visible").toBool(); };
    click(rename);
    ASSERT_TRUE(settle(menuGone));
    ASSERT_TRUE(settle([&] { return editor->isVisible() && editor->hasActiveFocus(); }));
    // The editor opens with the whole name selected, so one Delete empties it. Return on an empty
    // name then closes the editor and keeps the old name.
    key(editor, Qt::Key_Delete);
    key(editor, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !editor->isVisible(); }));
    EXPECT_EQ(db()->selectFavoriteFolder(tops.back()->uuid())->name(), QStringLiteral("Новая папка"));
    click(itemIn(row, QStringLiteral("labelArea")), Qt::RightButton);
    ASSERT_TRUE(settle([&] { return rename->isVisible(); }));
    click(rename);
    ASSERT_TRUE(settle(menuGone));
    ASSERT_TRUE(settle([&] { return editor->isVisible() && editor->hasActiveFocus(); }));
    typeKeys(dialog, QStringLiteral("Ours"));
    key(editor, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return db()->selectFavoriteFolder(tops.back()->uuid())->name() == "Ours"; }));

    // The current folder removed (empty: no question): nothing is chosen.
    row = treeRow(tree, QStringLiteral("Ours"));
    // Looked up again because the row's object name follows the folder's name, and "Новая папка"
    // is no longer there to be found.
    ASSERT_NE(row, nullptr);
    click(itemIn(row, QStringLiteral("labelArea")), Qt::RightButton);
    QQuickItem* remove = itemIn(dialog, QStringLiteral("removeFolderItem"));
    ASSERT_TRUE(settle([&] { return remove->isVisible(); }));
    click(remove);
    ASSERT_TRUE(settle(menuGone));
    ASSERT_TRUE(settle([&] { return !db()->isFavoriteFolderExists(tops.back()->uuid()); }));
    // The choice does not slip to the top level when the chosen folder goes. The answer is the
    // marker for no choice, which the save button refuses, so a favorite cannot land somewhere the
    // reader did not pick.
    EXPECT_EQ(selectedFolder(tree), QStringLiteral("not_select_favorite_folder"));
    QObject* question = dialog->findChild<QObject*>(QStringLiteral("removeFolderQuestion"));
    EXPECT_FALSE(question->property("visible").toBool());

    // A create-folder row inside a folder makes a subfolder there.
    ASSERT_TRUE(selectFolder(tree, uuidText(middle)));
    const QList<QQuickItem*> creates = rowsNamed(tree, QStringLiteral("folderRow Создать папку"));
    ASSERT_EQ(creates.size(), 3) << "the top level's, the top folder's and the middle one's";
    // rowsNamed goes from top to bottom: index 0 belongs to the top level, 1 to "Верхняя" and 2 to
    // "Средняя". The new folder therefore becomes a second child of "Верхняя", next to "Средняя".
    editor = nameNewFolder(tree, creates[1]);
    ASSERT_NE(editor, nullptr);
    typeKeys(dialog, QStringLiteral("Sub"));
    key(editor, Qt::Key_Return);
    ASSERT_TRUE(settle([&] {
        const auto subs = db()->selectFavoriteFolders(top);
        return subs.size() == 2 && subs.back()->name() == QStringLiteral("Sub");
    }));

    // A folder holding a favorite asks first; "Нет" keeps it.
    QMetaObject::invokeMethod(tree, "collapseAll");
    row = treeRow(tree, QStringLiteral("С закладкой"));
    click(itemIn(row, QStringLiteral("labelArea")), Qt::RightButton);
    ASSERT_TRUE(settle([&] { return remove->isVisible(); }));
    click(remove);
    // The question window existed, hidden, during the removal of the empty folder. For a folder
    // with contents it must open, and its "Нет" must leave the folder in the database.
    auto* questionWindow = qobject_cast<QQuickWindow*>(question);
    ASSERT_TRUE(shown(questionWindow));
    EXPECT_EQ(text(itemIn(questionWindow, QStringLiteral("questionText"))),
              QStringLiteral("Вы действительно хотите удалить папку и всё содержимое?"));
    click(itemIn(questionWindow, QStringLiteral("rejectButton")));
    ASSERT_TRUE(hidden(questionWindow));
    EXPECT_TRUE(db()->isFavoriteFolderExists(full));
    QMetaObject::invokeMethod(dialog, "reject");
}

// A message over the dialog takes the keys while a new folder is being
// named: the name stays open, and the keys typed after it is closed go on
// into it.
TEST_F(FavoriteDialogs, AMessageOverTheChooserLeavesTheNameOpen)
{
    QQuickWindow* dialog = newFavoriteDialog();
    openAdd(dialog);
    ASSERT_TRUE(shown(dialog));
    QQuickItem* tree = itemIn(dialog, QStringLiteral("folderTree"));
    QQuickItem* editor = nameNewFolder(tree, treeRow(tree, QStringLiteral("Создать папку")));
    ASSERT_NE(editor, nullptr);
    typeKeys(dialog, QStringLiteral("Sub"));

    app().showInformation(QStringLiteral("Сообщение"));
    // Waits until the box really holds the keys. If it were closed before its activation arrived,
    // the editor would never have lost the focus and the test would prove nothing.
    ASSERT_TRUE(settle([] {
        const QList<QMessageBox*> boxes = visibleMessageBoxes();
        return !boxes.isEmpty() && QGuiApplication::focusWindow() == boxes.constFirst()->windowHandle();
    })) << "the message has the keys";
    EXPECT_EQ(closeMessageBoxes(), 1);
    ASSERT_TRUE(shown(dialog));
    ASSERT_TRUE(settle([&] { return editor->isVisible() && editor->hasActiveFocus(); })) << focusReport(editor);
    // Typed after "Sub", so the result must be "SubFolder". An editor that selected its text on
    // getting the focus back would end with "Folder" alone, and one that had closed would leave
    // the proposed name.
    typeKeys(dialog, QStringLiteral("Folder"));
    key(editor, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !editor->isVisible(); }));
    const auto tops = db()->selectFavoriteFolders(QUuid());
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(tops.front()->name(), QStringLiteral("SubFolder"));
    QMetaObject::invokeMethod(dialog, "reject");
}

TEST_F(FavoriteDialogs, EditOpensOnlyWhenItsFolderIsFoundAndStoresTheEdit)
{
    const QUuid top = folder(QStringLiteral("Верхняя"));
    const QUuid inner = folder(QStringLiteral("Внутренняя"), top);
    const auto favorite = mark(QStringLiteral("Правка"), QStringLiteral("Заметка"), inner);
    mark(QStringLiteral("Занято"));
    const QString uuid = uuidText(favorite->uuid());
    // Shortened from 300000 so that the unloading of a hidden dialog can be watched within the
    // test. The loader belongs to the window shared by all tests, so the last line sets the long
    // interval again.
    object(QStringLiteral("favoriteEditLoader"))->setProperty("unloadInterval", 200);

    emit app().favoriteEditClicked(uuid);
    QQuickWindow* dialog = loaded("favoriteEditLoader");
    ASSERT_TRUE(shown(dialog));
    EXPECT_EQ(dialog->title(), QStringLiteral("Редактировать избранное"));
    QQuickItem* titleField = itemIn(dialog, QStringLiteral("titleField"));
    EXPECT_EQ(titleField->property("text").toString(), QStringLiteral("Правка"));
    EXPECT_EQ(text(itemIn(dialog, QStringLiteral("noteArea"))), QStringLiteral("Заметка"));
    QQuickItem* tree = itemIn(dialog, QStringLiteral("folderTree"));
    EXPECT_EQ(selectedFolder(tree), uuidText(inner));
    EXPECT_FALSE(screenshotOf(dialog, QStringLiteral("favorite-edit-dialog")).isEmpty());

    // Its own title is no clash; another favorite's is, once.
    typeInto(titleField, QStringLiteral("Занято"));
    // The refusal for "Занято" is not repeated with a second click here. The title goes back to
    // the favorite's own, which must clear the error and must not count as a clash with itself.
    click(itemIn(dialog, QStringLiteral("saveButton")));
    EXPECT_TRUE(titleField->property("error").toBool());
    typeInto(titleField, QStringLiteral("Правка"));
    EXPECT_FALSE(titleField->property("error").toBool()) << "an edit clears the error";
    typeInto(itemIn(dialog, QStringLiteral("noteArea")), QStringLiteral("Новая заметка"));
    ASSERT_TRUE(selectFolder(tree, uuidText(top)));
    QSignalSpy changed(&helper(), &FavoriteHelper::favoritesChanged);
    // Begun before the save, so that the unload message cannot be missed, and held by a pointer so
    // that it can end before the next log starts.
    auto unloadLog = std::make_unique<MessageLog>();
    click(itemIn(dialog, QStringLiteral("saveButton")));
    ASSERT_TRUE(hidden(dialog));
    // Title, note and folder all change in this one save, and the service announces them with a
    // single signal.
    ASSERT_TRUE(settle([&] { return changed.count() == 1; }));
    auto stored = db()->selectFavorite(favorite->uuid(), TarnolixDB::FavoriteTitle | TarnolixDB::FavoriteNote);
    EXPECT_EQ(stored->title(), QStringLiteral("Правка"));
    EXPECT_EQ(stored->note(), QStringLiteral("Новая заметка"));
    EXPECT_EQ(stored->catalogUuid(), top);

    // Hidden long enough, the dialog goes.
    ASSERT_TRUE(settle([&] { return loaded("favoriteEditLoader") == nullptr; }));
    EXPECT_TRUE(unloadLog->contains(QtDebugMsg, QStringLiteral("Delete FavoriteDlg(2)")));
    unloadLog.reset();

    // A favorite whose folder is gone: no dialog. An unknown favorite: the
    // log says so, no dialog.
    db()->execSql(QStringLiteral("UPDATE Favorites SET catalogUuid = ? WHERE uuid = ?"),
                  {TarnolixDB::uuidToVariant(QUuid::createUuid()), TarnolixDB::uuidToVariant(favorite->uuid())});
    // The SQL above has pointed the favorite at a folder uuid that does not exist, going round the
    // service. The dialog could not show where the favorite lies, so it must not open at all.
    emit app().favoriteEditClicked(uuid);
    // The reader is told instead.
    EXPECT_TRUE(settle([] { return !visibleMessageBoxes().isEmpty(); }));
    dialog = loaded("favoriteEditLoader");
    // The loader may be empty or may hold a dialog that was never shown. Both count as not opened.
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    closeMessageBoxes();
    MessageLog log;
    emit app().favoriteEditClicked(uuidText(QUuid::createUuid()));
    EXPECT_TRUE(settle([&] { return log.contains(QtCriticalMsg, QStringLiteral("ERROR 0x86448FAD")); }));
    dialog = loaded("favoriteEditLoader");
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    object(QStringLiteral("favoriteEditLoader"))->setProperty("unloadInterval", 300000);
}

TEST_F(FavoriteDialogs, TheNotePopupCutsLongTitlesHidesAnEmptyNoteAndDeletes)
{
    // The limit lies between these two lengths. 43 characters are shown whole, while 44 become the
    // first 40 and three dots, again 43, so the trailing ABCD is lost.
    const QString title43 = QString(43, QChar(u'т'));
    const QString title44 = QStringLiteral("0123456789012345678901234567890123456789ABCD");
    struct Case
    {
        QString title;
        QString note;
        QString shownTitle;
        bool noteShown;
    };
    const std::vector<Case> cases{
        {title43, QStringLiteral("Заметка"), title43, true},
        {title44, QString(), QStringLiteral("0123456789012345678901234567890123456789..."), false},
        {kInjection, kInjection, kInjection, true},
    };
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QCursor::setPos(window()->mapToGlobal(QPoint(300, 200)));
    QString lastUuid;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        lastUuid = uuidText(mark(c.title, c.note)->uuid());
        emit app().favoriteMessageButtonClicked(lastUuid);
        QObject* popup = object(QStringLiteral("favoriteNotePopup"));
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(settle([&] { return popup->property("opened").toBool(); }));
        QQuickItem* title = itemIn(window(), QStringLiteral("noteTitle"));
        EXPECT_EQ(text(title), c.shownTitle);
        // Plain text keeps the markup in the third case readable as typed. With automatic
        // detection the label could take it for rich text and show something else.
        EXPECT_EQ(title->property("textFormat").toInt(), Qt::PlainText);
        EXPECT_EQ(itemIn(window(), QStringLiteral("noteScroll"))->isVisible(), c.noteShown);
        EXPECT_EQ(text(itemIn(window(), QStringLiteral("noteText"))), c.note);
        EXPECT_LE(popup->property("width").toReal(), 400.0);
        if (c.noteShown) {
            EXPECT_FALSE(screenshotOf(window(), QStringLiteral("favorite-note-popup")).isEmpty());
        }
        key(title, Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !popup->property("visible").toBool(); }));
        // The popup is one object used for all favorites, so its texts are emptied on closing and
        // cannot flash up at the next opening.
        EXPECT_EQ(text(title), QString()) << "cleared when closed";
    }

    // "Редактировать" raises the edit; delete asks and deletes on "Да".
    QSignalSpy edits(&app(), &Tarnolix::favoriteEditClicked);
    emit app().favoriteMessageButtonClicked(lastUuid);
    QObject* popup = object(QStringLiteral("favoriteNotePopup"));
    ASSERT_TRUE(settle([&] { return popup->property("opened").toBool(); }));
    // The popup does not edit by itself. Its button raises the same signal the other edit entries
    // use, with the uuid of the shown favorite, and the main window's loader opens the dialog.
    click(itemIn(window(), QStringLiteral("noteEditButton")));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toString(), lastUuid);
    QQuickWindow* editDialog = loaded("favoriteEditLoader");
    ASSERT_TRUE(shown(editDialog));
    QMetaObject::invokeMethod(editDialog, "reject");
    ASSERT_TRUE(hidden(editDialog));

    emit app().favoriteMessageButtonClicked(lastUuid);
    ASSERT_TRUE(settle([&] { return popup->property("opened").toBool(); }));
    click(itemIn(window(), QStringLiteral("noteDeleteButton")));
    auto* question = window()->findChild<QQuickWindow*>(QStringLiteral("deleteFavoriteQuestion"));
    ASSERT_TRUE(shown(question));
    EXPECT_EQ(text(itemIn(question, QStringLiteral("questionText"))),
              QStringLiteral("Вы действительно хотите удалить избранное?"));
    click(itemIn(question, QStringLiteral("acceptButton")));
    // The table above stored three favorites and one is deleted. The deletion is waited for
    // because it follows the click through the question.
    ASSERT_TRUE(settle([&] { return db()->selectFavoritesCount() == 2; }));
}

TEST_F(FavoriteDialogs, TheItemMenuOffersTheEntriesOfEachTypeAndActs)
{
    const QUuid shelf = folder(kInjection);
    const auto favorite = mark(QStringLiteral("Одна"), QString(), shelf);
    // An open favorites page is needed for the export entry further down: from another page it
    // ends in an error, as the next test shows.
    ASSERT_TRUE(openFavoritesPage(C::AllFavorites, {{C::FavoriteFolder, uuidText(shelf)}}));
    QCursor::setPos(window()->mapToGlobal(QPoint(400, 300)));

    struct Case
    {
        const char* name;
        std::function<void()> open;
        QStringList entries;
    };
    const std::vector<Case> cases{
        {"folder", [&] { emit app().favoriteFolderMenuClicked(uuidText(shelf)); },
         {"renameFolderItem", "removeItem", "exportItem"}},
        {"book", [&] { emit app().favoriteBookMenuClicked(kBookId); }, {"removeItem", "exportItem"}},
        {"favorite", [&] { emit app().favoriteItemMenuClicked(uuidText(favorite->uuid())); },
         {"copyFavoriteItem", "editFavoriteItem", "removeItem", "exportItem"}},
    };
    // One menu object serves folders, books and favorites and hides what does not apply. Each case
    // therefore goes through the whole list, so that an entry shown where it should not be fails
    // as surely as a missing one.
    const QStringList all{"copyFavoriteItem", "editFavoriteItem", "renameFolderItem", "removeItem", "exportItem"};
    QObject* menu = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        menu = object(QStringLiteral("favoritesPageItemMenu"));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(settle([&] { return menu->property("opened").toBool(); }, kMenuOpenMs));
        QQuickItem* menuOwner = qobject_cast<QQuickItem*>(menu->parent());
        for (const QString& entry : all) {
            QQuickItem* found = itemIn(menuOwner, entry);
            ASSERT_NE(found, nullptr) << entry.toStdString();
            EXPECT_EQ(found->isVisible(), c.entries.contains(entry)) << entry.toStdString();
        }
        if (QLatin1String(c.name) == QLatin1String("favorite")) {
            EXPECT_FALSE(screenshotOf(window(), QStringLiteral("favorites-item-menu")).isEmpty());
        }
        QMetaObject::invokeMethod(menu, "close");
        // The menu has to be fully gone before the next case, since the same object is opened
        // again and its "opened" property would otherwise still hold from the previous one.
        ASSERT_TRUE(settle([&] { return !menu->property("visible").toBool(); }));
    }
    QQuickItem* owner = qobject_cast<QQuickItem*>(menu->parent());

    // Export of the folder from its menu: the question names it as typed.
    emit app().favoriteFolderMenuClicked(uuidText(shelf));
    ASSERT_TRUE(settle([&] { return menu->property("opened").toBool(); }, kMenuOpenMs));
    click(itemIn(owner, QStringLiteral("exportItem")));
    QQuickWindow* exportDialog = loaded("exportLoader");
    ASSERT_TRUE(shown(exportDialog));
    QQuickItem* message = itemIn(exportDialog, QStringLiteral("questionMessage"));
    // The count of one is the favorite on the shelf; the exported folder itself is not counted.
    // The folder's name must come through unchanged in a plain-text label.
    EXPECT_EQ(text(message), QStringLiteral("Вы хотите экпортировать папку \"%1\"?\nВсего элементов: 1.").arg(kInjection));
    EXPECT_EQ(message->property("textFormat").toInt(), Qt::PlainText);
    QMetaObject::invokeMethod(exportDialog, "reject");
    ASSERT_TRUE(hidden(exportDialog));

    // Renamed from the menu.
    emit app().favoriteFolderMenuClicked(uuidText(shelf));
    ASSERT_TRUE(settle([&] { return menu->property("opened").toBool(); }, kMenuOpenMs));
    click(itemIn(owner, QStringLiteral("renameFolderItem")));
    auto* rename = window()->findChild<QQuickWindow*>(QStringLiteral("renameFolderDialog"));
    ASSERT_TRUE(shown(rename));
    // The rename dialog starts with the present name, again exactly as it was typed.
    EXPECT_EQ(rename->property("text").toString(), kInjection);
    typeInto(itemIn(rename, QStringLiteral("inputField")), QStringLiteral("Полка"));
    click(itemIn(rename, QStringLiteral("acceptButton")));
    ASSERT_TRUE(settle([&] { return db()->selectFavoriteFolder(shelf)->name() == QStringLiteral("Полка"); }));
    ASSERT_TRUE(hidden(rename));

    // Removed from the menu: the question of the type, then the service.
    emit app().favoriteItemMenuClicked(uuidText(favorite->uuid()));
    ASSERT_TRUE(settle([&] { return menu->property("opened").toBool(); }, kMenuOpenMs));
    click(itemIn(owner, QStringLiteral("removeItem")));
    auto* question = window()->findChild<QQuickWindow*>(QStringLiteral("removeItemQuestion"));
    ASSERT_TRUE(shown(question));
    // This is the wording for a favorite. The question depends on the type of element the menu was
    // opened for, and nothing is removed before it is answered.
    EXPECT_EQ(text(itemIn(question, QStringLiteral("questionText"))), QStringLiteral("Удалить избранное?"));
    click(itemIn(question, QStringLiteral("acceptButton")));
    ASSERT_TRUE(settle([&] { return db()->selectFavoritesCount() == 0; }));
}

TEST_F(FavoriteDialogs, TheMainWindowsExportTriggersAsATable)
{
    const QUuid shelf = folder(QStringLiteral("Полка"));
    mark(QStringLiteral("Первая"), QString(), shelf);
    mark(QStringLiteral("Вторая"));
    const auto exportButton = [] { emit app().favoriteExportClicked(); };
    struct Case
    {
        const char* name;
        std::function<bool()> open;
        std::function<void()> trigger;
        QString question; // empty: no question opens
    };
    const QString all = QStringLiteral("Вы хотите экспортировать всё избранное?\nВсего элементов: 3.");
    // The counts show what belongs to each export. Everything is 3: one folder and two favorites.
    // The folder alone is 1, the favorite inside it. The book is 2, both favorites wherever they
    // are filed, without the folder.
    const std::vector<Case> cases{
        {"export button, all favorites", [this] { return openAllFavorites(); }, exportButton, all},
        {"export button, a folder",
         [&] { return openFavoritesPage(C::AllFavorites, {{C::FavoriteFolder, uuidText(shelf)}}); }, exportButton,
         QStringLiteral("Вы хотите экпортировать папку \"Полка\"?\nВсего элементов: 1.")},
        {"export button, a book", [this] { return openFavoritesPage(C::FavoritesByBooks, {{C::Book, kBookId}}); },
         exportButton,
         QStringLiteral("Вы хотите экпортировать всё избранное из книги \"Гита\"?\nВсего элементов: 2.")},
        {"export button, not a favorites page", [this] { return openConverter(); }, exportButton, {}},
        {"web menu's export of everything", [this] { return openConverter(); },
         [this] { QMetaObject::invokeMethod(tabs(), "exportAllFavoritesClicked"); }, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open());
        MessageLog log;
        c.trigger();
        QQuickWindow* dialog = loaded("exportLoader");
        if (c.question.isEmpty()) {
            // The button depends on the open page and does nothing on the converter, so the log
            // line is what shows that the click was handled. The menu's export of everything works
            // from the same page, as the last case shows.
            EXPECT_TRUE(settle([&] {
                return log.contains(QtDebugMsg, QStringLiteral("onFavoriteExportClicked: unknown page status"));
            }));
            EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
            continue;
        }
        ASSERT_TRUE(shown(dialog));
        EXPECT_EQ(text(itemIn(dialog, QStringLiteral("questionMessage"))), c.question);
        if (QLatin1String(c.name) == QLatin1String("export button, all favorites")) {
            EXPECT_FALSE(screenshotOf(dialog, QStringLiteral("favorites-export-dialog")).isEmpty());
        }
        click(itemIn(dialog, QStringLiteral("rejectButton")));
        ASSERT_TRUE(hidden(dialog));
    }

    // Not on a favorites page: an element's export opens nothing.
    ASSERT_TRUE(openConverter());
    MessageLog log;
    // The item menu can be opened by its signal on any page, but its export needs the favorites
    // page for the element. Without one there is an error in the log and no question.
    emit app().favoriteItemMenuClicked(uuidText(db()->selectFavoritesInFolder(std::nullopt, false, 0).front()->uuid()));
    QObject* menu = object(QStringLiteral("favoritesPageItemMenu"));
    ASSERT_TRUE(settle([&] { return menu->property("opened").toBool(); }, kMenuOpenMs));
    click(itemIn(qobject_cast<QQuickItem*>(menu->parent()), QStringLiteral("exportItem")));
    EXPECT_TRUE(settle([&] { return log.contains(QtCriticalMsg, QStringLiteral("ERROR 0xF6789147")); }));
    // The loader was filled by the cases above, so there is a dialog to ask, and it must have
    // stayed hidden.
    EXPECT_FALSE(loaded("exportLoader")->isVisible());
}

TEST_F(FavoriteDialogs, ExportAllThenImportIntoANewFolderGivesEqualFavorites)
{
    const QUuid shelf = folder(QStringLiteral("Полка"));
    folder(QStringLiteral("Вложенная"), shelf);
    mark(QStringLiteral("Первая"), QStringLiteral("с заметкой"), shelf, 2);
    mark(QStringLiteral("Вторая"), QString(), {}, 3);
    const auto dir = makeTempDir();
    const QString file = dir->filePath(QStringLiteral("all.tlxf"));
    ASSERT_TRUE(openAllFavorites());

    // A cancelled save writes nothing and closes the question.
    QFileDialog* save = fileDialogOf(&Tarnolix::favoriteExportClicked, "exportLoader");
    ASSERT_NE(save, nullptr);
    QQuickWindow* question = loaded("exportLoader");
    EXPECT_EQ(save->windowTitle(), QStringLiteral("Выберите файл для сохранения"));
    EXPECT_EQ(save->defaultSuffix(), QStringLiteral("tlxf"));
    // The proposed name joins the documents folder written in SetUp with the default file name,
    // and it may be filled in just after the dialog appears.
    EXPECT_TRUE(settle([&] {
        return save->selectedFiles().value(0) == appTestRoot() + QStringLiteral("/Documents/tarnolix-favourites.tlxf");
    })) << save->selectedFiles().value(0).toStdString();
    EXPECT_TRUE(question->isVisible()) << "the question stays under the file dialog";
    save->reject();
    // Cancelling the file dialog also ends the question below it, so the reader is not left with a
    // question already answered.
    ASSERT_TRUE(hidden(question));
    EXPECT_TRUE(QDir(dir->path()).isEmpty());

    // Everything, into a chosen file.
    QSignalSpy notices(&app(), &Tarnolix::informationMessage);
    ASSERT_TRUE(exportAllTo(file));
    ASSERT_EQ(notices.count(), 1);
    // Two folders and two favorites make four elements: the nested folder counts although it is
    // empty.
    EXPECT_EQ(notices.at(0).at(1).toString(), QStringLiteral("Экспортировано элементов: 4"));

    // Import: the file question, the file, then the folder.
    ASSERT_TRUE(importFile(file));
    EXPECT_EQ(text(itemIn(loaded("importSelectLoader"), QStringLiteral("questionMessage"))),
              QStringLiteral("Для импорта \"избранного\" другого пользователя выберите переданный вам файл"));
    QQuickWindow* importDialog = loaded("importLoader");
    ASSERT_TRUE(shown(importDialog));
    QQuickItem* tree = itemIn(importDialog, QStringLiteral("importFolderTree"));
    EXPECT_EQ(selectedFolder(tree), QString());

    // A create-folder row current: asked for a folder, the dialog stays.
    tree->setProperty("currentIndex", 1);
    click(itemIn(importDialog, QStringLiteral("importButton")));
    EXPECT_EQ(messageBoxText(), QStringLiteral("Не выбрана папка для избранного!"));
    closeMessageBoxes();
    ASSERT_TRUE(shown(importDialog));

    // A new folder made in the dialog, named, and chosen.
    click(itemIn(treeRow(tree, QStringLiteral("Создать папку")), QStringLiteral("labelArea")));
    QQuickItem* editor = nullptr;
    ASSERT_TRUE(settle([&] {
        editor = itemIn(treeRow(tree, QStringLiteral("Новая папка")), QStringLiteral("nameEditor"));
        return editor && editor->hasActiveFocus();
    })) << "editor " << (editor ? (editor->isVisible() ? "shown" : "hidden") : "missing") << ", dialog "
        << (importDialog->isActive() ? "active" : "inactive") << ", focus on "
        << (importDialog->activeFocusItem() ? qPrintable(importDialog->activeFocusItem()->objectName()) : "nothing");
    typeKeys(importDialog, QStringLiteral("Imported"));
    key(editor, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !editor->isVisible(); }));
    // Naming the new folder also leaves it chosen. An empty string here would mean the top level,
    // and the import would mix the copies with the originals.
    const QString target = selectedFolder(tree);
    ASSERT_FALSE(target.isEmpty());
    EXPECT_EQ(db()->selectFavoriteFolder(QUuid::fromString(target))->name(), QStringLiteral("Imported"));
    EXPECT_FALSE(screenshotOf(importDialog, QStringLiteral("favorites-import-dialog")).isEmpty());
    click(itemIn(importDialog, QStringLiteral("importButton")));
    ASSERT_TRUE(hidden(importDialog));

    // The copy under "Imported" equals the original tree.
    const auto copyShelf = db()->selectFavoriteFolders(QUuid::fromString(target));
    ASSERT_EQ(copyShelf.size(), 1u);
    EXPECT_EQ(copyShelf.front()->name(), QStringLiteral("Полка"));
    EXPECT_EQ(db()->selectFavoriteFolders(copyShelf.front()->uuid()).size(), 1u);
    const unsigned parts = TarnolixDB::FavoriteTitle | TarnolixDB::FavoriteNote | TarnolixDB::FavoriteQuotedText;
    // Describes a favorite by content alone: title, note, quoted text and both positions. Uuids
    // are left out because the copies have their own. The lists are compared as they come, so the
    // order within a folder has to match too.
    const auto describe = [&](const QUuid& folderUuid) {
        QStringList lines;
        for (const auto& f : db()->selectFavoritesInFolder(folderUuid, false, parts))
            lines << QStringLiteral("%1|%2|%3|%4:%5-%6:%7")
                         .arg(f->title().value_or(QString()), f->note().value_or(QString()),
                              f->favoriteText().value_or(QString()), f->startSelectedPosition().sectionCode())
                         .arg(f->startSelectedPosition().offset())
                         .arg(f->endSelectedPosition().sectionCode())
                         .arg(f->endSelectedPosition().offset());
        return lines;
    };
    EXPECT_EQ(describe(copyShelf.front()->uuid()), describe(shelf));
    // A null uuid lists the favorites that lie in no folder, here "Вторая". In the copy they lie
    // directly in the chosen folder.
    EXPECT_EQ(describe(QUuid::fromString(target)), describe(QUuid()));
}

// The file dialogs open in the reader's documents folder, or in the home
// folder without one; never in the folder the program was started in.
TEST_F(FavoriteDialogs, BothFileDialogsOpenInTheDocumentsFolderOrElseTheHome)
{
    mark(QStringLiteral("Первая"));
    ASSERT_TRUE(openAllFavorites());
    const QString documents = appTestRoot() + QStringLiteral("/Documents");
    const QString aside = appTestRoot() + QStringLiteral("/Documents.aside");
    struct PutBack
    {
        QString from, to;
        // The destructor brings the folder back however the test ends, also when an ASSERT returns
        // early. If the folder was never moved away, nothing exists under the side name and
        // nothing happens.
        ~PutBack()
        {
            if (QFileInfo::exists(from))
                QDir().rename(from, to);
        }
    } putBack{aside, documents};
    // If the program had been started in the home folder, the second case could not tell the right
    // fallback from the working directory.
    ASSERT_NE(QDir(QDir::currentPath()), QDir(QDir::homePath())) << "the test tells the two apart";
    const std::vector<std::pair<bool, QString>> cases{{true, documents}, {false, QDir::homePath()}};
    for (const auto& [documentsExist, expected] : cases) {
        SCOPED_TRACE(documentsExist ? "a documents folder" : "no documents folder");
        if (!documentsExist) {
            // This happens in the second pass, so the documents folder is still in place for the
            // first. The dialogs are opened anew each time and must notice the change without a
            // restart.
            ASSERT_TRUE(QDir().rename(documents, aside));
        }
        QFileDialog* save = fileDialogOf(&Tarnolix::favoriteExportClicked, "exportLoader");
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(settle([&] { return QDir(save->directory()) == QDir(expected); }))
            << "export: " << save->directory().path().toStdString();
        save->reject();
        ASSERT_TRUE(hidden(loaded("exportLoader")));
        QFileDialog* open = fileDialogOf(&Tarnolix::favoriteImportClicked, "importSelectLoader");
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(settle([&] { return QDir(open->directory()) == QDir(expected); }))
            << "import: " << open->directory().path().toStdString();
        open->reject();
        ASSERT_TRUE(hidden(loaded("importSelectLoader")));
    }
}

TEST_F(FavoriteDialogs, AFileThatFailsOpensNoImportAndAFailedImportKeepsTheDialog)
{
    const auto dir = makeTempDir();
    const QString malformed = dir->filePath(QStringLiteral("malformed.tlxf"));
    {
        // The inner block closes the file, and so writes it out, before the import reads it.
        QFile f(malformed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    ASSERT_TRUE(importFile(malformed));
    EXPECT_FALSE(messageBoxText().isEmpty()) << "the reader is told why";
    closeMessageBoxes();
    QQuickWindow* importDialog = loaded("importLoader");
    EXPECT_TRUE(importDialog == nullptr || !importDialog->isVisible());

    // Cancelling the file dialog rejects the question and opens nothing.
    QFileDialog* open = fileDialogOf(&Tarnolix::favoriteImportClicked, "importSelectLoader");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->windowTitle(), QStringLiteral("Выберите файл"));
    EXPECT_FALSE(screenshotOf(loaded("importSelectLoader"), QStringLiteral("favorites-import-select-dialog")).isEmpty());
    open->reject();
    ASSERT_TRUE(hidden(loaded("importSelectLoader")));

    // A favorite of a book that is then gone: the import fails, writes
    // nothing and keeps the dialog with its folder.
    const QUuid shelf = folder(QStringLiteral("Полка"));
    mark(QStringLiteral("Странная"), QString(), {}, 1, kOddBookId);
    const QString file = dir->filePath(QStringLiteral("odd.tlxf"));
    // Exports the shelf as well as the favorite. The file therefore also holds a folder, which the
    // failing import must not leave behind.
    ASSERT_TRUE(exportAllTo(file));
    // The book's section no longer has the file's slug.
    db()->execSql(QStringLiteral("UPDATE BookSections2 SET slug = 'moved' WHERE bookId = ?"), QVariantList{kOddBookId});

    ASSERT_TRUE(importFile(file));
    importDialog = loaded("importLoader");
    ASSERT_TRUE(shown(importDialog));
    QQuickItem* tree = itemIn(importDialog, QStringLiteral("importFolderTree"));
    ASSERT_TRUE(selectFolder(tree, uuidText(shelf)));
    const int before = db()->selectFavoritesCount();
    click(itemIn(importDialog, QStringLiteral("importButton")));
    EXPECT_EQ(messageBoxText(), QStringLiteral("Раздел книги не найден! (ERROR 0xE7841469)"));
    closeMessageBoxes();
    EXPECT_TRUE(importDialog->isVisible());
    EXPECT_EQ(selectedFolder(tree), uuidText(shelf));
    EXPECT_EQ(db()->selectFavoritesCount(), before);
    // The count of favorites alone would miss a half-done import: a copy of the folder from the
    // file would show up under the chosen shelf.
    EXPECT_TRUE(db()->selectFavoriteFolders(shelf).empty());
    QMetaObject::invokeMethod(importDialog, "reject");
    // Restores the slugs by the rule of section(), giving "slug-b9c1" for this book's one section,
    // because the books are shared by all tests of the suite.
    db()->execSql(QStringLiteral("UPDATE BookSections2 SET slug = 'slug-' || code WHERE bookId = ?"), QVariantList{kOddBookId});
}

// A file of 100,000 folders is read and imported off the window's thread:
// the dialog shows how far the import has come and holds its buttons until
// it ends, the window answers throughout, and everything arrives. They come
// under one folder, which a reader removes again in one step, the window
// answering throughout that too.
TEST_F(FavoriteDialogs, AHundredThousandFoldersImportWithTheirProgressShown)
{
    // No synchronisation of them in the background of later tests.
    FavoritesSyncManager* sync = app().favoritesSyncMngr();
    ASSERT_NE(sync, nullptr);
    // Remembered so that the last line puts back what was set before, not simply "on".
    const bool syncWasEnabled = sync->enabled();
    sync->setEnabled(false);
    const auto dir = makeTempDir();
    const QString file = dir->filePath(QStringLiteral("large.tlxf"));
    const QUuid top = QUuid::createUuid();
    {
        // The top folder, then groups of a folder and its 99 subfolders.
        FavoritesImportData::FolderList folders;
        folders.reserve(100000);
        const auto add = [&](const QUuid& parent, const QString& name) {
            auto folder = std::make_shared<FavoriteFolder>();
            // The one folder without a parent gets the uuid made above, so that the groups can
            // name it as their parent.
            folder->setUuid(parent.isNull() ? top : QUuid::createUuid());
            folder->setParentUuid(parent);
            folder->setName(name);
            folders.push_back(folder);
            return folder->uuid();
        };
        add(QUuid(), QStringLiteral("Импорт"));
        // The size is checked in both loops, so the total is exactly 100,000. The top folder and
        // 999 full groups of 100 make 99,901. The last group adds its folder and 98 subfolders
        // instead of 99.
        for (int group = 0; folders.size() < 100000; ++group) {
            const QUuid parent = add(top, QStringLiteral("Папка %1").arg(group));
            for (int child = 1; child < 100 && folders.size() < 100000; ++child)
                add(parent, QStringLiteral("Папка %1.%2").arg(group).arg(child));
        }
    QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(FavoritesImportData(std::move(folders), {}).toJson());
    }
    // The expected totals are differences from this number, so the test does not depend on the
    // table being empty.
    const std::size_t before = db()->selectEveryFavoriteFolder().size();
    // The page of all favorites and its folder tree open: both take the
    // imported folders in.
    ASSERT_TRUE(openAllFavorites());

    // Measured apart before and after the screenshot, which waits on the
    // render thread for the test's own sake.
    std::optional<EventLoopGaps> gaps(std::in_place);
    ASSERT_TRUE(importFile(file));
    QQuickWindow* importDialog = loaded("importLoader");
    ASSERT_NE(importDialog, nullptr);
    // The dialog opens once the file is read, off the window's thread.
    ASSERT_TRUE(settle([&] { return importDialog->isVisible(); }, 60000));
    ASSERT_TRUE(shown(importDialog));
    click(itemIn(importDialog, QStringLiteral("importButton")));
    QQuickItem* progress = itemIn(importDialog, QStringLiteral("importProgress"));
    ASSERT_NE(progress, nullptr);
    // The value has to be above zero as well: the bar may be visible before the first step, and
    // the checks on the buttons and on the bar's colour need a running import.
    ASSERT_TRUE(settle([&] { return progress->isVisible() && progress->property("value").toDouble() > 0; }, 60000));
    // The dialog's own buttons (its folder tree holds a question of its own).
    QQuickItem* importButton = itemIn(importDialog, QStringLiteral("importButton"));
    EXPECT_FALSE(importButton->isEnabled());
    // Searched from the import button's parent, because the question inside the folder tree has a
    // rejectButton too.
    EXPECT_FALSE(itemIn(importButton->parentItem(), QStringLiteral("rejectButton"))->isEnabled());
    EXPECT_TRUE(text(itemIn(importDialog, QStringLiteral("importProgressText"))).startsWith(QStringLiteral("Импорт: ")));
    expectTheWindowAnswered(*gaps, "reading 100,000 folders and starting their import from the dialog");
    const QString shot = screenshotOf(importDialog, QStringLiteral("favorites-import-progress"));
    ASSERT_FALSE(shot.isEmpty());
    {
        // What the reader sees while it runs: the held buttons fade (the
        // import button, hovered or not, shows darker than its resting gold),
        // and the bar's first percent shows in gold on its dark track.
        // Read from the window itself, not from the file: runs of this test
        // side by side write the same screenshot.
        const QImage image = importDialog->grabWindow();
        ASSERT_FALSE(image.isNull());
        // The grabbed image counts device pixels and the items count logical ones. On a screen
        // with a factor of 1.5 an item point at x = 100 is found at 150 in the image.
        const qreal scale = qreal(image.width()) / importDialog->width();
        const auto colourAt = [&](QQuickItem* item, QPointF at) {
            const QPointF point = item->mapToScene(at) * scale;
            return image.pixelColor(int(point.x()), int(point.y()));
        };
        // Four pixels in from the left edge at half height is on the button's face and clear of
        // its label. The lightness must be below four fifths of the resting colour, which leaves
        // room for the hover shade.
        const QColor held = colourAt(importButton, QPointF(4, importButton->height() / 2));
        EXPECT_LT(held.lightness(), TarnolixConstants::darkGold().lightness() * 4 / 5) << qPrintable(held.name());
        QQuickItem* fill = itemIn(importDialog, QStringLiteral("importProgressFill"));
        ASSERT_NE(fill, nullptr);
        // Half the bar's height from its left end, so the point lies inside the fill even when
        // just a sliver of it is drawn. Hue is compared within 8 degrees, and lightness must pass
        // three quarters of the active colour, which the dark track would not reach.
        const QColor start = colourAt(fill, QPointF(fill->height() / 2, fill->height() / 2));
        EXPECT_LT(std::abs(start.hue() - TarnolixConstants::colorActive().hue()), 8) << qPrintable(start.name());
        EXPECT_GT(start.lightness(), TarnolixConstants::colorActive().lightness() * 3 / 4) << qPrintable(start.name());
    }
    // Replaces the measurement with a fresh one, so the pause caused by the screenshot is not
    // charged to the import.
    gaps.emplace();
    ASSERT_TRUE(settle([&] { return !importDialog->isVisible(); }, 120000));
    expectTheWindowAnswered(*gaps, "an import of 100,000 folders from the dialog");
    EXPECT_EQ(db()->selectEveryFavoriteFolder().size(), before + 100000);

    // The import gives the folders uuids of their own.
    QUuid imported;
    // Because of the new uuids the uuid written into the file is of no use here, and the folder is
    // found by its name among the top-level ones.
    for (const auto& folder : db()->selectFavoriteFolders(QUuid())) {
        if (folder->name() == QStringLiteral("Импорт"))
            imported = folder->uuid();
    }
    ASSERT_FALSE(imported.isNull());
    // Its removal, as the favorites page's menu asks for it, runs off the
    // window's thread too, and the open page and tree take it in.
    gaps.emplace();
    QElapsedTimer removal;
    removal.start();
    // The wait is set up around the call that starts the removal, so its end cannot slip by
    // between the two.
    ASSERT_TRUE(tarnolix::test::waitForFolderRemoval(helper(), imported,
                                                     [&] { helper().removeFolder(uuidText(imported)); }));
    // Printed for information. No limit is set on the duration, just on how long the window may
    // fail to answer.
    std::printf("removing the folder of 100,000 took %lld ms\n", static_cast<long long>(removal.elapsed()));
    expectTheWindowAnswered(*gaps, "removing the folder of 100,000 folders");
    // Back at the starting number, so the removal took all the subfolders along and not just the
    // folder it was called for.
    EXPECT_EQ(db()->selectEveryFavoriteFolder().size(), before);
    sync->setEnabled(syncWasEnabled);
}

TEST_F(FavoriteDialogs, TheReadersNamesShowLiterally)
{
    folder(kInjection);
    QQuickWindow* dialog = newFavoriteDialog();
    const QVariantMap start = position(kOddBookId, 1, QStringLiteral("Стих 1: "));
    const QVariantMap end = position(kOddBookId, 1, QStringLiteral("Стих 1: альфа"));
    QMetaObject::invokeMethod(dialog, "openAdd", Q_ARG(QVariant, int(L::Russian)), Q_ARG(QVariant, kOddBookId),
                              Q_ARG(QVariant, start), Q_ARG(QVariant, end), Q_ARG(QVariant, QStringLiteral("альфа")));
    ASSERT_TRUE(shown(dialog));
    QQuickItem* label = itemIn(dialog, QStringLiteral("sectionLabel"));
    // Book name and section title are joined by a bullet. Both contain the awkward text, and the
    // title adds the number 1 that insertBook filled in.
    EXPECT_EQ(text(label), kInjection + QStringLiteral(" \u2022 ") + kInjection + QStringLiteral(" 1"));
    EXPECT_EQ(label->property("textFormat").toInt(), Qt::PlainText);
    QQuickItem* proposal = itemIn(dialog, QStringLiteral("proposalButton"));
    // No favorite carries this title yet, so the proposal is the book's name without a number.
    EXPECT_EQ(text(proposal), kInjection);
    // The button's text is drawn by its content item, so the format has to be checked there and
    // not on the button.
    auto* proposalText = proposal->property("contentItem").value<QQuickItem*>();
    EXPECT_EQ(proposalText->property("textFormat").toInt(), Qt::PlainText);
    QQuickItem* row = treeRow(itemIn(dialog, QStringLiteral("folderTree")), kInjection);
    // The row is found by the folder's name as typed, so finding it already shows that the name
    // reached the tree unchanged.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(itemIn(row, QStringLiteral("label"))->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_FALSE(screenshotOf(dialog, QStringLiteral("favorite-dialog-literal-names")).isEmpty());
    QMetaObject::invokeMethod(dialog, "reject");
}

} // namespace
