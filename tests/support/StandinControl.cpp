#include "tests/support/StandinControl.h"

#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace tarnolix::test {

namespace {

// Held without ownership: nothing here deletes the server, so whoever sets it must also reset it
// before the server goes.
StandinServer* g_appStandin = nullptr;

} // namespace

StandinServer* appStandin()
{
    return g_appStandin;
}

void setAppStandin(StandinServer* server)
{
    g_appStandin = server;
}

QJsonValue standinControl(const QString& origin, const QByteArray& verb, const QString& what, const QJsonValue& body)
{
    // Stays empty for a body that is neither object nor array, so the request then carries no
    // content.
    QByteArray data;
    if (body.isObject())
        data = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        data = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    return standinControlBody(origin, verb, what, data);
}

QJsonValue standinControlBody(const QString& origin, const QByteArray& verb, const QString& what,
                              const QByteArray& data, int timeoutMs)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/_control/") + what));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, data));
    if (!waitUntil([&] { return reply->isFinished(); }, timeoutMs)) {
        ADD_FAILURE() << "control " << what.toStdString() << " did not answer";
        // Undefined marks a failure, apart from a JSON null that the server may send as its data.
        return QJsonValue(QJsonValue::Undefined);
    }
    const QByteArray answer = reply->readAll();
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    // Both must hold: no network or HTTP error, and a true "success". An answer that is not JSON
    // parses to an empty object and so fails too.
    if (reply->error() != QNetworkReply::NoError || !object.value(QStringLiteral("success")).toBool()) {
        ADD_FAILURE() << "control " << what.toStdString() << " failed: " << answer.toStdString();
        return QJsonValue(QJsonValue::Undefined);
    }
    return object.value(QStringLiteral("data"));
}

QJsonArray standinRequests(const QString& origin)
{
    // After a failed call, Undefined turns into an empty array, so callers see no requests beside
    // the test failure.
    return standinControl(origin, "GET", QStringLiteral("requests")).toArray();
}

QJsonValue loggedHeader(const QJsonObject& request, const QString& name)
{
    const QJsonArray headers = request.value(QStringLiteral("headers")).toArray();
    for (const QJsonValue& header : headers) {
        const QJsonArray pair = header.toArray();
        // Headers are logged as name and value pairs, and HTTP names ignore case: "API-Token"
        // finds ["api-token", "t"] and gives "t". The first match wins, and null means there was
        // none.
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.at(1);
    }
    return QJsonValue();
}

} // namespace tarnolix::test
