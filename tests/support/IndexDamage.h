#pragma once
// Damage such as a disk or a killed program leaves in an index's compound
// segment file ("_N.cfs"), for the tests of the damaged-index path.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

namespace tarnolix::test {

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
    QByteArray noise(int(std::min<qint64>(512, size / 2)), '\0');
    quint32 state = 0x9e3779b9u;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return file.seek(from + (size - noise.size()) / 2) && file.write(noise) == noise.size();
}

// The file cut to half its length.
inline bool cutInHalf(const QString& cfsFile)
{
    QFile file(cfsFile);
    return file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2);
}

} // namespace tarnolix::test
