/*
 * Keeps a table of typed columns and JSON rows in memory, filled row by row or loaded from a JSON
 * object, and turns it back into such an object. Columns have to be added before the first row,
 * since each row is checked against them by position. A reader finds a column once with
 * columnIndex and then passes that index to cell for each row it fetches. Saving and loading share
 * one list of type names, and loading applies the same cellFits rule as addRow.
 */
#include "core/JsonTableSaver.h"

#include "core/Exception.h"

#include <QCoreApplication>
#include <QVector>

#include <utility>

// Cell i of every row belongs to columns[i], and every row has as many cells as there are columns.
struct JsonTableSaver::Private
{
    struct Column
    {
        QJsonValue::Type type;
        QString name;
    };
    QVector<Column> columns;
    QJsonArray rows;
};

namespace {

struct TypeName
{
    QJsonValue::Type type;
    const char* name;
};

// These names are stored in saved tables, so changing one makes existing tables unreadable. Null
// and Undefined have no entry, so toJson throws for a column of such a type.
constexpr TypeName kTypeNames[] = {
    {QJsonValue::Bool, "Bool"},
    {QJsonValue::Double, "Double"},
    {QJsonValue::String, "String"},
    {QJsonValue::Array, "Array"},
    {QJsonValue::Object, "Object"},
};

// Empty for a type that has no name in a saved table.
QString typeName(QJsonValue::Type type)
{
    for (const TypeName& t : kTypeNames) {
        if (t.type == type)
            return QString::fromLatin1(t.name);
    }
    return {};
}

// Matches case-sensitively; `type` stays untouched when the name is unknown.
bool typeFromName(const QString& name, QJsonValue::Type& type)
{
    for (const TypeName& t : kTypeNames) {
        if (name == QLatin1String(t.name)) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// The application's context, where the translation files keep these texts;
// marked where they stand (QT_TRANSLATE_NOOP3) for lupdate.
struct SourceText
{
    const char* source;
    const char* disambiguation;
};
QString translatedText(const SourceText& text)
{
    return QCoreApplication::translate("QCoreApplication", text.source, text.disambiguation);
}

// Only the source texts are kept here; translatedText looks them up when an error is thrown, by
// which time a translator may be installed.
const SourceText kDamaged =
    QT_TRANSLATE_NOOP3("QCoreApplication", "Таблица в JSON файле повреждена!", "JsonTableSaver");
const SourceText kColumnExists =
    QT_TRANSLATE_NOOP3("QCoreApplication", "Столбец \"%1\" c типом \"%2\" уже существует!", "JsonTableSaver");
const SourceText kTableNotEmpty =
    QT_TRANSLATE_NOOP3("QCoreApplication", "Нельзя добавить новый столбец в непустую таблицу!", "JsonTableSaver");
const SourceText kColumnMissing =
    QT_TRANSLATE_NOOP3("QCoreApplication", "Столбец \"%1\" c типом \"%2\" не найден в таблице!", "JsonTableSaver");

[[noreturn]] void throwDamaged(const char* code)
{
    qWarning("%s", code);
    throw Exception(translatedText(kDamaged));
}

// Null fits every column; otherwise the types must be equal, with no conversion: the text "5" does
// not fit a Double column.
bool cellFits(const QJsonValue& cell, QJsonValue::Type columnType)
{
    return cell.isNull() || cell.type() == columnType;
}

} // namespace

JsonTableSaver::JsonTableSaver()
    : d(std::make_unique<Private>())
{
}

JsonTableSaver::JsonTableSaver(const QJsonObject& json)
    : JsonTableSaver()
{
    fromJson(json);
}

JsonTableSaver::~JsonTableSaver() = default;

void JsonTableSaver::addColumn(const QString& name, QJsonValue::Type type)
{
    if (name.isEmpty())
        throw Exception("JsonTableSaver::addColumn: name.isEmpty()");
    // Both parts count: "id" as Double and "id" as String may stand side by side.
    for (const Private::Column& c : qAsConst(d->columns)) {
        if (c.type == type && c.name == name)
            throw Exception(translatedText(kColumnExists).arg(name, typeName(type)));
    }
    // Rows already held would be one cell short of the new column count.
    if (!d->rows.isEmpty())
        throw Exception(translatedText(kTableNotEmpty));
    d->columns.append({type, name});
}

void JsonTableSaver::addRow(const QJsonArray& row)
{
    if (row.size() != d->columns.size())
        throw Exception("ERROR 0xF547A457");
    // The whole row is checked before the append, so a refused row leaves the table as it was.
    for (int i = 0; i < row.size(); ++i) {
        if (!cellFits(row.at(i), d->columns.at(i).type))
            throw Exception("ERROR 0xF547A458");
    }
    d->rows.append(row);
}

int JsonTableSaver::rowCount() const
{
    return d->rows.size();
}

QJsonArray JsonTableSaver::row(int index) const
{
    if (index < 0 || index >= d->rows.size())
        throw Exception("ERROR 0xFA547894");
    return d->rows.at(index).toArray();
}

// The type is part of the search, so a column held with another type counts as missing; there is
// no -1 result to test for.
int JsonTableSaver::columnIndex(const QString& name, QJsonValue::Type type) const
{
    for (int i = 0; i < d->columns.size(); ++i) {
        if (d->columns.at(i).type == type && d->columns.at(i).name == name)
            return i;
    }
    throw Exception(translatedText(kColumnMissing).arg(name, typeName(type)));
}

QJsonValue JsonTableSaver::cell(const QJsonArray& row, int columnIndex)
{
    if (columnIndex < 0 || columnIndex >= row.size())
        throw Exception("ERROR 0xF547A423");
    return row.at(columnIndex);
}

QJsonObject JsonTableSaver::toJson() const
{
    QJsonArray columns;
    for (const Private::Column& c : qAsConst(d->columns)) {
        const QString type = typeName(c.type);
        if (type.isEmpty())
            throw Exception("ERROR 0xAA547894");
        columns.append(QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), type}});
    }
    return QJsonObject{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), d->rows}};
}

