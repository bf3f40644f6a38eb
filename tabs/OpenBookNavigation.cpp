// The open book's printed numbering (section, chapter, verse) and what the
// reader asks about the book: its other languages and editions, its
// information block, and a quotation with its source on the clipboard.
#include "tabs/OpenBookStatus.h"

#include "core/CatalogRecords.h"
#include "core/Exception.h"
#include "database/DatabasePool.h"
#include "database/ItemPathBuilder.h"
#include "database/TarnolixDB.h"
#include "tabs/TabServices.h"
#include "tabs/TabStatus.h"
#include "urls/OtherLanguageBookUrls.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <exception>

namespace {

using C = TarnolixConstants;

// A person's name in a names map that a read filled for one language.
QString firstName(const LanguageNames& names)
{
    return names.empty() ? QString() : names.begin()->second;
}

} // namespace

// ---- numbers of the current section ----------------------------------------

bool OpenBookStatus::hasCurrentSection() const
{
    // The index is quint64(-1) while there is no current section, so the bound check fails then
    // too. The methods below dereference m_currentSection and index sections() on the strength of
    // this test.
    return isBookOpen() && m_currentSection && m_currentSectionIndex < m_book->sections().size();
}

int OpenBookStatus::numberCodeSection() const
{
    // 0 means no number here; numbersOf() and findPrevious() pass over it as well.
    return hasCurrentSection() ? m_currentSection->numberCodeSection : 0;
}

int OpenBookStatus::numberCodeChapter() const
{
    return hasCurrentSection() ? m_currentSection->numberCodeChapter : 0;
}

int OpenBookStatus::numberCodePoem() const
{
    return hasCurrentSection() ? m_currentSection->numberCodePoem : 0;
}

namespace {

// A section's three printed numbers, picked by level through numberAt(), so that one search
// routine serves all three levels.
struct Numbers
{
    int section;
    int chapter;
    int poem;
};

Numbers numbersIn(const BookSection& s)
{
    return {s.numberCodeSection, s.numberCodeChapter, s.numberCodePoem};
}

} // namespace

// Levels: 0 section, 1 chapter, 2 verse. A section "shares the higher
// levels" of `current` when its numbers above `level` are the same.
static bool sharesHigher(const Numbers& s, const Numbers& current, int level)
{
    // With 2.3.5 as current, 2.4.1 shares the higher levels for level 1 (both are in section 2)
    // but not for level 2 (chapter 4 against 3). Level 0 has nothing above it and always passes.
    if (level >= 1 && s.section != current.section)
        return false;
    if (level >= 2 && s.chapter != current.chapter)
        return false;
    return true;
}

static int numberAt(const Numbers& s, int level)
{
    return level == 0 ? s.section : level == 1 ? s.chapter : s.poem;
}

// Uses the same search as the goToNext...() methods, so 1 is reported exactly when such a jump has
// a target.
int OpenBookStatus::nextOf(Level level) const
{
    return findNext(level) >= 0 ? 1 : 0;
}

// Walks back from the current section and answers 1 at the first number between 1 and the current
// one less 1. The walk ends with 0 as soon as it leaves the current higher numbers.
int OpenBookStatus::previousOf(Level level) const
{
    if (!hasCurrentSection())
        return 0;
    // The cast relies on Level having the values 0, 1 and 2 described above.
    const int l = static_cast<int>(level);
    const Numbers current = numbersIn(*m_currentSection);
    // At chapter 4 the limit is 3. At chapter 1, or in a section without a number, it falls below
    // 1 and nothing can precede.
    const int limit = numberAt(current, l) - 1;
    if (limit < 1)
        return 0;
    const auto& sections = m_book->sections();
    // The test comes before the decrement, so the body sees m_currentSectionIndex first and 0
    // last, although the index is unsigned.
    for (quint64 i = m_currentSectionIndex + 1; i-- > 0;) {
        const Numbers s = numbersIn(*sections[i]);
        if (!sharesHigher(s, current, l))
            return 0;
        const int n = numberAt(s, l);
        if (n >= 1 && n <= limit)
            return 1;
    }
    return 0;
}

int OpenBookStatus::hasNextSection() const { return nextOf(Level::Section); }
int OpenBookStatus::hasNextChapter() const { return nextOf(Level::Chapter); }
int OpenBookStatus::hasNextPoem() const { return nextOf(Level::Poem); }
int OpenBookStatus::hasPreviouesSection() const { return previousOf(Level::Section); }
int OpenBookStatus::hasPreviouesChapter() const { return previousOf(Level::Chapter); }
int OpenBookStatus::hasPreviouesPoem() const { return previousOf(Level::Poem); }

