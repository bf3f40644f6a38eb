/*
 * Builds and tears down the objects that live as long as the process, and publishes many of them
 * through static setCurrent calls, factories and providers, so that other folders reach them
 * without this class. The rest turns events into state: tab, scale and settings changes pass
 * through setters that compare, store and emit, and the derived zoom and colour mode end in
 * updatePageFrameState. Calls from QML that need the library go through openGuiDatabase or the
 * page services and fail with a notice while no account runtime is open. Notices from other
 * threads enter through the post functions, which queue them onto this object's thread.
 */
#include "app/Tarnolix.h"

#include "app/AiChatSite.h"
#include "app/AppFavoritesServices.h"
#include "app/AppModelServices.h"
#include "app/AppPageServices.h"
#include "app/AppResources.h"
#include "app/AppTabServices.h"
#include "app/AppUpdateServices.h"
#include "app/SecondThread.h"
#include "app/MessageBoxTitleRoom.h"
#include "app/WindowActivation.h"
#include "app/WindowsEventFilter.h"
#include "core/CrashDumpCreator.h"
#include "core/Exception.h"
#include "core/ServerConfig.h"
#include "core/TranslatorMngr.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoriteLogic.h"
#include "models/GlossaryTreeMngr.h"
#include "search/index/IndexWriterHost.h"
#include "search/index/IndexWriterThread.h"
#include "search/searchers/GlossarySearcher.h"
#include "search/searchers/SearchUrlRegistration.h"
#include "tabs/HighlightedSection.h"
#include "tabs/OpenBookSeams.h"
#include "tabs/TabStatusMngr.h"
#include "updates/AutoUpdater.h"
#include "updates/DatabaseUpdater.h"
#include "updates/UpdateCompleter.h"

#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QScreen>
#include <QStandardPaths>
#include <QTextDocument>
#include <QThread>
#include <QWindow>

#include <exception>
#include <stdexcept>

namespace {

// Must stay readable by programVersionFromString: sVersion parses it at run time, so a malformed
// value shows up as a critical log line and not as a build error.
const char kProgramVersion[] = "2.1.27";
constexpr int kSingleInstanceWaitMs = 100;

// One application object at a time: its updates' services, removed last
// when it goes, since updaters closed with the account runtime reach them.
std::unique_ptr<AppUpdateServices>& appUpdateServices()
{
    static std::unique_ptr<AppUpdateServices> services;
    return services;
}

} // namespace

