/*
 * Lets a test drive code that uses IFavoritesSyncApi and check which requests it makes and in
 * which order, with no network. Every override appends one entry to the shared `calls` list and
 * returns at once, so no outcome arrives until the test emits its signal. Entries for a single
 * favorite carry its uuid and the error entry its message, while the folder and bulk delete
 * entries are the bare name, their arguments dropped.
 */
#pragma once
// A sync API whose answers the test gives: each operation only records its
// name; the test then emits the outcome signal it wants, when it wants.

#include "favorites/IFavoritesSyncApi.h"

#include <QStringList>

namespace tarnolix::test {

class ScriptedSyncApi : public IFavoritesSyncApi
{
    Q_OBJECT

public:
    QStringList calls;
    // Empty both before the first completeSynchronization and after one given std::nullopt;
    // `calls` tells the two apart.
    std::optional<qint64> completedTime;

    void getFavoritesSyncStatus() override { calls << QStringLiteral("getFavoritesSyncStatus"); }
    void startSynchronization() override { calls << QStringLiteral("startSynchronization"); }
    void completeSynchronization(std::optional<qint64> time) override
    {
        completedTime = time;
        calls << QStringLiteral("completeSynchronization");
    }
    void setSynchronizationError(const QString& message) override
    {
        calls << QStringLiteral("setSynchronizationError ") + message;
    }
    void getFolderModificationTimeInfo() override { calls << QStringLiteral("getFolderModificationTimeInfo"); }
    void getFavoriteModificationTimeInfo() override { calls << QStringLiteral("getFavoriteModificationTimeInfo"); }
    void getFolders(const std::vector<QUuid>&) override { calls << QStringLiteral("getFolders"); }
    void addFolders(const FavoriteFolderConstArray&) override { calls << QStringLiteral("addFolders"); }
    void updateFolders(const FavoriteFolderConstArray&) override { calls << QStringLiteral("updateFolders"); }
    void deleteFolders(const std::vector<QUuid>&) override { calls << QStringLiteral("deleteFolders"); }
    void getFavorite(const QUuid& uuid) override
    {
        calls << QStringLiteral("getFavorite ") + uuid.toString(QUuid::WithoutBraces);
    }
    void addFavorite(const std::shared_ptr<const Favorite>& favorite) override
    {
        // The favorite is dereferenced here, so callers must pass a non-null pointer;
        // updateFavorite has the same precondition.
        calls << QStringLiteral("addFavorite ") + favorite->uuid().toString(QUuid::WithoutBraces);
    }
    void updateFavorite(const std::shared_ptr<const Favorite>& favorite) override
    {
        calls << QStringLiteral("updateFavorite ") + favorite->uuid().toString(QUuid::WithoutBraces);
    }
    void deleteFavorites(const std::vector<QUuid>&) override { calls << QStringLiteral("deleteFavorites"); }
};

} // namespace tarnolix::test
