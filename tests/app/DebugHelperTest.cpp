// The debug window's tools on the real application object.
#include "app/DebugHelper.h"
#include "app/Tarnolix.h"
#include "core/CatalogRecords.h"
#include "core/Exception.h"
#include "core/Settings.h"
#include "database/TarnolixDB.h"
#include "tests/app/Fakes.h"
#include "tests/updates/BookArchiveFixtures.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using tarnolix::test::app;
using tarnolix::test::MessageLog;

// Runs the debug tools against a live account runtime, which the fixture opens before a test and
// logs out of afterwards. The tests drive the helper and read the outcome from several places: its
// result text, the application's errorMessage signal, the log, and the account database. Book
// tests write real archives into a temporary folder and compare the stored ids, indexes and
// category marks. The dialog and script tests need no books and instead use a visible QFileDialog
// and a small QML item. The index lookup here asks SQLite's own schema table.
bool hasIndex(TarnolixDB& db, const QString& name)
{
    // The name is bound to the placeholder, and a row comes back only when such an index exists,
    // so next() alone is the answer.
    QSqlQuery query = db.execSql(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?"),
                                 QVariantList{name});
    return query.next();
}

class DebugHelperTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_TRUE(tarnolix::test::openAccountRuntime(QStringLiteral("reader@tarnolix.invalid"))); }
    void TearDown() override
    {
        // A test may leave the current tab pointing at a TabStatus on its own stack, for example
        // when an ASSERT returns early. Those locals are gone by now, so the pointer is cleared
        // before the logout.
        app().setCurTabStatus(nullptr);
        EXPECT_TRUE(tarnolix::test::logoutAndWait());
    }
    DebugHelper& helper() { return *app().debugHelper(); }
};

TEST_F(DebugHelperTest, IndexesAreCreatedAgainAfterAFailedDeletion)
{
    TarnolixDB& db = *app().guiDatabase();
    // Without the index at the start, the later checks for its removal and return would prove
    // nothing.
    ASSERT_TRUE(hasIndex(db, QStringLiteral("CategoriesIndex")));
    bool droppedWhileDeleting = false;
    // This deleter takes the place of the one the runtime supplied. It checks that it receives the
    // account's database and every stored id, records whether the index is gone at that moment,
    // then fails by throwing.
    helper().setBookDeleter([&](const std::shared_ptr<TarnolixDB>& used, const std::vector<int>& ids) {
        EXPECT_EQ(used.get(), &db);
        EXPECT_EQ(ids, db.selectBookIds());
        droppedWhileDeleting = !hasIndex(*used, QStringLiteral("CategoriesIndex"));
        throw Exception("disk I/O error");
    });
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    MessageLog log;
    helper().deleteAllBooks();
    // Read with the next check, this fixes the order: the index is dropped before the deleter runs
    // and is back after it threw.
    EXPECT_TRUE(droppedWhileDeleting);
    EXPECT_TRUE(hasIndex(db, QStringLiteral("CategoriesIndex")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("DebugHelper::deleteAllBooks error: disk I/O error")));
    // The exception does not leave deleteAllBooks; it arrives as one signal, with its text in the
    // second argument.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("disk I/O error"));
}

