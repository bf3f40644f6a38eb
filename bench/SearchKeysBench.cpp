// Search-key throughput beside a bare ICU transliterator over the same lines:
// the key adds the Russian folding, the walk and the lower-casing to ICU's
// transliteration. Bytes are counted as the UTF-8 size of the input.

#include "bench/MedianReporter.h"
#include "core/TextNormalization.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace {

// Our own sample lines: names, titles and verse references as a catalogue holds them.
const char* const kRussian[] = {
    "«Нитья-шастра», глава 12: о постоянстве ума и речи",
    "Шрӣ Ӣшопанишад — мантра 7, комментарий переводчика",
    "Бхагавад-гӣта̄ как она есть. Песнь вторая, стих 47",
    "Учение о долге: беседы у реки, записанные в 1974 году",
    "Краткий словарь терминов: дхарма, карма, йога, ёмкость",
    "Письма ученикам (том 3), ответы на вопросы о практике",
};
const char* const kEnglish[] = {
    "The Treatise on Constancy, chapter 12: of mind and speech",
    "Śrī Īśopaniṣad, mantra 7, with the translator's commentary",
    "Bhagavad-gītā As It Is. Song two, verse 47",
    "Teachings on Duty: talks by the river, recorded in 1974",
    "A Short Glossary of Terms: dharma, karma, yoga, ṛṣi",
    "Letters to Students (volume 3), answers on practice",
};

// N is deduced from the argument, so the arrays need no end marker. Each holds 6 lines, repeated
// 200 times, which gives 1,200 strings for one timed pass.
template <std::size_t N>
QStringList corpus(const char* const (&lines)[N])
{
    QStringList result;
    for (int copy = 0; copy < 200; ++copy)
        for (const char* line : lines)
            result.append(QString::fromUtf8(line));
    return result;
}

// Encodes each line again just to take its size, so it is called after the timed loops rather than
// inside them.
qint64 utf8Bytes(const QStringList& lines)
{
    qint64 bytes = 0;
    for (const QString& line : lines)
        bytes += line.toUtf8().size();
    return bytes;
}

// Both lists are built on the first call and live to the end of the program, so the returned
// reference stays valid. Callers fetch it before their loop, which keeps the conversion from UTF-8
// out of the timing. A language other than Russian gets the English lines.
const QStringList& linesFor(TarnolixConstants::Language language)
{
    static const QStringList russian = corpus(kRussian);
    static const QStringList english = corpus(kEnglish);
    return language == TarnolixConstants::Russian ? russian : english;
}

void SearchKey(benchmark::State& state, TarnolixConstants::Language language)
{
    const QStringList& lines = linesFor(language);
    // Done before the loop so that the call isn't timed as part of the keys.
    initCharFoldingTable();
    for (auto _ : state) {
        for (const QString& line : lines)
            benchmark::DoNotOptimize(removeDiacritics(language, line));
    }
    state.SetBytesProcessed(state.iterations() * utf8Bytes(lines));
}

void BareIcuTransliterator(benchmark::State& state, TarnolixConstants::Language language)
{
    const QStringList& lines = linesFor(language);
    // NFD splits a letter from its marks, the filter removes the marks and NFC joins what is left:
    // ā becomes a and U+0304, then plain a.
    const char* id = language == TarnolixConstants::Russian ? "ru_RU; NFD; [:Nonspacing Mark:] Remove; NFC"
                                                            : "NFD; [:Nonspacing Mark:] Remove; NFC";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // Without a transliterator the run is reported as an error and left here, since the loop would
    // call through a null pointer.
    if (U_FAILURE(status) || !transliterator) {
        state.SkipWithError("ICU transliterator not available");
        return;
    }
    for (auto _ : state) {
        for (const QString& line : lines) {
            // transliterate() changes its text in place, so each line needs a fresh copy in every
            // pass; that copy is timed too.
            icu::UnicodeString text(reinterpret_cast<const char16_t*>(line.utf16()), line.size());
            transliterator->transliterate(text);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetBytesProcessed(state.iterations() * utf8Bytes(lines));
}

} // namespace

// The registered names join function and capture name, as in "SearchKey/russian". main pairs them
// by these strings, so a rename here must be made there too.
BENCHMARK_CAPTURE(SearchKey, russian, TarnolixConstants::Russian)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareIcuTransliterator, russian, TarnolixConstants::Russian)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchKey, english, TarnolixConstants::English)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareIcuTransliterator, english, TarnolixConstants::English)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runWithoutGoals(argc, argv,
                                  {{"SearchKey/russian", "BareIcuTransliterator/russian"},
                                   {"SearchKey/english", "BareIcuTransliterator/english"}});
}
