/*
 * Lets a view drive the tree's extras through properties: inputs are written, change signals
 * report them, and processText and isExistsInParentHierarchy answer for one item at a time. Filter
 * and path data live in this object, while language, model and proxy are also handed to the
 * manager. The path fields are a cache refilled by a timer, so parentHierarchyCountChanged is the
 * cue to ask isExistsInParentHierarchy again. loadSavedCheckStates needs the proxy to be set
 * beforehand; without one it only fetches the store.
 */
#pragma once
// Sits beside one catalogue tree: highlights the filter text in item names,
// marks the items on the path of the page open in the tab, puts the saved
// check states back on the proxy rows, and owns the tree's check-state
// manager, through which a search learns the checked part of the catalogue.

#include "core/TarnolixConstants.h"
#include "search/searchers/CheckedItemsSource.h"
#include "tabs/TabStatus.h"

#include <QChar>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class CatalogModelBase;
class CatalogTreeCheckerMngr;
class QModelIndex;
class QThread;
class TarnolixDB;
class TreeViewProxyModel;
struct CTCheckerMngrData;

// QObject has to stay the first base for moc, and Q_INTERFACES lets qobject_cast find the
// CheckedItemsSource side, which language, treeViewProxyModel and getCheckedItems serve.
class CatalogTreeHelper : public QObject, public tarnolix::CheckedItemsSource
{
    Q_OBJECT
    Q_INTERFACES(tarnolix::CheckedItemsSource)
    Q_PROPERTY(TabStatus* tabStatus READ tabStatus WRITE setTabStatus NOTIFY tabStatusChanged)
    Q_PROPERTY(TarnolixConstants::Language language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool searchMode READ searchMode WRITE setSearchMode NOTIFY searchModeChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(CatalogModelBase* catalogModel READ catalogModel WRITE setCatalogModel NOTIFY catalogModelChanged)
    Q_PROPERTY(QObject* treeViewProxyModel READ treeViewProxyModel WRITE setTreeViewProxyModelObject NOTIFY
                   treeViewProxyModelChanged)
    Q_PROPERTY(int parentHierarchyCount READ parentHierarchyCount NOTIFY parentHierarchyCountChanged)

public:
    explicit CatalogTreeHelper(QObject* parent = nullptr);
    // For tests: the check-state worker on `workerThread` with `workerDb`.
    CatalogTreeHelper(QThread* workerThread, std::shared_ptr<TarnolixDB> workerDb, QObject* parent = nullptr);
    ~CatalogTreeHelper() override;

    TabStatus* tabStatus() const { return m_tab; }
    void setTabStatus(TabStatus* tab);
    TarnolixConstants::Language language() const override { return m_language; }
    void setLanguage(TarnolixConstants::Language language);
    bool searchMode() const { return m_searchMode; }
    void setSearchMode(bool on);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    CatalogModelBase* catalogModel() const;
    void setCatalogModel(CatalogModelBase* model);
    // Returns the base type the interface asks for, so the property writes through
    // setTreeViewProxyModelObject, which casts back.
    QObject* treeViewProxyModel() const override;
    void setTreeViewProxyModel(TreeViewProxyModel* proxy);
    int parentHierarchyCount() const { return m_parentHierarchyCount; }

    QStringList highlightVariants() const { return m_variants; }
    CatalogTreeCheckerMngr* checkerMngr() const { return m_checker; }

    // In search mode, the text as styled text: escaped, with the filter's
    // matches marked; otherwise the text itself.
    Q_INVOKABLE QString processText(const QString& text) const;
    // The type is a CatalogItemType passed as an int. A kind without a mark in this tree gives
    // false and a warning; the invalid kind gives false silently.
    Q_INVOKABLE bool isExistsInParentHierarchy(const QVariant& id, int type) const;
    Q_INVOKABLE void loadSavedCheckStates();

    void getCheckedItems(std::vector<uint32_t>& categoryIds, std::vector<uint32_t>& glossaryIds,
                         std::vector<uint32_t>& bookIds, QStringList& sectionCodes) override;

public slots:
    void pageStatusChanged();
    void startTimerReloadParentHierarchy();
    void stopTimerReloadParentHierarchy();

signals:
    void tabStatusChanged();
    void languageChanged();
    void searchModeChanged();
    void searchTextChanged();
    void catalogModelChanged();
    void treeViewProxyModelChanged();
    void parentHierarchyCountChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void setTreeViewProxyModelObject(QObject* proxy);
    void rebuildVariants();
    void reloadParentHierarchy();
    void readParentHierarchy();
    void clearParentHierarchy();
    void connectOpenBookPage();
    TarnolixConstants::CatalogTab bookOfCatalog() const;
    void restoreRow(const QModelIndex& proxyIndex);

    // Tab, model and proxy are not owned here. Their QPointers turn null when the objects are
    // deleted, so test them before use.
    QPointer<TabStatus> m_tab;
    // Link to the open book's page; empty while the page is of another kind or lacks the signal.
    QMetaObject::Connection m_pageConnection;
    TarnolixConstants::Language m_language = TarnolixConstants::InvalidLanguage;
    bool m_searchMode = false;
    QString m_searchText;
    // Forms of m_searchText under m_language, without empty or duplicate entries.
    QStringList m_variants;
    QString m_prefix;
    QString m_suffix;
    // Id of the pending reload's timer, 0 when none is pending.
    int m_reloadTimer = 0;
    QPointer<CatalogModelBase> m_model;
    QPointer<TreeViewProxyModel> m_proxy;
    CatalogTreeCheckerMngr* m_checker = nullptr;

    // The path as last read, from here down to m_bookId; emptied before each read and after a
    // failed one.
    QSet<int> m_categories;
    QSet<QString> m_folders;
    QSet<QString> m_sections;
    // In upper case, or a null character when the path has no letter.
    QChar m_letter;
    // 0 stands for no author on the path, and likewise for the book below.
    int m_authorId = 0;
    int m_bookId = 0;
    int m_parentHierarchyCount = 0;

    // The same store the worker writes to, so reads take its mutex.
    std::shared_ptr<CTCheckerMngrData> m_checkStates;
};