// The runtime hands the tools the update engine's saver and deleter: an
// archive picked by hand lands in the library, "delete all" empties it and
// the catalogues hear of both.
TEST_F(DebugHelperTest, ABookArchiveIsAddedAndEveryBookDeletedThroughTheUpdateEngine)
{
    TarnolixDB& db = *app().guiDatabase();
    // The book text is stored enciphered with the reader's key, as a sign-in sets it.
    app().cipherKeyPair().setKeyFromString(QStringLiteral("reader@tarnolix.invalid"));
    const auto dir = tarnolix::test::makeTempDir();
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    QSignalSpy catalogues(app().events(), &TarnolixEvents::booksBaseChanged);
    for (int id : {901, 902}) {
        const QString archive = dir->filePath(QStringLiteral("book_%1.zip").arg(id));
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tarnolix::test::bookZip(id));
        // Closing flushes the buffered bytes, so the helper reads a whole archive.
        file.close();
        helper().addBookArchive(archive);
    }
    EXPECT_EQ(errors.count(), 0) << (errors.isEmpty() ? std::string() : errors.at(0).at(1).toString().toStdString());
    EXPECT_EQ(db.selectBookIds(), (std::vector<int>{901, 902}));
    // The result text describes the latest call only, so after both archives it names 902.
    EXPECT_EQ(helper().result(), QStringLiteral("Книга добавлена из архива %1").arg(dir->filePath("book_902.zip")));
    // The events come queued.
    const auto russianCatalogues = [&] {
        int count = 0;
        // The first argument is the language of the changed catalogue; signals for other languages
        // are left out of the count.
        for (const QList<QVariant>& emitted : catalogues)
            count += emitted.at(0).value<TarnolixConstants::Language>() == TarnolixConstants::Russian ? 1 : 0;
        return count;
    };
    EXPECT_TRUE(tarnolix::test::waitUntil([&] { return russianCatalogues() == 2; })) << "once per archive";

    // Drops the two signals of the additions, so the single one expected below can only come from
    // the deletion.
    catalogues.clear();
    helper().deleteAllBooks();
    EXPECT_EQ(errors.count(), 0) << (errors.isEmpty() ? std::string() : errors.at(0).at(1).toString().toStdString());
    EXPECT_TRUE(db.selectBookIds().empty());
    EXPECT_EQ(helper().result(), QStringLiteral("Удалено книг: 2"));
    EXPECT_TRUE(hasIndex(db, QStringLiteral("BookBaseIndex"))) << "the indexes made again";
    EXPECT_TRUE(tarnolix::test::waitUntil([&] { return russianCatalogues() == 1; }));

    // A file that is no book archive is shown to the reader and adds nothing.
    helper().addBookArchive(dir->filePath(QStringLiteral("missing.zip")));
    // The count was still 0 after the deletion, so this one error belongs to the missing archive.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_TRUE(db.selectBookIds().empty());
    EXPECT_TRUE(helper().result().startsWith(QStringLiteral("Книга не добавлена: "))) << helper().result().toStdString();
}

// The catalogues list only the categories marked as holding books: a book
// added by hand marks its category and the parents, and deleting every book
// leaves none marked, as a library update would.
TEST_F(DebugHelperTest, CategoriesFollowTheBooksAddedAndDeletedByHand)
{
    TarnolixDB& db = *app().guiDatabase();
    app().cipherKeyPair().setKeyFromString(QStringLiteral("reader@tarnolix.invalid"));
    const auto category = [](int id, int parentId, int left) {
        auto c = std::make_shared<Category>();
        c->id = id;
        c->parentId = parentId;
        c->left = c->leftEn = left;
        c->right = c->rightEn = left + 1;
        c->names[TarnolixConstants::Russian] = QStringLiteral("Раздел %1").arg(id);
        return c;
    };
    // Categories 3 and 5 hang under the root 0, and 4 hangs under 3. No book goes into 5, so it
    // shows whether marking spreads beyond the book's own branch.
    db.insertCategories({category(3, 0, 1), category(4, 3, 2), category(5, 0, 5)});
    const auto marked = [&] {
        std::vector<int> ids;
        // Asking for the children of 0 and then of 3 covers the whole sample tree. A marked parent
        // therefore comes before its child, giving 3, 4 once the book is added.
        for (int parent : {0, 3}) {
            for (const auto& c : db.selectCategoryNames(parent, TarnolixConstants::Russian, true, false, true, nullptr))
                ids.push_back(c->id);
        }
        return ids;
    };
    // Newly inserted categories carry no mark, so later marks come from the added book.
    ASSERT_TRUE(marked().empty());
    const auto dir = tarnolix::test::makeTempDir();
    const QString archive = dir->filePath(QStringLiteral("book_903.zip"));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tarnolix::test::bookZip(903)); // in category 4, below 3
    file.close();
    helper().addBookArchive(archive);
    EXPECT_EQ(marked(), (std::vector<int>{3, 4}));
    helper().deleteAllBooks();
    EXPECT_TRUE(marked().empty()) << "emptied categories leave the catalogue";
}

