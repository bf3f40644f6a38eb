#pragma once
// Shared by the benchmarks: our own sample paragraphs, the key pair the
// section text is enciphered with, and their command-line options.

#include "core/CipherKeyPair.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace bench {

inline const char* const kParagraphs[] = {
    "дхарма-кшетре куру-кшетре самавета юйутсавах",
    "На поле дхармы, на поле Куру, собравшись и желая битвы, что сделали мои сыновья?",
    "Комментарий: ум, не знающий покоя, подобен светильнику на ветру; мы учимся держать его ровно.",
    "Слово за словом: дхарма — долг; кшетре — на поле; самавета — собравшиеся.",
};

inline const CipherKeyPair& keyPair()
{
    static const std::unique_ptr<CipherKeyPair> pair = [] {
        auto p = std::make_unique<CipherKeyPair>();
        p->setKeyFromString(QStringLiteral("reader@example.invalid"));
        p->setIvFromString(QStringLiteral("/home/reader/.local/share/Tarnolix"));
        return p;
    }();
    return *pair;
}

// The argument after `name` ("--runs 5"), else `fallback`.
inline QString optionValue(const QStringList& args, const char* name, const QString& fallback)
{
    const int at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

} // namespace bench
