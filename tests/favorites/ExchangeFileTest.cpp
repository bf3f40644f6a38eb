// The favorites exchange file: its exact bytes, the parts a writer completes
// from the library, a write that fails keeping the old file, and the reader
// of a file that comes from elsewhere, case by case.

#include "tests/favorites/ExchangeFixture.h"

#include "database/TarnolixDB.h"
#include "tests/support/HeapBytes.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace tarnolix::test {
namespace {

// Compared in full, not as a prefix. Faults found inside a row append a code to it, as in kFormat
// + "(0xF4512474)", while a missing table gives this bare text and puts its code in the log only.
const QString kFormat = QStringLiteral("Неверный формат файла избранного");
// Expected for two different faults below: a table that is not a JSON object, and a cell whose
// JSON type differs from the one its column declares.
const QString kDamagedTable = QStringLiteral("Таблица в JSON файле повреждена!");

// The ids differ only in their last hex digit, so `last` must be one: QUuid parses other text to a
// null uuid. fixedUuid('C') is the 6f1a2b3c-...-00000000000c that kGolden and favoriteRow() spell
// out by hand.
QUuid fixedUuid(char last)
{
    // Upper case in, lower case out.
    return QUuid(QStringLiteral("{6F1A2B3C-0000-4000-8000-00000000000%1}").arg(QLatin1Char(last)));
}

// Sets just the two parts of a position that the file carries. Section code and index stay unset
// unless a test adds them.
SelectedPosition slugAt(const QString& slug, int offset)
{
    SelectedPosition position;
    position.setSectionSlug(slug);
    position.setOffset(offset);
    return position;
}

// Two folders, one inside the other; a favorite in the inner one whose note
// is null and whose text holds quotes, "<" and a character outside the BMP;
// a favorite in no folder.
FavoritesImportData goldenSet()
{
    auto outer = std::make_shared<FavoriteFolder>();
    outer->setUuid(fixedUuid('A'));
    outer->setName(QStringLiteral("Папка \"1\""));
    // The file has no column for this time, so the 5 has to be gone after reading back, as does
    // the favorite's 99 further down.
    outer->setTimeOfChange(5);
    auto inner = std::make_shared<FavoriteFolder>();
    inner->setUuid(fixedUuid('B'));
    inner->setParentUuid(outer->uuid());
    inner->setName(QStringLiteral("Вложенная <2>"));

    auto quoted = std::make_shared<Favorite>();
    quoted->setUuid(fixedUuid('C'));
    quoted->setCatalogUuid(inner->uuid());
    quoted->setBookId(7);
    quoted->setLanguage(L::Russian);
    quoted->setStartSelectedPosition(slugAt("ch-1", 0));
    quoted->setEndSelectedPosition(slugAt("ch-2", 5));
    // Code and index are set here to show that the writer leaves them out: the position in kGolden
    // holds only "offset" and "sectionSlug".
    quoted->startSelectedPosition().setSectionCode("c1");
    quoted->startSelectedPosition().setSectionIndex(0);
    quoted->setTitle(QStringLiteral("Заголовок"));
    quoted->setFavoriteText(QStringLiteral("Он сказал: \"<b>\" \U0001D11E"));
    quoted->setTimeOfChange(99);

    // No folder is set, which the file shows as a null catalogUuid. The null title set below
    // counts as a part that is present, is written as "", and needs no row in the library.
    auto loose = std::make_shared<Favorite>();
    loose->setUuid(fixedUuid('D'));
    loose->setBookId(7);
    loose->setLanguage(L::English);
    loose->setStartSelectedPosition(slugAt("ch-3", 6));
    loose->setEndSelectedPosition(slugAt("ch-3", 10));
    loose->setTitle(QString());
    loose->setNote(QStringLiteral("заметка"));
    loose->setFavoriteText(QStringLiteral("beta"));
    // Rows are written in the order of these lists, so swapping two entries changes the bytes that
    // kGolden is compared with.
    return FavoritesImportData({outer, inner}, {quoted, loose});
}

// Compact JSON with each object's keys in alphabetical order: "columns" before "rows", "offset"
// before "sectionSlug". The line with the favorite's text is an ordinary literal because raw ones
// do not process \x escapes. There the quotes and backslashes are escaped twice, once for C++ and
// once for JSON.
const char kGolden[] =
    R"({"favoriteCatalogs":{"columns":[{"name":"uuid","type":"String"},{"name":"name","type":"String"},)"
    R"({"name":"parentUuid","type":"String"}],"rows":[["6f1a2b3c-0000-4000-8000-00000000000a","Папка \"1\"",null],)"
    R"(["6f1a2b3c-0000-4000-8000-00000000000b","Вложенная <2>","6f1a2b3c-0000-4000-8000-00000000000a"]]},)"
    R"("favorites":{"columns":[{"name":"uuid","type":"String"},{"name":"catalogUuid","type":"String"},)"
    R"({"name":"bookId","type":"Double"},{"name":"language","type":"String"},)"
    R"({"name":"startSelectedPosition","type":"Object"},{"name":"endSelectedPosition","type":"Object"},)"
    R"({"name":"title","type":"String"},{"name":"note","type":"String"},{"name":"favoriteText","type":"String"}],)"
    R"("rows":[["6f1a2b3c-0000-4000-8000-00000000000c","6f1a2b3c-0000-4000-8000-00000000000b",7,"ru",)"
    R"({"offset":0,"sectionSlug":"ch-1"},{"offset":5,"sectionSlug":"ch-2"},"Заголовок",null,)"
    "\"Он сказал: \\\"<b>\\\" \xF0\x9D\x84\x9E\"],"
    R"(["6f1a2b3c-0000-4000-8000-00000000000d",null,7,"en",{"offset":6,"sectionSlug":"ch-3"},)"
    R"({"offset":10,"sectionSlug":"ch-3"},"","заметка","beta"]]}})";

