// gtest entry point for tests inside the real application object: it is
// built as main builds it (tests/support/AppTestSupport.h), with the
// settings, data and caches of the run in temporary XDG folders. The
// app_standin variant also points the program's API origin at a stand-in
// server, started on a port chosen before the application object reads it.
// The app_standin_tls variant runs the stand-in with TLS: the AI chat site on
// https://localhost, the web site on https://127.0.0.1 (one port, two
// origins), the API on the plain port; the web engine trusts the stand-in's
// own certificate, pinned by its key, and no other.
// With TARNOLIX_TEST_SCREEN (e.g. "1280x720x24") the tests run on an X
// server of their own with that one screen; TARNOLIX_TEST_WINDOW_MANAGER
// (e.g. "openbox") runs that window manager on it for the whole run.
#include "app/Startup.h"
#include "core/CrashDumpCreator.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/PrivateXServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(TARNOLIX_TEST_APP_STANDIN_TLS) && !defined(TARNOLIX_TEST_APP_STANDIN)
#define TARNOLIX_TEST_APP_STANDIN 1
#endif

#ifdef TARNOLIX_TEST_APP_STANDIN
#include "tests/support/StandinControl.h"
#include "tests/support/StandinServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

bool makeXdgFolders(const QString& root)
{
    const struct
    {
        const char* variable;
        const char* folder;
    } folders[] = {{"XDG_CONFIG_HOME", "config"},
                   {"XDG_DATA_HOME", "data"},
                   {"XDG_CACHE_HOME", "cache"},
                   {"XDG_STATE_HOME", "state"},
                   {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& entry : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(entry.folder);
        if (!QDir().mkpath(path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(entry.variable, QFile::encodeName(path));
    }
    return true;
}

#ifdef TARNOLIX_TEST_APP_STANDIN
// A loopback port that is free now; 0 when none could be had.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
#endif

#ifdef TARNOLIX_TEST_APP_STANDIN_TLS
// Output of a shell command; empty when it fails.
QByteArray commandOutput(const QByteArray& command)
{
    QByteArray output;
    if (FILE* pipe = ::popen(command.constData(), "r")) {
        char buffer[256];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, int(n));
        if (::pclose(pipe) != 0)
            output.clear();
    }
    return output.trimmed();
}

// Makes the stand-in's certificate in its state folder (as the stand-in
// would) and returns the base64 SHA-256 of its public key; empty on failure.
QByteArray makeStandinCertificate(const QString& stateDir)
{
    const QByteArray folder = QFile::encodeName(stateDir + QStringLiteral("/tls"));
    if (!QDir().mkpath(QString::fromLocal8Bit(folder)))
        return QByteArray();
    const QByteArray cert = folder + "/cert.pem";
    const QByteArray key = folder + "/key.pem";
    if (commandOutput("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout '" + key + "' -out '" + cert +
                      "' -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost 2>/dev/null && echo ok") !=
        "ok")
        return QByteArray();
    return commandOutput("openssl x509 -in '" + cert +
                         "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64");
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // The application object's crash capture starts this program again as
    // the crash-report sender. That must not run the tests a second time
    // beside the others; the dump stays for scripts/test to show.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], CrashDumpCreator::kSendReportArgument) == 0)
            return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir root;
    if (!root.isValid() || !makeXdgFolders(root.path())) {
        std::fprintf(stderr, "cannot make the temporary XDG folders\n");
        return 1;
    }
    tarnolix::test::setAppTestRoot(root.path());
    {
        // The interface's source language, so tests see the texts as written.
        QSettings settings(root.path() + QStringLiteral("/config/Tarnolix/Tarnolix.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    }
#ifdef TARNOLIX_TEST_APP_STANDIN
    const int port = freeLoopbackPort();
    if (port == 0) {
        std::fprintf(stderr, "no free loopback port for the stand-in server\n");
        return 1;
    }
    qputenv("TARNOLIX_API_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
    qputenv("TARNOLIX_UPDATE_LIST_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
#endif
#ifdef TARNOLIX_TEST_APP_STANDIN_TLS
    // The web engine reads its switches when it starts, before the stand-in can.
    QTemporaryDir certificate;
    const int tlsPort = freeLoopbackPort();
    const QByteArray pin = certificate.isValid() ? makeStandinCertificate(certificate.path()) : QByteArray();
    if (tlsPort == 0 || pin.isEmpty()) {
        std::fprintf(stderr, "no port or certificate for the stand-in's TLS listener\n");
        return 1;
    }
    const QByteArray https = QByteArray("https://%1:") + QByteArray::number(tlsPort);
    qputenv("TARNOLIX_WEB_SITE_URL", QByteArray(https).replace("%1", "127.0.0.1"));
    qputenv("TARNOLIX_AI_CHAT_URL", QByteArray(https).replace("%1", "localhost"));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --ignore-certificate-errors-spki-list=" + pin);
#endif
    std::unique_ptr<tarnolix::test::PrivateXServer> xServer;
    if (const QByteArray screen = qgetenv("TARNOLIX_TEST_SCREEN"); !screen.isEmpty()) {
        xServer = std::make_unique<tarnolix::test::PrivateXServer>(screen);
        if (!xServer->running()) {
            std::fprintf(stderr, "no X server with the screen %s\n", screen.constData());
            return 1;
        }
    }
    // Only ever on the run's own X server, never on a display others share.
    std::unique_ptr<tarnolix::test::PrivateWindowManager> windowManager;
    if (const QByteArray program = qgetenv("TARNOLIX_TEST_WINDOW_MANAGER"); !program.isEmpty()) {
        if (!xServer) {
            std::fprintf(stderr, "TARNOLIX_TEST_WINDOW_MANAGER needs TARNOLIX_TEST_SCREEN\n");
            return 1;
        }
        windowManager = std::make_unique<tarnolix::test::PrivateWindowManager>(program);
        if (!windowManager->running()) {
            std::fprintf(stderr, "no window manager: %s\n", windowManager->error().constData());
            return 1;
        }
    }
    int result = 0;
    {
        ProgramStart start(argc, argv);
#ifdef TARNOLIX_TEST_APP_STANDIN
        tarnolix::test::StandinServer standin;
#endif
#ifdef TARNOLIX_TEST_APP_STANDIN_TLS
        QDir().mkpath(standin.stateDir() + QStringLiteral("/tls"));
        for (const char* name : {"/tls/cert.pem", "/tls/key.pem"})
            QFile::copy(certificate.path() + QLatin1String(name), standin.stateDir() + QLatin1String(name));
        const bool started = standin.startTls(tlsPort, port);
#elif defined(TARNOLIX_TEST_APP_STANDIN)
        const bool started = standin.start(port);
#endif
#ifdef TARNOLIX_TEST_APP_STANDIN
        if (!started) {
            std::fprintf(stderr, "the stand-in server did not start; see %s\n", qPrintable(standin.logPath()));
            return 1;
        }
        tarnolix::test::setAppStandin(&standin);
#endif
        result = RUN_ALL_TESTS();
#ifdef TARNOLIX_TEST_APP_STANDIN
        tarnolix::test::setAppStandin(nullptr);
#endif
    }
    return result;
}
