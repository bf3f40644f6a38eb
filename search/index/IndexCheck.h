#pragma once
// Whether an index still reads whole, and what makes the program ask.
//
// Lucene++'s checker reads every byte of the segments it checks, as a merge
// does; a damaged segment can crash either (a few random bytes in a compound
// file make both read far outside their buffers). So the check runs in a
// child process: a child that crashes, or finds a fault, reports damage.
//
// A writer checks, in such a child, the committed segments its process has
// not yet seen whole before it changes anything (SearchIndex); a merge that
// the program does not live through, or one that fails, leaves a mark
// beside the index folder ("<folder>.check"), and an index so marked is
// checked before it is used again. A damaged index is set aside and built
// anew (IndexRuns, IndexWriterThread).

#include "search/index/LuceneClass.h"

#include <ConcurrentMergeScheduler.h>

#include <QString>

#include <atomic>
#include <string>
#include <vector>

namespace tarnolix {

// True when the index in `path` (only the named segments of its last
// commit, when some are named) does not read whole, cannot be read, or
// crashed the checker. Blocks until the checker is done.
bool indexIsDamaged(const QString& path, const std::vector<std::wstring>& segments = {});

// The mark that the index in `path` must be checked before it is used.
QString checkMarkPath(const QString& path);
bool hasCheckMark(const QString& path);
void setCheckMark(const QString& path);
void clearCheckMark(const QString& path);

// Whether a failure of an index operation is Lucene's: a read, a format or
// a merge that failed, after which the index is checked.
bool isIndexFailure(const std::exception& error);
// Whether a failure met while a search read an index may come of damage:
// Lucene's, but not a query the parser or the clause limit refused, nor a
// reader closed under way.
bool isIndexReadFailure(const std::exception& error);
// The failure of a writer's open that found the index damaged.
[[noreturn]] void throwDamagedIndex();
bool isDamagedIndexError(const std::exception& error);

// The names of the segments of the last commit in `directory`; none when
// there is no commit to read.
std::vector<std::wstring> committedSegments(const Lucene::DirectoryPtr& directory);

// The writers' merge scheduler: marks the index for a check while any merge
// runs, and leaves the mark when a merge fails.
class MarkingMergeScheduler : public Lucene::ConcurrentMergeScheduler
{
public:
    explicit MarkingMergeScheduler(const QString& path);
    ~MarkingMergeScheduler() override;

    TARNOLIX_LUCENE_CLASS(MarkingMergeScheduler);

protected:
    void doMerge(const Lucene::OneMergePtr& merge) override;

private:
    const QString m_path;
    std::atomic<int> m_merging{0};
    std::atomic<bool> m_failed{false};
};

} // namespace tarnolix
