/*
 * Carries out the debug window's commands on the current tab and the library. The script command
 * reads a file and passes its text to the tab's item, and its failures go to the log alone. The
 * book commands call functions handed in beforehand; they catch exceptions, show the message
 * through the application and leave a summary in `result`.
 */
#include "app/DebugHelper.h"

#include "app/Tarnolix.h"
#include "core/Exception.h"
#include "core/Settings.h"
#include "core/OverrideCursorGuard.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QVariant>

#include <exception>
#include <memory>

DebugHelper::DebugHelper(Tarnolix* app)
    : QObject(app)
    , m_app(app)
{
}

QString DebugHelper::debugScriptPath()
{
    // A variable that is set but empty counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("TARNOLIX_DEBUG_SCRIPT");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir::homePath() + QLatin1String("/tarnolix_debug.js");
}

void DebugHelper::runDebugScript()
{
    qDebug("runTestScriptShortcut");
    QObject* tab = m_app->curTabStatus();
    if (!tab) {
        qInfo("curTabStatus=0");
        return;
    }
    QObject* tabItem = tab->property("tabItem").value<QObject*>();
    if (!tabItem) {
        qWarning("tabItem=0");
        return;
    }
    QFile file(debugScriptPath());
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Open file" << file.fileName() << "error:" << file.errorString();
        return;
    }
    const QByteArray script = file.readAll();
    // readAll returns whatever it got without reporting a failure, so the error state is checked
    // before a partial script can run.
    if (file.error() != QFileDevice::NoError) {
        qWarning("Read file error");
        return;
    }
    qDebug() << "Script size =" << script.size();
    // The call finds runScript by name and argument type, so the method has to accept a QVariant.
    if (!QMetaObject::invokeMethod(tabItem, "runScript", Q_ARG(QVariant, QString::fromUtf8(script))))
        qWarning("call runScript failed");
}

void DebugHelper::setResult(const QString& result)
{
    m_result = result;
    emit resultChanged();
}

void DebugHelper::deleteAllBooks()
{
    qDebug("DebugHelper::deleteAllBooks");
    OverrideCursorGuard cursor(Qt::WaitCursor);
    // Declared outside the try so that the index step below can tell whether a connection was
    // obtained.
    std::shared_ptr<TarnolixDB> db;
    QString result;
    try {
        db = currentDatabase();
        db->dropIndexes();
        const std::vector<int> ids = db->selectBookIds();
        // Thrown inside the try, so a missing deleter is reported like any other failure and the
        // indexes dropped above are still rebuilt.
        if (!m_bookDeleter)
            throw Exception("DebugHelper::deleteAllBooks: no book deleter");
        m_bookDeleter(db, ids);
        result = tr("Удалено книг: %1").arg(ids.size());
    } catch (const std::exception& e) {
        qWarning("DebugHelper::deleteAllBooks error: %s", e.what());
        result = tr("Книги не удалены: %1").arg(QString::fromUtf8(e.what()));
        m_app->showError(QString::fromUtf8(e.what()));
    }
    // Null when currentDatabase() threw; no index was dropped then.
    if (db) {
        qDebug("DebugHelper::deleteAllBooks: create indexes...");
        try {
            db->rebuildIndexes();
        } catch (const std::exception& e) {
            qWarning("DebugHelper::deleteAllBooks: create indexes error: %s", e.what());
            // Appended, so the outcome of the deletion stays visible beside the index error.
            result += QLatin1Char('\n') + tr("Индексы не созданы: %1").arg(QString::fromUtf8(e.what()));
            m_app->showError(QString::fromUtf8(e.what()));
        }
    }
    setResult(result);
}

QString DebugHelper::bookArchiveFolder() const
{
    // A configured folder that no longer exists is passed over too.
    const QString archives = m_app->settings() ? m_app->settings()->debugSaveBookArchivesDir() : QString();
    if (!archives.isEmpty() && QDir(archives).exists())
        return archives;
    return QDir::homePath();
}

void DebugHelper::addBook()
{
    qDebug("DebugHelper::addBook");
    const QString path = QFileDialog::getOpenFileName(nullptr, tr("Выберите архив книги"), bookArchiveFolder(),
                                                      QStringLiteral("Books (*.zip)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        setResult(tr("Архив книги не выбран"));
    else
        addBookArchive(path);
}

void DebugHelper::addBookArchive(const QString& path)
{
    try {
        // Scoped to the try block, so the guard is destroyed before the handler shows an error.
        OverrideCursorGuard cursor(Qt::WaitCursor);
        if (!m_bookSaver)
            throw Exception("DebugHelper::addBook: no book saver");
        m_bookSaver(path);
        setResult(tr("Книга добавлена из архива %1").arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        qWarning("DebugHelper::addBook error: %s", e.what());
        setResult(tr("Книга не добавлена: %1").arg(QString::fromUtf8(e.what())));
        m_app->showError(QString::fromUtf8(e.what()));
    }
}
