#pragma once
// The locale the environment names (LC_ALL, LC_*, LANG) may be one this
// system lacks (LANG=en_US.UTF-8 where only C.UTF-8 is installed). Then
// every std::locale("") throws, among them the one Boost.Filesystem makes
// for the index paths of Lucene++, and indexing fails. Before anything asks
// for that locale, the program falls back to the classic locale with UTF-8
// text ("C.UTF-8", or "C" where even that is missing) for the whole process
// and its children.

// Once per process; call it before other threads may ask for a locale (it
// changes the environment). Logs one warning when it falls back. The
// interface language keeps following the reader's environment: Qt reads
// the system locale before the fallback.
void ensureUsableLocale();

// Whether std::locale(name) can be made; "" is the environment's locale.
bool localeExists(const char* name);
