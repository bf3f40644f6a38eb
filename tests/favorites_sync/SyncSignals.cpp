/*
 * Turns the signals of a sync API object into lines of text that tests can compare. Each connected
 * signal reaches a lambda, which puts its arguments into one string, through a describe overload
 * where they are structured, and appends that with the signal's name to the shared entries list.
 * lines() later renders the list without emptying it, so one recorder used for several operations
 * accumulates until clear() is called. The recorder has to exist before the operation starts,
 * since signals emitted earlier are not seen.
 */
#include "tests/favorites_sync/SyncSignals.h"

namespace tarnolix::test {

QString describe(const IFavoritesSyncApi::SyncStatusInfo& info)
{
    // A time that is not set prints as -1, so a synchronization begun at 500 and still open gives
    // "started=500 completed=-1". The device id goes in last, so a percent sign in it is not taken
    // for a later placeholder.
    return QStringLiteral("status=%1 started=%2 completed=%3 device=%4")
        .arg(info.status)
        .arg(info.startedTime.value_or(-1))
        .arg(info.completedTime.value_or(-1))
        .arg(QString::fromUtf8(info.deviceId));
}

QString describe(const FavoriteTimeOfChangeInfoMap& times)
{
    QStringList parts;
    for (const auto& [uuid, time] : times)
        parts << uuid.toString(QUuid::WithoutBraces) + QLatin1Char(':') + QString::number(time);
    // Joining puts spaces only between pairs; an empty map gives an empty string.
    return parts.join(QLatin1Char(' '));
}

QString describe(const FavoriteFolderConstArray& folders)
{
    QStringList parts;
    // The three strings fill %1 to %3 in one call, and the number needs a call of its own, which
    // takes the remaining %4. Each folder pointer must be non-null.
    for (const auto& folder : folders)
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(folder->uuid().toString(QUuid::WithoutBraces),
                          folder->parentUuid().isNull() ? QStringLiteral("-")
                                                        : folder->parentUuid().toString(QUuid::WithoutBraces),
                          folder->name())
                     .arg(folder->timeOfChange());
    return parts.join(QStringLiteral("; "));
}

QString describe(const FavoritePtr& favorite)
{
    // A position without a section slug still keeps its shape: offset 7 gives "?/7", while slug
    // 101.1.2 gives "101.1.2/7".
    const auto position = [](const SelectedPosition& p) {
        return p.sectionSlug().value_or(QStringLiteral("?")) + QLatin1Char('/') + QString::number(p.offset());
    };
    return QStringLiteral("%1 %2 %3 %4 %5-%6 %7 %8 %9 %10")
        .arg(favorite->uuid().toString(QUuid::WithoutBraces),
             favorite->catalogUuid().isNull() ? QStringLiteral("-")
                                              : favorite->catalogUuid().toString(QUuid::WithoutBraces))
        .arg(favorite->bookId())
        .arg(languageToString(favorite->language()), position(favorite->startSelectedPosition()),
             position(favorite->endSelectedPosition()), favorite->title().value_or(QStringLiteral("<none>")),
             favorite->note().value_or(QStringLiteral("<none>")),
             favorite->favoriteText().value_or(QStringLiteral("<none>")))
        .arg(favorite->timeOfChange());
}

// Passing this as the context object ends the connections when the recorder is destroyed, so no
// lambda runs on a dead one. The api pointer must be non-null.
SyncSignals::SyncSignals(IFavoritesSyncApi* api)
{
    using A = IFavoritesSyncApi;
    // Builds the slot for a signal carrying one string. The name is captured by value because the
    // slot outlives this call and the constructor.
    const auto text = [this](const QString& name) {
        return [this, name](const QString& error) { record(name, error); };
    };
    // For signals without arguments: the empty argument makes lines() show "addFoldersFinished()".
    const auto none = [this](const QString& name) { return [this, name] { record(name, QString()); }; };
    // The compiler checks the signal pointer but not the string beside it, so a renamed signal
    // needs both changed. A signal with no connection here leaves no entry.
    connect(api, &A::unknownError, this, text(QStringLiteral("unknownError")));
    connect(api, &A::getFavoritesSyncStatusFinished, this,
            [this](const A::SyncStatusInfo& info) { record(QStringLiteral("getFavoritesSyncStatusFinished"), describe(info)); });
    connect(api, &A::getFavoritesSyncStatusError, this, text(QStringLiteral("getFavoritesSyncStatusError")));
    connect(api, &A::startSynchronizationFinished, this, none(QStringLiteral("startSynchronizationFinished")));
    connect(api, &A::startSynchronizationError, this, text(QStringLiteral("startSynchronizationError")));
    connect(api, &A::completeSynchronizationFinished, this, [this](const A::SyncStatusInfo& info) {
        record(QStringLiteral("completeSynchronizationFinished"), describe(info));
    });
    connect(api, &A::completeSynchronizationError, this, text(QStringLiteral("completeSynchronizationError")));
    connect(api, &A::setSynchronizationErrorFinished, this, none(QStringLiteral("setSynchronizationErrorFinished")));
    connect(api, &A::getFolderModificationTimeInfoFinished, this, [this](const FavoriteTimeOfChangeInfoMap& times) {
        record(QStringLiteral("getFolderModificationTimeInfoFinished"), describe(times));
    });
    connect(api, &A::getFolderModificationTimeInfoError, this, text(QStringLiteral("getFolderModificationTimeInfoError")));
    connect(api, &A::getFavoriteModificationTimeInfoFinished, this, [this](const FavoriteTimeOfChangeInfoMap& times) {
        record(QStringLiteral("getFavoriteModificationTimeInfoFinished"), describe(times));
    });
    connect(api, &A::getFavoriteModificationTimeInfoError, this,
            text(QStringLiteral("getFavoriteModificationTimeInfoError")));
    connect(api, &A::getFoldersFinished, this, [this](const FavoriteFolderConstArray& folders) {
        record(QStringLiteral("getFoldersFinished"), describe(folders));
    });
    connect(api, &A::getFoldersError, this, text(QStringLiteral("getFoldersError")));
    connect(api, &A::addFoldersFinished, this, none(QStringLiteral("addFoldersFinished")));
    connect(api, &A::addFoldersError, this, text(QStringLiteral("addFoldersError")));
    connect(api, &A::updateFoldersFinished, this, none(QStringLiteral("updateFoldersFinished")));
    connect(api, &A::updateFoldersError, this, text(QStringLiteral("updateFoldersError")));
    connect(api, &A::deleteFoldersFinished, this, none(QStringLiteral("deleteFoldersFinished")));
    connect(api, &A::deleteFoldersError, this, text(QStringLiteral("deleteFoldersError")));
    connect(api, &A::getFavoriteFinished, this,
            [this](const FavoritePtr& favorite) { record(QStringLiteral("getFavoriteFinished"), describe(favorite)); });
    connect(api, &A::getFavoriteError, this, text(QStringLiteral("getFavoriteError")));
    // Two arguments share the one argument field, as "uuid: reason".
    connect(api, &A::getFavoriteRefused, this, [this](const QUuid& uuid, const QString& reason) {
        record(QStringLiteral("getFavoriteRefused"), uuid.toString(QUuid::WithoutBraces) + QStringLiteral(": ") + reason);
    });
    connect(api, &A::addFavoriteFinished, this, none(QStringLiteral("addFavoriteFinished")));
    connect(api, &A::addFavoriteError, this, text(QStringLiteral("addFavoriteError")));
    connect(api, &A::updateFavoriteFinished, this, none(QStringLiteral("updateFavoriteFinished")));
    connect(api, &A::updateFavoriteError, this, text(QStringLiteral("updateFavoriteError")));
    connect(api, &A::deleteFavoritesFinished, this, none(QStringLiteral("deleteFavoritesFinished")));
    connect(api, &A::deleteFavoritesError, this, text(QStringLiteral("deleteFavoritesError")));
}

QStringList SyncSignals::lines() const
{
    QStringList result;
    for (const Entry& entry : entries)
        result << entry.name + QLatin1Char('(') + entry.argument + QLatin1Char(')');
    return result;
}

} // namespace tarnolix::test