// Lists the numbers to choose from at `level`. Section numbers come from the whole book and need
// no current section; chapters and verses come only from the run around the current one.
QVariantList OpenBookStatus::numbersOf(Level level) const
{
    QVariantList list;
    const int l = static_cast<int>(level);
    if (!isBookOpen() || (l > 0 && !hasCurrentSection()))
        return list;
    const auto& sections = m_book->sections();
    quint64 first = 0;
    quint64 end = sections.size();
    if (l > 0) {
        // The run of consecutive sections around the current one that share
        // its higher numbers.
        const Numbers current = numbersIn(*m_currentSection);
        // The run is [first, end). With 1.1, 1.2, 2.1, 2.2, 2.3, 3.1 and 2.2 current (index 3),
        // the chapter level widens to indexes 2 up to, but not including, 5 and lists 1, 2, 3.
        first = m_currentSectionIndex;
        while (first > 0 && sharesHigher(numbersIn(*sections[first - 1]), current, l))
            --first;
        end = m_currentSectionIndex + 1;
        while (end < sections.size() && sharesHigher(numbersIn(*sections[end]), current, l))
            ++end;
    }
    int last = 0;
    for (quint64 i = first; i < end; ++i) {
        const int n = numberAt(numbersIn(*sections[i]), l);
        // Repeats are dropped by comparing with the last number listed: 1, 1, 0, 1, 2 gives 1, 2,
        // as an unnumbered section leaves `last` alone.
        if (n != 0 && n != last) {
            list.append(n);
            last = n;
        }
    }
    return list;
}

QVariantList OpenBookStatus::getSectionNumbers() const { return numbersOf(Level::Section); }
QVariantList OpenBookStatus::getChapterNumbers() const { return numbersOf(Level::Chapter); }
QVariantList OpenBookStatus::getPoemNumbers() const { return numbersOf(Level::Poem); }

// ---- going to a number -------------------------------------------------------

qint64 OpenBookStatus::findFirst(Level level, int number) const
{
    // Searches the whole book from its start, but within the current higher numbers: at 2.3.5,
    // verse 1 means 2.3.1, not 1.1.1. m_currentSection is dereferenced untested, so the caller
    // must have checked hasCurrentSection(), as goToNumber() does.
    const int l = static_cast<int>(level);
    const Numbers current = numbersIn(*m_currentSection);
    const auto& sections = m_book->sections();
    for (quint64 i = 0; i < sections.size(); ++i) {
        const Numbers s = numbersIn(*sections[i]);
        if (sharesHigher(s, current, l) && numberAt(s, l) == number)
            return static_cast<qint64>(i);
    }
    return -1;
}

// Returns the index of the first section after the current number at `level`, or -1 when the
// current section or chapter ends before one is found.
qint64 OpenBookStatus::findNext(Level level) const
{
    if (!hasCurrentSection())
        return -1;
    const int l = static_cast<int>(level);
    const Numbers current = numbersIn(*m_currentSection);
    // This is a lower bound, not an exact match: when chapter 4 is followed by 6, the search for 5
    // still stops at 6. From an unnumbered section, 0, it looks for 1 or more.
    const int wanted = numberAt(current, l) + 1;
    const auto& sections = m_book->sections();
    for (quint64 i = m_currentSectionIndex; i < sections.size(); ++i) {
        const Numbers s = numbersIn(*sections[i]);
        // Past the current section (or chapter) nothing deeper can follow.
        if (!sharesHigher(s, current, l))
            break;
        if (numberAt(s, l) >= wanted)
            return static_cast<qint64>(i);
    }
    return -1;
}

// Returns the index where the nearest lower number begins, or -1. Like findFirst(), it needs a
// current section checked by the caller.
qint64 OpenBookStatus::findPrevious(Level level) const
{
    const int l = static_cast<int>(level);
    const Numbers current = numbersIn(*m_currentSection);
    const int limit = numberAt(current, l) - 1;
    const auto& sections = m_book->sections();
    qint64 target = -1;
    int targetNumber = 0;
    // With chapters 1, 2, 2, 3, 3 and the last one current, the limit is 2: indexes 4 and 3 are
    // passed over, index 2 becomes the target, index 1 moves it back, and chapter 1 at index 0
    // ends the walk. The result is 1, the start of chapter 2.
    for (quint64 i = m_currentSectionIndex + 1; i-- > 0;) {
        const Numbers s = numbersIn(*sections[i]);
        const int n = numberAt(s, l);
        if (!sharesHigher(s, current, l) || n < 1 || n > limit)
            continue;
        if (target < 0 || n == targetNumber) {
            // Each earlier section of the same number moves the target back
            // to where that number begins.
            target = static_cast<qint64>(i);
            targetNumber = n;
        } else {
            // A different lower number shows that the target's own run is complete.
            break;
        }
    }
    return target;
}

