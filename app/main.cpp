// The program's entry: the start in its fixed order, the crash-report mode,
// then the window and the event loop inside the last line of error handling.

#include "api/StatisticsClient.h"
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "core/EnvironmentLocale.h"
#include "core/FatalError.h"
#include "core/LogFileHandler.h"

#include <QCoreApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char** argv)
{
    // Steps 1 to 7: arguments, names, settings, attributes, scheme, web
    // engine, application object.
    ProgramStart start(argc, argv);
    Tarnolix& app = start.app();

    installLogFileHandler(start.settings(), *app.locationInfo());
    logStartup(start.arguments(), start.settings(), *app.locationInfo());
    logWebEngineEnvironment(start.webEngineEnvironment());
    // Before any thread opens an index.
    ensureUsableLocale();
    QApplication::setWindowIcon(QIcon(QStringLiteral("://icons/WindowIcon.png")));
    // Declared after the application object, so it stops first on every way
    // out: the crash-report return, the event loop's end and an exception.
    const StatisticsPing statisticsPing(9);

    if (crashReportModeRequested()) {
        app.sendCrashReport();
        return 0;
    }

    return runGuarded(
        [&app] {
            app.tarnolixCheckSingleInstance();
            int result = 0;
            {
                const QmlEnginePtr engine = createQmlEngine(app);
                const QUrl root(QStringLiteral("qrc:/main.qml"));
                QObject::connect(
                    engine.get(), &QQmlApplicationEngine::objectCreated, &app,
                    [root](QObject* object, const QUrl& url) {
                        if (!object && url == root)
                            QCoreApplication::exit(-1);
                    },
                    Qt::QueuedConnection);
                engine->load(root);
                // A fatal error while the window started ended only the
                // start's own waiting: the loop must not begin then.
                result = fatalErrorReported() ? fatalErrorExitCode() : QApplication::exec();
            }
            // A background thread ended the loop: the reader learns why
            // once the windows have gone.
            const QString fatal = takeFatalError();
            if (!fatal.isEmpty())
                showStartupError(fatal);
            return result;
        },
        showStartupError);
}