// The order follows the dependencies: the locations come first because the crash writer, the lock
// path and the chat site take them, and each service object exists before setCurrent publishes it.
// The signals are connected last, when the objects their slots read have been made. The account
// runtime is not opened here.
Tarnolix::Tarnolix(int& argc, char** argv, Settings* settings)
    : QApplication(argc, argv)
    , m_secondThread(new SecondThread)
    , m_settings(settings)
{
    initAppResources();
    m_locationInfo = new LocationInfo(*m_settings, this);
    LocationInfo::setCurrent(m_locationInfo);
    m_crashDumpCreator = createCrashDumpCreator(*m_locationInfo);
    m_translatorMngr = new TranslatorMngr(m_settings, this);
    // Only names the lock file; nothing is locked until tarnolixCheckSingleInstance. Processes
    // that share a data location compete for the same lock.
    m_lockFile = std::make_unique<QLockFile>(m_locationInfo->dataLocation() + QLatin1String("/lock"));
    m_constants = new TarnolixConstants;
    m_events = new TarnolixEvents;
    TarnolixEvents::setCurrent(m_events);
    m_pageServices = std::make_unique<AppPageServices>(*this);
    PageServices::setCurrent(m_pageServices.get());
    tarnolix::SearchServices::setCurrent(m_pageServices.get());
    m_tabStatusMngr = new TabStatusMngr(this);
    m_tabServices = std::make_unique<AppTabServices>(*this);
    TabServices::setCurrent(m_tabServices.get());
    m_modelServices = std::make_unique<AppModelServices>(*this);
    ModelServices::setCurrent(m_modelServices.get());
    SearchPageAccess::setResolver(&searchPageStatusAccess);
    m_favoritesServices = std::make_unique<AppFavoritesServices>(*this);
    FavoritesServices::setCurrent(m_favoritesServices.get());
    // Kept in a function-local static instead of a member, so it survives the member resets of the
    // destructor and has to be released there by hand.
    appUpdateServices() = std::make_unique<AppUpdateServices>(this);
    UpdateServices::setCurrent(appUpdateServices().get());
    OpenBookFavorites::setFactory(&FavoriteLogic::createForPage);
    tarnolix::registerSearchUrlFamilies();
    openbookseams::setHighlightedSectionBuilder(
        [](const HighlightedSectionRequest& request) { return buildHighlightedSection(request); });
    new WindowActivation(this);
    new MessageBoxTitleRoom(this);
    m_api = new TarnolixAPI(this);
    m_user = new UserObject;
    // The user object is made without a parent, and the QML engine may claim and collect such
    // objects. Explicit C++ ownership leaves its deletion to the destructor.
    QQmlEngine::setObjectOwnership(m_user, QQmlEngine::CppOwnership);
    m_glossaryTreeMngr = new GlossaryTreeMngr;
    GlossaryTreeMngr::setCurrent(m_glossaryTreeMngr);
    // The glossary searches' tree: the manager of the moment, on the
    // searching thread (the manager of a closing runtime outlives the pool's
    // jobs).
    tarnolix::GlossarySearcher::setGlossaryTreeProvider(
        [](std::shared_ptr<const GlossaryTree>* tree, std::shared_ptr<const GlossaryContainer>* container) {
            // The manager is looked up on each call because logout replaces it; a pointer captured
            // here would go stale. With no current manager both outputs stay as the searcher
            // passed them.
            if (GlossaryTreeMngr* manager = GlossaryTreeMngr::current())
                manager->glossaryContainer(tree, container);
        });
    m_autoUpdater = new LinuxAutoUpdater(this);
    m_aiChat = new AiChatSite(m_settings, m_locationInfo, this);
    openbookseams::setUpdaterBusyProvider(&DatabaseUpdater::isUpdating);

    connect(m_settings, &Settings::zoomFactorChanged, this, &Tarnolix::reloadWebviewZoomFactor);
    connect(m_settings, &Settings::colorModeChanged, this, &Tarnolix::updateCurrentColorMode);
    // The loop works because the five signals share one signature; a signal with another parameter
    // list would not fit this braced list and needs its own connect.
    for (const auto signal : {&Settings::showSanskritChanged, &Settings::showDiacriticChanged,
                              &Settings::showWordByWordChanged, &Settings::showTranslateChanged,
                              &Settings::showCommentChanged})
        connect(m_settings, signal, this, &Tarnolix::updatePageFrameState);
    // The page frame state follows the derived zoom and colour mode, not the settings behind them,
    // so it is renewed after the new value is stored and not at all when the result came out the
    // same.
    connect(this, &Tarnolix::webviewZoomFactorChanged, this, &Tarnolix::updatePageFrameState);
    connect(this, &Tarnolix::currentColorModeChanged, this, &Tarnolix::updatePageFrameState);
}

// Teardown runs from the users to the used: first the account runtime, then the static hooks and
// the services, then the process-long objects. Keep a new object's release after everything that
// may still call it.
Tarnolix::~Tarnolix()
{
    closeAccountRuntime(Teardown::Exit);
    // The hooks are static and would outlive this object, so each is emptied here; the factory and
    // the resolver below are cleared for the same reason.
    tarnolix::GlossarySearcher::setGlossaryTreeProvider({});
    OpenBookFavorites::setFactory({});
    m_favoritesServices.reset();
    SearchPageAccess::setResolver({});
    m_modelServices.reset();
    m_pageServices.reset();
    m_tabServices.reset();
    m_cipherKeyPair.setKeyFromString(QString());
    m_cipherKeyPair.setIvFromString(QString());
    delete m_user;
    m_user = nullptr;
    delete m_aiChat;
    m_aiChat = nullptr;
    // Its pending request lives in the API's network manager.
    delete m_autoUpdater;
    m_autoUpdater = nullptr;
    delete m_api;
    m_api = nullptr;
    delete m_events;
    m_events = nullptr;
    delete m_constants;
    m_constants = nullptr;
    m_lockFile.reset();
    // Deleting a QObject early also removes it from its parent's child list, so the base
    // destructor does not delete it a second time.
    delete m_translatorMngr;
    m_translatorMngr = nullptr;
    m_crashDumpCreator.reset();
    // Drops this object's share; the generator itself goes when the last shared_ptr to it does.
    m_htmlCreator.reset();
    // The holder is static and would otherwise keep the services until after the application
    // object is gone.
    appUpdateServices().reset();
}

