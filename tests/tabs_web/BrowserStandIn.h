#pragma once
// The system browser, as QDesktopServices reaches it: records what it was
// asked to open, for the schemes given, while it exists.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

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

} // namespace tarnolix::test
