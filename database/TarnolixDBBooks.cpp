/*
 * Writes and deletes whole books and converts their nested lists to and from binary columns. A
 * book is stored in two parts: insertBookBase writes the row shared by all languages with its link
 * tables, and insertBook writes one language's description, sections and parts. deleteBook undoes
 * both for every language. Methods that write several rows open a DatabaseTransaction and commit
 * at the end, so the commit is reached when no step before it has thrown. Deletion order matters,
 * because parts are linked to a book through its section codes.
 */
#include "database/TarnolixDB.h"

#include "core/DataStreamContainers.h"
#include "core/Exception.h"
#include "core/TextNormalization.h"
#include "database/BookTables.h"
#include "database/TarnolixDBNames.h"
#include "database/DatabaseTransaction.h"

#include <QDataStream>
#include <QSqlQuery>

using tarnolixdb::languageTable;

namespace {

// Counts at or above these are damage, not data.
constexpr quint32 kMaxDownloadFiles = 0x4000000;
constexpr quint32 kMaxBookEntities = 0x8000000;
// Smallest stored form: three empty strings and two integers.
constexpr qint64 kMinDownloadFileBytes = 3 * 4 + 2 * 4;

// Zero means "no id" in memory and NULL in the table. Reading NULL with toInt gives 0 again, so
// the value survives a round trip.
QVariant idOrNull(int id)
{
    return id == 0 ? QVariant(QVariant::Int) : QVariant(id);
}

// Each name is followed by a semicolon, the last one too: two languages A and B give "A;B;".
// bookBaseFromRow passes this text to languagesFromString, so the two formats must stay in step.
QString languagesText(const std::vector<TarnolixConstants::Language>& languages)
{
    QString text;
    for (TarnolixConstants::Language language : languages)
        text += languageToString(language) + QLatin1Char(';');
    return text;
}

} // namespace

QByteArray TarnolixDB::downloadFilesToBytes(const std::vector<BookInfo::DownloadFile>& files)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream encodes some types differently from one version to another. The pinned version
    // keeps stored bytes readable after a Qt upgrade, and downloadFilesFromBytes must use the same
    // one.
    out.setVersion(QDataStream::Qt_5_12);
    // The count comes first as four big-endian bytes: three files begin with 00 00 00 03. An empty
    // list is stored as a zero count, not as an empty array.
    out << static_cast<qint32>(files.size());
    for (const BookInfo::DownloadFile& file : files)
        writeDownloadFile(out, file);
    return bytes;
}

std::vector<BookInfo::DownloadFile> TarnolixDB::downloadFilesFromBytes(const QByteArray& bytes)
{
    std::vector<BookInfo::DownloadFile> files;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_12);
    // The reader gets two bounds for the stored count: its upper limit and the smallest size of a
    // record, 3 * 4 + 2 * 4 = 20 bytes. If the fields of a download file change, that minimum has
    // to be worked out again.
    readCountedContainer(in, files, kMaxDownloadFiles, kMinDownloadFileBytes,
                         [](QDataStream& s, std::vector<BookInfo::DownloadFile>& list) {
                             // A new object for each record, so no field of the previous file can
                             // carry over, and moving it into the list leaves nothing shared.
                             BookInfo::DownloadFile file;
                             readDownloadFile(s, file);
                             list.push_back(std::move(file));
                         });
    return files;
}

QByteArray TarnolixDB::bookEntitiesToBytes(const std::vector<std::shared_ptr<BookEntity>>& entities)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << static_cast<qint32>(entities.size());
    // A null pointer is written as a default BookEntity rather than skipped. The count is already
    // in the stream, and leaving a record out would make it larger than the number of records that
    // follow.
    for (const std::shared_ptr<BookEntity>& entity : entities)
        writeBookEntity(out, entity ? *entity : BookEntity());
    return bytes;
}

std::vector<std::shared_ptr<BookEntity>> TarnolixDB::bookEntitiesFromBytes(const QByteArray& bytes)
{
    std::vector<std::shared_ptr<BookEntity>> entities;
    readBookEntities(bytes, kMaxBookEntities, entities);
    return entities;
}

