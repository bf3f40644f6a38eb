/*
 * Checks a table with typed columns that is kept as a JSON object of "columns" and "rows". Columns
 * have to be declared before the first row is added; after that the table can be written with
 * toJson and read back by the constructor or by fromJson. Misuse raises an exception with its own
 * text or code, while most kinds of damaged input share one message for the user and leave the
 * exact code in the log. A last test runs the readable messages through an installed translator.
 */
#include "core/JsonTableSaver.h"

#include "core/Exception.h"
#include "tests/core/ExceptionText.h"
#include "tests/core/LogCapture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Reports broken JSON in a test literal here, so it is not mistaken for a table error later. Text
// that is not an object yields an empty one.
QJsonObject parse(const char* json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

const QString kDamaged = QString::fromUtf8("Таблица в JSON файле повреждена!");

// Answers only for the application's context with the table's
// disambiguation, so a text asked for under another context stays Russian.
class TableTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int) const override
    {
        // A null string tells Qt that this translator has no answer, and the source text is used.
        // qstrcmp also accepts a null disambiguation.
        if (qstrcmp(context, "QCoreApplication") != 0 || qstrcmp(disambiguation, "JsonTableSaver") != 0)
            return {};
        return QStringLiteral("EN ") + QString::fromUtf8(source);
    }
    // The base class calls itself empty until a file is loaded, and installTranslator returns
    // false for an empty translator, which would fail the ASSERT in the test.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(JsonTableSaver, WritesAndReadsBackTypedColumns)
{
    JsonTableSaver table;
    table.addColumn("id", QJsonValue::String);
    // A column is identified by name and type together, so a second "id" of another type is a
    // column of its own.
    table.addColumn("id", QJsonValue::Double);
    table.addColumn("flags", QJsonValue::Array);
    table.addColumn("meta", QJsonValue::Object);
    table.addColumn("on", QJsonValue::Bool);
    EXPECT_EQ(table.columnIndex("id", QJsonValue::String), 0);
    EXPECT_EQ(table.columnIndex("id", QJsonValue::Double), 1);

    // Null is accepted in a column of any type; the other values must match the declared one.
    table.addRow({QJsonValue::Null, 5, QJsonArray{1, "a"}, QJsonObject{{"k", true}}, false});
    table.addRow({"Ф", 2.5, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null});
    EXPECT_EQ(table.rowCount(), 2);

    const QJsonObject json = table.toJson();
    // Pins the stored format, including the type names. QJsonObject keeps its keys sorted, so
    // "columns" comes before "rows" in the compact text.
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              QByteArray(R"({"columns":[{"name":"id","type":"String"},{"name":"id","type":"Double"},)"
                         R"({"name":"flags","type":"Array"},{"name":"meta","type":"Object"},)"
                         R"({"name":"on","type":"Bool"}],)"
                         R"("rows":[[null,5,[1,"a"],{"k":true},false],["Ф",2.5,null,null,null]]})"));

    const JsonTableSaver loaded(json);
    ASSERT_EQ(loaded.rowCount(), 2);
    const QJsonArray second = loaded.row(1);
    EXPECT_EQ(JsonTableSaver::cell(second, loaded.columnIndex("id", QJsonValue::String)).toString(), "Ф");
    EXPECT_EQ(JsonTableSaver::cell(second, loaded.columnIndex("id", QJsonValue::Double)).toDouble(), 2.5);
    EXPECT_TRUE(JsonTableSaver::cell(loaded.row(0), 0).isNull());
    EXPECT_EQ(loaded.toJson(), json);

    // A table without rows is valid and keeps its columns.
    const JsonTableSaver empty(parse(R"({"columns":[{"name":"a","type":"Bool"}],"rows":[]})"));
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.columnIndex("a", QJsonValue::Bool), 0);
}

TEST(JsonTableSaver, BuildingErrors)
{
    JsonTableSaver table;
    EXPECT_EQ(errorOf([&] { table.addColumn("", QJsonValue::String); }),
              "JsonTableSaver::addColumn: name.isEmpty()");
    table.addColumn("name", QJsonValue::String);
    table.addColumn("n", QJsonValue::Double);
    EXPECT_EQ(errorOf([&] { table.addColumn("name", QJsonValue::String); }),
              QString::fromUtf8("Столбец \"name\" c типом \"String\" уже существует!"));
    EXPECT_EQ(errorOf([&] { (void)table.columnIndex("name", QJsonValue::Bool); }),
              QString::fromUtf8("Столбец \"name\" c типом \"Bool\" не найден в таблице!"));

    // The table has two columns, String and Double. One value and three values fail with the same
    // code, and the right count with "1" in the Double column fails with another.
    EXPECT_EQ(errorOf([&] { table.addRow({"x"}); }), "ERROR 0xF547A457");
    EXPECT_EQ(errorOf([&] { table.addRow({"x", 1, 2}); }), "ERROR 0xF547A457");
    EXPECT_EQ(errorOf([&] { table.addRow({"x", "1"}); }), "ERROR 0xF547A458");
    EXPECT_EQ(table.rowCount(), 0) << "a refused row is not kept";

    table.addRow({"x", 1});
    // Stored rows have one cell per column, so the columns are fixed once the first row is in.
    EXPECT_EQ(errorOf([&] { table.addColumn("late", QJsonValue::Bool); }),
              QString::fromUtf8("Нельзя добавить новый столбец в непустую таблицу!"));
    EXPECT_EQ(errorOf([&] { (void)table.row(1); }), "ERROR 0xFA547894");
    EXPECT_EQ(errorOf([&] { (void)table.row(-1); }), "ERROR 0xFA547894");
    // The row has two cells, so 2 is the first index past the end.
    EXPECT_EQ(errorOf([&] { (void)JsonTableSaver::cell(table.row(0), 2); }), "ERROR 0xF547A423");
    EXPECT_EQ(errorOf([&] { (void)JsonTableSaver::cell(table.row(0), -1); }), "ERROR 0xF547A423");

    JsonTableSaver nullColumn;
    // Null passes as a column type when the column is added; the error comes only when the table
    // is written.
    nullColumn.addColumn("nothing", QJsonValue::Null);
    EXPECT_EQ(errorOf([&] { (void)nullColumn.toJson(); }), "ERROR 0xAA547894");
}

