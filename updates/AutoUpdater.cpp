/*
 * Asks the update list's origin over HTTP for a JSON object with a version, link and checksum, and
 * reports whether that version is newer than the running one. LinuxAutoUpdater starts the request
 * through its UpdateChecker and, when the checker signals finished, turns the checker's state into
 * one of three signals: error, nothing newer, or update found. The checker runs one request at a
 * time, and the version it holds means something only after a check has succeeded. Nothing here
 * downloads or installs an update.
 */
#include "updates/AutoUpdater.h"

#include "core/Exception.h"
#include "core/ServerConfig.h"
#include "core/Settings.h"
#include "core/TarnolixConstants.h"
#include "updates/UpdateServices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

// Prefers the network manager shared through UpdateServices. Without one it falls back to a
// manager owned by fallbackOwner, which must then not be null and deletes that manager with
// itself.
QNetworkAccessManager* programUpdateNetwork(QObject* fallbackOwner)
{
    UpdateServices* services = UpdateServices::current();
    if (QNetworkAccessManager* network = services ? services->networkManager() : nullptr)
        return network;
    // Looking for a direct child first makes repeated calls reuse one manager instead of adding
    // another each time.
    auto* own = fallbackOwner->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
    return own ? own : new QNetworkAccessManager(fallbackOwner);
}

UpdateChecker::UpdateChecker(const QString& listPath, QObject* parent)
    : QObject(parent)
    , m_listPath(listPath)
{
}

// True when the listed version equals the running one or is older, so only a strictly greater
// listed version counts as an update.
bool UpdateChecker::actual() const
{
    // Keeps its default value when there are no services or their version text cannot be parsed;
    // the comparison below then uses that default.
    ProgramVersion running;
    if (UpdateServices* services = UpdateServices::current()) {
        try {
            running = programVersionFromString(services->programVersion());
        } catch (const std::exception&) {
        }
    }
    return !programVersionGreater(m_version, running);
}

void UpdateChecker::check()
{
    if (m_performed || m_reply) {
        qWarning("UpdateChecker::check: busy");
        return;
    }
    UpdateServices* services = UpdateServices::current();
    const TarnolixConstants::Language language =
        services ? services->interfaceLanguage() : TarnolixConstants::Russian;
    const QUrl origin = ServerConfig::load(Settings::current()).updateListOrigin();
    QNetworkRequest request(QUrl(origin.toString() + m_listPath + languageToString(language)));
    // A redirect to another scheme, host or port ends the reply with an error, which
    // replyFinished() handles like any failed check.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    m_reply = programUpdateNetwork(this)->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::replyFinished);
    setPerformed(true);
}

void UpdateChecker::replyFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply)
        return;
    reply->deleteLater();
    // Cleared before any signal goes out, because check() refuses to start while m_reply is set;
    // with m_performed also reset, a slot on finished can start the next check.
    m_reply = nullptr;
    try {
        if (reply->error() != QNetworkReply::NoError)
            throw Exception(reply->errorString());
        const QByteArray body = reply->readAll();
        qInfo("UpdateChecker: reply data: %s", body.constData());
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw Exception(parseError.errorString());
        if (!document.isObject())
            throw Exception("Invalid json format");
        const QJsonObject object = document.object();
        const ProgramVersion version = programVersionFromString(object.value(QStringLiteral("version")).toString());
        const QString link = object.value(QStringLiteral("url")).toString();
        if (link.isEmpty())
            throw Exception("Update link is empty");
        const QString sha256 = object.value(QStringLiteral("sha256")).toString().toLower();
        // The text was lowercased above, so a digest in capitals passes too. A missing checksum is
        // accepted and stored as an empty string.
        if (!sha256.isEmpty() && !QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(sha256).hasMatch())
            throw Exception("Invalid update checksum");
        // Taken together: a refused reply keeps the earlier version, link and checksum.
        if (!programVersionEquals(version, m_version)) {
            m_version = version;
            emit actualChanged();
        }
        m_sha256 = sha256;
        if (link != m_link) {
            m_link = link;
            emit actualVersionLinkChanged();
        }
        setError(false);
        setPerformed(false);
        // Emitted last, since updateCheckerFinished() reads the error flag and version from inside
        // this signal.
        emit finished();
    } catch (const std::exception& e) {
        qWarning("Check update error: %s", e.what());
        // Version, link and checksum are left alone here, so listeners must look at the error flag
        // before using them.
        setError(true);
        setPerformed(false);
        emit finished();
    }
}

void UpdateChecker::setPerformed(bool performed)
{
    if (performed == m_performed)
        return;
    m_performed = performed;
    emit performedChanged();
}

void UpdateChecker::setError(bool error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

LinuxAutoUpdater::LinuxAutoUpdater(QObject* parent)
    : AutoUpdater(parent)
    , m_checker(new UpdateChecker(QLatin1String(kListPath), this))
{
    connect(m_checker, &UpdateChecker::finished, this, &LinuxAutoUpdater::updateCheckerFinished);
}

void LinuxAutoUpdater::checkForUpdateInformation()
{
    m_checker->check();
}

void LinuxAutoUpdater::checkForUpdates()
{
    qWarning("LinuxAutoUpdater::checkForUpdates: NOT SUPPORTED");
}

void LinuxAutoUpdater::updateCheckerFinished()
{
    // The error is tested first because after a failed check actual() would still judge the
    // version from an earlier one.
    if (m_checker->error())
        emit errorCheckingUpdate();
    else if (m_checker->actual())
        emit notFindUpdate();
    else
        emit findValidUpdate(m_checker->actualVersion());
}
