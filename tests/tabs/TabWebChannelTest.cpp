// The object the pages call back: footnotes, the converter call outside the
// converter page, the clipboard and the favorites relays, each reaching the
// application object.
#include "app/Tarnolix.h"
#include "tabs/TabStatus.h"
#include "tabs/TabWebChannel.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"
#include "tests/tabs/TabFakes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

namespace {

using namespace tarnolix::test;

// Two tables drive the check: accepted values must each produce one application message, refused
// ones must produce none and convert to 0. Numbers come as QVariant, so the same footnote may
// arrive as text, as an int or as a double.
TEST(TabWebChannel, ShowsAFootNoteOnlyForAWholePositiveNumber)
{
    TabStatus tab;
    TabWebChannel& channel = *tab.webChannel();
    QSignalSpy messages(&app(), &Tarnolix::message);

    // Blanks around the digits are tolerated, and a double passes when it has no fraction.
    // 2147483647.0 is the largest 32-bit int, the upper edge of what is accepted.
    const std::pair<QVariant, int> accepted[] = {{QStringLiteral("12"), 12}, {12, 12},
                                                 {12.0, 12}, {QStringLiteral(" 12 "), 12},
                                                 {QStringLiteral("7"), 7}, {2147483647.0, 2147483647}};
    for (const auto& [number, shown] : accepted) {
        SCOPED_TRACE(number.toString().toStdString());
        // The spy keeps adding up signals, so it is emptied to make row 0 belong to this value.
        messages.clear();
        channel.showFootNote(number, QStringLiteral("Текст примечания"));
        // A fatal check, because the next lines read row 0, which does not exist if no message
        // came.
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("Примечание №") + QString::number(shown));
        EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("Текст примечания"));
    }

    // The book's markup in a note comes as its text: nothing of it is rich text.
    messages.clear();
    // Tags vanish while their inner text stays, the image leaves nothing behind, and the entity is
    // decoded: "&amp; <img ...>далее" ends up as "& далее".
    channel.showFootNote(1, QStringLiteral("См. <i>Гиту</i> 2.47 &amp; <img src=\"http://127.0.0.1:9/x.png\">далее"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("См. Гиту 2.47 & далее"));

    messages.clear();
    // Refused for different reasons: 1.5 has a fraction, "12a" has a tail, true must not pass as
    // 1, 2147483648.0 is one past the int range and "99999999999" far past it. NaN, infinity and
    // an invalid QVariant have no whole value at all.
    const QVariant refused[] = {QVariant(0), QVariant(-1), QVariant(1.5), QVariant(QStringLiteral("12a")),
                                QVariant(true), QVariant(QString()), QVariant(QStringLiteral("")),
                                QVariant(QStringLiteral("0")), QVariant(QStringLiteral("-1")),
                                QVariant(QStringLiteral("99999999999")), QVariant(2147483648.0),
                                QVariant(std::numeric_limits<double>::quiet_NaN()),
                                QVariant(std::numeric_limits<double>::infinity()), QVariant()};
    for (const QVariant& number : refused) {
        SCOPED_TRACE(number.toString().toStdString());
        channel.showFootNote(number, QStringLiteral("x"));
        // Zero can serve as the "refused" result because zero itself is not an accepted footnote
        // number.
        EXPECT_EQ(TabWebChannel::footNoteNumber(number), 0);
    }
    // The spy was cleared before the loop and not inside it, so this one check covers every
    // refused value.
    EXPECT_EQ(messages.count(), 0);
}

// Outside the converter page the call must return an empty string and raise exactly one
// application error, with an empty first argument and the code in the second. A book page, a
// search page and no page at all are tried.
TEST(TabWebChannel, ConvertsNowhereButOnTheConverterPage)
{
    TabStatus tab;
    TabWebChannel& channel = *tab.webChannel();
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    FakePage book(UrlCreator::OpenBook);
    FakeSearchPage results(UrlCreator::FTSearch);

    // The casts give the braced list a single element type, which the loop needs to deduce it. The
    // null pointer comes last, so the tab no longer points at the two local pages when they are
    // destroyed ahead of it.
    for (PageStatus* page : {static_cast<PageStatus*>(&book), static_cast<PageStatus*>(&results),
                             static_cast<PageStatus*>(nullptr)}) {
        tab.setPageStatus(page);
        errors.clear();
        EXPECT_EQ(channel.convertText(QStringLiteral("kṛṣṇa"), QStringLiteral("4"), QStringLiteral("5"), false),
                  QString());
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), QString());
        EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("ERROR 0x58578221"));
        // None of these three states may report favorites in an opened book, the missing page
        // included.
        EXPECT_FALSE(channel.isExistsFovoritesInOpenedBook());
    }
}

