// The dialog windows: how they close and what they raise, where they show,
// the question and input dialogs' keys, and the settings dialogs.
#include "tests/support/WindowTest.h"

#include "core/Settings.h"
#include "core/TranslatorMngr.h"
#include "tests/support/MessageLog.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tarnolix::test;

namespace {

// A root window of the program's base with `body` inside.
QByteArray rootWith(const char* body)
{
    // The first literal stops inside an open import string, so the fixture folder's URL is spliced
    // between its quotes and the second literal closes them. The body goes before the root's
    // closing brace, so it may hold child objects as well as properties. The centring test
    // computes with the position and size written here, so the two must change together.
    return QByteArray(R"(
import QtQuick 2.15
import Tarnolix 1.0
import "qrc:/"
import "qrc:/dialog"
import ")") + fixtureUrl(QString()).toString().toUtf8() + QByteArray(R"("
TarnolixWindow {
    id: root
    x: 100; y: 80; width: 900; height: 640
    color: Constants.blackBackground
)") + body + "\n}\n";
}

// Each test hands its own QML to openWith() and then finds the objects by objectName, so the names
// in a snippet must match the ones looked up in C++.
class DialogsTest : public WindowTest
{
protected:
    // Replaces whatever m_window held, so windows and items found earlier must be looked up again
    // after a second call. It returns false if the QML fails to load or show, and otherwise waits
    // until the window is active, because the focus and key checks that follow depend on that.
    bool openWith(const char* body)
    {
        m_window = std::make_unique<QmlWindow>();
        if (!m_window->loadData(rootWith(body)) || !m_window->show())
            return false;
        return QTest::qWaitForWindowActive(m_window->window());
    }
    // The search is recursive and gives null when no window has that objectName. The result
    // belongs to the QML tree and must not be deleted by the caller.
    QQuickWindow* dialog(const char* name) const
    {
        return m_window->window()->findChild<QQuickWindow*>(QString::fromLatin1(name));
    }
};

TEST_F(DialogsTest, ClosingRaisesRejectedOnceAndAcceptRaisesOnlyAccepted)
{
    ASSERT_TRUE(openWith(R"(
    VDialog {
        id: dialog
        objectName: "dialog"
        width: 300; height: 200
        property int acceptedCount: 0
        property int rejectedCount: 0
        onAccepted: acceptedCount++
        onRejected: rejectedCount++
    })"));
    QQuickWindow* dialog = this->dialog("dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->modality(), Qt::ApplicationModal);
    // The last two columns are how often each signal must be raised in one round of opening and
    // closing. In every row one of them is 0, which catches a dialog that raises both.
    const struct
    {
        const char* how;
        int accepted;
        int rejected;
    } cases[] = {{"close", 0, 1}, {"accept", 1, 0}, {"reject", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // One dialog object serves all three rows, so the counts of the row before have to be
        // cleared before it opens again.
        dialog->setProperty("acceptedCount", 0);
        dialog->setProperty("rejectedCount", 0);
        QMetaObject::invokeMethod(dialog, "open");
        ASSERT_TRUE(shown(dialog));
        // Centred on the root window.
        EXPECT_EQ(dialog->x(), 100 + (900 - 300) / 2);
        // With the root at 100, 80 and 900 by 640 in size, a 300 by 200 dialog belongs at x = 100
        // + 300 = 400 and y = 80 + 220 = 300.
        EXPECT_EQ(dialog->y(), 80 + (640 - 200) / 2);
        // The QByteArray compares the text, where two plain char pointers would compare addresses.
        // Any other row's name is invoked as a method of the dialog, so it must be spelled exactly
        // as in QML.
        if (QByteArray(c.how) == "close")
            dialog->close(); // as the window's own close button does
        else
            QMetaObject::invokeMethod(dialog, c.how);
        // Read without waiting: all three ways have to hide the dialog and raise their signal
        // before the call returns.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->property("acceptedCount").toInt(), c.accepted);
        EXPECT_EQ(dialog->property("rejectedCount").toInt(), c.rejected);
    }
}

TEST_F(DialogsTest, ADialogWithoutASizeIsNotCentredAndSaysSo)
{
    ASSERT_TRUE(openWith(R"(VDialog { objectName: "dialog"; width: 0; height: 0; x: 7; y: 9 })"));
    // The log has to exist before open() is invoked, since the warning is written during that
    // call.
    MessageLog log;
    QQuickWindow* dialog = this->dialog("dialog");
    QMetaObject::invokeMethod(dialog, "open");
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Width or height is null")));
    // Takes the dialog down again, so that no application-modal window is left over when the test
    // ends.
    QMetaObject::invokeMethod(dialog, "reject");
}

// Escape answers with the reject handler, Return and Enter with the accept handler.
TEST_F(DialogsTest, TheQuestionAnswersByKeysAndButtons)
{
    ASSERT_TRUE(openWith(R"(
    QuestionDlg {
        id: question
        objectName: "question"
        text: "Удалить закладку?"
        message: "Её заметка тоже будет удалена."
        btnRejectText: "Оставить"
        btnAcceptText: "Удалить"
        property var answers: []
        rejectHandler: function() { answers = answers.concat(["reject"]) }
        acceptHandler: function() { answers = answers.concat(["accept"]) }
    })"));
    QQuickWindow* question = dialog("question");
    QMetaObject::invokeMethod(question, "open");
    ASSERT_TRUE(shown(question));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(question->minimumSize(), question->maximumSize()) << "as large as its content";
    EXPECT_GE(question->width(), int(2 * 60));
    EXPECT_FALSE(screenshotOf(question, QStringLiteral("window-question")).isEmpty());
    QQuickItem* content = itemIn(question, QStringLiteral("questionContent"));
    // Key events sent to a window go to its active focus item, so the first Escape could be lost
    // if it were sent before the content has the focus.
    ASSERT_TRUE(settle([&] { return content->hasActiveFocus(); })) << "the content holds the focus";
    // All five answers go to one opening of the dialog. That works because this test's handlers
    // just record the answer and do not close the window. Return and Enter are separate key codes
    // in Qt, the second being the keypad's, so each is tried.
    QTest::keyClick(question, Qt::Key_Escape);
    QTest::keyClick(question, Qt::Key_Return);
    QTest::keyClick(question, Qt::Key_Enter);
    click(itemIn(question, QStringLiteral("rejectButton")));
    click(itemIn(question, QStringLiteral("acceptButton")));
    // The order is that of the input: Escape, Return, Enter, then the reject button and the accept
    // button. A key handled twice would show up as an extra entry.
    EXPECT_EQ(question->property("answers").toStringList(),
              (QStringList{"reject", "accept", "accept", "reject", "accept"}));
    EXPECT_TRUE(question->isVisible()) << "the handlers decide";
}

TEST_F(DialogsTest, TheInputDialogAcceptsOnlyAnAnswer)
{
    ASSERT_TRUE(openWith(R"(
    InputTextDialog {
        objectName: "input"
        message: "Название папки"
        property int acceptedCount: 0
        onAccepted: acceptedCount++
    })"));
    QQuickWindow* input = dialog("input");
    QMetaObject::invokeMethod(input, "open");
    ASSERT_TRUE(shown(input));
    QQuickItem* field = itemIn(input, QStringLiteral("inputField"));
    ASSERT_TRUE(settle([&] { return field->hasActiveFocus(); })) << "the field takes the focus";
    // The field starts empty, so the button is disabled, and the two keys sent next must not get
    // round that by accepting from the keyboard.
    EXPECT_FALSE(itemIn(input, QStringLiteral("acceptButton"))->isEnabled());
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClick(input, Qt::Key_Enter);
    EXPECT_TRUE(input->isVisible());
    EXPECT_EQ(input->property("acceptedCount").toInt(), 0);

    // A key click without modifiers types the lower-case letter, which is why the text expected at
    // the end is "a". One character is enough to enable the button.
    QTest::keyClick(input, Qt::Key_A);
    EXPECT_TRUE(itemIn(input, QStringLiteral("acceptButton"))->isEnabled());
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_FALSE(input->isVisible());
    EXPECT_EQ(input->property("acceptedCount").toInt(), 1);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("a"));
}

// The fading page switch: the old page fades out, the new one in; the page
// already shown or an index outside the stack starts nothing.
TEST_F(DialogsTest, TheFadingStackSwitchesOnlyToAnotherPage)
{
    ASSERT_TRUE(openWith(R"(
    StackLayoutAnimation {
        objectName: "stack"
        anchors.fill: parent
        // The first page's opacity when the stack switched away from it.
        property real oldOpacityAtSwitch: -1
        onCurrentIndexChanged: if (currentIndex === 1 && oldOpacityAtSwitch < 0) oldOpacityAtSwitch = children[0].opacity
        Rectangle { objectName: "page0"; color: "red" }
        Rectangle { objectName: "page1"; color: "blue" }
    })"));
    QQuickItem* stack = qml().find(QStringLiteral("stack"));
    QQuickItem* page1 = qml().find(QStringLiteral("page1"));
    MessageLog log;
    // Writing currentIndexAnimation requests a page, while currentIndex tells which page the stack
    // really shows. Page 0 is already shown, so this request must not start an animation.
    stack->setProperty("currentIndexAnimation", 0);
    EXPECT_FALSE(stack->property("animating").toBool());
    // The stack has two pages, so 0 and 1 are the valid indexes and 2 is the first one past the
    // end. The request is logged as critical and leaves currentIndex at 0.
    stack->setProperty("currentIndexAnimation", 2);
    EXPECT_FALSE(stack->property("animating").toBool());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("StackLayoutAnimation: Invalid index")));
    EXPECT_EQ(stack->property("currentIndex").toInt(), 0);

    stack->setProperty("currentIndexAnimation", 1);
    // The animation has to be running as soon as the property is written, or the wait below would
    // succeed at once without any fade having taken place.
    ASSERT_TRUE(stack->property("animating").toBool());
    EXPECT_EQ(stack->property("currentIndex").toInt(), 0) << "the switch waits for the fade";
    ASSERT_TRUE(settle([&] { return !stack->property("animating").toBool(); }));
    // Read at the switch itself, so a slow frame cannot hide the order.
    EXPECT_EQ(stack->property("oldOpacityAtSwitch").toReal(), 0.0) << "the old page fades out first";
    EXPECT_EQ(stack->property("currentIndex").toInt(), 1);
    EXPECT_EQ(page1->opacity(), 1.0);

    // Back while a switch runs: it stops, and the stack goes where it was last told.
    stack->setProperty("currentIndexAnimation", 0);
    // Waiting for the opacity of page 1 to drop below 1 proves that the fade is really under way.
    // Without it the next request could arrive before anything had changed, and the interruption
    // would go untested.
    ASSERT_TRUE(settle([&] { return stack->property("animating").toBool() && page1->opacity() < 1.0; }));
    stack->setProperty("currentIndexAnimation", 1);
    ASSERT_TRUE(settle([&] { return !stack->property("animating").toBool(); }));
    EXPECT_EQ(stack->property("currentIndex").toInt(), 1);
    // An interrupted fade must not leave the page half transparent, so the opacity has to be back
    // at exactly 1.
    EXPECT_EQ(page1->opacity(), 1.0);
}

// Adds to DialogsTest the opening of the settings dialog and access to its scale control. The
// static helpers take the dialog as a parameter and use what they look up without a null check, so
// pass them a dialog that openSettings() returned and the test has checked.
class SettingsDialogTest : public DialogsTest
{
protected:
    QQuickWindow* openSettings(const char* extra = "")
    {
        const QByteArray body = QByteArray("SettingsDlg { objectName: \"settings\"\n") + extra + "\n}";
        if (!openWith(body.constData()))
            return nullptr;
        QQuickWindow* settings = dialog("settings");
        QMetaObject::invokeMethod(settings, "init");
        QMetaObject::invokeMethod(settings, "show");
        return shown(settings) ? settings : nullptr;
    }
    // The objectName "value" is searched for below scaleControl and not in the whole window, so
    // another control using the same name cannot be picked up.
    static QString scaleText(QQuickWindow* settings)
    {
        return itemIn(settings, QStringLiteral("scaleControl"))->findChild<QQuickItem*>(QStringLiteral("value"))
            ->property("text").toString();
    }
    // A large scale makes the dialog scroll; the scale control is near its end.
    static void scrollToEnd(QQuickWindow* settings)
    {
        QObject* flickable = itemIn(settings, QStringLiteral("settingsScroll"))->property("contentItem").value<QObject*>();
        // The furthest scroll position is the content height less the visible height: content of
        // 900 in a view of 600 ends at 300. If the content fits, the difference is zero or
        // negative and qMax keeps the position at 0.
        const double end = flickable->property("contentHeight").toDouble() - flickable->property("height").toDouble();
        flickable->setProperty("contentY", qMax(0.0, end));
        // A fatal assertion returns from this void helper alone. The calling test still records
        // the failure but carries on with its next statement.
        ASSERT_TRUE(nextFrame(settings));
    }
    static QQuickItem* scaleButton(QQuickWindow* settings, const char* name)
    {
        return itemIn(settings, QStringLiteral("scaleControl"))->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
};

// The interface scale steps by 0.05 within 75% and 150%, and every window follows it.
TEST_F(SettingsDialogTest, TheScaleStepsWithinItsLimits)
{
    QQuickWindow* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(scaleText(settings), QStringLiteral("100%"));
    EXPECT_FALSE(screenshotOf(settings, QStringLiteral("window-settings")).isEmpty());
    const struct
    {
        const char* button;
        int clicks;
        const char* shown;
        double scale;
    } cases[] = {{"minusButton", 5, "75%", 0.75}, {"plusButton", 15, "150%", 1.5}, {"minusButton", 15, "75%", 0.75}};
    // The rows build on each other: 1.00 - 5 × 0.05 = 0.75, then 0.75 + 15 × 0.05 = 1.50, then
    // back down by 15 steps to 0.75. Reordering them or changing one click count breaks the rows
    // after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        for (int i = 0; i < c.clicks; ++i) {
            // Done before every click, because the previous one changed the scale and with it the
            // height of the content, which may have moved the button out of view.
            scrollToEnd(settings);
            QQuickItem* button = scaleButton(settings, c.button);
            // The button has to stay enabled for each counted click and be disabled right after
            // the last one, so together the two checks pin the limit to the exact step.
            ASSERT_TRUE(button->isEnabled()) << "click " << i;
            click(button);
            // The dialog rescales with the setting and lays out again.
            ASSERT_TRUE(nextFrame(settings));
        }
        EXPECT_EQ(scaleText(settings), QString::fromLatin1(c.shown));
        // An exact comparison of doubles: the stored scale may not carry a rounding remainder from
        // adding or subtracting 0.05 up to 15 times.
        EXPECT_EQ(app().settings()->defaultScale(), c.scale);
        EXPECT_FALSE(scaleButton(settings, c.button)->isEnabled());
    }
    EXPECT_EQ(window()->property("dp").toDouble(), 0.75) << "the root window follows";
}

// Toggling "Использовать OpenGL ES" away from its state asks for a restart;
// toggling back does not.
TEST_F(SettingsDialogTest, TheOpenGLESSwitchAsksForARestartOnce)
{
    // Fixes the starting state before the dialog is built, so that the first click is sure to
    // switch the setting on.
    app().settings()->setUseOpenGLES(false);
    QQuickWindow* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    QQuickWindow* other = openOtherSettings(settings);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(screenshotOf(other, QStringLiteral("window-settings-other")).isEmpty());
    // Created after both dialogs are open, so the count covers just what the clicks cause.
    QSignalSpy information(&app(), &Tarnolix::informationMessage);
    QQuickItem* box = itemIn(other, QStringLiteral("openGLESBox"));
    click(box);
    EXPECT_TRUE(app().settings()->useOpenGLES());
    // The notice raised by the first click is cleared away before the same box is clicked again.
    closeMessageBoxes();
    click(box);
    EXPECT_FALSE(app().settings()->useOpenGLES());
    // Counted after both clicks: the first, away from the starting state, gives one message, and
    // the second, back to it, adds none.
    EXPECT_EQ(information.count(), 1);
    EXPECT_EQ(information.value(0).value(1).toString(), QStringLiteral("Перезапустите программу для применения изменений"));

    // The other switches write their settings as well.
    const bool debugLogs = app().settings()->debugLogsEnabled();
    // The starting value is not known here, so the check is relative to it, and the second click
    // puts the setting back.
    click(itemIn(other, QStringLiteral("debugLogsBox")));
    EXPECT_EQ(app().settings()->debugLogsEnabled(), !debugLogs);
    click(itemIn(other, QStringLiteral("debugLogsBox")));
    closeMessageBoxes();
}

// "Другое" opens its dialog over the settings; Escape, sent where the
// reader's keys go (the active window), closes it and then the settings.
TEST_F(SettingsDialogTest, EscapeClosesTheOtherSettingsAndThenTheSettings)
{
    QQuickWindow* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    QQuickWindow* other = openOtherSettings(settings);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->transientParent(), settings);
    ASSERT_TRUE(shown(other));
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !other->isVisible(); }));
    EXPECT_TRUE(settings->isVisible());
    // The focus comes back some time after the inner dialog is hidden. A second Escape sent
    // earlier could have no focus window to go to, so the test waits and names the active window
    // if the wait fails.
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == settings; }))
        << "active: " << (QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->title()) : "none");
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    EXPECT_TRUE(settle([&] { return !settings->isVisible(); }));
}

