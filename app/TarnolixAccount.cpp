// Sign-in and the remembered account of the application object: restoring
// the account at start, opening its library after a sign-in, the owner
// checks, the account refresh and the start-up states QML shows meanwhile.

#include "api/TarnolixAPI.h"
#include "app/AccountSettings.h"
#include "app/Initializer.h"
#include "app/SecondThread.h"
#include "app/Tarnolix.h"
#include "app/UserObject.h"
#include "core/Exception.h"
#include "database/LibrarySettingsKeys.h"
#include "database/TarnolixDB.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <thread>

namespace {

// Brings an account's library up along two paths, a restored start and a fresh sign-in, which
// share openUserLibrary and then initAfterLogin. The restored path first rebuilds the cipher key
// pair from the stored e-mail and the data location, because the stored token is deciphered with
// it. Its startupReady waits for the account refresh to report to accountRefreshed, while a
// sign-in announces it at once. Failures meet in m_startupRestartRequired: while it is set,
// loginApplication refuses, until setDamagedLibraryAside or a finished logout clears it.
const char kFreshIdentityPhase[] = "fresh-identity";

} // namespace

void Tarnolix::startApplication()
{
    // Success means the library is open, not that the account is confirmed: the state stays busy
    // until accountRefreshed clears it and emits startupReady.
    if (loadTokenAndUserAndInit()) {
        m_startupPhase = QLatin1String(kFreshIdentityPhase);
        m_startupBusy = true;
        emit startupChanged();
        emit startupActivity();
        return;
    }
    // Nothing usable was remembered and no library failed to open, so the sign-in form is the way
    // on. A failed or refused library sets the restart flag and falls through to the error page.
    if (!m_runtimeReady && !m_startupRestartRequired) {
        emit startupLoginRequired();
        return;
    }
    m_startupRestartRequired = true;
    // For a damaged library openUserLibrary has already set a more exact message, which must not
    // be overwritten.
    if (m_damagedLibraryPath.isEmpty()) {
        m_startupError =
            tr("Не удалось открыть сохранённую библиотеку. Данные сохранены; закройте приложение и повторите запуск.");
    }
    m_startupBusy = false;
    m_startupOfflineAvailable = false;
    emit startupChanged();
    emit startupActivity();
}

bool Tarnolix::loginApplication(bool remember)
{
    // The runtime opens once per account: with one already open, tarnolixStartup would throw.
    if (m_runtimeReady || m_startupRestartRequired)
        return false;
    if (!openUserLibrary("Cannot open authenticated account library: %s")) {
        emit startupChanged();
        return false;
    }
    // With awaitProfile false the later refresh does not emit startupReady, which this method does
    // itself below.
    if (!initAfterLogin(true, false)) {
        // The refusal is shown; the library goes again, so that the reader
        // can sign in with another account.
        closeRuntimeAfterRefusedLibrary();
        return false;
    }
    recordAiAccessCheck();
    if (remember)
        saveTokenAndUser();
    emit startupReady();
    return true;
}

bool Tarnolix::loadTokenAndUserAndInit()
{
    const bool userLoaded = loadRememberedUser();
    bool tokenLoaded = false;
    if (userLoaded) {
        // The token needs both halves of the key pair. loadRememberedUser has set the key; this
        // half must be in place before loadRememberedToken runs.
        m_cipherKeyPair.setIvFromString(m_locationInfo->dataLocation());
        tokenLoaded = loadRememberedToken();
    }
    if (!userLoaded || !tokenLoaded) {
        if (!m_cipherKeyPair.key().isEmpty() && !m_cipherKeyPair.iv().isEmpty()) {
            // initAfterLogin keeps a key pair that is already complete, so a key made from the
            // remembered e-mail would otherwise be carried into the next sign-in, perhaps of
            // another account.
            m_cipherKeyPair.setKeyFromString(QString());
            qWarning("loadTokenAndUserAndInit: WARN1");
        }
        return false;
    }
    if (!openUserLibrary("Cannot open saved account library: %s"))
        return false;
    if (!initAfterLogin(true, true)) {
        // Nothing stays open behind the restart-required page.
        closeRuntimeAfterRefusedLibrary();
        // Without this flag startApplication would take the failure for a missing account and ask
        // for a sign-in.
        m_startupRestartRequired = true;
        return false;
    }
    return true;
}

