#pragma once
// The favorites library as the exporter and importer meet it: the pool's
// GUI-thread connection is the fixture's own (they take the calling
// thread's), favorites are added through the service with the text the book
// really shows, and every favorites table can be compared before and after.

#include "database/DatabasePool.h"
#include "favorites/FavoritesImportData.h"
#include "favorites/FavoritesImporter.h"
#include "tests/favorites/FavoritesFixture.h"

#include <QUrl>

#include <thread>

namespace tarnolix::test {

class ExchangeFixture : public FavoritesFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes `library` the calling thread's connection, and its file that of
    // every other thread (an import reads and writes on a worker).
    void useLibrary(const std::shared_ptr<TarnolixDB>& library);

    // Loads the file, or imports the loaded one into `target`, and waits
    // for the outcome: false when it was refused or failed.
    static bool load(FavoritesImporter& importer, const QUrl& file);
    static bool importInto(FavoritesImporter& importer, const QString& target);

    // A favorite added through the service, from just after `startAfter` in
    // section `first` to just after `endAfter` in section `last`; `text` is
    // its quoted text.
    std::shared_ptr<const Favorite> mark(L language, int first, const QString& startAfter, int last,
                                         const QString& endAfter, const QString& text, const QString& title,
                                         const QUuid& folder = {}, const QString& note = QStringLiteral("note"));
    // Every row of the favorites tables and their journals, as text.
    QStringList snapshot(TarnolixDB& library);

    QString filePath(const QString& name) const { return dir->filePath(name); }
    QUrl fileUrl(const QString& name) const { return QUrl::fromLocalFile(filePath(name)); }
    static QByteArray readBytes(const QString& path);
    static void writeBytes(const QString& path, const QByteArray& bytes);

private:
    std::unique_ptr<DatabasePool> m_pool;
    DatabasePool* m_previousPool = nullptr;
};

} // namespace tarnolix::test