const char kFolderColumns[] =
    R"([{"name":"uuid","type":"String"},{"name":"name","type":"String"},{"name":"parentUuid","type":"String"}])";
// The order here fixes the cell numbers that favoriteRow() takes: 0 is uuid, 2 bookId, 3 language,
// 4 and 5 the positions, 8 favoriteText.
const char kFavoriteColumns[] =
    R"([{"name":"uuid","type":"String"},{"name":"catalogUuid","type":"String"},{"name":"bookId","type":"Double"},)"
    R"({"name":"language","type":"String"},{"name":"startSelectedPosition","type":"Object"},)"
    R"({"name":"endSelectedPosition","type":"Object"},{"name":"title","type":"String"},)"
    R"({"name":"note","type":"String"},{"name":"favoriteText","type":"String"}])";
const char kFolderRow[] = R"(["6f1a2b3c-0000-4000-8000-00000000000a","Папка",null])";

// A favorite row; `cell` (0-based), when given, replaced by `value`.
QByteArray favoriteRow(int cell = -1, const char* value = nullptr)
{
    // A valid row in the order of kFavoriteColumns. The two positions list their keys in opposite
    // order, so reading this row does not depend on key order.
    QList<QByteArray> cells = {R"("6f1a2b3c-0000-4000-8000-00000000000c")",
                               "null",
                               "7",
                               R"("ru")",
                               R"({"offset":1,"sectionSlug":"ch-1"})",
                               R"({"sectionSlug":"ch-2","offset":4})",
                               R"("Заголовок")",
                               R"("заметка")",
                               R"("текст")"};
    // `value` is pasted as raw JSON and must bring its own quotes: favoriteRow(3, R"("de")") makes
    // a string cell, favoriteRow(2, "7.5") a number. It must not be null when `cell` is given, and
    // `cell` must stay below 9.
    if (cell >= 0)
        cells[cell] = value;
    return '[' + cells.join(',') + ']';
}

// Joins the pieces as text without checking them. Several rows must arrive already separated by
// commas, and empty `rows` gives "rows":[].
QByteArray table(const QByteArray& columns, const QByteArray& rows)
{
    return R"({"columns":)" + columns + R"(,"rows":[)" + rows + "]}";
}