// Checks both directions: a write through the channel's property reaches the system clipboard, and
// a change made past the channel is signalled and readable through it.
TEST(TabWebChannel, WritesAndFollowsTheSystemClipboard)
{
    TabStatus tab;
    TabWebChannel& channel = *tab.webChannel();
    QSignalSpy changed(&channel, &TabWebChannel::clipboardTextChanged);

    // Set by name, so the write passes through the Qt property system and not a direct C++ call.
    channel.setProperty("clipboardText", QStringLiteral("अग्नि agni"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("अग्नि agni"));
    EXPECT_TRUE(waitUntil([&] { return changed.count() > 0; }, 2000));

    // Without this the signal from the channel's own write would satisfy the second wait at once.
    changed.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    EXPECT_TRUE(waitUntil([&] { return changed.count() > 0; }, 2000));
    EXPECT_EQ(channel.clipboardText(), QStringLiteral("from elsewhere"));
    EXPECT_EQ(channel.property("tabId").toInt(), tab.id());
}

// Each channel call must emit the application signal once, with the same argument where there is
// one, and leave a debug line.
TEST(TabWebChannel, RelaysEveryFavoritesClickToTheApplication)
{
    TabStatus tab;
    TabWebChannel& channel = *tab.webChannel();
    const QString uuid = QStringLiteral("6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11");
    // The spies watch signals of different types, so each case carries a factory that builds its
    // own. An invalid argument means there is nothing to compare.
    struct Case
    {
        const char* log;
        std::function<void()> click;
        std::function<QSignalSpy*()> spy;
        QVariant argument;
    };
    const Case cases[] = {
        {"favoriteMessageButtonClicked: favoriteUuid=", [&] { channel.favoriteMessageButtonClicked(uuid); },
         [] { return new QSignalSpy(&app(), &Tarnolix::favoriteMessageButtonClicked); }, uuid},
        {"favoriteFolderMenuClicked: favoriteFolderUuid=", [&] { channel.favoriteFolderMenuClicked(uuid); },
         [] { return new QSignalSpy(&app(), &Tarnolix::favoriteFolderMenuClicked); }, uuid},
        {"favoriteBookMenuClicked: bookId=77", [&] { channel.favoriteBookMenuClicked(77); },
         [] { return new QSignalSpy(&app(), &Tarnolix::favoriteBookMenuClicked); }, 77},
        {"favoriteItemMenuClicked: favoriteUuid=", [&] { channel.favoriteItemMenuClicked(uuid); },
         [] { return new QSignalSpy(&app(), &Tarnolix::favoriteItemMenuClicked); }, uuid},
        {"favoriteExportClicked", [&] { channel.favoriteExportClicked(); },
         [] { return new QSignalSpy(&app(), &Tarnolix::favoriteExportClicked); }, QVariant()},
        {"favoriteImportClicked", [&] { channel.favoriteImportClicked(); },
         [] { return new QSignalSpy(&app(), &Tarnolix::favoriteImportClicked); }, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        // The factory returns a bare new object, which this pointer owns for one round. It has to
        // exist before the click, as a spy records only what is emitted after its construction.
        const std::unique_ptr<QSignalSpy> spy(c.spy());
        MessageLog log;
        c.click();
        ASSERT_EQ(spy->count(), 1);
        if (c.argument.isValid()) {
            EXPECT_EQ(spy->at(0).at(0), c.argument);
        }
        EXPECT_TRUE(log.contains(QtDebugMsg, QString::fromLatin1(c.log)));
    }
}

} // namespace
