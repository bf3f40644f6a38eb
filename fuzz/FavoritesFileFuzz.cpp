// Reads arbitrary bytes as a favorites exchange file, as the importer reads
// a file from elsewhere. A read either gives records or fails with one of
// the reader's own messages (any other exception escapes and ends the run as
// a finding). Records that read are written, and the written bytes read back
// to equal records and write again to the same bytes.
#include "favorites/FavoritesImportData.h"

#include "core/Exception.h"

#include "fuzz/FuzzSupport.h"

#include <QString>

#include <cstdint>

namespace {

// The beginnings of every message a file can earn (untranslated).
const char* const kMessages[] = {
    "Не удалось распарсить файл \"",
    "Неверный формат файла избранного",
    "Таблица в JSON файле повреждена!",
    "Столбец \"",
    "ERROR 0xAA547895",
};

bool readersMessage(const QString& message)
{
    for (const char* known : kMessages) {
        if (message.startsWith(QString::fromUtf8(known)))
            return true;
    }
    return false;
}

bool samePosition(const SelectedPosition& a, const SelectedPosition& b)
{
    return a.sectionSlug() == b.sectionSlug() && a.offset() == b.offset() && a.sectionCode() == b.sectionCode() &&
           a.sectionIndex() == b.sectionIndex();
}

bool sameRecords(const FavoritesImportData& a, const FavoritesImportData& b)
{
    if (a.folders.size() != b.folders.size() || a.favorites.size() != b.favorites.size())
        return false;
    for (std::size_t i = 0; i < a.folders.size(); ++i) {
        const FavoriteFolder& x = *a.folders[i];
        const FavoriteFolder& y = *b.folders[i];
        if (x.uuid() != y.uuid() || x.parentUuid() != y.parentUuid() || x.name() != y.name() ||
            x.timeOfChange() != y.timeOfChange())
            return false;
    }
    for (std::size_t i = 0; i < a.favorites.size(); ++i) {
        const Favorite& x = *a.favorites[i];
        const Favorite& y = *b.favorites[i];
        if (x.uuid() != y.uuid() || x.catalogUuid() != y.catalogUuid() || x.bookId() != y.bookId() ||
            x.language() != y.language() || !samePosition(x.startSelectedPosition(), y.startSelectedPosition()) ||
            !samePosition(x.endSelectedPosition(), y.endSelectedPosition()) || x.title() != y.title() ||
            x.note() != y.note() || x.favoriteText() != y.favoriteText() || x.timeOfChange() != y.timeOfChange())
            return false;
    }
    return true;
}

} // namespace

// Qt 5.15's JSON parser leaks the value of a repeated key that holds an array
// or an object: allocations made inside Qt are not this target's to report.
// Our records, allocated from our own frames, are still checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString name = QStringLiteral("fuzz.tlxf");
    std::shared_ptr<FavoritesImportData> first;
    try {
        first = FavoritesImportData::fromJson(bytes, name);
    } catch (const Exception& e) {
        fuzz::check(readersMessage(e.message()));
        return 0;
    }
    const QByteArray written = first->toJson();
    const std::shared_ptr<FavoritesImportData> second = FavoritesImportData::fromJson(written, name);
    fuzz::check(sameRecords(*first, *second));
    fuzz::check(second->toJson() == written);
    return 0;
}