// Both tables get their correct columns, so a case built with this has its fault in the rows
// alone, unless the test edits the bytes afterwards.
QByteArray fileOf(const QByteArray& folderRows, const QByteArray& favoriteRows)
{
    return R"({"favoriteCatalogs":)" + table(kFolderColumns, folderRows) + R"(,"favorites":)" +
           table(kFavoriteColumns, favoriteRows) + '}';
}

class ExchangeFileTest : public ExchangeFixture
{
protected:
    // The file name is the same for each call, which lets the parse error test predict the path
    // quoted in the message.
    std::shared_ptr<FavoritesImportData> readFile(const QByteArray& bytes)
    {
        writeBytes(filePath("in.tlxf"), bytes);
        return FavoritesImportData::read(filePath("in.tlxf"));
    }

    // A stored favorite of book 7 whose optional parts differ from any the
    // test keeps in memory.
    void storeRow(const QUuid& uuid, const std::optional<QString>& note)
    {
        // The values all start with "row", so a test can tell from the result whether a part came
        // from the library or from memory. The uuid has to equal that of the favorite in memory
        // for the writer to complete it from here.
        Favorite row;
        row.setUuid(uuid);
        row.setBookId(kBookId);
        row.setLanguage(L::Russian);
        row.setStartSelectedPosition(slugAt("row-start", 1));
        row.setEndSelectedPosition(slugAt("row-end", 2));
        row.setTitle(QStringLiteral("row title"));
        row.setNote(note);
        row.setFavoriteText(QStringLiteral("row text"));
        db->insertFavorite(row);
    }
};

TEST_F(ExchangeFileTest, WritesTheExactCompactKeySortedLayout)
{
    FavoritesImportData data = goldenSet();
    // The null note is a part never loaded: the writer reads it from the
    // row, which holds none, and takes nothing else from there.
    storeRow(fixedUuid('C'), std::nullopt);
    data.write(db, filePath("golden.tlxf"));
    const QByteArray written = readBytes(filePath("golden.tlxf"));
    EXPECT_EQ(written, QByteArray(kGolden)) << written.constData();
    // The stored row's title is "row title", so this would fail if fetching the missing note also
    // replaced a title that was already loaded.
    EXPECT_EQ(data.favorites.front()->title(), QStringLiteral("Заголовок"));

    // Read back: what the file carries, nothing of what it leaves behind.
    const auto back = FavoritesImportData::read(filePath("golden.tlxf"));
    ASSERT_EQ(back->folders.size(), 2u);
    EXPECT_EQ(back->folders[0]->name(), QStringLiteral("Папка \"1\""));
    EXPECT_TRUE(back->folders[0]->parentUuid().isNull());
    EXPECT_EQ(back->folders[0]->timeOfChange(), 0);
    EXPECT_EQ(back->folders[1]->parentUuid(), fixedUuid('A'));
    ASSERT_EQ(back->favorites.size(), 2u);
    const Favorite& quoted = *back->favorites[0];
    EXPECT_EQ(quoted.uuid(), fixedUuid('C'));
    EXPECT_EQ(quoted.catalogUuid(), fixedUuid('B'));
    EXPECT_EQ(quoted.language(), L::Russian);
    EXPECT_EQ(quoted.startSelectedPosition().sectionSlug(), QStringLiteral("ch-1"));
    EXPECT_EQ(quoted.startSelectedPosition().sectionCode(), QString());
    // goldenSet() gave the index 0, so an absent value here is distinct from a zero that was
    // carried over.
    EXPECT_EQ(quoted.startSelectedPosition().sectionIndex(), std::nullopt);
    EXPECT_EQ(quoted.endSelectedPosition().offset(), 5);
    EXPECT_EQ(quoted.note(), std::nullopt);
    EXPECT_EQ(quoted.favoriteText(), QStringLiteral("Он сказал: \"<b>\" \U0001D11E"));
    EXPECT_EQ(quoted.timeOfChange(), 0);
    EXPECT_EQ(back->favorites[1]->title(), QString(""));
    EXPECT_TRUE(back->favorites[1]->catalogUuid().isNull());
    // Serialising the set just read gives the same bytes with no library at hand: toJson() writes
    // the absent note as null and does not ask for it.
    EXPECT_EQ(back->toJson(), QByteArray(kGolden));
}

