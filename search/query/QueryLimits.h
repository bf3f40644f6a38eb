#pragma once
// What a search takes of the reader's query before anything parses it: a
// query longer than a reader could type is refused at once (its parse would
// grow with it and the search expand every word), and a query of blanks and
// wildcards alone finds nothing, as an empty one does. The texts the reader
// is told when a query is refused.

#include <QString>

namespace tarnolix {

// About a page of text; the search field holds a line, a pasted verse with
// its translation is a few hundred characters. UTF-16 units.
constexpr int kMaxQueryLength = 2000;

// True when the query holds nothing but blanks and the wildcards "*" and "?".
bool isBlankQuery(const QString& query);
// True when the query is longer than kMaxQueryLength.
bool isQueryTooLong(const QString& query);

// The reader's message for a query longer than kMaxQueryLength.
QString queryTooLongText();
// The reader's message for a query whose words are more than one search can
// compare together (Lucene's clause limit).
QString queryTooManyWordsText();

} // namespace tarnolix
