#pragma once
// The system browser, as QDesktopServices reaches it: records what it was
// asked to open, for the schemes given, while it exists; and the check of a
// view's navigation rule against it.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace tarnolix::test {

class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    explicit BrowserStandIn(QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                   QStringLiteral("file"), QStringLiteral("data")})
        : m_schemes(std::move(schemes))
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~BrowserStandIn() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }

private:
    QStringList m_schemes;
};

// One case of a view's navigation rule: `url` asked for in the main frame
// or in a frame; whether the view loads it, and whether the system browser
// is asked to open it instead.
struct NavigationCase
{
    const char* url;
    bool mainFrame;
    bool loads;
    bool toBrowser;
};

// Holds the rule `accept` (url, main frame) to each case.
template <class Accept>
void expectNavigationRule(BrowserStandIn& browser, const Accept& accept, std::initializer_list<NavigationCase> cases)
{
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.mainFrame ? " (main frame)" : " (frame)"));
        const int before = browser.urls.size();
        EXPECT_EQ(accept(QUrl(QString::fromLatin1(c.url)), c.mainFrame), c.loads);
        EXPECT_EQ(browser.urls.size() - before, c.toBrowser ? 1 : 0);
    }
}

} // namespace tarnolix::test
