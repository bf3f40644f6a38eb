#include "models/CatalogCategoriesModel.h"
#include "models/CatalogSectionPositions.h"
#include "tests/models/CatalogLibrary.h"

#include <gtest/gtest.h>

#include <map>

using namespace tarnolix::test;
using M = CatalogModelBase;

namespace {

// What the catalogue's own tree gives, every node read: each section met
// takes the next number, the first number of a section met twice kept.
void numberSections(const QAbstractItemModel& model, const QModelIndex& parent, SectionsCatalogPositions& positions,
                    int& position)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.data(index, M::TypeRole).toInt() == TarnolixConstants::Section)
            positions.insert(model.data(index, M::IdRole).toString(), position++);
        numberSections(model, index, positions, position);
    }
}

using CatalogSectionPositionsTest = CatalogLibrary;

} // namespace

TEST_F(CatalogSectionPositionsTest, NumbersTheSectionsInTheOrderTheCatalogueShowsThem)
{
    // Listed in two categories, its sections stored out of their order.
    addBook(108, u"Пуранический сборник", std::vector<int>{12, 2}, 1,
            {section("108.2", "", 2, 5), section("108.1.1", "108.1", 1, 2), section("108.1", "", 1, 1),
             section("108.2.2", "108.2", 2, 8), section("108.2.1", "108.2", 1, 6)});
    db->reloadBooksExists();

    const SectionsCatalogPositions positions = catalogSectionPositions(db, kRu);

    CatalogCategoriesModel model(db, nullptr);
    model.setLanguage(kRu);
    model.reload(false);
    SectionsCatalogPositions expected;
    int position = 0;
    numberSections(model, {}, expected, position);
    EXPECT_EQ(positions, expected);

    // Пураны comes before the books of Писания; the book's second listing
    // under Философия keeps the first numbers.
    std::map<int, QString> order;
    for (auto it = positions.positions().cbegin(); it != positions.positions().cend(); ++it)
        order.emplace(it.value(), it.key());
    std::vector<QString> codes;
    for (const auto& [number, code] : order)
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<QString>{"108.1", "108.1.1", "108.2", "108.2.1", "108.2.2", "101.1", "101.1.1",
                                           "101.1.2", "101.2", "101.2.1"}));
    EXPECT_EQ(order.begin()->first, 0);
    EXPECT_EQ(positions.position(QStringLiteral("101.1")), 5);
    EXPECT_TRUE(services.errors.isEmpty());
}

// The walk reads each category's books without their annotations (long
// ones made it grow with every text of the library), and numbers a chain of
// sections as deep as a book may be long without a call per level.
TEST_F(CatalogSectionPositionsTest, ReadsNoAnnotationAndWalksADeepChainInOrder)
{
    const int depth = 100000;
    std::vector<std::shared_ptr<BookSection>> chain;
    for (int level = 0; level < depth; ++level) {
        const QByteArray code = "108." + QByteArray::number(level);
        const QByteArray parent = level == 0 ? QByteArray() : "108." + QByteArray::number(level - 1);
        chain.push_back(section(code.constData(), parent.constData(), level + 1, level + 1));
    }
    addBook(108, u"Цепь", 2, 1, std::move(chain));
    db->execSql(QStringLiteral("UPDATE BookInfo%1 SET annotation=?").arg(int(kRu)),
                QVariantList{QString(100000, QLatin1Char('a'))});
    db->reloadBooksExists();

    StatementCounter annotations(*db, "annotation");
    const SectionsCatalogPositions positions = catalogSectionPositions(db, kRu);
    EXPECT_EQ(annotations.count, 0);
    EXPECT_EQ(positions.size(), depth + 5);
    const int first = positions.position(QStringLiteral("108.0"));
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(positions.position(QStringLiteral("108.%1").arg(level)), first + level) << level;
    }
    EXPECT_EQ(positions.position(QStringLiteral("101.1")), 0);
}

TEST_F(CatalogSectionPositionsTest, AFailedReadThrows)
{
    hide("BookSections2");
    EXPECT_THROW(catalogSectionPositions(db, kRu), std::exception);
}
