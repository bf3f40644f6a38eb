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
    // The walk needs each category's books in order, never their
    // annotations: read once per category a book is listed in, they made
    // the walk grow with every text of the library.
    model.setBookNamesOnly(true);
    model.reload(false);
    SectionsCatalogPositions positions;
    int position = 0;

    // One book's sections, read in book order and grouped by parent: each
    // group keeps that order, the order the catalogue lists a level in.
    // Depth first with a stack of its own: a chain of sections may be as
    // deep as the book is long. Codes are unique in a language's table, so
    // each section has one parent and no cycle is reachable from the top.
    const auto walkBook = [&](int bookId) {
        QHash<QString, std::vector<QString>> children;
        for (const auto& section : db->selectBookSections(bookId, language))
            children[section->parentCode].push_back(section->code);
        using Level = std::pair<const std::vector<QString>*, std::size_t>;
        std::vector<Level> stack;
        const auto enter = [&](const QString& parentCode) {
            const auto level = children.constFind(parentCode);
            if (level != children.constEnd())
                stack.emplace_back(&level.value(), 0);
        };
        enter(QString());
        while (!stack.empty()) {
            auto& [codes, next] = stack.back();
            if (next == codes->size()) {
                stack.pop_back();
                continue;
            }
            const QString& code = (*codes)[next++];
            positions.insert(code, position++);
            enter(code);
        }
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
