#include "models/CatalogSectionPositions.h"

#include "core/BookRecords.h"
#include "database/TarnolixDB.h"
#include "models/CatalogCategoriesModel.h"

#include <QHash>

#include <functional>
#include <vector>

SectionsCatalogPositions catalogSectionPositions(const std::shared_ptr<TarnolixDB>& db,
                                                 TarnolixConstants::Language language)
{
    CatalogCategoriesModel model(db, nullptr);
    model.setLanguage(language);
    model.reload(false);
    SectionsCatalogPositions positions;
    int position = 0;

    // One book's sections, read in book order and grouped by parent: each
    // group keeps that order, the order the catalogue lists a level in.
    const auto walkBook = [&](int bookId) {
        QHash<QString, std::vector<QString>> children;
        for (const auto& section : db->selectBookSections(bookId, language))
            children[section->parentCode].push_back(section->code);
        // Codes are unique in the library: from the top, a level is reached once.
        const std::function<void(const QString&)> walkLevel = [&](const QString& parentCode) {
            const auto level = children.constFind(parentCode);
            if (level == children.constEnd())
                return;
            for (const QString& code : level.value()) {
                positions.insert(code, position++);
                walkLevel(code);
            }
        };
        walkLevel(QString());
    };

    // A read that fails on this thread is rethrown by the model.
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int rows = model.rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            const int type = model.data(index, CatalogModelBase::TypeRole).toInt();
            if (type == TarnolixConstants::Book)
                walkBook(model.data(index, CatalogModelBase::BookIdRole).toInt());
            else if (type == TarnolixConstants::Category && model.hasChildren(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    return positions;
}