// Four parts can be missing on their own: the slugs, the title, the note and the text. The slugs
// count as one part although there are two of them.
TEST_F(ExchangeFileTest, MissingPartsComeFromTheRowByTheMaskAndCompleteOnesNeedNoLibrary)
{
    const QUuid uuid = QUuid::createUuid();
    storeRow(uuid, QStringLiteral("row note"));
    auto partial = std::make_shared<Favorite>();
    partial->setUuid(uuid);
    partial->setBookId(kBookId);
    partial->setLanguage(L::Russian);
    // With no start slug the pair counts as missing, so the row supplies both and "kept" gives way
    // to "row-end". The note set next is present and must win over "row note".
    partial->endSelectedPosition().setSectionSlug(QStringLiteral("kept"));
    partial->setNote(QStringLiteral("my note"));
    FavoritesImportData data({}, {partial});
    data.write(db, filePath("partial.tlxf"));
    const auto readBack = FavoritesImportData::read(filePath("partial.tlxf"));
    const Favorite& read = *readBack->favorites.front();
    // Slugs and title were missing: both slugs and the title come from the
    // row; the note and the (missing) text as they were masked.
    EXPECT_EQ(read.startSelectedPosition().sectionSlug(), QStringLiteral("row-start"));
    EXPECT_EQ(read.endSelectedPosition().sectionSlug(), QStringLiteral("row-end"));
    EXPECT_EQ(read.title(), QStringLiteral("row title"));
    EXPECT_EQ(read.note(), QStringLiteral("my note"));
    EXPECT_EQ(read.favoriteText(), QStringLiteral("row text"));

    // All four parts present: no connection is needed at all.
    FavoritesImportData complete = goldenSet();
    // The note of this favorite is the one part goldenSet() leaves out. Once it is set, write()
    // has nothing to fetch and the null connection below is never needed.
    complete.favorites.front()->setNote(QStringLiteral("n"));
    complete.write(nullptr, filePath("complete.tlxf"));
    EXPECT_EQ(FavoritesImportData::read(filePath("complete.tlxf"))->favorites.size(), 2u);

    // An empty set: both tables with their columns and no rows.
    FavoritesImportData({}, {}).write(nullptr, filePath("empty.tlxf"));
    // Both tables have to be there even without rows, since the reader refuses a file that lacks
    // either of them.
    EXPECT_EQ(readBytes(filePath("empty.tlxf")),
              R"({"favoriteCatalogs":)" + table(kFolderColumns, {}) + R"(,"favorites":)" + table(kFavoriteColumns, {}) + '}');
}

TEST_F(ExchangeFileTest, AFailedWriteKeepsTheOldFile)
{
    const QString target = filePath("old.tlxf");
    const QByteArray old = "the reader's old file";
    writeBytes(target, old);

    // A favorite without a row: the library's not-found failure, the file
    // untouched.
    FavoritesImportData orphan = goldenSet();
    // The first favorite of goldenSet() has no note and no row was stored for it here, so the
    // lookup fails. The comparison after it shows that the failure did not cost the reader the old
    // content.
    EXPECT_THROW(orphan.write(db, target), DBNotFound);
    EXPECT_EQ(readBytes(target), old);

    // A position without slug.
    FavoritesImportData noSlug = goldenSet();
    // A default position has no slug. toJson() refuses it with an error code of its own and writes
    // no null or empty slug, which the reader would reject anyway.
    noSlug.favorites.back()->setEndSelectedPosition(SelectedPosition());
    EXPECT_EQ(thrownText([&] { noSlug.toJson(); }), "ERROR 0xC4876413");

    // The disk refuses the bytes (a file size limit stands in for a full
    // disk): the old file stays whole and nothing is left beside it.
    FavoritesImportData data = goldenSet();
    // With the note set, the null connection is enough and the failure can come only from writing
    // the file.
    data.favorites.front()->setNote(QStringLiteral("n"));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call returns an error that the writer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Far below the size of the golden file, so the write cannot finish. Only the soft limit is
    // lowered: the hard one stays as it was, so the process may raise the soft limit again without
    // privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The text is kept and checked later, because the limit holds for the whole process, the
    // test's own output files included. Limit and handler must be back before an assertion can
    // print or return.
    const QString error = thrownText([&] { data.write(nullptr, target); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось записать файл \"%1\". Ошибка: ").arg(target)))
        << qPrintable(error);
    EXPECT_EQ(readBytes(target), old);
    // The pattern also matches names that merely begin with the target's, such as the temporary
    // file QSaveFile creates next to it, so a leftover would show as a second entry.
    EXPECT_EQ(QDir(dir->path()).entryList(QStringList{"old.tlxf*"}, QDir::Files), QStringList{"old.tlxf"});

    // The folder does not exist, so opening fails before any byte is written, and the message
    // differs from that of a failed write.
    const QString nowhere = filePath("no-such-folder/out.tlxf");
    EXPECT_TRUE(thrownText([&] { data.write(nullptr, nowhere); })
                    .startsWith(QStringLiteral("Не удалось открыть файл \"%1\" для записи. Ошибка: ").arg(nowhere)));
}

