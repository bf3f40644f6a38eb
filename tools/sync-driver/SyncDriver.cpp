// Runs one favorites synchronisation of a library folder against an API
// origin, as the program's sync manager runs it, with that folder's own
// settings (under <library>/config) and the device id given, and prints each
// step boundary as one line on standard output:
//
//   boundary <n> request <method> <path>   before a request is sent
//   boundary <n> reply <request id>        a reply arrived, before it is handled
//   boundary <n> commit                    a transaction of the library was committed
//   done finished|error
//
// With --kill-at N it sends itself SIGKILL at boundary N, after printing it:
// what a crash or a killed program leaves behind at that point.
//
// It signs in with --token, or with --email and --password. Exits 0 when the
// run finished, 1 when it failed, 2 on wrong arguments or a failed sign-in.
// Qt's log goes to standard error.

#include "api/FavoritesSyncApi.h"
#include "api/TarnolixAPI.h"
#include "core/ServerConfig.h"
#include "core/Settings.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesSyncManagerImpl.h"
#include "tools/support/SignIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSqlDriver>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

int g_boundary = 0;
int g_killAt = -1;

void boundary(const QString& what)
{
    ++g_boundary;
    std::fprintf(stdout, "boundary %d %s\n", g_boundary, qUtf8Printable(what));
    std::fflush(stdout);
    if (g_boundary == g_killAt)
        ::kill(::getpid(), SIGKILL);
}

class KillingManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override
    {
        QByteArray verb;
        switch (op) {
        case GetOperation:
            verb = "GET";
            break;
        case PostOperation:
            verb = "POST";
            break;
        case DeleteOperation:
            verb = "DELETE";
            break;
        case CustomOperation:
            verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
            break;
        default:
            verb = "OTHER";
            break;
        }
        boundary(QStringLiteral("request %1 %2").arg(QString::fromLatin1(verb), request.url().path()));
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
};

// Called by SQLite after each commit of the connection (write-ahead log).
int afterCommit(void*, sqlite3*, const char*, int)
{
    boundary(QStringLiteral("commit"));
    return SQLITE_OK;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("One favorites synchronisation against an API origin."));
    parser.addHelpOption();
    const QCommandLineOption libraryOption(QStringLiteral("library"),
                                           QStringLiteral("Library folder (Tarnolix.db; settings in config/)."),
                                           QStringLiteral("dir"));
    const QCommandLineOption originOption(QStringLiteral("origin"), QStringLiteral("API origin."),
                                          QStringLiteral("url"));
    const QCommandLineOption deviceOption(QStringLiteral("device-id"), QStringLiteral("This library's device id."),
                                          QStringLiteral("id"));
    const QCommandLineOption tokenOption(QStringLiteral("token"), QStringLiteral("Account token."),
                                         QStringLiteral("token"));
    const QCommandLineOption emailOption(QStringLiteral("email"), QStringLiteral("Account e-mail."),
                                         QStringLiteral("email"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Account password."),
                                            QStringLiteral("password"));
    const QCommandLineOption killOption(QStringLiteral("kill-at"), QStringLiteral("SIGKILL at this boundary."),
                                        QStringLiteral("n"));
    const QCommandLineOption restartOption(QStringLiteral("restart-step-ms"),
                                           QStringLiteral("Wait step while another device runs (1000)."),
                                           QStringLiteral("ms"), QStringLiteral("1000"));
    parser.addOptions({libraryOption, originOption, deviceOption, tokenOption, emailOption, passwordOption,
                       killOption, restartOption});
    parser.process(app);
    const QString libraryDir = parser.value(libraryOption);
    if (libraryDir.isEmpty() || !parser.isSet(originOption) || parser.value(deviceOption).isEmpty() ||
        (!parser.isSet(tokenOption) && !parser.isSet(emailOption))) {
        std::fprintf(stderr, "--library, --origin, --device-id and --token or --email are required\n");
        return 2;
    }
    if (parser.isSet(killOption))
        g_killAt = parser.value(killOption).toInt();
    const QString dataDir = QDir(libraryDir).absolutePath();
    QDir().mkpath(dataDir);

    // The folder's own settings, and in them its own device id.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dataDir + QStringLiteral("/config")));
    qputenv(ServerConfig::kApiEnvironment, parser.value(originOption).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnolix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnolix"));
    Settings settings;
    Settings::setCurrent(&settings);
    settings.setValue(QStringLiteral("deviceId"), parser.value(deviceOption).toUtf8());

    const QString databasePath = dataDir + QStringLiteral("/Tarnolix.db");
    DatabasePool pool(std::this_thread::get_id(), [databasePath] { return databasePath; });
    setDatabasePool(&pool);
    const std::shared_ptr<TarnolixDB> db = currentDatabase();
    db->initialize();

    QString token = parser.value(tokenOption);
    if (token.isEmpty()) {
        toolsupport::signIn(parser.value(emailOption), parser.value(passwordOption), [&](TarnolixAPIResult* reply) {
            if (reply && reply->isSuccess())
                token = reply->getToken();
        });
        if (token.isEmpty()) {
            std::fprintf(stderr, "sign-in failed\n");
            return 2;
        }
    }

    int status = 1;
    {
        TarnolixAPI api(nullptr, {}, TarnolixAPI::kRecoveryDelayMs,
                        [](QObject* owner) { return new KillingManager(owner); });
        api.setToken(token);
        FavoriteHelper helper(db);
        // Before the run's own connection: the boundary comes first.
        QObject::connect(&api, &TarnolixAPI::received, &app,
                         [](int id) { boundary(QStringLiteral("reply %1").arg(id)); });
        const QVariant handleVariant = db->sqlDatabase().driver()->handle();
        sqlite3* handle = *static_cast<sqlite3* const*>(handleVariant.constData());
        sqlite3_wal_hook(handle, &afterCommit, nullptr);

        FavoritesSyncManagerImpl::Timing timing;
        timing.restartStepMs = parser.value(restartOption).toInt();
        FavoritesSyncManagerImpl run(new FavoritesSyncApi(&api), api.deviceId(), db, &helper, nullptr, timing);
        QEventLoop loop;
        QObject::connect(&run, &FavoritesSyncManagerImpl::syncFinished, &loop, [&] {
            status = 0;
            loop.quit();
        });
        QObject::connect(&run, &FavoritesSyncManagerImpl::syncError, &loop, [&] {
            status = 1;
            loop.quit();
        });
        QTimer::singleShot(0, &run, &FavoritesSyncManagerImpl::startSync);
        loop.exec();
        sqlite3_wal_hook(handle, nullptr, nullptr);
    }
    std::fprintf(stdout, "done %s\n", status == 0 ? "finished" : "error");
    std::fflush(stdout);
    setDatabasePool(nullptr);
    Settings::setCurrent(nullptr);
    return status;
}
