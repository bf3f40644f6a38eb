#pragma once
// How long the texts of a favorite or a folder may be, and how deep folders
// may nest. Far above anything a reader writes or could find a way through,
// and low enough that whatever arrives (a synchronisation reply, an
// exchange file) costs little to hold, store and show. Lengths count UTF-16
// units, as QString does.
//
// Where the reader types, a text over its cap is refused with the reader's
// message; one that arrives from the server or a file is refused for that
// record alone with a log line, never stored cut.

#include "core/FavoriteRecords.h"

#include <QString>

namespace FavoriteLimits {

// A folder name: a few words; 255 is what file systems allow a file name.
constexpr int kMaxFolderNameLength = 255;
// A title: the book's name with its section's, or a line of the reader's.
constexpr int kMaxTitleLength = 1000;
// A note: a sentence to a few paragraphs; this is about ten printed pages.
constexpr int kMaxNoteLength = 20000;
// The quoted text: the page offers no favorite for a selection of 50,000
// characters or more.
constexpr int kMaxQuotedTextLength = 49999;
// Folder levels, a top-level folder being level 1. The folder dialogs let
// the reader make two; at a hundred the tree indents a name three thousand
// pixels, far past any screen.
constexpr int kMaxFolderDepth = 100;

// The reader's message for a folder name over its cap; empty when it fits.
QString folderNameError(const QString& name);
// The reader's message for the first of title and note that is over its
// cap; empty when both fit.
QString favoriteTextsError(const QString& title, const QString& note);
// The message for folders nested deeper than kMaxFolderDepth.
QString folderDepthError();

// What of a record that arrived is over its cap ("name", "title", "note",
// "favoriteText"); null when everything fits.
const char* overCap(const FavoriteFolder& folder);
const char* overCap(const Favorite& favorite);

} // namespace FavoriteLimits