TEST_F(ExchangeFileTest, TheReaderFindsColumnsByNameAndTypeAndKeepsNullsApart)
{
    // Columns reversed, with one of a name the reader does not know.
    const QByteArray reversed =
        R"({"favorites":{"columns":[{"name":"extra","type":"Bool"},{"name":"favoriteText","type":"String"},)"
        R"({"name":"note","type":"String"},{"name":"title","type":"String"},)"
        R"({"name":"endSelectedPosition","type":"Object"},{"name":"startSelectedPosition","type":"Object"},)"
        R"({"name":"language","type":"String"},{"name":"bookId","type":"Double"},)"
        R"({"name":"catalogUuid","type":"String"},{"name":"uuid","type":"String"}],)"
        R"("rows":[[true,null,null,null,{"sectionSlug":"ch-2"},{"offset":3,"sectionSlug":"ch-1"},"en",7,)"
        R"("{6f1a2b3c-0000-4000-8000-00000000000a}","{6F1A2B3C-0000-4000-8000-00000000000C}"]]},)"
        R"("favoriteCatalogs":{"columns":[{"name":"parentUuid","type":"String"},{"name":"uuid","type":"String"},)"
        R"({"name":"name","type":"String"}],"rows":[[null,"6f1a2b3c-0000-4000-8000-00000000000a",null]]}})";
    // The favorites table also comes first in this file, and its first cell belongs to the unknown
    // "extra" column, so neither the order of the tables nor the position of a cell may matter.
    const auto data = readFile(reversed);
    ASSERT_EQ(data->folders.size(), 1u);
    EXPECT_EQ(data->folders[0]->uuid(), fixedUuid('A'));
    EXPECT_EQ(data->folders[0]->name(), QString());
    ASSERT_EQ(data->favorites.size(), 1u);
    const Favorite& f = *data->favorites[0];
    // The file holds this id in upper case and in braces. Reading accepts both, although the
    // writer produces lower case without braces.
    EXPECT_EQ(f.uuid(), fixedUuid('C'));
    EXPECT_EQ(f.catalogUuid(), fixedUuid('A'));
    EXPECT_EQ(f.bookId(), 7);
    EXPECT_EQ(f.language(), L::English);
    EXPECT_EQ(f.startSelectedPosition().offset(), 3);
    // No "offset": 0.
    EXPECT_EQ(f.endSelectedPosition().offset(), 0);
    EXPECT_EQ(f.endSelectedPosition().sectionSlug(), QStringLiteral("ch-2"));
    // A null title reads as an empty one; a null note or text stays absent.
    EXPECT_EQ(f.title(), QString(""));
    EXPECT_EQ(f.note(), std::nullopt);
    EXPECT_EQ(f.favoriteText(), std::nullopt);
}

