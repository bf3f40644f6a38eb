// Glossary terms and their articles. The glossary tree and the id table are
// settings rows (TarnolixDBSettings.cpp).

#include "database/TarnolixDB.h"

#include "core/Exception.h"
#include "core/Glossary.h"
#include "core/TextNormalization.h"
#include "database/DatabaseTransaction.h"

#include <QCborStreamWriter>

namespace {

// Terms and articles are compressed, never enciphered.
constexpr quint8 kCompressed = 1;
constexpr quint8 kPlain = 0;

// Joins the references of one glossary and letter to the words they name. There is no ORDER BY, so
// rows come in whatever order the database gives. isGlossaryWordsExist wraps this same text in
// EXISTS, which keeps the check in step with the list.
const QString kWordsByLetter = QStringLiteral(
    "SELECT w.data FROM GlossaryWords w INNER JOIN GlossaryWordsReferences r ON r.categoryId=:categoryId AND "
    "r.glossaryId=:glossaryId AND r.firstLetter=:firstLetter AND r.wordId=w.id");

// Terms are listed under the lower-case UTF-16 code of their first letter.
int letterCode(QChar letter)
{
    // Both 'A' and 'a' give 97, so a lookup does not depend on the case of the letter asked for.
    return letter.toLower().unicode();
}

// The keys must match the placeholders in kWordsByLetter, so a rename there has to be made here
// too.
QVariantMap wordsByLetterValues(int categoryId, int glossaryId, QChar letter)
{
    return {{QStringLiteral(":categoryId"), categoryId},
            {QStringLiteral(":glossaryId"), glossaryId},
            {QStringLiteral(":firstLetter"), letterCode(letter)}};
}

// NULL for a term without spellings, which is then never listed by letter.
QVariant firstLetterOf(const GlossaryWord& word)
{
    // The typed null is stored as SQL NULL, which an equality test on firstLetter does not match.
    // Only the first spelling counts: a term is filed under one letter even when its other
    // spellings begin differently.
    if (word.words.isEmpty() || word.words.first().isEmpty())
        return QVariant(QVariant::Int);
    const QString key = removeDiacritics(TarnolixConstants::English, word.words.first());
    // key.at(0) needs at least one character, and normalization may leave nothing of the spelling.
    // Thrown during insertGlossaryWords, this ends the batch before its commit.
    if (key.isEmpty())
        throw Exception("ERROR 0x87587413");
    return static_cast<int>(key.at(0).unicode());
}

} // namespace

// A null pointer is encoded as a default GlossaryWord, so the writer has an object to work from
// either way.
QByteArray TarnolixDB::glossaryWordToCbor(const std::shared_ptr<GlossaryWord>& word)
{
    QByteArray bytes;
    // The writer appends straight into bytes through the pointer, so bytes has to be declared
    // first and outlive it.
    QCborStreamWriter writer(&bytes);
    writeGlossaryWord(writer, word ? *word : GlossaryWord());
    return bytes;
}

std::shared_ptr<GlossaryWord> TarnolixDB::glossaryWordFromCbor(const QByteArray& bytes)
{
    auto word = std::make_shared<GlossaryWord>();
    readGlossaryWord(bytes, *word);
    return word;
}

void TarnolixDB::deleteGlossaryWords()
{
    // A reference names its word by id and is of no use without it, so both tables are emptied in
    // one transaction. The articles in GlossaryWordsData stay; deleteGlossaryWordsData clears
    // those. shared_from_this requires this object to be owned by a std::shared_ptr already.
    DatabaseTransaction transaction(shared_from_this());
    execSql(QStringLiteral("DELETE FROM GlossaryWords"));
    execSql(QStringLiteral("DELETE FROM GlossaryWordsReferences"));
    transaction.commit();
}

void TarnolixDB::deleteGlossaryWordsData()
{
    execSql(QStringLiteral("DELETE FROM GlossaryWordsData"));
}

void TarnolixDB::insertGlossaryWords(const std::vector<std::shared_ptr<GlossaryWord>>& words)
{
    // The statement texts are built on the first call and reused by later ones.
    static const QString wordSql = insertStatement(QStringLiteral("GlossaryWords"), {"id", "data"});
    static const QString referenceSql = insertStatement(QStringLiteral("GlossaryWordsReferences"),
                                                        {"categoryId", "glossaryId", "firstLetter", "wordId"});

    DatabaseTransaction transaction(shared_from_this());
    QSqlQuery wordQuery = query(wordSql);
    QSqlQuery referenceQuery = query(referenceSql);
    for (const auto& word : words) {
        if (!word)
            continue;
        wordQuery.bindValue(QStringLiteral(":id"), word->id);
        wordQuery.bindValue(QStringLiteral(":data"), packBookPart(glossaryWordToCbor(word), kCompressed, kPlain));
        exec(wordQuery);

        // Worked out once per word, because its references all share the letter.
        const QVariant firstLetter = firstLetterOf(*word);
        for (const GlossaryWordWhere& where : word->where) {
            // These three values stay bound through the inner loop, which changes only the
            // glossary id. A word with two places of 3 and 2 glossaries adds one GlossaryWords row
            // and five reference rows.
            referenceQuery.bindValue(QStringLiteral(":categoryId"), where.categoryId);
            referenceQuery.bindValue(QStringLiteral(":wordId"), word->id);
            referenceQuery.bindValue(QStringLiteral(":firstLetter"), firstLetter);
            for (int glossaryId : where.glossaryIds) {
                referenceQuery.bindValue(QStringLiteral(":glossaryId"), glossaryId);
                exec(referenceQuery);
            }
        }
    }
    transaction.commit();
}

