#pragma once
// A directory that passes everything to a real one but can fail to create
// files, the way a full disk does: an optimisation, a flush or a commit then
// fails inside Lucene++ while reading and deleting go on working. It can
// also fail reads, as a bad sector does, in the files it opens once told to.

#include "search/index/LuceneClass.h"

#include <atomic>
#include <memory>
#include <string>

namespace tarnolix::test {

struct DirectoryFaults
{
    // createOutput fails while this is not 0; a positive count is used up
    // one failure at a time, a negative one never.
    std::atomic<int> failingWrites{0};
    std::atomic<int> failures{0};
    // When set, only files whose names begin with it fail ("segments_":
    // every commit fails, while documents are still written).
    std::wstring onlyNamesStartingWith;
    // Set before the files are opened: their reads fail while failingReads
    // is not 0, counted as failingWrites is.
    bool readsCanFail = false;
    std::atomic<int> failingReads{0};
};

// Takes a failure from `left` when there is one to take.
inline bool takeFailure(std::atomic<int>& left)
{
    int now = left.load();
    while (now != 0) {
        if (now < 0 || left.compare_exchange_weak(now, now - 1))
            return true;
    }
    return false;
}

class FaultyInput : public Lucene::IndexInput
{
public:
    FaultyInput(Lucene::IndexInputPtr inner, std::shared_ptr<DirectoryFaults> faults)
        : m_inner(std::move(inner))
        , m_faults(std::move(faults))
    {
    }
    TARNOLIX_LUCENE_CLASS(FaultyInput);

    uint8_t readByte() override
    {
        fail();
        return m_inner->readByte();
    }
    void readBytes(uint8_t* bytes, int32_t offset, int32_t length) override
    {
        fail();
        m_inner->readBytes(bytes, offset, length);
    }
    void close() override { m_inner->close(); }
    int64_t getFilePointer() override { return m_inner->getFilePointer(); }
    void seek(int64_t position) override { m_inner->seek(position); }
    int64_t length() override { return m_inner->length(); }
    Lucene::LuceneObjectPtr clone(const Lucene::LuceneObjectPtr& = Lucene::LuceneObjectPtr()) override
    {
        return Lucene::newLucene<FaultyInput>(boost::dynamic_pointer_cast<Lucene::IndexInput>(m_inner->clone()),
                                              m_faults);
    }

private:
    void fail()
    {
        if (takeFailure(m_faults->failingReads)) {
            ++m_faults->failures;
            boost::throw_exception(Lucene::IOException(L"Input/output error"));
        }
    }

    const Lucene::IndexInputPtr m_inner;
    const std::shared_ptr<DirectoryFaults> m_faults;
};

class FaultyDirectory : public Lucene::Directory
{
public:
    FaultyDirectory(Lucene::DirectoryPtr inner, std::shared_ptr<DirectoryFaults> faults)
        : m_inner(std::move(inner))
        , m_faults(std::move(faults))
    {
    }
    TARNOLIX_LUCENE_CLASS(FaultyDirectory);

    Lucene::HashSet<Lucene::String> listAll() override { return m_inner->listAll(); }
    bool fileExists(const Lucene::String& name) override { return m_inner->fileExists(name); }
    uint64_t fileModified(const Lucene::String& name) override { return m_inner->fileModified(name); }
    void touchFile(const Lucene::String& name) override { m_inner->touchFile(name); }
    void deleteFile(const Lucene::String& name) override { m_inner->deleteFile(name); }
    int64_t fileLength(const Lucene::String& name) override { return m_inner->fileLength(name); }
    Lucene::IndexOutputPtr createOutput(const Lucene::String& name) override
    {
        const std::wstring& only = m_faults->onlyNamesStartingWith;
        if ((only.empty() || name.compare(0, only.size(), only) == 0) && takeFailure(m_faults->failingWrites)) {
            ++m_faults->failures;
            boost::throw_exception(Lucene::IOException(L"No space left on device: " + name));
        }
        return m_inner->createOutput(name);
    }
    Lucene::IndexInputPtr openInput(const Lucene::String& name) override { return wrapped(m_inner->openInput(name)); }
    Lucene::IndexInputPtr openInput(const Lucene::String& name, int32_t bufferSize) override
    {
        return wrapped(m_inner->openInput(name, bufferSize));
    }
    void close() override { m_inner->close(); }
    void sync(const Lucene::String& name) override { m_inner->sync(name); }
    Lucene::LockPtr makeLock(const Lucene::String& name) override { return m_inner->makeLock(name); }
    Lucene::String getLockID() override { return m_inner->getLockID(); }
    Lucene::String toString() override { return L"FaultyDirectory(" + m_inner->toString() + L")"; }

private:
    Lucene::IndexInputPtr wrapped(const Lucene::IndexInputPtr& input)
    {
        return m_faults->readsCanFail ? Lucene::newLucene<FaultyInput>(input, m_faults) : input;
    }

    const Lucene::DirectoryPtr m_inner;
    const std::shared_ptr<DirectoryFaults> m_faults;
};

} // namespace tarnolix::test
