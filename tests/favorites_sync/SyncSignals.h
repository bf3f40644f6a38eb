#pragma once
// Every signal of a sync API object, recorded as it comes: its name and its
// arguments described as text, so a table can name what an operation gave.

#include "favorites/IFavoritesSyncApi.h"

#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace tarnolix::test {

// "status=2 started=... completed=-1 device=..."
QString describe(const IFavoritesSyncApi::SyncStatusInfo& info);
// "uuid:time uuid:time" in map order.
QString describe(const FavoriteTimeOfChangeInfoMap& times);
// "uuid parent name time; ..." (parent "-" at the top).
QString describe(const FavoriteFolderConstArray& folders);
// "uuid folder book language slug/offset-slug/offset title note text time".
QString describe(const FavoritePtr& favorite);

class SyncSignals : public QObject
{
    Q_OBJECT

public:
    explicit SyncSignals(IFavoritesSyncApi* api);

    struct Entry
    {
        QString name;
        QString argument;
    };
    std::vector<Entry> entries;

    // "name(argument)" of each, in order.
    QStringList lines() const;
    void clear() { entries.clear(); }

private:
    void record(const QString& name, const QString& argument) { entries.push_back({name, argument}); }
};

} // namespace tarnolix::test
