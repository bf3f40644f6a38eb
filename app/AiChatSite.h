#pragma once
// What the AI chat view (qml/Ai/AiView.qml) needs of the program: the chat
// site's address, the bootstrap script that hands the page the account token
// and the reader's settings, the test for book links of the maker's web site,
// the rule that keeps the view on the chat's own origin, and the chat's own
// persistent web profile in the signed-in account's folder, whose cookies
// go to that origin only. The origins come from ServerConfig with its
// overrides; an origin is a scheme, a host and a port, so another port of
// the chat's host is another site.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class LocationInfo;
class QQuickWebEngineProfile;
class QSettings;

class AiChatSite : public QObject
{
    Q_OBJECT
    // The chat site's "/api/health": what the view loads first.
    Q_PROPERTY(QUrl serviceUrl READ serviceUrl CONSTANT)

public:
    // Reads the origins of `settings` (may be null) and the environment now.
    AiChatSite(const QSettings* settings, const LocationInfo* locations, QObject* parent = nullptr);
    ~AiChatSite() override;

    QUrl chatOrigin() const { return m_chatOrigin; }
    QUrl webSiteOrigin() const { return m_webSiteOrigin; }
    QUrl serviceUrl() const;

    // The bootstrap: on a page of exactly the chat origin (scheme, host and
    // port) it sets the text scale, the language, the colour mode and the
    // desktop marks, and, with a token, the token globals, the session
    // storage key and a host-only "api_token" cookie. Every value enters the
    // script as a JSON literal. `user` holds the user object's properties
    // (id, email, name, lastName, spiritualName, subscribeLevel, aiAccess).
    Q_INVOKABLE QString bootstrapScript(const QString& token, const QVariantMap& user, const QString& language,
                                        double textScale, const QString& colorMode) const;

    // A book or section page of the maker's web site: its origin's scheme,
    // host (with or without "www.") and port, and the path
    // "/<ru|en|st>/books/<book>[/<section>]".
    Q_INVOKABLE bool isBookLink(const QUrl& url) const;

    // Whether `url` is on the chat's origin: scheme, host and port.
    Q_INVOKABLE bool isChatOrigin(const QUrl& url) const;
    // Whether the view may load `url` (its main frame or a frame of its
    // page): the chat's origin and blank documents only. Another http or
    // https address of the main frame (a link, a redirect) opens in the
    // system browser; anything else refused is dropped with a warning.
    Q_INVOKABLE bool acceptNavigation(const QUrl& url, bool mainFrame) const;

    // The web view's zoom factor as the chat's text scale: 1.0 to 1.5.
    Q_INVOKABLE static double textScale(double zoomFactor);

    // The chat's web profile: persistent (cookies, storage) in the selected
    // account's folder ("AiChat"), HTTP cache in memory, its cookies read
    // and written only for the chat's origin (a host's cookies would go to
    // every port of it). One per account folder; a profile of another
    // account's folder is let go.
    Q_INVOKABLE QQuickWebEngineProfile* profile();
    // Where profile() keeps its data for the selected account.
    QString profilePath() const;

private:
    const LocationInfo* m_locations;
    QUrl m_chatOrigin;
    QUrl m_webSiteOrigin;
    QPointer<QQuickWebEngineProfile> m_profile;
    QString m_profilePath;
};
