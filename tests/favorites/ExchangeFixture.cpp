/*
 * Replaces the process-wide database pool with one built over the fixture's library, so that the
 * importer's calling thread and its workers use the same file, and turns the importer's
 * asynchronous signals into plain bool results. SetUp remembers the previous pool, useLibrary may
 * switch to another library in mid-test, and TearDown restores the remembered pool. The other
 * helpers add a favorite through the service and dump tables or files so that states can be
 * compared.
 */
#include "tests/favorites/ExchangeFixture.h"

#include "database/TarnolixDB.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tarnolix::test {

void ExchangeFixture::SetUp()
{
    FavoritesFixture::SetUp();
    m_previousPool = databasePool();
    useLibrary(db);
}

void ExchangeFixture::TearDown()
{
    // The global pointer goes back first, so it never points at the pool freed on the next line.
    setDatabasePool(m_previousPool);
    m_pool.reset();
    FavoritesFixture::TearDown();
}

void ExchangeFixture::useLibrary(const std::shared_ptr<TarnolixDB>& library)
{
    // A new pool: the workers' connections of the old one stay on its file.
    const QString file = library->sqlDatabase().databaseName();
    // The lambda holds its own copy of the file name, so it does not depend on how long `library`
    // lives.
    auto pool = std::make_unique<DatabasePool>(std::this_thread::get_id(), [file] { return file; });
    pool->database(std::this_thread::get_id(), false, 0) = library;
    setDatabasePool(pool.get());
    // This frees the pool of an earlier call, so the global pointer must already be on the new
    // one.
    m_pool = std::move(pool);
}

bool ExchangeFixture::load(FavoritesImporter& importer, const QUrl& file)
{
    // The spy is attached before the call, so a signal emitted early still counts.
    QSignalSpy loaded(&importer, &FavoritesImporter::loaded);
    if (!importer.loadFavorites(file))
        return false;
    if (!waitUntil([&] { return loaded.count() == 1; }, 60000)) {
        ADD_FAILURE() << "the file was not read";
        return false;
    }
    return loaded.at(0).at(0).toBool();
}

bool ExchangeFixture::importInto(FavoritesImporter& importer, const QString& target)
{
    QSignalSpy imported(&importer, &FavoritesImporter::imported);
    if (!importer.import(target))
        return false;
    if (!waitUntil([&] { return imported.count() == 1; }, 120000)) {
        ADD_FAILURE() << "the import did not end";
        return false;
    }
    return imported.at(0).at(0).toBool();
}

std::shared_ptr<const Favorite> ExchangeFixture::mark(L language, int first, const QString& startAfter, int last,
                                                      const QString& endAfter, const QString& text,
                                                      const QString& title, const QUuid& folder, const QString& note)
{
    QSignalSpy added(helper.get(), &FavoriteHelper::favoritesAdded);
    helper->addFavorite(kBookId, language, position(language, first, startAfter), position(language, last, endAfter),
                        title, note, text, folder.isNull() ? QString() : folder.toString());
    EXPECT_EQ(added.count(), 1) << qPrintable(services.errors.join('\n'));
    // EXPECT_EQ does not leave the function, so this check keeps at(0) off an empty spy.
    if (added.count() != 1)
        return nullptr;
    return added.at(0).at(0).value<FavoriteConstArray>().front();
}

QStringList ExchangeFixture::snapshot(TarnolixDB& library)
{
    QStringList rows;
    for (const char* table : {"FavoritesCatalog", "Favorites", "FavoritesCatalogToSync", "FavoritesToSync"}) {
        // Sorting by the first column keeps two snapshots comparable whatever order the rows are
        // stored in.
        QSqlQuery q = library.execSql(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)));
        while (q.next()) {
            QStringList cells{QLatin1String(table)};
            // NULL is spelled out, so a column that turns from NULL to an empty string shows as a
            // difference.
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            rows << cells.join(QLatin1Char('|'));
        }
    }
    return rows;
}

QByteArray ExchangeFixture::readBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

void ExchangeFixture::writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace tarnolix::test