// "Добавить книгу" asks in the folder of the downloaded book archives when
// there is one, else in the home folder; never in the working folder.
TEST_F(DebugHelperTest, TheBookFileDialogOpensInTheArchivesFolderOrElseTheHome)
{
    const auto archives = tarnolix::test::makeTempDir();
    ASSERT_NE(QDir(QDir::currentPath()), QDir(QDir::homePath())) << "the test tells the two apart";
    Settings& settings = *app().settings();
    const QString before = settings.debugSaveBookArchivesDir();
    // Three settings are tried: an existing folder, an empty value, and a path inside the
    // temporary folder that was never created. The last two must both fall back to the home
    // folder.
    const struct
    {
        QString setting;
        QString expected;
    } cases[] = {{archives->path(), archives->path()},
                 {QString(), QDir::homePath()},
                 {archives->filePath(QStringLiteral("gone")), QDir::homePath()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        settings.setDebugSaveBookArchivesDir(c.setting);
        QString shownIn;
        // The dialog is modal: it is looked at and cancelled from its own loop.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                    shownIn = dialog->directory().absolutePath();
                    // Rejecting ends the dialog's loop and lets addBook return; otherwise the call
                    // below would block.
                    dialog->reject();
                }
            }
        });
        // The timer repeats because the dialog may not be visible yet at the first tick.
        poll.start(20);
        helper().addBook();
        poll.stop();
        // If no dialog was seen, shownIn stays empty and QDir takes it as the working folder. That
        // differs from the home folder by the check at the top, so the comparison fails instead of
        // passing by chance.
        EXPECT_EQ(QDir(shownIn), QDir(c.expected)) << shownIn.toStdString();
        EXPECT_EQ(helper().result(), QStringLiteral("Архив книги не выбран"));
    }
    settings.setDebugSaveBookArchivesDir(before);
}

TEST_F(DebugHelperTest, RunsTheScriptInTheCurrentTabsItem)
{
    // Declared before the item so that it is destroyed after it; the item needs its engine while
    // it lives.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The item only stores the text it is given, which lets the test see exactly what runScript
    // received.
    component.setData("import QtQuick 2.15\nItem { property string received\n"
                      "function runScript(text) { received = text } }",
                      QUrl());
    const std::unique_ptr<QObject> tabItem(component.create());
    ASSERT_NE(tabItem, nullptr);
    const auto dir = tarnolix::test::makeTempDir();
    const QString script = dir->filePath(QStringLiteral("debug.js"));
    // The environment variable overrides the default script path, keeping the test inside its
    // temporary folder.
    qputenv("TARNOLIX_DEBUG_SCRIPT", QFile::encodeName(script));
    EXPECT_EQ(DebugHelper::debugScriptPath(), script);

    MessageLog log;
    helper().runDebugScript();
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("curTabStatus=0")));

    TabStatus withoutItem;
    app().setCurTabStatus(&withoutItem);
    helper().runDebugScript();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("tabItem=0")));

    TabStatus tab;
    tab.setTabItem(tabItem.get());
    app().setCurTabStatus(&tab);
    helper().runDebugScript(); // no file yet
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Open file \"%1\" error:").arg(script)));
    // The property is still empty because runScript is not called when the file cannot be opened.
    EXPECT_EQ(tabItem->property("received").toString(), QString());

    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("tabWebView.runJavaScript('показать()')");
    file.close();
    helper().runDebugScript();
    // The file is read anew on this run and passed on as plain text, with the Cyrillic letters
    // decoded intact.
    EXPECT_EQ(tabItem->property("received").toString(), QStringLiteral("tabWebView.runJavaScript('показать()')"));

    // A bare QObject has no runScript method, so the call fails and is reported in the log.
    QObject plainItem;
    TabStatus withPlainItem;
    withPlainItem.setTabItem(&plainItem);
    app().setCurTabStatus(&withPlainItem);
    helper().runDebugScript();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("call runScript failed")));
    app().setCurTabStatus(nullptr);
    // The variable belongs to the whole process; removing it restores the default path, checked
    // next, for later tests too.
    qunsetenv("TARNOLIX_DEBUG_SCRIPT");
    EXPECT_TRUE(DebugHelper::debugScriptPath().endsWith(QStringLiteral("/tarnolix_debug.js")));
}

} // namespace
