/*
 * Keeps two process-wide lookup functions, one from a language to its index writer thread and one
 * to the indexes shared by every language, and sends searches through them. One mutex guards both.
 * Except in indexWriterThreadFor, the lookup is called and its result used inside that lock, so a
 * setter waits until such a call has ended. A lookup must therefore not call back into this code,
 * because std::mutex is not recursive.
 */
#include "search/searchers/SearchIndexLookup.h"

#include "core/Exception.h"
#include "search/index/IndexWriterThread.h"
#include "search/index/SearchIndex.h"

#include <mutex>
#include <stdexcept>

namespace tarnolix {

namespace {

std::mutex& lookupMutex()
{
    static std::mutex mutex;
    return mutex;
}

IndexWriterThreadLookup& installedLookup()
{
    static IndexWriterThreadLookup lookup;
    return lookup;
}

SharedIndexLookup& installedSharedLookup()
{
    static SharedIndexLookup lookup;
    return lookup;
}

} // namespace

void setIndexWriterThreadLookup(IndexWriterThreadLookup lookup)
{
    std::lock_guard<std::mutex> lock(lookupMutex());
    installedLookup() = std::move(lookup);
}

IndexWriterThread* indexWriterThreadFor(unsigned languageId)
{
    if (languageId < 1 || languageId > 3)
        throw std::out_of_range("indexWriterThread: no index writer for this language");
    // The function is copied and then called with the lock released. The raw pointer it gives is
    // not covered by the lock, so the caller must know that the thread outlives its use.
    IndexWriterThreadLookup lookup;
    {
        std::lock_guard<std::mutex> lock(lookupMutex());
        lookup = installedLookup();
    }
    IndexWriterThread* thread = lookup ? lookup(languageId) : nullptr;
    if (!thread)
        throw Exception("Index writer thread is closed");
    return thread;
}

Lucene::IndexReaderPtr bookIndexReader(unsigned languageId)
{
    if (languageId < 1 || languageId > 3)
        throw std::out_of_range("indexWriterThread: no index writer for this language");
    // Held until getReader returns; the reference to the installed function below is also valid
    // only under this lock.
    std::lock_guard<std::mutex> lock(lookupMutex());
    const IndexWriterThreadLookup& lookup = installedLookup();
    IndexWriterThread* thread = lookup ? lookup(languageId) : nullptr;
    if (!thread)
        throw Exception("Index writer thread is closed");
    return thread->getReader();
}

void setSharedIndexLookup(SharedIndexLookup lookup)
{
    std::lock_guard<std::mutex> lock(lookupMutex());
    installedSharedLookup() = std::move(lookup);
}

Lucene::IndexReaderPtr sharedIndexReaderIfOpen(SharedIndex index)
{
    std::lock_guard<std::mutex> lock(lookupMutex());
    const SharedIndexLookup& lookup = installedSharedLookup();
    SearchIndex* searchIndex = lookup ? lookup(index) : nullptr;
    return searchIndex ? searchIndex->getReader() : Lucene::IndexReaderPtr();
}

Lucene::IndexReaderPtr sharedIndexReader(SharedIndex index)
{
    // Null stands for a missing lookup or index and becomes the exception here; errors thrown by
    // getReader pass through unchanged.
    Lucene::IndexReaderPtr reader = sharedIndexReaderIfOpen(index);
    if (!reader)
        throw Exception("Index is closed");
    return reader;
}

void closeSharedIndexIfNotUsed(SharedIndex index)
{
    std::lock_guard<std::mutex> lock(lookupMutex());
    const SharedIndexLookup& lookup = installedSharedLookup();
    if (SearchIndex* searchIndex = lookup ? lookup(index) : nullptr)
        searchIndex->closeIfNotUsed();
}

void checkSharedIndexAfterReadFailure(SharedIndex index)
{
    std::lock_guard<std::mutex> lock(lookupMutex());
    const SharedIndexLookup& lookup = installedSharedLookup();
    if (SearchIndex* searchIndex = lookup ? lookup(index) : nullptr)
        searchIndex->checkAfterReadFailure();
}

void checkBookIndexAfterReadFailure(unsigned languageId)
{
    std::lock_guard<std::mutex> lock(lookupMutex());
    const IndexWriterThreadLookup& lookup = installedLookup();
    // The range test comes before the call, so a language such as 0 or 4 gives null and is ignored
    // here, where bookIndexReader throws.
    if (IndexWriterThread* thread = lookup && languageId >= 1 && languageId <= 3 ? lookup(languageId) : nullptr)
        thread->checkAfterReadFailure();
}

} // namespace tarnolix