// The program-update line against the program updater: its answers and a retry.
TEST_F(SettingsDialogTest, TheProgramUpdateButtonFollowsTheCheck)
{
    QQuickWindow* settings = openSettings(R"(
        autoUpdater: FakeAutoUpdater { objectName: "autoUpdater" }
        updateLoadDialogSource: ")" + fixtureUrl(QStringLiteral("FakeUpdateLoadDlg.qml")).toString().toUtf8() + "\"");
    ASSERT_NE(settings, nullptr);
    QObject* updater = settings->findChild<QObject*>(QStringLiteral("autoUpdater"));
    QQuickItem* button = itemIn(settings, QStringLiteral("programUpdateButton"));
    EXPECT_EQ(updater->property("checks").toInt(), 1) << "init() checks";
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Подождите..."));
    click(button);
    EXPECT_EQ(updater->property("checks").toInt(), 1) << "nothing while a check runs";

    // The call goes straight through to the button's handler, so the new text can be read on the
    // next line without waiting.
    QMetaObject::invokeMethod(updater, "errorCheckingUpdate");
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Ошибка"));
    click(button);
    EXPECT_EQ(updater->property("checks").toInt(), 2) << "a click checks again";
    QMetaObject::invokeMethod(updater, "notFindUpdate");
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Актуальная версия"));
    QMetaObject::invokeMethod(updater, "findValidUpdate", Q_ARG(QString, QStringLiteral("2.2.0")));
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Доступна версия 2.2.0"));
    // The answer follows the interface language both ways.
    app().translatorMngr()->setLanguage(TarnolixConstants::English);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Version available: 2.2.0"));
    // Puts Russian back, since the other texts expected in these tests are Russian.
    app().translatorMngr()->setLanguage(TarnolixConstants::Russian);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Доступна версия 2.2.0"));

    // With a new version a click opens the download dialog; rejecting it
    // unloads it, accepting it closes the settings too.
    QObject* loader = settings->findChild<QObject*>(QStringLiteral("updateLoadLoader"));
    click(button);
    // The loader's item is null until the dialog has been created, and the cast passes null on, so
    // the assertion below also catches a click that loaded nothing.
    QQuickWindow* download = qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>());
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->isVisible());
    EXPECT_EQ(download->property("loads").toInt(), 1);
    QMetaObject::invokeMethod(download, "reject");
    // Unloading destroys the dialog, so the old pointer must not be used after this wait; it is
    // fetched anew after the next click.
    ASSERT_TRUE(settle([&] { return loader->property("item").value<QObject*>() == nullptr; }));
    click(button);
    download = qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>());
    ASSERT_NE(download, nullptr);
    QMetaObject::invokeMethod(download, "accept");
    EXPECT_FALSE(settings->isVisible());
}

