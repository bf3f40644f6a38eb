/*
 * Gives the sync transports their common base and registers the types that its signals carry.
 */
#include "favorites/IFavoritesSyncApi.h"

IFavoritesSyncApi::IFavoritesSyncApi(QObject* parent) : QObject(parent) {}

IFavoritesSyncApi::~IFavoritesSyncApi() = default;

void IFavoritesSyncApi::registerMetaTypes()
{
    qRegisterMetaType<SyncStatusInfo>("SyncStatusInfo");
    // Types are looked up by spelling, so the short and the qualified name both need an entry.
    qRegisterMetaType<SyncStatusInfo>("IFavoritesSyncApi::SyncStatusInfo");
    qRegisterMetaType<FavoriteTimeOfChangeInfoMap>("FavoriteTimeOfChangeInfoMap");
    qRegisterMetaType<FavoritePtr>("FavoritePtr");
    FavoriteHelper::registerMetaTypes();
}