// Stores one language of a book. The BookBase row is not written here; insertBookBase does that.
void TarnolixDB::insertBook(const std::shared_ptr<Book>& book)
{
    if (!book || !book->info)
        throw Exception("ERROR 0x8D61B302: book without its description");
    const BookInfo& info = *book->info;
    qDebug("Insert book: id=%d language=%s", info.bookId, qUtf8Printable(languageToString(info.language)));

    // The outer transaction spans all three inserts, although the section and part methods open
    // their own as well. Because of shared_from_this, the database object must be owned by a
    // shared_ptr.
    DatabaseTransaction transaction(shared_from_this());
    insertBookInfo(info);
    insertBookSections(info.bookId, info.language, book->sections);
    insertBookParts(info.language, book->parts);
    transaction.commit();
}

void TarnolixDB::insertBookInfo(const BookInfo& info)
{
    // The column list and the bindings below belong together: a column added to one needs its line
    // in the other, with a placeholder named after the column.
    QSqlQuery q =
        query(insertStatement(languageTable("BookInfo", info.language),
                              {"id", "name", "shortName", "shortNameLC", "cover", "annotation", "parentTranslatorId",
                               "translatorId", "editorId", "publisherId", "publishingYear", "ISBN", "pagesCount",
                               "bookCopies", "downloadFiles", "searchMacrosSection"}));
    q.bindValue(QStringLiteral(":id"), info.bookId);
    q.bindValue(QStringLiteral(":name"), info.name);
    q.bindValue(QStringLiteral(":shortName"), info.shortName);
    // Searches by name and by letter use this derived column and never the visible name. Code that
    // changes shortName elsewhere has to renew it too.
    q.bindValue(QStringLiteral(":shortNameLC"), removeDiacritics(info.language, info.shortName));
    q.bindValue(QStringLiteral(":cover"), info.cover);
    q.bindValue(QStringLiteral(":annotation"), info.annotation);
    q.bindValue(QStringLiteral(":parentTranslatorId"), info.parentTranslatorId);
    q.bindValue(QStringLiteral(":translatorId"), info.translatorId);
    q.bindValue(QStringLiteral(":editorId"), info.editorId);
    // The publisher is the one id here stored as NULL when absent; the translator and editor ids
    // are stored as they are, zero included.
    q.bindValue(QStringLiteral(":publisherId"), idOrNull(info.publisherId));
    q.bindValue(QStringLiteral(":publishingYear"), info.publishingYear);
    q.bindValue(QStringLiteral(":ISBN"), info.ISBN);
    q.bindValue(QStringLiteral(":pagesCount"), info.pagesCount);
    q.bindValue(QStringLiteral(":bookCopies"), info.bookCopies);
    q.bindValue(QStringLiteral(":downloadFiles"), downloadFilesToBytes(info.downloadFiles));
    q.bindValue(QStringLiteral(":searchMacrosSection"), info.searchMacrosSection);
    exec(q);
}

