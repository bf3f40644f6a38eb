#pragma once
// The program's main window signed in to the stand-in once for the whole
// test program (the window is handed from test to test and signed out when
// the program ends), with the numbered books in the library, and the tab
// helpers the tests of a tab's menu, bar and panels share.

#include "tests/support/WindowTest.h"

#include "tabs/TabStatus.h"
#include "tests/tabs/NumberedBook.h"

#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace tarnolix::test {

class BookWindow : public WindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // What the library needs beyond the numbered books, inserted once.
    virtual void addToLibrary() {}

    QObject* tabs() const;
    QQuickItem* currentTab() const;
    TabStatus* tab() const;
    QQuickItem* view() const;
    QObject* content() const;

    // The script's answer in the current page.
    QVariant run(const QString& script);
    // Scripts neither queued nor running, no load, the page shown.
    bool idle() const;

    // A new tab that shows the new-tab page, then `path` (an address of the
    // scheme without the tab id); true once that page shows with `ready`
    // true in it. Its history has a page behind it and none ahead.
    bool openInNewTab(const QString& path, UrlCreator::QueryType type, const QString& ready = QStringLiteral("true"));
    // The numbered book in Russian at `sectionCode`.
    bool openBookInNewTab(const QString& sectionCode = QStringLiteral("s1c1v1"));
    // Closes every tab but the current one.
    void closeOtherTabs();

    // Real right click at a point of the page (CSS pixels of the view at zoom 1).
    void rightClickAt(QPointF pagePoint);

public:
    // The signed-in window between tests.
    static std::unique_ptr<QmlWindow> s_window;
};

} // namespace tarnolix::test
