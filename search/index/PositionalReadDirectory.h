#pragma once
// The index folder as Lucene's plain file directory keeps it, read with
// positional reads. Lucene++'s own inputs seek a shared stream and refill
// its 8 KiB buffer under a lock for every buffer of theirs: a search's
// stored fields, read at scattered places, paid two system calls and an
// 8 KiB copy for each, and threads reading one file waited on each other.
// Here each refill is one pread of the input's own buffer. Files are
// written as Lucene++ writes them.

#include "search/index/LuceneClass.h"

#include <BufferedIndexInput.h>
#include <SimpleFSDirectory.h>

#include <memory>

namespace tarnolix {

class PositionalReadDirectory : public Lucene::SimpleFSDirectory
{
public:
    explicit PositionalReadDirectory(const Lucene::String& path);
    ~PositionalReadDirectory() override;
    TARNOLIX_LUCENE_CLASS(PositionalReadDirectory);

    using Lucene::SimpleFSDirectory::openInput;
    // Throws FileNotFoundException when the file cannot be opened.
    Lucene::IndexInputPtr openInput(const Lucene::String& name, int32_t bufferSize) override;
};

// One open file shared by an input and its clones. Closed once, by the input
// that opened it (as Lucene closes its inputs); a clone's read after that
// fails instead of reading whatever the descriptor's number has become.
class PositionalReadFile;

class PositionalReadInput : public Lucene::BufferedIndexInput
{
public:
    // A clone's blank, for clone() only: it reads nothing until clone() has
    // given it the file.
    PositionalReadInput();
    PositionalReadInput(const Lucene::String& path, int32_t bufferSize);
    ~PositionalReadInput() override;
    TARNOLIX_LUCENE_CLASS(PositionalReadInput);

    int64_t length() override;
    void close() override;
    Lucene::LuceneObjectPtr clone(const Lucene::LuceneObjectPtr& other = Lucene::LuceneObjectPtr()) override;

protected:
    // At getFilePointer(); "Read past EOF" when the file ends first.
    void readInternal(uint8_t* b, int32_t offset, int32_t length) override;
    // Every read says where it reads.
    void seekInternal(int64_t) override {}

private:
    std::shared_ptr<PositionalReadFile> m_file;
    int64_t m_length = 0;
    bool m_isClone = false;
};

} // namespace tarnolix
