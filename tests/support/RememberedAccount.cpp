/*
 * Signs in over HTTP and writes the outcome into an INI file for another process to read. The
 * steps build on each other: the folders are made, the login reply gives the token and the user,
 * the token is enciphered, and the settings are synced last. Any failure on the way adds a test
 * failure and returns false, and nothing is put into the settings before the sign-in has been
 * checked.
 */
#include "tests/support/RememberedAccount.h"

#include "app/AccountSettings.h"
#include "core/CipherKeyPair.h"
#include "core/FavoriteRecords.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace tarnolix::test {

bool rememberAccount(const QString& origin, const QString& email, const QString& password, const QString& configFile,
                     const QString& dataDir)
{
    if (!QDir().mkpath(dataDir) || !QDir().mkpath(QFileInfo(configFile).path())) {
        ADD_FAILURE() << "cannot make " << dataDir.toStdString();
        return false;
    }
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), email);
    form.addQueryItem(QStringLiteral("password"), password);
    // Declared after network, so the reply is destroyed before the manager that made it.
    std::unique_ptr<QNetworkReply> reply(network.post(request, form.query(QUrl::FullyEncoded).toUtf8()));
    if (!waitUntil([&] { return reply->isFinished(); }, 15000)) {
        ADD_FAILURE() << "no answer to the sign-in";
        return false;
    }
    const QString token = QString::fromUtf8(reply->rawHeader("api-token"));
    // The token comes in a response header, so a refused sign-in or a network error also ends here
    // when that header is absent.
    if (token.isEmpty()) {
        ADD_FAILURE() << "no token: " << reply->errorString().toStdString();
        return false;
    }
    User user;
    userFromJson(user, QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toObject());
    // The comparison is exact, including case. It also catches a body that is not the expected
    // JSON, since that parses to an empty object.
    if (user.email() != email) {
        ADD_FAILURE() << "signed in as " << user.email().toStdString();
        return false;
    }

    CipherKeyPair keys;
    // The cipher depends on the exact strings dataDir and email, the same ones stored below as the
    // data location and last e-mail; changing one side alone would leave the token enciphered for
    // other values.
    keys.setIvFromString(dataDir);
    keys.setKeyFromString(email);
    QSettings settings(configFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    settings.setValue(QStringLiteral("Locations/Data"), dataDir);
    settings.setValue(QLatin1String(AccountSettings::kLastLoginEmail), email);
    settings.setValue(QLatin1String(AccountSettings::kToken), AccountSettings::encipherToken(keys, token));
    AccountSettings::storeUser(settings, user);
    const bool written = AccountSettings::syncPrivately(settings);
    EXPECT_TRUE(written) << configFile.toStdString();
    return written;
}

} // namespace tarnolix::test