// Last step of every jump: turns the found index into a section code and hands it to the page's
// seekSection function. A search without result or a page without logic object is only logged.
void OpenBookStatus::goToFound(const char* caller, qint64 index)
{
    if (index < 0) {
        qWarning("%s: Not found", caller);
        return;
    }
    // The cast to unsigned needs the negative result to have been turned away above.
    const QString code = m_book->sections()[static_cast<quint64>(index)]->code;
    TabStatus* tab = tabStatus();
    QObject* logic = tab ? tab->pageLogic() : nullptr;
    if (!logic) {
        qWarning("%s: no page logic", caller);
        return;
    }
    // The empty values leave the function's optional script and callback
    // at their defaults.
    QMetaObject::invokeMethod(logic, "seekSection", Q_ARG(QVariant, QVariant(code)), Q_ARG(QVariant, QVariant()),
                              Q_ARG(QVariant, QVariant()));
}

// Common path of the goTo...() methods. The search comes as a callable, not as a finished index,
// so that it runs only after the check for a current section, which findFirst() and findPrevious()
// depend on.
void OpenBookStatus::goToNumber(const char* caller, const std::function<qint64()>& find, std::optional<int> number)
{
    if (!hasCurrentSection())
        return;
    if (number)
        qDebug("%s: %d", caller, *number);
    else
        qDebug("%s", caller);
    goToFound(caller, find());
}

void OpenBookStatus::goToSection(int number)
{
    // Capturing by reference works because goToNumber() runs the search before it returns.
    goToNumber("goToSection", [&] { return findFirst(Level::Section, number); }, number);
}

void OpenBookStatus::goToChapter(int number)
{
    goToNumber("goToChapter", [&] { return findFirst(Level::Chapter, number); }, number);
}

void OpenBookStatus::goToPoem(int number)
{
    goToNumber("goToPoem", [&] { return findFirst(Level::Poem, number); }, number);
}

void OpenBookStatus::goToNextSection() { goToNumber("goToNextSection", [&] { return findNext(Level::Section); }); }
void OpenBookStatus::goToNextChapter() { goToNumber("goToNextChapter", [&] { return findNext(Level::Chapter); }); }
void OpenBookStatus::goToNextPoem() { goToNumber("goToNextPoem", [&] { return findNext(Level::Poem); }); }

void OpenBookStatus::goToPreviousSection()
{
    goToNumber("goToPreviousSection", [&] { return findPrevious(Level::Section); });
}

void OpenBookStatus::goToPreviousChapter()
{
    goToNumber("goToPreviousChapter", [&] { return findPrevious(Level::Chapter); });
}

void OpenBookStatus::goToPreviousPoem()
{
    goToNumber("goToPreviousPoem", [&] { return findPrevious(Level::Poem); });
}

// ---- other languages and editions -----------------------------------------------

C::Language OpenBookStatus::getAnotherBookLanguage()
{
    // Returns the first of the book's languages, other than the page's, in which a section matches
    // the current one, or InvalidLanguage. A failed read is only logged and gives InvalidLanguage
    // too.
    try {
        const TabStatus* tab = tabStatus();
        // The current section must be the very object the open book holds under its code, not one
        // left from an earlier opening. The book must also be in the page's language, from which
        // the tab may already have moved on.
        if (!tab || !hasCurrentSection() || m_book->sectionItemByKey(m_currentSection->code) != m_currentSection ||
            m_book->language() != tab->pageLanguage())
            return C::InvalidLanguage;
        const int bookId = m_book->bookId();
        // The cache is keyed by language alone, so it has to be emptied when the book changes;
        // otherwise the sections of the former book would be matched.
        if (m_otherLanguageBookId != static_cast<quint32>(bookId)) {
            m_otherLanguageSections.clear();
            m_otherLanguageBookId = static_cast<quint32>(bookId);
        }
        for (const C::Language language : m_book->bookBase()->languages) {
            if (language == tab->pageLanguage())
                continue;
            // Each language's sections are read once and kept for later calls, an empty list
            // included, so moving through the book does not repeat the read.
            auto it = m_otherLanguageSections.find(static_cast<int>(language));
            if (it == m_otherLanguageSections.end())
                it = m_otherLanguageSections.emplace(static_cast<int>(language), m_book->db()->selectBookSections(bookId, language)).first;
            if (findMatchingSection(*m_currentSection, it->second))
                return language;
        }
        return C::InvalidLanguage;
    } catch (const std::exception& e) {
        qWarning("getAnotherBookLanguage: %s", qUtf8Printable(exceptionText(e)));
        return C::InvalidLanguage;
    }
}

