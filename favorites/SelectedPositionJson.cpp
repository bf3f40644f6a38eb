/*
 * Converts a favorite's position to and from its JSON object; both directions share the same two
 * key names, so what one writes the other can read.
 */
#include "favorites/SelectedPositionJson.h"

#include "core/Exception.h"

#include <QCoreApplication>

namespace {

const QString kOffset = QStringLiteral("offset");
const QString kSectionSlug = QStringLiteral("sectionSlug");

} // namespace

QJsonObject selectedPositionToJson(const SelectedPosition& position)
{
    if (!position.sectionSlug())
        throw Exception("ERROR 0xC4876413");
    return QJsonObject{{kSectionSlug, *position.sectionSlug()}, {kOffset, position.offset()}};
}

void selectedPositionFromJson(const QJsonValue& value, SelectedPosition& position)
{
    // The exchange file's texts, also where the object comes from the server.
    if (!value.isObject())
        throw Exception(QCoreApplication::translate("FavoritesImportData", "Неверный формат файла избранного(0xF4512471)"));
    const QJsonObject object = value.toObject();
    // A missing or non-string slug also reads as empty, so the one test below refuses those cases
    // too.
    const QString slug = object.value(kSectionSlug).toString();
    if (slug.isEmpty())
        throw Exception(QCoreApplication::translate("FavoritesImportData", "Неверный формат файла избранного(0xF4512472)"));
    // Both refusals come before this point, so a failed read leaves `position` unchanged.
    position.setSectionSlug(slug);
    position.setOffset(object.value(kOffset).toInt());
}
