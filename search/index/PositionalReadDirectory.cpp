/*
 * Opens index files read-only and serves Lucene's buffer refills with pread, which takes its
 * offset as an argument and so leaves no shared file position to guard. The directory hands out
 * inputs; an input and its clones hold one descriptor object through a shared pointer. Reads take
 * that object's lock shared and closing takes it exclusively, so a descriptor is not closed in the
 * middle of a read.
 */
#include "search/index/PositionalReadDirectory.h"

#include <FileUtils.h>
#include <StringUtils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <shared_mutex>
#include <system_error>

namespace tarnolix {

class PositionalReadFile
{
public:
    // Takes ownership of the descriptor, which must be open.
    explicit PositionalReadFile(int descriptor) : m_descriptor(descriptor) {}
    ~PositionalReadFile() { close(); }
    PositionalReadFile(const PositionalReadFile&) = delete;
    PositionalReadFile& operator=(const PositionalReadFile&) = delete;

    // Reads `length` bytes at `position`; false when the file ends first.
    // Throws when the file was closed or the system fails the read.
    bool read(uint8_t* to, int32_t length, int64_t position)
    {
        // Shared: readers of one file do not wait on each other, only on
        // its close.
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_descriptor < 0)
            boost::throw_exception(Lucene::AlreadyClosedException(L"this file was closed"));
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped: of
        // 8192 bytes wanted at position 100, a first read of 4096 leaves 4096 to read at position
        // 4196. A call interrupted by a signal is retried.
        int32_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(m_descriptor, to + done, std::size_t(length - done), position + done);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                boost::throw_exception(Lucene::IOException(
                    Lucene::StringUtils::toUnicode(std::error_code(errno, std::generic_category()).message())));
            }
            if (got == 0)
                return false;
            done += int32_t(got);
        }
        return true;
    }

    void close()
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        // Marks the file closed: later reads throw, and a second close, such as the destructor's,
        // does nothing.
        m_descriptor = -1;
    }

private:
    std::shared_mutex m_mutex;
    int m_descriptor = -1;
};

PositionalReadDirectory::PositionalReadDirectory(const Lucene::String& path)
    : Lucene::SimpleFSDirectory(path)
{
}

PositionalReadDirectory::~PositionalReadDirectory() = default;

Lucene::IndexInputPtr PositionalReadDirectory::openInput(const Lucene::String& name, int32_t bufferSize)
{
    ensureOpen();
    return Lucene::newLucene<PositionalReadInput>(Lucene::FileUtils::joinPath(directory, name), bufferSize);
}

PositionalReadInput::PositionalReadInput() = default;

PositionalReadInput::PositionalReadInput(const Lucene::String& path, int32_t bufferSize)
    : Lucene::BufferedIndexInput(bufferSize)
{
    const int descriptor = ::open(Lucene::StringUtils::toUTF8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        boost::throw_exception(Lucene::FileNotFoundException(path));
    // The file object owns the descriptor before fstat can throw, so a failure there still closes
    // it.
    m_file = std::make_shared<PositionalReadFile>(descriptor);
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        boost::throw_exception(Lucene::IOException(path));
    m_length = int64_t(status.st_size);
}

PositionalReadInput::~PositionalReadInput() = default;

int64_t PositionalReadInput::length()
{
    return m_length;
}

void PositionalReadInput::close()
{
    // A clone leaves the shared file open, since the original and other clones may still be
    // reading it.
    if (!m_isClone)
        m_file->close();
}

Lucene::LuceneObjectPtr PositionalReadInput::clone(const Lucene::LuceneObjectPtr& other)
{
    // The base class copies its own buffering state into the blank; the file, length and clone
    // mark are set here. A clone of a clone shares the same file too.
    const Lucene::LuceneObjectPtr made =
        Lucene::BufferedIndexInput::clone(other ? other : Lucene::newLucene<PositionalReadInput>());
    const auto input = boost::dynamic_pointer_cast<PositionalReadInput>(made);
    input->m_file = m_file;
    input->m_length = m_length;
    input->m_isClone = true;
    return input;
}

void PositionalReadInput::readInternal(uint8_t* b, int32_t offset, int32_t length)
{
    if (!m_file->read(b + offset, length, getFilePointer()))
        boost::throw_exception(Lucene::IOException(L"Read past EOF"));
}

} // namespace tarnolix