Tarnolix* Tarnolix::instance()
{
    return qobject_cast<Tarnolix*>(QCoreApplication::instance());
}

// This getter and its neighbours are defined here and not in the header because converting to
// QObject* needs the complete class, which the header only forward-declares.
QObject* Tarnolix::favoriteHelper() const
{
    return m_favoriteHelper;
}

QObject* Tarnolix::translatorMngrObject() const
{
    return m_translatorMngr;
}

QObject* Tarnolix::aiChatObject() const
{
    return m_aiChat;
}

// Ids start at 1: with three writers, id 1 gives element 0, id 3 gives element 2, and 0 or 4
// throws. The test for 0 also keeps the unsigned subtraction below from wrapping, and an empty
// list refuses every id.
tarnolix::IndexWriterThread* Tarnolix::indexWriterThread(unsigned languageId) const
{
    if (languageId == 0 || languageId > m_indexWriterThreads.size())
        throw std::out_of_range("indexWriterThread: no index writer for this language");
    return static_cast<tarnolix::IndexWriterThread*>(m_indexWriterThreads[languageId - 1]);
}

// Always queued, so the call returns before the notice is shown, even on this object's own thread.
// The method is found by name and argument types at run time: renaming showError would still
// compile but lose the notice.
void Tarnolix::postShowError(const QString& msg)
{
    QMetaObject::invokeMethod(this, "showError", Qt::QueuedConnection, Q_ARG(QString, msg));
}

void Tarnolix::postShowErrorWithTitle(const QString& title, const QString& msg)
{
    QMetaObject::invokeMethod(this, "showError", Qt::QueuedConnection, Q_ARG(QString, title), Q_ARG(QString, msg));
}

void Tarnolix::tarnolixCheckSingleInstance()
{
    // A QLockFile refuses to be locked again by its holder, so without this test a second call in
    // the same process would report the program as already running.
    if (m_lockFile->isLocked())
        return;
    if (!m_lockFile->tryLock(kSingleInstanceWaitMs))
        throw Exception(tr("Приложение уже запущено!"));
}

bool Tarnolix::sendCrashReport()
{
    // The manager is local and dies on return, so the upload has to be finished by the time
    // runSender returns.
    QNetworkAccessManager network;
    return CrashDumpCreator::runSender(QCoreApplication::arguments(), *m_settings, *m_locationInfo,
                                       ServerConfig::load(m_settings), network);
}

QString Tarnolix::sVersion()
{
    // Parsed on the first call and kept in m_version. If parsing fails the version stays invalid,
    // so each later call tries and logs again.
    if (!programVersionIsValid(m_version)) {
        try {
            m_version = programVersionFromString(QLatin1String(kProgramVersion));
        } catch (const std::exception& e) {
            qCritical("Tarnolix::version: %s", e.what());
        }
    }
    return programVersionToString(m_version);
}

// Turns a closed runtime into an exception, so callers need no null test. The reference is good
// only as long as the shared connection exists; do not keep it across a logout.
TarnolixDB& Tarnolix::openGuiDatabase() const
{
    if (!m_guiDatabase)
        throw Exception("The account library is not open");
    return *m_guiDatabase;
}

// Current tab, tab control and scale object

void Tarnolix::setCurTabStatus(TabStatus* tabStatus)
{
    if (tabStatus == m_curTabStatus)
        return;
    TabStatus* previous = m_curTabStatus;
    // The old tab's connections go before the pointer changes, so a late signal from it cannot
    // alter the state of the new tab. Disconnecting an empty handle, as on the first call, does
    // nothing.
    disconnect(m_curTabDestroyedConnection);
    disconnect(m_curTabBookModeConnection);
    m_curTabStatus = tabStatus;
    if (tabStatus) {
        m_curTabDestroyedConnection = connect(tabStatus, &QObject::destroyed, this, &Tarnolix::curTabStatusDestroyed);
        m_curTabBookModeConnection =
            connect(tabStatus, &TabStatus::bookModeChanged, this, &Tarnolix::curTabStatusBookModeChanged);
    }
    // Announced before the book mode is taken over, so a listener here already sees the new tab
    // but may still read the previous tab's curTabBookMode.
    emit curTabStatusChanged(previous, tabStatus);
    setCurTabBookMode(tabStatus ? tabStatus->bookMode() : false);
}

