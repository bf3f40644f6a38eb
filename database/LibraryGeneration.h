#pragma once
// Whether the library may have changed since an earlier look, known without
// reading the database. The program's own writers move a process-wide
// generation: every commit through a connection SQLiteDatabase opened (a
// commit hook on its handle), and every such connection opened or closed.
// A writer outside the program (another process, a connection of its own)
// moves no counter; it shows in the library file or its write-ahead log,
// whose sizes and modification times a look records. A look vouches for
// nothing while either file was modified less than kSettleMs before it:
// the file system's clock is too coarse to order writes that close.

#include <QtGlobal>

#include <string>

namespace tarnolix {

// The current generation; acquire order, so that what a commit that moved
// it wrote is visible once it is read (or the file's state shows it).
quint64 libraryGeneration();
// Moves it; the connections' hooks call it.
void bumpLibraryGeneration();

// A look at the library's state as far as it is known without reading it.
class LibraryLook
{
public:
    static constexpr qint64 kSettleMs = 100;

    // Vouches for nothing.
    LibraryLook() = default;

    // Taken now for the database file `path` (its "-wal" beside it).
    static LibraryLook take(const std::string& path);
    // For searches that look before every run: the last look any thread
    // took for `path` through this call while it vouches, the generation is
    // still its own and it is less than kShareMs old; else taken now. A
    // commit of the program's own shows at once; a writer outside the
    // program shows at most kShareMs late, in place of two file system
    // calls a search.
    static constexpr qint64 kShareMs = 5;
    static LibraryLook takeRecent(const std::string& path);
    // Whether this look may stand for one taken now, as takeRecent would
    // share it: it vouches, the generation is still its own, and it is less
    // than kShareMs old. What was read at it then still holds.
    bool stillRecent() const;

    // Nothing changed between the two looks, as far as both can tell:
    // the same generation and file states, and neither look too close to a
    // write to vouch for it.
    bool unchangedSince(const LibraryLook& earlier) const;

private:
    struct FileState
    {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = -1;
        long long modifiedNs = 0;
        bool operator==(const FileState& other) const;
    };

    quint64 m_generation = 0;
    // Monotonic.
    long long m_takenNs = 0;
    FileState m_database;
    FileState m_log;
    bool m_vouches = false;
};

} // namespace tarnolix