int OpenBookStatus::archiBookCount() const
{
    // An archiBookId of 0 is taken as no link to other editions, which spares the query.
    if (!hasCurrentSection() || m_book->bookBase()->archiBookId == 0)
        return 0;
    try {
        const int count =
            m_book->db()->selectArchiBookBooksCountBySectionSlug(m_book->bookBase()->archiBookId, m_currentSection->slug);
        // One is taken off for the open book itself: 3 found means 2 others, 1 means none. A count
        // of 0 is returned as it is, not as -1.
        return count >= 1 ? count - 1 : count;
    } catch (const std::exception& e) {
        const QString message = exceptionText(e);
        qWarning("getArchiBookCount: %s", qUtf8Printable(message));
        PageStatus::showError(message);
        return 0;
    }
}

// Describes the other editions that have the current section, under the keys archiBookId,
// archiBookName and books. The map is empty without a tab, a current section or a link; after a
// failure, which is shown, it holds what was filled in before.
QVariantMap OpenBookStatus::getArchiBookInfo() const
{
    QVariantMap info;
    const TabStatus* tab = tabStatus();
    if (!tab || !hasCurrentSection() || m_book->bookBase()->archiBookId == 0)
        return info;
    try {
        const C::Language language = tab->pageLanguage();
        const int archiBookId = m_book->bookBase()->archiBookId;
        const std::shared_ptr<ArchiBookInfo> found = otherLanguageBookUrls(
            *m_book->db(), language, archiBookId, m_book->bookId(), *m_currentSection, false);
        info.insert(QStringLiteral("archiBookId"), archiBookId);
        QString name;
        if (found->archiBook) {
            const auto it = found->archiBook->names.find(language);
            if (it != found->archiBook->names.end())
                name = it->second;
        }
        info.insert(QStringLiteral("archiBookName"), name);
        // One entry per edition, its languages in the order found.
        QVariantList books;
        // ids, languages and books grow in step, so one position means the same edition in all
        // three. Finding book 7 in A, book 9 in A and book 7 in B gives ids 7 and 9, with
        // languages A, B for the first and A for the second.
        std::vector<int> ids;
        std::vector<QVariantList> languages;
        for (const ArchiBookEdition& edition : found->editions) {
            const int id = edition.bookBase->id;
            // The open book is not one of its own other editions.
            if (id == m_book->bookId())
                continue;
            const auto at = std::find(ids.begin(), ids.end(), id);
            if (at == ids.end()) {
                ids.push_back(id);
                languages.push_back({static_cast<int>(edition.language)});
                books.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), edition.bookBase->name}});
            } else {
                languages[static_cast<std::size_t>(at - ids.begin())].append(static_cast<int>(edition.language));
            }
        }
        for (int i = 0; i < books.size(); ++i) {
            // toMap() returns a copy, so the extended map has to be written back. The languages
            // are added only here because each list is complete only after all editions have been
            // seen.
            QVariantMap book = books[i].toMap();
            book.insert(QStringLiteral("languages"), languages[static_cast<std::size_t>(i)]);
            books[i] = book;
        }
        info.insert(QStringLiteral("books"), books);
    } catch (const std::exception& e) {
        const QString message = exceptionText(e);
        qWarning("getArchiBookInfo: %s", qUtf8Printable(message));
        PageStatus::showError(message);
    }
    return info;
}

// ---- book information and quoting -------------------------------------------------

std::vector<std::pair<int, QString>> OpenBookStatus::personNames(const std::vector<int>& ids, bool spiritualOnly) const
{
    // Pairs each id with a name in the page's language. An id the database does not return is left
    // out, so the result can be shorter than `ids`; a person without a usable name stays in, with
    // an empty one.
    std::vector<std::pair<int, QString>> names;
    if (ids.empty())
        return names;
    const C::Language language = tabStatus() ? tabStatus()->pageLanguage() : m_book->language();
    const std::vector<TarnolixDB::PersonPtr> persons = m_book->db()->selectPersonsByIds(language, ids);
    // In the book's order of its persons, not the library's.
    for (const int id : ids) {
        const auto it = std::find_if(persons.begin(), persons.end(), [id](const auto& p) { return p->id == id; });
        if (it == persons.end())
            continue;
        QString name = firstName((*it)->spiritualName);
        // The fallback to the other names costs one more read per person, so it is made only when
        // the caller allows it and the spiritual name is empty.
        if (name.isEmpty() && !spiritualOnly) {
            // The list read holds spiritual names only.
            const TarnolixDB::PersonPtr full = m_book->db()->selectPerson(language, id);
            const Person& person = *full;
            QStringList parts;
            for (const LanguageNames* part : {&person.lastName, &person.name, &person.middleName}) {
                const auto found = part->find(language);
                // Leaving out empty parts keeps the joined name free of doubled or outer spaces.
                if (found != part->end() && !found->second.isEmpty())
                    parts << found->second;
            }
            name = parts.join(QLatin1Char(' '));
        }
        names.emplace_back(id, name);
    }
    return names;
}

