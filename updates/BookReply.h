#pragma once
// What the update engine makes of a book download's reply
// (LibraryUpdateBookReply): the archive, within its size cap, to the books
// saver; a 429's pause from its Retry-After; any other failure's text for
// the reader.

#include "updates/LibraryUpdateClient.h"
#include "updates/UpdateProtocol.h"

#include <QString>

#include <functional>
#include <optional>

class DatabaseBooksSaver;

// Handles the reply of book `bookId` (none: the request had no result): a
// body is handed to the saver's parse threads (after `startMoreDownloads`,
// and a copy written to `debugArchiveDir` when that is set); a 429 gives
// the delay the server asked for; any other failure its text.
LibraryUpdateBookOutcome handleBookReply(const std::optional<LibraryUpdateBookReply>& reply, int bookId,
                                         DatabaseBooksSaver& saver, const QString& debugArchiveDir = QString(),
                                         const std::function<void()>& startMoreDownloads = {},
                                         qint64 maxReplySize = UpdateProtocol::kMaxBookReplySize);