// failureLog is a printf format and must hold exactly one %s, for the exception text. On failure
// tarnolixStartup has already closed what it opened, so the handlers here just record and show the
// state.
bool Tarnolix::openUserLibrary(const char* failureLog)
{
    try {
        // The account's library must be selected first: tarnolixStartup refuses to run without a
        // selection and then freezes the library paths.
        m_locationInfo->selectAccountLibrary(m_user->email());
        // The calling thread is handed over as the GUI thread, so this has to run there.
        tarnolixStartup(std::this_thread::get_id());
        return true;
    } catch (const LibraryOpenError& e) {
        qCritical(failureLog, e.what());
        // Besides the message, the start-up page offers to set the library
        // aside and download it anew.
        m_damagedLibraryPath = e.databasePath();
        m_startupRestartRequired = true;
        m_startupBusy = false;
        m_startupError = tr("Библиотеку аккаунта не удаётся открыть: её файл повреждён. Её можно отложить (файлы "
                            "останутся на диске) и загрузить библиотеку заново.");
        postShowError(
            tr("Не удалось открыть библиотеку аккаунта. Данные сохранены; закройте и повторно откройте приложение."));
        emit startupChanged();
        // Queued: a sign-in form that called in is still running its script.
        QMetaObject::invokeMethod(this, "startupActivity", Qt::QueuedConnection);
        return false;
    } catch (const std::exception& e) {
        qCritical(failureLog, e.what());
        postShowError(
            tr("Не удалось открыть библиотеку аккаунта. Данные сохранены; закройте и повторно откройте приложение."));
        m_startupRestartRequired = true;
        return false;
    }
}

