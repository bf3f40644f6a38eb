#pragma once
// The catalogue tests' library with favorites and folders (Russian):
//   folders: "river, stone" (top) with "Вложенная" inside, "Писания" (top)
//   favorites, in the order stored (newest last):
//     first  book 101, starts in 101.1.1, in "river, stone", title "Первое"
//     second book 101, starts in 101.2.1, top level, note "Ríver — Stóne!"
//     third  book 102, starts in 102.1, in "Писания", quoted text only
//     fourth book 101, starts in 101.1.1, in "river, stone"

#include "tests/models/CatalogLibrary.h"

#include <QUuid>

#include <map>
#include <optional>

namespace tarnolix::test {

class FavoritesLibrary : public CatalogLibrary
{
protected:
    void SetUp() override
    {
        CatalogLibrary::SetUp();
        // Readable paths show section titles.
        db->execSql(QStringLiteral("UPDATE BookSections2 SET title = 'Стих ' || code"));
        river = folder(u"river, stone", {});
        nested = folder(u"Вложенная", river);
        writings = folder(u"Писания", {});
        favorite("first", 101, QStringLiteral("101.1.1"), river, QStringLiteral("Первое"), std::nullopt,
                 QStringLiteral("Текст первого"));
        favorite("second", 101, QStringLiteral("101.2.1"), {}, std::nullopt, QStringLiteral("Ríver — Stóne!"),
                 QStringLiteral("Текст второго"));
        favorite("third", 102, QStringLiteral("102.1"), writings, std::nullopt, std::nullopt,
                 QStringLiteral("Текст третьего"));
        favorite("fourth", 101, QStringLiteral("101.1.1"), river, QStringLiteral("Четвёртое"),
                 QStringLiteral("Заметка"), QStringLiteral("Текст четвёртого"));
    }

    QUuid folder(const char16_t* name, const QUuid& parent)
    {
        FavoriteFolder record;
        record.setUuid(QUuid::createUuid());
        record.setParentUuid(parent);
        record.setName(QString::fromUtf16(name));
        record.setTimeOfChange(1700000000000);
        db->insertFavoriteFolder(record);
        names[record.uuid()] = record.name();
        return record.uuid();
    }

    std::shared_ptr<Favorite> favorite(const char* label, int bookId, const QString& startCode, const QUuid& folder,
                                       std::optional<QString> title, std::optional<QString> note,
                                       std::optional<QString> text)
    {
        auto f = std::make_shared<Favorite>();
        f->setUuid(QUuid::createUuid());
        f->setCatalogUuid(folder);
        f->setBookId(bookId);
        f->setLanguage(kRu);
        f->startSelectedPosition().setSectionCode(startCode);
        f->startSelectedPosition().setSectionSlug(startCode);
        f->startSelectedPosition().setSectionIndex(1);
        f->startSelectedPosition().setOffset(0);
        f->endSelectedPosition().setSectionCode(startCode);
        f->endSelectedPosition().setSectionSlug(startCode);
        f->endSelectedPosition().setSectionIndex(1);
        f->endSelectedPosition().setOffset(5);
        f->setTitle(title);
        f->setNote(note);
        f->setFavoriteText(text);
        f->setTimeOfChange(1700000000000);
        db->insertFavorite(*f);
        labels[f->uuid()] = QString::fromLatin1(label);
        uuids[QString::fromLatin1(label)] = f->uuid();
        return f;
    }

    QUuid river;
    QUuid nested;
    QUuid writings;
    std::map<QUuid, QString> names;
    std::map<QUuid, QString> labels;
    std::map<QString, QUuid> uuids;
};

} // namespace tarnolix::test
