#pragma once
// Damage such as a disk or a killed program leaves in an index's compound
// segment file ("_N.cfs") or in the postings of a plain one, for the tests
// of the damaged-index path.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <LuceneHeaders.h>

#include <algorithm>
#include <vector>

namespace tarnolix::test {

// `size` bytes of the same noise every time.
inline QByteArray noiseBytes(int size)
{
    QByteArray noise(size, '\0');
    quint32 state = 0x9e3779b9u;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return noise;
}

// An index of `documents` documents of a few common words in the field
// "content", in plain files (one segment, its postings in "_0.frq"): a
// search for any of its words reads a long run of postings.
inline void writeWordsIndex(const QString& path, int documents)
{
    const auto writer = Lucene::newLucene<Lucene::IndexWriter>(
        Lucene::FSDirectory::open(path.toStdWString()), Lucene::newLucene<Lucene::WhitespaceAnalyzer>(), true,
        Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
    writer->setUseCompoundFile(false);
    const wchar_t* const words[] = {L"alpha", L"beta", L"gamma", L"delta", L"epsilon", L"zeta", L"eta", L"theta"};
    for (int i = 0; i < documents; ++i) {
        std::wstring text = L"common";
        for (int k = 0; k < 8; ++k) {
            if ((i + k) % 3 != 0)
                text += std::wstring(L" ") + words[k];
        }
        const auto document = Lucene::newLucene<Lucene::Document>();
        document->add(Lucene::newLucene<Lucene::Field>(L"content", text, Lucene::Field::STORE_NO,
                                                       Lucene::Field::INDEX_ANALYZED));
        writer->addDocument(document);
    }
    writer->optimize();
    writer->close();
}

// Noise over the middle half of a file (the postings "_0.frq" of a plain
// index): the index still opens, a search of its words reads the noise.
inline bool writeNoiseIntoMiddle(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.size() < 16)
        return false;
    const QByteArray noise = noiseBytes(int(file.size() / 2));
    return file.seek(file.size() / 4) && file.write(noise) == noise.size();
}

// Searches every word of "content" on `reader`, reading all its postings;
// the hits of all the searches together.
inline qint64 searchEveryWord(const Lucene::IndexReaderPtr& reader)
{
    const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(reader);
    const Lucene::TermEnumPtr terms = reader->terms(Lucene::newLucene<Lucene::Term>(L"content", L""));
    qint64 hits = 0;
    do {
        const Lucene::TermPtr term = terms->term();
        if (!term || term->field() != L"content")
            break;
        hits += searcher->search(Lucene::newLucene<Lucene::TermQuery>(term), 10)->totalHits;
    } while (terms->next());
    terms->close();
    return hits;
}

// 512 bytes of noise (at most half the part) written into the middle of the
// segment's document lists (its ".frq" part): opening the index never reads
// them, a merge or a search does. False when the file cannot be read as a
// compound file or written.
inline bool writeNoiseIntoPostings(const QString& cfsFile)
{
    QFile file(cfsFile);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    int at = 0;
    const auto readVInt = [&]() -> qint64 {
        qint64 value = 0;
        for (int shift = 0; at < bytes.size() && shift < 35; shift += 7) {
            const auto byte = quint8(bytes[at++]);
            value |= qint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return -1;
    };
    // The directory of parts: a count, then each part's offset (eight bytes,
    // high first) and name.
    struct Part
    {
        qint64 offset;
        QByteArray name;
    };
    std::vector<Part> parts;
    const qint64 count = readVInt();
    for (qint64 i = 0; i < count && at + 8 <= bytes.size(); ++i) {
        qint64 offset = 0;
        for (int b = 0; b < 8; ++b)
            offset = (offset << 8) | quint8(bytes[at++]);
        const qint64 length = readVInt();
        if (length < 0 || at + length > bytes.size())
            return false;
        parts.push_back({offset, bytes.mid(at, int(length))});
        at += int(length);
    }
    if (parts.empty() || qint64(parts.size()) != count)
        return false;
    qint64 from = -1;
    qint64 size = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const qint64 end = i + 1 < parts.size() ? parts[i + 1].offset : bytes.size();
        if (parts[i].name.endsWith(".frq")) {
            from = parts[i].offset;
            size = end - parts[i].offset;
        }
    }
    if (from < 0 || size < 16)
        return false;
    const QByteArray noise = noiseBytes(int(std::min<qint64>(512, size / 2)));
    return file.seek(from + (size - noise.size()) / 2) && file.write(noise) == noise.size();
}

// The file cut to half its length.
inline bool cutInHalf(const QString& cfsFile)
{
    QFile file(cfsFile);
    return file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2);
}

} // namespace tarnolix::test