void TarnolixDB::insertBookSections(int bookId, TarnolixConstants::Language language,
                                    const std::vector<std::shared_ptr<BookSection>>& sections)
{
    DatabaseTransaction transaction(shared_from_this(), "insert BookSections");
    // left, right and index are SQL keywords, hence the brackets. The statement is prepared once
    // and run for each section.
    QSqlQuery q = query(QStringLiteral("INSERT INTO %1(code, bookId, parentCode, [left], "
                                       "[right], depth, [index], slug, name, nameLC, "
                                       "numberCodeSection, numberCodeChapter, "
                                       "numberCodePoem, numberOtherPoems, title) "
                                       "VALUES(:code, :bookId, :parentCode, :left, :right, "
                                       ":depth, :index, :slug, :name, :nameLC, "
                                       ":numberCodeSection, :numberCodeChapter, "
                                       ":numberCodePoem, :numberOtherPoems, :title)")
                            .arg(languageTable("BookSections", language)));
    for (const std::shared_ptr<BookSection>& section : sections) {
        if (!section)
            continue;
        // Every placeholder is bound again on each pass, since a prepared query keeps its bound
        // values and would otherwise repeat those of the previous section.
        q.bindValue(QStringLiteral(":code"), section->code);
        q.bindValue(QStringLiteral(":bookId"), bookId);
        // A top-level section has no parent: NULL, which the child queries look
        // for.
        q.bindValue(QStringLiteral(":parentCode"),
                    section->parentCode.isEmpty() ? QVariant(QVariant::String) : QVariant(section->parentCode));
        q.bindValue(QStringLiteral(":left"), section->left);
        q.bindValue(QStringLiteral(":right"), section->right);
        q.bindValue(QStringLiteral(":depth"), section->depth);
        q.bindValue(QStringLiteral(":index"), section->index);
        q.bindValue(QStringLiteral(":slug"), section->slug);
        q.bindValue(QStringLiteral(":name"), section->name);
        // Normalised by the rules of the language whose table receives the row, so the language
        // argument must be that of the names.
        q.bindValue(QStringLiteral(":nameLC"), removeDiacritics(language, section->name));
        q.bindValue(QStringLiteral(":numberCodeSection"), section->numberCodeSection);
        q.bindValue(QStringLiteral(":numberCodeChapter"), section->numberCodeChapter);
        q.bindValue(QStringLiteral(":numberCodePoem"), section->numberCodePoem);
        q.bindValue(QStringLiteral(":numberOtherPoems"), section->numberOtherPoems);
        q.bindValue(QStringLiteral(":title"), section->title);
        exec(q);
    }
    transaction.commit();
}

void TarnolixDB::insertBookParts(TarnolixConstants::Language language,
                                 const std::vector<std::shared_ptr<BookPart>>& parts)
{
    const QString sql = insertStatement(languageTable("BookParts", language), {"sectionCode", "title", "data"});
    DatabaseTransaction transaction(shared_from_this(), "insert BookParts");
    QSqlQuery q = query(sql);
    // Null parts are skipped, so the number of stored rows can be smaller than the size of the
    // list.
    for (const std::shared_ptr<BookPart>& part : parts) {
        if (!part)
            continue;
        q.bindValue(QStringLiteral(":sectionCode"), part->sectionCode);
        q.bindValue(QStringLiteral(":title"), part->title);
        // A part that already has packed bytes is stored with them unchanged, and its entities are
        // ignored. After editing the entities of such a part, packed must be cleared or the edit
        // is not written.
        q.bindValue(QStringLiteral(":data"),
                    part->packed.isEmpty() ? packBookPart(bookEntitiesToBytes(part->entities), 1, 1) : part->packed);
        exec(q);
    }
    transaction.commit();
}

void TarnolixDB::insertBookBase(const BookBase& base)
{
    // Built on the first call and then reused, which works because the BookBase table and its
    // columns do not depend on the language.
    static const QString sql = insertStatement(
        QStringLiteral("BookBase"), {"id", "archiBookId", "isArticle", "slug", "name", "cover", "languages"});

    DatabaseTransaction transaction(shared_from_this());
    QSqlQuery q = query(sql);
    q.bindValue(QStringLiteral(":id"), base.id);
    // selectBookBase reads the NULL back as 0, so a book without an archive book looks the same
    // before and after storage.
    q.bindValue(QStringLiteral(":archiBookId"), idOrNull(base.archiBookId));
    q.bindValue(QStringLiteral(":isArticle"), base.isArticle);
    q.bindValue(QStringLiteral(":slug"), base.slug);
    q.bindValue(QStringLiteral(":name"), base.name);
    q.bindValue(QStringLiteral(":cover"), base.cover);
    q.bindValue(QStringLiteral(":languages"), languagesText(base.languages));
    exec(q);

    // The five link tables are listed in three places: here, in deleteBookBase and in
    // kBookBaseLinks. A new one must be added to all of them, or its rows are not written, not
    // removed or not read.
    insertLinkRows(QStringLiteral("BookBaseAuthors"), QStringLiteral("bookId"), QStringLiteral("authorId"), base.id,
                   base.authors);
    insertLinkRows(QStringLiteral("BookBaseCommentators"), QStringLiteral("bookId"), QStringLiteral("commentatorId"),
                   base.id, base.commentators);
    insertLinkRows(QStringLiteral("BookBaseCategories"), QStringLiteral("bookId"), QStringLiteral("categoryId"),
                   base.id, base.categories);
    insertLinkRows(QStringLiteral("BookBaseRelatedBooks"), QStringLiteral("bookId"), QStringLiteral("relatedBookId"),
                   base.id, base.relatedBooks);
    insertLinkRows(QStringLiteral("BookBaseOtherPublications"), QStringLiteral("bookId"),
                   QStringLiteral("otherPublicationId"), base.id, base.otherPublications);
    transaction.commit();
}

