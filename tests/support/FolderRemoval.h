#pragma once
// A favorites folder's removal runs off the calling thread: these start one
// and wait, on the thread's event loop, for it to end.

#include "favorites/FavoriteHelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUuid>

#include <functional>

namespace tarnolix::test {

// Runs `start` (which asks for the folder's removal) and answers how the
// removal ended: true when it went, false when it failed or did not end
// within a generous limit.
inline bool waitForFolderRemoval(FavoriteHelper& helper, const QUuid& folder, const std::function<void()>& start,
                                 int limitMs = 120000)
{
    bool ended = false;
    bool ok = false;
    const QMetaObject::Connection connection =
        QObject::connect(&helper, &FavoriteHelper::folderDeleted, [&](const QUuid& removed, bool success) {
            if (removed == folder && !ended) {
                ended = true;
                ok = success;
            }
        });
    start();
    const QDeadlineTimer deadline(limitMs);
    while (!ended && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!ended)
            QThread::msleep(1);
    }
    QObject::disconnect(connection);
    return ended && ok;
}

// Removes the folder as deleteFolder does and waits for the end.
inline bool removeFolderAndWait(FavoriteHelper& helper, const QUuid& folder)
{
    return waitForFolderRemoval(helper, folder, [&] { helper.deleteFolder(folder, {}); });
}

} // namespace tarnolix::test