void JsonTableSaver::fromJson(const QJsonObject& json)
{
    // Built aside and taken over whole, so a damaged table leaves no half-read
    // columns behind.
    d = std::make_unique<Private>();
    auto loaded = std::make_unique<Private>();

    const auto columns = json.constFind(QLatin1String("columns"));
    if (columns == json.constEnd())
        throwDamaged("ERROR 0xFD47C450");
    if (!columns->isArray())
        throwDamaged("ERROR 0xFD47C451");
    for (const QJsonValue& value : columns->toArray()) {
        // A value that is no object gives an empty one here, and so fails the name test below.
        const QJsonObject column = value.toObject();
        const QString name = column.value(QLatin1String("name")).toString();
        if (name.isEmpty())
            throwDamaged("ERROR 0xFD47C452");
        QJsonValue::Type type = QJsonValue::Undefined;
        if (!typeFromName(column.value(QLatin1String("type")).toString(), type))
            throw Exception("ERROR 0xAA547895");
        loaded->columns.append({type, name});
    }

    const auto rows = json.constFind(QLatin1String("rows"));
    if (rows == json.constEnd())
        throwDamaged("ERROR 0xFD47C780");
    if (!rows->isArray())
        throwDamaged("ERROR 0xFD47C781");
    loaded->rows = rows->toArray();
    for (const QJsonValue& value : qAsConst(loaded->rows)) {
        if (!value.isArray())
            throwDamaged("ERROR 0xFD47C782");
        const QJsonArray row = value.toArray();
        // Has to come before the cell loop, which uses the same i for the row and the columns.
        if (row.size() != loaded->columns.size())
            throwDamaged("ERROR 0xFD47C783");
        for (int i = 0; i < row.size(); ++i) {
            const QJsonValue::Type columnType = loaded->columns.at(i).type;
            if (!cellFits(row.at(i), columnType)) {
                qWarning("ERROR 0xFD47C784 t1=%d t2=%d", static_cast<int>(row.at(i).type()),
                         static_cast<int>(columnType));
                throw Exception(translatedText(kDamaged));
            }
        }
    }
    // Reached only when every column and cell has passed; until then the table is empty, as d was
    // reset at the start.
    d = std::move(loaded);
}