bool TarnolixDB::isBookExists(int bookId)
{
    // EXISTS yields one row holding 0 or 1, so no row at all is an error. The test covers BookBase
    // and says nothing about descriptions in a given language.
    QSqlQuery q = execSql(QStringLiteral("SELECT EXISTS(SELECT * FROM BookBase WHERE id=?)"), QVariantList{bookId});
    if (!q.next())
        throw Exception("ERROR 0x85796542");
    return q.value(0).toInt() != 0;
}

// Removes the book in every language of languageList, then the rows shared between languages. A
// language that lacks the book is no special case, as a DELETE that matches nothing succeeds.
void TarnolixDB::deleteBook(int bookId)
{
    qDebug("Delete book %d...", bookId);
    DatabaseTransaction transaction(shared_from_this());
    for (TarnolixConstants::Language language : languageList()) {
        deleteBookCoversOfLanguage(bookId, language);
        // Parts are found through the section codes: before the sections.
        deleteBookParts(bookId, language);
        deleteBookSections(bookId, language);
        deleteBookInfo(bookId, language);
    }
    // This clears the BooksCovers table that carries no language; the tables of the single
    // languages were handled in the loop.
    deleteBookCovers(bookId);
    deleteBookBase(bookId);
    transaction.commit();
    qDebug("Book %d deleted", bookId);
}

void TarnolixDB::deleteBookBase(int bookId)
{
    DatabaseTransaction transaction(shared_from_this());
    // Link rows go before the BookBase row they belong to, so no step leaves links to a book
    // already removed.
    for (const char* table : {"BookBaseAuthors", "BookBaseCommentators", "BookBaseCategories", "BookBaseRelatedBooks",
                              "BookBaseOtherPublications"})
        execSql(QStringLiteral("DELETE FROM %1 WHERE bookId=?").arg(QLatin1String(table)), QVariantList{bookId});
    execSql(QStringLiteral("DELETE FROM BookBase WHERE id=?"), QVariantList{bookId});
    transaction.commit();
}

void TarnolixDB::deleteBookInfo(int bookId, TarnolixConstants::Language language)
{
    execSql(QStringLiteral("DELETE FROM %1 WHERE id=?").arg(languageTable("BookInfo", language)), QVariantList{bookId});
}

void TarnolixDB::deleteBookSections(int bookId, TarnolixConstants::Language language)
{
    execSql(QStringLiteral("DELETE FROM %1 WHERE bookId=?").arg(languageTable("BookSections", language)),
            QVariantList{bookId});
}

// Parts hold a section code but no book id, so the subquery finds the codes through BookSections.
// Once the sections are gone it returns nothing and the parts would stay behind.
void TarnolixDB::deleteBookParts(int bookId, TarnolixConstants::Language language)
{
    execSql(QStringLiteral("DELETE FROM %1 WHERE sectionCode IN (SELECT code "
                           "FROM %2 WHERE bookId=?)")
                .arg(languageTable("BookParts", language), languageTable("BookSections", language)),
            QVariantList{bookId});
}

void TarnolixDB::deleteBookCoversOfLanguage(int bookId, TarnolixConstants::Language language)
{
    execSql(QStringLiteral("DELETE FROM %1 WHERE bookId=?").arg(languageTable("BooksCovers", language)),
            QVariantList{bookId});
}

void TarnolixDB::deleteBookCovers(int bookId)
{
    execSql(QStringLiteral("DELETE FROM BooksCovers WHERE bookId=?"), QVariantList{bookId});
}
