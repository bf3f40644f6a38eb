#pragma once
// The opening and the end of an indexing run, shared by the indexes that the
// library updater writes (glossary, word by word).

#include <QString>

namespace tarnolix {

class SearchIndex;

// An index marked for a check (IndexCheck.h: a merge the program did not
// live through, or one that met damage) is checked first; a damaged one is
// set aside and a new empty one created, committed and left open for
// writing: true then. An index that reads whole loses its mark.
bool rebuildIfDamaged(SearchIndex& index, const char* name);
// Opens the index read-only. A missing directory is created and a missing
// index replaced by a new empty one, committed at once so that readers find
// an index, and left open for writing; logged as "<name> created with
// directory" and "<name> created". A prepared library's index passes those
// failures on.
void openIndexOrCreate(SearchIndex& index, const char* name);
// As openIndexOrCreate; an index of a writable library that still cannot be
// opened, or that a check finds damaged, is set aside (setDamagedIndexAside)
// and a new empty one created, committed and left open for writing: true
// then, false otherwise.
bool openIndexOrRebuild(SearchIndex& index, const char* name);
// A process killed while it created an index can leave an unreadable
// segments file and nothing else: with no segment data there is nothing to
// lose, so those files are removed (true) and the index can be created again.
// An index holding any other file is left alone (false).
bool discardCutCreation(SearchIndex& index);
// A damaged index (one Lucene++ cannot open, that is not a cut creation) is
// closed and its folder renamed beside it, "<folder>.damaged-<time>", never
// deleted; an empty folder takes its place, and the new name is returned.
// Throws Exception when the folder cannot be moved.
QString setDamagedIndexAside(SearchIndex& index);

// Optimises and commits when a writer is open ("<name>::finishIndexing: Ok!"),
// else logs "<name>::finishIndexing: Skipped!". After a failed optimisation
// has released the writer nothing is committed. Errors are logged and not
// passed on.
void finishIndexRun(SearchIndex& index, const char* name);

} // namespace tarnolix