TEST(JsonTableSaver, DamagedTablesLogTheirCodeAndShowOneMessage)
{
    const struct
    {
        const char* json;
        const char* logged;
    } cases[] = {
        {R"({"rows":[]})", "ERROR 0xFD47C450"},
        {R"({"columns":{},"rows":[]})", "ERROR 0xFD47C451"},
        {R"({"columns":[{"type":"String"}],"rows":[]})", "ERROR 0xFD47C452"},
        {R"({"columns":[{"name":"","type":"String"}],"rows":[]})", "ERROR 0xFD47C452"},
        {R"({"columns":[7],"rows":[]})", "ERROR 0xFD47C452"},
        {R"({"columns":[{"name":"a","type":"String"}]})", "ERROR 0xFD47C780"},
        {R"({"columns":[{"name":"a","type":"String"}],"rows":"x"})", "ERROR 0xFD47C781"},
        {R"({"columns":[{"name":"a","type":"String"}],"rows":[{"a":1}]})", "ERROR 0xFD47C782"},
        {R"({"columns":[{"name":"a","type":"String"}],"rows":[["x","y"]]})", "ERROR 0xFD47C783"},
        {R"({"columns":[{"name":"a","type":"String"}],"rows":[[]]})", "ERROR 0xFD47C783"},
        {R"({"columns":[{"name":"a","type":"String"}],"rows":[["x"],[1]]})", "ERROR 0xFD47C784 t1=2 t2=3"},
    };
    // In the last case t1 is the type found and t2 the type of the column, as QJsonValue numbers:
    // the second row holds 1, a Double (2), where a String (3) is declared. Its first row is good,
    // so rows already read must be discarded too.
    for (const auto& c : cases) {
        JsonTableSaver table;
        // Starts from a filled table, so the checks after the failure also show that the earlier
        // contents are gone.
        table.addColumn("old", QJsonValue::Bool);
        table.addRow({true});
        LogCapture log;
        EXPECT_EQ(errorOf([&] { table.fromJson(parse(c.json)); }), kDamaged) << c.json;
        EXPECT_EQ(log.warnings(), QStringList{c.logged}) << c.json;
        EXPECT_EQ(table.rowCount(), 0) << c.json;
        EXPECT_EQ(errorOf([&] { (void)table.columnIndex("a", QJsonValue::String); }),
                  QString::fromUtf8("Столбец \"a\" c типом \"String\" не найден в таблице!"))
            << "no half-read columns remain: " << c.json;
    }

    for (const char* json : {R"({"columns":[{"name":"a","type":"Integer"}],"rows":[]})",
                             R"({"columns":[{"name":"a"}],"rows":[]})"}) {
        JsonTableSaver table;
        // An unknown or absent type name surfaces as its own code, unlike the damage above, which
        // is shown as kDamaged.
        EXPECT_EQ(errorOf([&] { table.fromJson(parse(json)); }), "ERROR 0xAA547895") << json;
    }
}

TEST(JsonTableSaver, ReaderTextsGoThroughTheApplicationTranslator)
{
    TableTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    JsonTableSaver table;
    table.addColumn("a", QJsonValue::String);
    // The texts are collected while the translator is installed and compared after its removal, so
    // a failed comparison cannot leave it in place for other tests.
    const QString duplicate = errorOf([&] { table.addColumn("a", QJsonValue::String); });
    const QString missing = errorOf([&] { (void)table.columnIndex("b", QJsonValue::Bool); });
    // The row is there only to make the next addColumn fail.
    table.addRow({"x"});
    const QString late = errorOf([&] { table.addColumn("c", QJsonValue::Bool); });
    QString damaged;
    {
        LogCapture log;
        damaged = errorOf([&] { table.fromJson(parse(R"({"rows":[]})")); });
    }
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(duplicate, QString::fromUtf8("EN Столбец \"a\" c типом \"String\" уже существует!"));
    EXPECT_EQ(missing, QString::fromUtf8("EN Столбец \"b\" c типом \"Bool\" не найден в таблице!"));
    EXPECT_EQ(late, QString::fromUtf8("EN Нельзя добавить новый столбец в непустую таблицу!"));
    EXPECT_EQ(damaged, "EN " + kDamaged);
}