// The lines' own updaters: the program updater asks the stand-in's list
// (which offers 2.1.28), the library updater has no library open here.
TEST_F(SettingsDialogTest, TheUpdateLinesAskTheProgramsOwnUpdaters)
{
    ASSERT_NE(app().autoUpdater(), nullptr);
    QQuickWindow* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    QQuickItem* programButton = itemIn(settings, QStringLiteral("programUpdateButton"));
    EXPECT_TRUE(programButton->isVisible());
    // The answer from the list arrives asynchronously, so the text is polled and not read once.
    EXPECT_TRUE(settle([&] { return programButton->property("text").toString() == QStringLiteral("Доступна версия 2.1.28"); }));
    QQuickItem* databaseButton = itemIn(settings, QStringLiteral("databaseUpdateButton"));
    EXPECT_TRUE(databaseButton->isVisible());
    EXPECT_EQ(databaseButton->property("text").toString(), QStringLiteral("Ошибка"));
    EXPECT_EQ(itemIn(settings, QStringLiteral("programVersion"))->property("text").toString(),
              QStringLiteral("Версия программы: ") + app().sVersion());
    EXPECT_EQ(itemIn(settings, QStringLiteral("databaseVersion"))->property("text").toString(),
              QStringLiteral("База книг: загрузка не завершена"));
    // This test opens no account, so the access lines have to show the guest's values.
    EXPECT_EQ(itemIn(settings, QStringLiteral("accessLevel"))->property("text").toString(), QStringLiteral("Гость"));
    EXPECT_EQ(itemIn(settings, QStringLiteral("aiAccess"))->property("text").toString(), QStringLiteral("Нет доступа"));
}

} // namespace