// Each case carries one fault where it can, so the message points to a single check. Where two
// faults meet, as in the last case, the expected message also fixes which check comes first.
TEST_F(ExchangeFileTest, EachFaultOfAFileFromElsewhereHasItsMessage)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString message;
        // Text that must also appear among the warnings. When null, the log is not checked for the
        // case.
        const char* logged = nullptr;
    };
    // A column is looked up by name and type together, so a "bookId" of type String is reported as
    // a missing Double column.
    const QString wrongType = QStringLiteral("Столбец \"bookId\" c типом \"Double\" не найден в таблице!");
    QByteArray bookIdAsText = fileOf(kFolderRow, favoriteRow());
    bookIdAsText.replace(R"({"name":"bookId","type":"Double"})", R"({"name":"bookId","type":"String"})");
    // The cell becomes the string "7" to agree with its altered column, which leaves the column
    // lookup as the only thing that can fail. The text ",7," occurs once in these bytes, at the
    // book id.
    bookIdAsText.replace(",7,", ",\"7\",");
    QByteArray unknownType = fileOf(kFolderRow, favoriteRow());
    unknownType.replace(R"("type":"Double")", R"("type":"Integer")");
    // Take "book past int": favoriteRow(2, "3e9") puts 3000000000 into cell 2, above the int
    // maximum of 2147483647, and the reader answers with kFormat + "(0xF4512473)". Book and
    // language faults share that code, so the message alone does not tell them apart.
    const std::vector<Case> cases = {
        {"no favorites table", R"({"favoriteCatalogs":)" + table(kFolderColumns, kFolderRow) + '}', kFormat,
         "ERROR 0xF9612473"},
        {"no folder table", R"({"favorites":)" + table(kFavoriteColumns, favoriteRow()) + '}', kFormat,
         "ERROR 0xF9612473"},
        {"neither table", "{}", kFormat, "ERROR 0xF9612473"},
        {"a JSON array", "[]", kFormat},
        {"folder table not an object", R"({"favoriteCatalogs":[],"favorites":)" + table(kFavoriteColumns, {}) + '}',
         kDamagedTable, "ERROR 0xFD47C450"},
        {"a right name of another type", bookIdAsText, wrongType},
        {"an unknown column type", unknownType, "ERROR 0xAA547895"},
        {"a cell of another type", fileOf(kFolderRow, favoriteRow(6, "5")), kDamagedTable},
        {"folder uuid null", fileOf(R"([null,"a",null])", {}), kFormat + "(0xF4512474)"},
        {"folder uuid no uuid", fileOf(R"(["x","a",null])", {}), kFormat + "(0xF4512474)"},
        {"empty parentUuid", fileOf(R"(["6f1a2b3c-0000-4000-8000-00000000000a","a",""])", {}),
         kFormat + "(0xF4512480)"},
        {"favorite uuid", fileOf({}, favoriteRow(0, R"("{nope}")")), kFormat + "(0xF4510074)"},
        {"null uuid", fileOf({}, favoriteRow(0, R"("00000000-0000-0000-0000-000000000000")")),
         kFormat + "(0xF4510074)"},
        {"empty catalogUuid", fileOf({}, favoriteRow(1, R"("")")), kFormat + "(0xF4512483)"},
        {"start position null", fileOf({}, favoriteRow(4, "null")), kFormat + "(0xF4512471)"},
        {"end slug empty", fileOf({}, favoriteRow(5, R"({"offset":1,"sectionSlug":""})")), kFormat + "(0xF4512472)"},
        {"end slug missing", fileOf({}, favoriteRow(5, R"({"offset":1})")), kFormat + "(0xF4512472)"},
        {"end slug a number", fileOf({}, favoriteRow(5, R"({"sectionSlug":12})")), kFormat + "(0xF4512472)"},
        {"unknown language", fileOf({}, favoriteRow(3, R"("de")")), kFormat + "(0xF4512473)"},
        {"language null", fileOf({}, favoriteRow(3, "null")), kFormat + "(0xF4512473)"},
        {"book 0", fileOf({}, favoriteRow(2, "0")), kFormat + "(0xF4512473)"},
        {"book 7.5", fileOf({}, favoriteRow(2, "7.5")), kFormat + "(0xF4512473)"},
        {"book past int", fileOf({}, favoriteRow(2, "3e9")), kFormat + "(0xF4512473)"},
        {"book null", fileOf({}, favoriteRow(2, "null")), kFormat + "(0xF4512473)"},
        // Rows are read before the missing table is noticed.
        {"bad row, no folder table", R"({"favorites":)" + table(kFavoriteColumns, favoriteRow(3, R"("x")")) + '}',
         kFormat + "(0xF4512473)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a warning from an earlier case cannot satisfy a later one.
        MessageLog log;
        EXPECT_EQ(thrownText([&] { readFile(c.bytes); }), c.message);
        if (c.logged) {
            EXPECT_TRUE(log.contains(QtWarningMsg, QString::fromLatin1(c.logged)))
                << qPrintable(log.texts(QtWarningMsg).join('\n'));
        }
    }

    // Not JSON at all: the parser's own words.
    const QString parse = QStringLiteral("Не удалось распарсить файл \"%1\". Ошибка: ").arg(filePath("in.tlxf"));
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end: 10 header bytes and 14 for the name make 24. The literal is split because "\x00"
    // directly followed by "fa" would be read as one longer hex escape.
    const QByteArray zip("PK\x03\x04\x14\x00\x00\x00\x08\x00"
                         "favorites.json",
                         24);
    // Nothing, a foreign format, a cut-off object, and 100000 open brackets, whose depth must end
    // in a parse error and not exhaust the stack. The size check below makes sure that the
    // parser's text follows the prefix.
    for (const QByteArray& bytes : {QByteArray(), zip, QByteArray("{\"favorites\":"), QByteArray(100000, '[')}) {
        const QString message = thrownText([&] { readFile(bytes); });
        EXPECT_TRUE(message.startsWith(parse) && message.size() > parse.size()) << qPrintable(message);
    }

    const QString missing = filePath("missing.tlxf");
    EXPECT_TRUE(thrownText([&] { FavoritesImportData::read(missing); })
                    .startsWith(QStringLiteral("Не удалось открыть файл \"%1\". Ошибка: ").arg(missing)));
    // A directory exists but cannot be opened as a file, so it must get the same message as a
    // missing one.
    EXPECT_TRUE(thrownText([&] { FavoritesImportData::read(dir->path()); })
                    .startsWith(QStringLiteral("Не удалось открыть файл \"%1\". Ошибка: ").arg(dir->path())));
}

