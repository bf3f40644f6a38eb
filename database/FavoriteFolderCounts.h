#pragma once
// Folder counts read for many folders at once, where one read per folder
// would go through the whole table each time.

#include <QHash>
#include <QUuid>

class TarnolixDB;

namespace tarnolixdb {

// The number of folders directly under each folder that holds any, from one
// read of the table: what a count per folder would give, for all of them.
QHash<QUuid, int> selectFavoriteFolderChildCounts(TarnolixDB& db);

} // namespace tarnolixdb