QVariantMap OpenBookStatus::getBookInfo() const
{
    try {
        // Thrown inside the try, so that a closed book is reported like any other failure and
        // gives an empty map.
        if (!isBookOpen())
            throw Exception("Book not open");
        const BookBase& base = *m_book->bookBase();
        QVariantMap info;
        info.insert(QStringLiteral("bookName"), m_book->bookInfo()->name);
        const auto persons = [this](const std::vector<int>& ids) {
            QVariantList list;
            // Spiritual names only: a person without one is listed with an empty name.
            for (const auto& [id, name] : personNames(ids, true))
                list.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
            return list;
        };
        info.insert(QStringLiteral("authors"), persons(base.authors));
        info.insert(QStringLiteral("commentators"), persons(base.commentators));

        const C::Language language = tabStatus() ? tabStatus()->pageLanguage() : m_book->language();
        QStringList categories;
        HierarchyItems path;
        // The inner try lets a missing path cost only the categories; other errors still reach the
        // outer handler.
        try {
            path = buildItemPath(*m_book->db(), language, C::Categories, C::Book, m_book->bookId());
        } catch (const DBNotFound&) {
            // A book in no category has no path to show.
        }
        // Drops what follows the last category: Category, Category, Book becomes Category,
        // Category. A path with no category runs empty and adds no text.
        while (!path.empty() && path.back().first != C::Category)
            path.pop_back();
        if (!path.empty())
            categories << toReadablePath(*m_book->db(), language, path);
        info.insert(QStringLiteral("categories"), categories);
        return info;
    } catch (const std::exception& e) {
        PageStatus::showError(exceptionText(e));
        return {};
    }
}

void OpenBookStatus::copyWithSource(const QString& sectionCode, const QString& selectedText, const QString& note)
{
    qDebug() << "OpenBookStatus::copyWithSource" << selectedText << note;
    // With authors A and B, a book called Name, section number N, the note "p. 5:" and ISBN X, the
    // source reads "A, B. Name, N, p. 5. X.". Each part is added only if it is there.
    try {
        if (!isBookOpen())
            throw Exception("ERROR 0xF6415644");
        QString source;
        QStringList authors;
        // Unlike the information block, a quotation falls back to a person's other names, and an
        // author still left without a name is dropped.
        for (const auto& [id, name] : personNames(m_book->bookBase()->authors, false)) {
            if (!name.isEmpty())
                authors << name;
        }
        if (!authors.isEmpty())
            source = authors.join(QStringLiteral(", ")) + QLatin1Char('.');

        const BookInfo& info = *m_book->bookInfo();
        if (!info.name.isEmpty() || !info.shortName.isEmpty()) {
            if (!source.isEmpty())
                source += QLatin1Char(' ');
            source += info.name.isEmpty() ? info.shortName : info.name;
            // An unknown section code costs the source its number, but the text is still copied.
            if (const auto section = m_book->sectionItemByKey(sectionCode)) {
                const QString number = sectionCodeToString(*section);
                if (!number.isEmpty())
                    source += QStringLiteral(", ") + number;
            } else {
                qWarning() << "OpenBookStatus::copyWithSource" << "section not found";
            }
            if (!note.isEmpty()) {
                source += QStringLiteral(", ") + note;
                // A colon closing the note gives way to the full stop added below.
                if (source.endsWith(QLatin1Char(':')))
                    source.chop(1);
            }
            source += QLatin1Char('.');
        }
        if (!info.ISBN.isEmpty()) {
            // The space is added only after earlier text, so a source made of the ISBN alone does
            // not begin with one.
            if (!source.isEmpty())
                source += QLatin1Char(' ');
            source += info.ISBN + QLatin1Char('.');
        }
        const QString text =
            selectedText.trimmed() + QStringLiteral("\n\n") + tr("Источник: ") + source;
        tabServices().setClipboardText(text, false);
    } catch (const std::exception& e) {
        const QString message = exceptionText(e);
        qWarning("copyWithSource: %s", qUtf8Printable(message));
        PageStatus::showError(message);
    }
}