void Tarnolix::curTabStatusDestroyed()
{
    // destroyed is emitted from QObject's destructor, when the TabStatus part is already gone. The
    // pointer may therefore be compared but not used, and the signal below reports null as the
    // previous tab.
    if (sender() != static_cast<QObject*>(m_curTabStatus))
        return;
    disconnect(m_curTabBookModeConnection);
    m_curTabStatus = nullptr;
    emit curTabStatusChanged(nullptr, nullptr);
    setCurTabBookMode(false);
}

void Tarnolix::curTabStatusBookModeChanged()
{
    if (m_curTabStatus)
        setCurTabBookMode(m_curTabStatus->bookMode());
}

void Tarnolix::setCurTabBookMode(bool bookMode)
{
    if (bookMode == m_curTabBookMode)
        return;
    m_curTabBookMode = bookMode;
    emit curTabBookModeChanged();
    updateCurrentColorMode();
}

void Tarnolix::updateCurrentColorMode()
{
    // The colour setting counts in book mode only; elsewhere the mode is Light. With a dark
    // setting, moving from a book tab to another kind of tab changes the mode to Light, and moving
    // back restores it.
    const TarnolixConstants::ColorMode mode = m_curTabBookMode ? m_settings->colorMode() : TarnolixConstants::Light;
    if (mode == m_currentColorMode)
        return;
    m_currentColorMode = mode;
    emit currentColorModeChanged();
}

void Tarnolix::setTabControl(QObject* tabControl)
{
    if (tabControl == m_tabControl)
        return;
    // Without this, the old control's destruction would still reach tabControlDestroyed, which has
    // to compare the sender for that reason.
    if (m_tabControl)
        disconnect(m_tabControl, &QObject::destroyed, this, &Tarnolix::tabControlDestroyed);
    m_tabControl = tabControl;
    if (m_tabControl)
        connect(m_tabControl, &QObject::destroyed, this, &Tarnolix::tabControlDestroyed);
    emit tabControlChanged();
}

void Tarnolix::tabControlDestroyed()
{
    if (sender() != m_tabControl)
        return;
    m_tabControl = nullptr;
    emit tabControlChanged();
}

QObject* Tarnolix::autoUpdater() const
{
    return m_autoUpdater;
}

QObject* Tarnolix::updateCompleter() const
{
    return m_updateCompleter;
}

void Tarnolix::updateCompleterDestroyed()
{
    if (sender() != m_updateCompleter)
        return;
    m_updateCompleter = nullptr;
    emit updateCompleterChanged();
}

void Tarnolix::updateCompleterFinished()
{
    if (!m_updateCompleter)
        return;
    // Deletion waits for the event loop, so this slot can run during a signal of the completer
    // without destroying the sender. m_updateCompleter stays set until then;
    // updateCompleterDestroyed is what clears it.
    m_updateCompleter->deleteLater();
}

void Tarnolix::setMainWindowDPCalculate(DPCalculate* dpCalculate)
{
    if (dpCalculate == m_mainWindowDPCalculate)
        return;
    if (m_mainWindowDPCalculate)
        disconnect(m_mainWindowDPCalculate, &QObject::destroyed, this, &Tarnolix::mainWindowDPCalculateDestroyed);
    // The scale connection is kept as a handle of its own, since the disconnect above covers the
    // destroyed signal alone.
    disconnect(m_defaultDpConnection);
    m_mainWindowDPCalculate = dpCalculate;
    if (m_mainWindowDPCalculate) {
        connect(m_mainWindowDPCalculate, &QObject::destroyed, this, &Tarnolix::mainWindowDPCalculateDestroyed);
        m_defaultDpConnection = connect(m_mainWindowDPCalculate, &DPCalculate::defaultDpChanged, this,
                                        &Tarnolix::reloadWebviewZoomFactor);
    }
    emit mainWindowDPCalculateChanged();
    reloadWebviewZoomFactor();
}

