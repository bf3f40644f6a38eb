#pragma once
// The page kind of the transliteration converter. The page (a form the
// scheme handler serves) calls the tab's web-channel object on every change,
// which hands the text, the two scheme numbers and the anusvara check box
// to convert() here, on the GUI thread. It keeps no state between calls.
//
// The romanisations convert through the short letter tables, anything that
// involves the two Cyrillic schemes through the long ones, and Cyrillic
// IAST (Russian) through IAST and the pair table. A conversion allocates
// its output once, reserved for the longest result the tables allow, and
// makes its fix-ups in place.

#include "tabs/ConverterTables.h"
#include "tabs/PageStatus.h"

#include <QString>

class ConverterPageStatus : public PageStatus
{
    Q_OBJECT

public:
    explicit ConverterPageStatus(QObject* parent = nullptr);

    UrlCreator::QueryType type() const override { return UrlCreator::Converter; }
    // Titles the tab "Конвертер".
    void initializePage() override;

    // `text` from one scheme to another (converter::Scheme numbers); with
    // `useM` the anusvara is written with the dot below. Equal numbers give
    // the text unchanged, whatever they are; otherwise a number without
    // the table the road needs throws Exception "ERROR 0x18741574" (a short
    // table) or "ERROR 0x18741571" (a long one).
    QString convert(const QString& text, int sourceScheme, int targetScheme, bool useM) const;

    // The table walk with its fix-ups: at each position the longest cell of
    // `from` that the text starts with (the first in table order among
    // equally long ones, the last when the source is Harvard-Kyoto) is
    // replaced by the cell of `to` in its row; other units are copied. A
    // letter written decomposed (a and U+0304) matches as its composed letter
    // does, unless the cells match it as written; with IAST as the source,
    // "ṃ" reads as the tables' anusvara "ṁ". Tables of unequal length give
    // the translated "Преобразование не поддерживается" and a warning.
    static QString convertWithTables(const QString& text, const converter::LetterTable& from,
                                     const converter::LetterTable& to, int sourceScheme, int targetScheme,
                                     bool useM);

    // The walk between IAST and Cyrillic IAST over the pair table, on the
    // text in normalisation form C, keys compared without case. With
    // `anusvaraDotBelow` an ṁ of the text is read as ṃ.
    static QString convertViaPairs(const QString& text, bool towardsCyrillic, bool anusvaraDotBelow = false);

private:
    static QString walkTables(const QString& text, const converter::LetterTable& from,
                              const converter::LetterTable& to, int sourceScheme, int targetScheme, bool useM,
                              bool lowerText);
};