// Throws inside end as a shown message and false, with the runtime still open; both callers then
// close it.
bool Tarnolix::initAfterLogin(bool loadUser, bool awaitProfile)
{
    try {
        if (m_cipherKeyPair.key().isEmpty() || m_cipherKeyPair.iv().isEmpty())
            m_cipherKeyPair.setKeyFromString(m_user->email());
        TarnolixDB& db = openGuiDatabase();
        const QString owner = db.getSettingOr(QLatin1String(LibrarySettingsKeys::DBOwned), QString()).toString();
        // A library without an owner is claimed for this account only if it holds no books in any
        // language. Books of unknown ownership stop the opening instead of being assigned to
        // whoever signs in.
        if (owner.isEmpty()) {
            for (const TarnolixConstants::Language language : languageList()) {
                if (db.selectBooksCount(language) > 0)
                    throw Exception("ERROR 0x87895521");
            }
            db.setSetting(QLatin1String(LibrarySettingsKeys::DBOwned), m_user->email());
        } else if (owner.compare(m_user->email(), Qt::CaseInsensitive) != 0) {
            // Letter case is ignored, so an owner stored in capitals still matches the same e-mail
            // in lower case.
            throw Exception("Account library owner mismatch; data preserved");
        }
        // Until the refresh brings a newer profile, the level last stored in the library stands in
        // for an empty one.
        if (loadUser && m_user->subscribeLevel().isEmpty()) {
            m_user->setSubscribeLevel(
                db.getSettingOr(QLatin1String(LibrarySettingsKeys::BooksSubscribeLevel), QString()).toString());
        }
        // The old initializer lives until a later event loop turn. By then m_initializer points to
        // the new one, so late signals of the old one are ignored.
        if (m_initializer)
            m_initializer->deleteLater();
        auto* initializer = new Initializer(loadUser, this);
        m_initializer = initializer;
        if (loadUser) {
            // If the initializer is deleted before its signal is delivered, the pointer reads null
            // and the result is dropped.
            const QPointer<Initializer> guarded(initializer);
            connect(initializer, &Initializer::finished, this, [this, guarded, awaitProfile](bool accountMatches) {
                if (guarded)
                    accountRefreshed(guarded, awaitProfile, accountMatches);
            });
        }
        connect(initializer, &QObject::destroyed, this, &Tarnolix::initializerDestroyed);
        emit initializerChanged();
        return true;
    } catch (const std::exception& e) {
        qCritical("initAfterLogin: error: %s", e.what());
        postShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

void Tarnolix::accountRefreshed(Initializer* initializer, bool awaitProfile, bool accountMatches)
{
    if (initializer != m_initializer || m_closing)
        return;
    m_startupBusy = false;
    if (!accountMatches) {
        // The session belongs to someone else: token and user leave both the settings and memory,
        // so the next start cannot restore them. The library files are not touched.
        setIsAuthorized(false);
        m_settings->remove(QLatin1String(AccountSettings::kToken));
        forgetUser();
        AccountSettings::syncPrivately(*m_settings);
        m_api->setToken(QString());
        m_startupRestartRequired = true;
        m_startupError = tr("Сохранённая сессия принадлежит другому аккаунту. Книги не удалены. Закройте "
                            "приложение и войдите снова.");
        m_startupOfflineAvailable = false;
        emit startupChanged();
        emit startupActivity();
        return;
    }
    emit startupChanged();
    // True for a restored start only; after a sign-in startupReady has already gone out.
    if (awaitProfile)
        emit startupReady();
}

void Tarnolix::initializerDestroyed()
{
    // closeAccountRuntime deletes the initializer without clearing the pointer and relies on this
    // slot. A replaced initializer no longer matches and must not clear its successor.
    if (sender() != m_initializer)
        return;
    m_initializer = nullptr;
    emit initializerChanged();
}

void Tarnolix::saveTokenAndUser()
{
    // Needs the half set in tarnolixStartup and the key set in initAfterLogin, so it runs after
    // both. Reading the token back takes the same e-mail and data location.
    const QByteArray token = AccountSettings::encipherToken(m_cipherKeyPair, m_api->token());
    if (token.isEmpty())
        qWarning("saveTokenAndUser: the token cannot be enciphered without both key halves");
    m_settings->setValue(QLatin1String(AccountSettings::kToken), token);
    AccountSettings::storeUser(*m_settings, m_user->toUser());
    AccountSettings::syncPrivately(*m_settings);
}

void Tarnolix::recordAiAccessCheck()
{
    // Recorded at each sign-in, also when the account is not to be remembered.
    AccountSettings::recordAiAccessCheck(*m_settings, m_user->aiAccess(), QDateTime::currentMSecsSinceEpoch());
    AccountSettings::syncPrivately(*m_settings);
}

void Tarnolix::storeRefreshedUser()
{
    // Only a remembered account has its user in the settings: a sign-in
    // without remember-me leaves none behind.
    if (!m_settings->contains(QLatin1String(AccountSettings::kToken)))
        return;
    AccountSettings::storeUser(*m_settings, m_user->toUser());
    AccountSettings::syncPrivately(*m_settings);
}

// Fills m_user and the key even when it returns false; an id of 0 means that no account was
// remembered.
bool Tarnolix::loadRememberedUser()
{
    m_user->fromUser(AccountSettings::loadUser(*m_settings, QDateTime::currentMSecsSinceEpoch()));
    m_cipherKeyPair.setKeyFromString(m_user->email());
    return m_user->id() != 0;
}

bool Tarnolix::loadRememberedToken()
{
    const std::optional<QString> token = AccountSettings::decipherToken(
        m_cipherKeyPair, m_settings->value(QLatin1String(AccountSettings::kToken)).toByteArray());
    if (!token)
        return false;
    m_api->setToken(*token);
    emit tokenLoaded();
    return true;
}

// Leaves the stored token and the settings sync to the caller.
void Tarnolix::forgetUser()
{
    m_settings->remove(QLatin1String(AccountSettings::kUserGroup));
    m_user->clear();
    m_cipherKeyPair.setKeyFromString(QString());
}

void Tarnolix::closeRuntimeAfterRefusedLibrary()
{
    setCurTabStatus(nullptr);
    closeAccountRuntime(Teardown::Logout);
    // Closing the runtime deletes the second thread, and the next tarnolixStartup calls start on
    // it.
    m_secondThread = new SecondThread;
    m_cipherKeyPair.setKeyFromString(QString());
    emit runtimeInitialized();
}

bool Tarnolix::setDamagedLibraryAside()
{
    // Files may be moved only while the runtime is closed and an opening has reported a damaged
    // file.
    if (m_runtimeReady || m_damagedLibraryPath.isEmpty())
        return false;
    const QFileInfo database(m_damagedLibraryPath);
    QDir folder = database.dir();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString asideName = QStringLiteral("Damaged-") + stamp;
    // The stamp is exact to the second, so a repeat may find its name taken; suffixes then start
    // at 2, as in Damaged-stamp, Damaged-stamp-2, Damaged-stamp-3.
    for (int n = 2; folder.exists(asideName); ++n)
        asideName = QStringLiteral("Damaged-%1-%2").arg(stamp).arg(n);
    if (!folder.mkdir(asideName)) {
        qCritical("setDamagedLibraryAside: cannot create %s", qUtf8Printable(folder.filePath(asideName)));
        showError(tr("Не удалось отложить повреждённую библиотеку."));
        return false;
    }
    const QDir aside(folder.filePath(asideName));
    // The database first: without it nothing else matters. Renamed, never
    // deleted: the reader may still want what is in it.
    if (!QFile::rename(database.filePath(), aside.filePath(database.fileName()))) {
        qCritical("setDamagedLibraryAside: cannot move %s", qUtf8Printable(database.filePath()));
        // The folder is still empty here, as rmdir requires. m_damagedLibraryPath stays set, so
        // the reader can try again.
        folder.rmdir(asideName);
        showError(tr("Не удалось отложить повреждённую библиотеку."));
        return false;
    }
    // SQLite's side files are named after the database, as library.db-wal for library.db. Left
    // behind, they could be taken for those of a new database with the same name. The database has
    // already moved, so a failure here is only logged.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString name = database.fileName() + suffix;
        if (folder.exists(name) && !folder.rename(name, aside.filePath(name)))
            qWarning("setDamagedLibraryAside: cannot move %s", qUtf8Printable(folder.filePath(name)));
    }
    // The indexes held the old library's books; the new one builds its own.
    for (const QString& name : {QStringLiteral("Index_1"), QStringLiteral("Index_2"), QStringLiteral("Index_3"),
                                QStringLiteral("Index2"), QStringLiteral("Index3")}) {
        if (folder.exists(name) && !folder.rename(name, aside.filePath(name)))
            qWarning("setDamagedLibraryAside: cannot move %s", qUtf8Printable(folder.filePath(name)));
    }
    qWarning("The library that could not be opened was set aside in %s", qUtf8Printable(aside.path()));
    // Cleared before startApplication, which would otherwise show the error page again instead of
    // the sign-in form.
    m_damagedLibraryPath.clear();
    m_startupRestartRequired = false;
    m_startupError.clear();
    m_startupBusy = false;
    emit startupChanged();
    // A remembered account opens a new, empty library at once; otherwise
    // the reader signs in again. The library update then downloads it.
    startApplication();
    // True says that the database was moved, not that a new library has opened.
    return true;
}