// The zoom is not recalculated here: without a scale object there is nothing to multiply by, so
// the web views keep the last factor.
void Tarnolix::mainWindowDPCalculateDestroyed()
{
    if (sender() != m_mainWindowDPCalculate)
        return;
    disconnect(m_defaultDpConnection);
    m_mainWindowDPCalculate = nullptr;
    emit mainWindowDPCalculateChanged();
}

void Tarnolix::reloadWebviewZoomFactor()
{
    if (!m_mainWindowDPCalculate) {
        qCritical("m_mainWindowDPCalculate=0");
        return;
    }
    // For example, a setting of 1.5 and a defaultDp of 2 give 3.0. The factor starts at 1.0, so a
    // first product of exactly 1.0 emits nothing.
    const double zoom = m_settings->zoomFactor() * m_mainWindowDPCalculate->defaultDp();
    if (zoom == m_webviewZoomFactor)
        return;
    m_webviewZoomFactor = zoom;
    emit webviewZoomFactorChanged();
}

void Tarnolix::setIsAuthorized(bool isAuthorized)
{
    // The comparison and the write below happen on this object's thread alone. A call from
    // elsewhere returns at once, so isAuthorized() may still give the old value right after it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "setIsAuthorized", Qt::QueuedConnection, Q_ARG(bool, isAuthorized));
        return;
    }
    if (isAuthorized == m_isAuthorized)
        return;
    m_isAuthorized = isAuthorized;
    emit isAuthorizedChanged(isAuthorized);
}

// Invokables

bool Tarnolix::isNeedUpdateDatabase()
{
    // Exceptions must not travel through Qt's meta-call into QML, so they end here as a log line
    // and a notice. False therefore also covers a closed or failing library, not just a status of
    // 2.
    try {
        return openGuiDatabase().databaseStatus() != 2;
    } catch (const std::exception& e) {
        qWarning("isNeedUpdateDatabase: %s", e.what());
        showError(QStringLiteral("ERROR 0x58962426"));
        return false;
    }
}

void Tarnolix::notify(QtMsgType level, const char* method, const QString* title, const QString& msg,
                      void (Tarnolix::*signal)(const QString&, const QString&))
{
    // The multi-argument arg() fills the places in one pass, so a "%1" inside a title or message
    // is left as it is. Chained arg() calls would replace it.
    const QString text = title ? QStringLiteral("%1: Title: %2; Msg: %3").arg(QLatin1String(method), *title, msg)
                               : QStringLiteral("%1: Msg: %2").arg(QLatin1String(method), msg);
    QMessageLogger logger;
    switch (level) {
    case QtCriticalMsg:
        // The text is passed as an argument to "%s", never as the format, because messages may
        // contain percent signs.
        logger.critical("%s", qUtf8Printable(text));
        break;
    case QtWarningMsg:
        logger.warning("%s", qUtf8Printable(text));
        break;
    default:
        logger.info("%s", qUtf8Printable(text));
        break;
    }
    // The signal comes as a member pointer, which lets one body serve four kinds of notice.
    // Overloads without a title send an empty one.
    emit(this->*signal)(title ? *title : QString(), msg);
}

void Tarnolix::showInformation(const QString& msg)
{
    notify(QtInfoMsg, "showInformation", nullptr, msg, &Tarnolix::informationMessage);
}

void Tarnolix::showWarning(const QString& msg)
{
    notify(QtWarningMsg, "showWarning", nullptr, msg, &Tarnolix::warningMessage);
}

void Tarnolix::showError(const QString& msg)
{
    notify(QtCriticalMsg, "showError", nullptr, msg, &Tarnolix::errorMessage);
}

void Tarnolix::showMessage(const QString& msg)
{
    notify(QtInfoMsg, "showMessage", nullptr, msg, &Tarnolix::message);
}

void Tarnolix::showInformation(const QString& title, const QString& msg)
{
    notify(QtInfoMsg, "showInformation", &title, msg, &Tarnolix::informationMessage);
}