TEST_F(ExchangeFileTest, AFileOverTheCapIsRefusedUnread)
{
    const QString big = filePath("big.tlxf");
    {
        // The inner block closes the file before it is read, so its new size is in place by then.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sparse: no disk is spent on it.
        ASSERT_TRUE(file.resize(FavoritesImportData::kMaxFileSize + 1));
    }
    // Taken before the read, so that the check below can tell a refusal by size, which costs
    // little, from loading some 64 MiB first.
    const std::size_t before = heapBytes();
    MessageLog log;
    EXPECT_EQ(thrownText([&] { FavoritesImportData::read(big); }), kFormat);
    EXPECT_LT(heapBytes(), before + 1024 * 1024);
    // 67108864 is 64 * 1024 * 1024. The number is written out here, so a change of kMaxFileSize
    // needs a change of this text too.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("holds more than 67108864 bytes")));

    // At the cap it is read (and found not to be JSON).
    QFile(big).resize(FavoritesImportData::kMaxFileSize);
    // One byte less gives a different message: the parse error shows that the content got past the
    // size check, so the cap itself is still allowed.
    EXPECT_TRUE(thrownText([&] { FavoritesImportData::read(big); }).startsWith("Не удалось распарсить файл"));
}

TEST_F(ExchangeFileTest, TheFuzzSeedsAreTheWritersOwnBytes)
{
    // The macro must expand to a string literal, since it is joined with the path at compile time.
    const QDir seeds(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/fuzz/favorites_file_seeds"));
    const QStringList names = seeds.entryList(QDir::Files);
    // With a wrong path the list would be empty and the loop below would pass without checking
    // anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(qPrintable(name));
        const QByteArray bytes = readBytes(seeds.filePath(name));
        // Reading and writing again must give identical bytes, so a seed that is pretty-printed or
        // has its keys in another order fails here. After a change of the writer's layout the
        // seeds have to be produced anew.
        EXPECT_EQ(FavoritesImportData::fromJson(bytes, name)->toJson(), bytes);
    }
}

} // namespace
} // namespace tarnolix::test