void TarnolixDB::insertGlossaryWordsData(const std::vector<GlossaryWordDataRow>& rows)
{
    static const QString sql = insertStatement(QStringLiteral("GlossaryWordsData"),
                                               {"glossaryCategoryId", "glossaryId", "glossaryWordId", "data"});

    // No transaction is opened here, unlike in insertGlossaryWords; a caller that needs the rows
    // stored all or none has to hold one around the call.
    QSqlQuery q = query(sql);
    for (const GlossaryWordDataRow& row : rows) {
        q.bindValue(QStringLiteral(":glossaryCategoryId"), row.glossaryCategoryId);
        q.bindValue(QStringLiteral(":glossaryId"), row.glossaryId);
        q.bindValue(QStringLiteral(":glossaryWordId"), row.glossaryWordId);
        q.bindValue(QStringLiteral(":data"), packBookPart(row.data, kCompressed, kPlain));
        exec(q);
    }
}

// Both are read per search, a word and its articles at a time: their
// statements are kept.
std::shared_ptr<GlossaryWord> TarnolixDB::selectGlossaryWord(int id)
{
    // The callback only takes the bytes out of the row; unpacking and decoding wait until
    // execPrepared has returned. A missing id is reported as DBNotFound, not as a null pointer.
    const QByteArray data = execPrepared(QStringLiteral("SELECT data FROM GlossaryWords WHERE id=?"), QVariantList{id},
                                         [](QSqlQuery& q) {
                                             if (!q.next())
                                                 throw DBNotFound(QString::fromLatin1(kGlossaryWordNotFound));
                                             return q.value(0).toByteArray();
                                         });
    return glossaryWordFromCbor(unpackBookPart(data));
}

QByteArray TarnolixDB::selectGlossaryWordData(int categoryId, int glossaryId, int wordId)
{
    // The three ids together pick the article, and their order in the list must follow the
    // question marks. The bytes are returned unpacked but not decoded.
    const QByteArray data = execPrepared(QStringLiteral("SELECT data FROM GlossaryWordsData WHERE glossaryCategoryId=? "
                                                        "AND glossaryId=? AND glossaryWordId=?"),
                                         QVariantList{categoryId, glossaryId, wordId}, [](QSqlQuery& q) {
                                             if (!q.next())
                                                 throw DBNotFound(QString::fromLatin1(kGlossaryWordDataNotFound));
                                             return q.value(0).toByteArray();
                                         });
    return unpackBookPart(data);
}

std::vector<std::shared_ptr<GlossaryWord>> TarnolixDB::selectGlossaryWords(int categoryId, int glossaryId,
                                                                           QChar letter)
{
    // Each match is unpacked and decoded in full; where only a number or a yes or no is needed,
    // the two methods below avoid that work.
    QSqlQuery q = execSql(kWordsByLetter, wordsByLetterValues(categoryId, glossaryId, letter));
    std::vector<std::shared_ptr<GlossaryWord>> words;
    while (q.next())
        words.push_back(glossaryWordFromCbor(unpackBookPart(q.value(0).toByteArray())));
    return words;
}

int TarnolixDB::selectGlossaryWordsCount(int categoryId, int glossaryId, QChar letter)
{
    // Counts references without joining GlossaryWords, so no term data is read.
    QString sql = QStringLiteral(
        "SELECT COUNT(*) FROM GlossaryWordsReferences WHERE categoryId=:categoryId AND glossaryId=:glossaryId");
    QVariantMap values{{QStringLiteral(":categoryId"), categoryId}, {QStringLiteral(":glossaryId"), glossaryId}};
    // A null letter means the whole glossary. That count includes terms stored with a NULL
    // firstLetter, so it can exceed the sum of the counts by letter.
    if (!letter.isNull()) {
        sql += QStringLiteral(" AND firstLetter=:firstLetter");
        values.insert(QStringLiteral(":firstLetter"), letterCode(letter));
    }
    QSqlQuery q = execSql(sql, values);
    // COUNT(*) gives one row even when nothing matches, so having no row means the query itself
    // failed.
    if (!q.next())
        throw Exception("ERROR 0x54748579");
    return q.value(0).toInt();
}

bool TarnolixDB::isGlossaryWordsExist(int categoryId, int glossaryId, QChar letter)
{
    // EXISTS gives a single 0 or 1 and lets the database stop at the first match.
    QSqlQuery q = execSql(QStringLiteral("SELECT EXISTS(%1)").arg(kWordsByLetter),
                          wordsByLetterValues(categoryId, glossaryId, letter));
    if (!q.next())
        throw Exception("ERROR 0x54286579");
    return q.value(0).toBool();
}