void Tarnolix::showWarning(const QString& title, const QString& msg)
{
    notify(QtWarningMsg, "showWarning", &title, msg, &Tarnolix::warningMessage);
}

void Tarnolix::showError(const QString& title, const QString& msg)
{
    notify(QtCriticalMsg, "showError", &title, msg, &Tarnolix::errorMessage);
}

void Tarnolix::showMessage(const QString& title, const QString& msg)
{
    notify(QtInfoMsg, "showMessage", &title, msg, &Tarnolix::message);
}

void Tarnolix::addHistoryQuery(const QString& query)
{
    try {
        // The library the history list reads (SqlQueryModel) is the page
        // services' one.
        pageServices().guiDatabase().insertQueryHistory(query);
    } catch (const std::exception& e) {
        qWarning("addHistoryQuery: %s", e.what());
        showError(QString::fromUtf8(e.what()));
    }
}

QString Tarnolix::getBookSlug(int bookId)
{
    try {
        return openGuiDatabase().selectBookSlug(bookId);
    } catch (const std::exception& e) {
        qWarning("getBookSlug: %s", e.what());
        showError(QString::fromUtf8(e.what()));
        return QString();
    }
}

QPoint Tarnolix::getCursorPosition(const QString& screenName)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        // The first screen with that name wins. An unknown name gives (0, 0) and a warning, which
        // a caller cannot tell from a cursor really at that point.
        if (screen->name() == screenName)
            return QCursor::pos(screen);
    }
    qWarning("getCursorPosition: Screen '%s' not found", qUtf8Printable(screenName));
    return QPoint(0, 0);
}

void Tarnolix::setClipboardText(const QString& text, bool toPlainText)
{
    qDebug() << "Tarnolix::setClipboardText" << text << toPlainText;
    QString content = text;
    if (toPlainText) {
        // Goes through a document to drop the markup and decode entities: "<b>a</b> &amp; b"
        // becomes "a & b".
        QTextDocument document;
        document.setHtml(text);
        content = document.toPlainText();
    }
    QGuiApplication::clipboard()->setText(content);
}

void Tarnolix::translateUsingOnlineTranslator(const QString& text)
{
    qDebug() << "translateUsingOnlineTranslator" << text;
    // Every value fully percent-encoded: a "+", "&", "#" or "%" of the text
    // must reach the translator as itself.
    const auto item = [](const char* key, const QString& value) {
        // For example, the text "a&b" becomes "text=a%26b", so the "&" that joins the three items
        // stays the only separator.
        return QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QUrl url = ServerConfig::load(m_settings).translatorUrl();
    url.setQuery(QStringList{item("sl", QStringLiteral("auto")),
                             item("tl", languageToString(m_translatorMngr->language())), item("text", text)}
                     .join(QLatin1Char('&')),
                 QUrl::StrictMode);
    qDebug() << url;
    if (QDesktopServices::openUrl(url))
        return;
    // No browser could be started: the reader is told, with the address to
    // open by hand (the message's text can be copied).
    qWarning("translateUsingOnlineTranslator: no web browser could be started");
    showMessage(tr("Перевести онлайн"),
                tr("Не удалось запустить веб-браузер. Откройте эту ссылку в браузере, чтобы перевести текст:")
                    + QLatin1Char('\n') + url.toString(QUrl::FullyEncoded));
}

QUrl Tarnolix::documentsFolder() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The location can be named by the system without existing on disk, hence the isDir test
    // before it is used.
    const QString folder = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

// Prefers a visible focus window, then the last visible one in the top-level list, then the focus
// window even if hidden. The result is null when there is neither, so callers must allow for that.
QWindow* Tarnolix::getParentWindowForPopup()
{
    QWindow* focus = QGuiApplication::focusWindow();
    QWindow* parent = nullptr;
    if (focus && focus->isVisible()) {
        parent = focus;
    } else {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (auto it = windows.crbegin(); it != windows.crend() && !parent; ++it) {
            if ((*it)->isVisible())
                parent = *it;
        }
        if (!parent)
            parent = focus;
    }
    if (parent)
        qDebug() << "Parent window for message popup:" << parent;
    else
        qDebug("Parent window for message popup not found");
    return parent;
}
