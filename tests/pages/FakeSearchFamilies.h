/*
 * Lets URL tests run with search settings that are nothing but a language and a set of URL keys.
 * One class template gives four settings types, and a second template wraps each in the pair of
 * functions a URL family consists of: settings to keys and keys to settings. Tests register the
 * four families before they convert requests with settings and can withdraw them again. The
 * describing functions turn a request and its settings into text, recognising the same four types
 * by dynamic cast.
 */
#pragma once
// Stand-in search settings families for the URL model's tests: each record
// holds its family's URL keys as they are, and registers through the same
// point the real families use. `describe` gives a request's every field as
// one text, so tests compare requests (and "unchanged") in one line.

#include "core/SearchSettings.h"
#include "urls/SearchUrlFamilies.h"
#include "urls/UrlCreatorImpl.h"

#include <QStringList>

#include <memory>

namespace tarnolix::test {

// The search type is a template argument, so each alias below is a class of its own and a dynamic
// cast can tell the four apart.
template <typename Keys, TarnolixConstants::SearchType Type>
class FakeSettings : public SearchSettings
{
public:
    // Needed by clone, which makes an empty object first and fills it afterwards.
    FakeSettings() = default;
    FakeSettings(const Keys& keys, TarnolixConstants::Language language)
        : SearchSettings(language)
        , keys(keys)
    {
    }

    TarnolixConstants::SearchType searchType() const override { return Type; }
    // Fills the given target, or a new object when there is none, and returns it. A given target
    // must be of this same instantiation, because the cast below isn't checked at run time.
    SearchSettingsPtr clone(SearchSettingsPtr target = {}) const override
    {
        if (!target)
            target = std::make_shared<FakeSettings>();
        // Runs on the object chosen above, so the base part and the keys end up in the same copy.
        SearchSettings::clone(target);
        static_cast<FakeSettings&>(*target).keys = keys;
        return target;
    }

    Keys keys;
};

using FakeFullText = FakeSettings<FullTextSearchKeys, TarnolixConstants::FullText>;
using FakeWordByWord = FakeSettings<WordByWordSearchKeys, TarnolixConstants::WordByWord>;
using FakeGlossary = FakeSettings<GlossarySearchKeys, TarnolixConstants::GlossarySearch>;
using FakeFavorites = FakeSettings<FavoritesSearchKeys, TarnolixConstants::FavoritesSearch>;

template <typename Fake, typename Keys>
SearchUrlFamily<Keys> fakeFamily()
{
    SearchUrlFamily<Keys> family;
    // The pointer form of the cast gives null for another family's settings, which becomes an
    // empty optional and not an exception.
    family.keysOf = [](const SearchSettings& settings) -> std::optional<Keys> {
        if (const auto* fake = dynamic_cast<const Fake*>(&settings))
            return fake->keys;
        return std::nullopt;
    };
    family.settingsFrom = [](const Keys& keys, TarnolixConstants::Language language) {
        return std::make_shared<Fake>(keys, language);
    };
    return family;
}

inline void registerFakeSearchFamilies()
{
    registerFullTextSearchUrls(fakeFamily<FakeFullText, FullTextSearchKeys>());
    registerWordByWordSearchUrls(fakeFamily<FakeWordByWord, WordByWordSearchKeys>());
    registerGlossarySearchUrls(fakeFamily<FakeGlossary, GlossarySearchKeys>());
    registerFavoritesSearchUrls(fakeFamily<FakeFavorites, FavoritesSearchKeys>());
}

// Registers an empty value for each of the four families, undoing registerFakeSearchFamilies.
inline void withdrawSearchFamilies()
{
    registerFullTextSearchUrls({});
    registerWordByWordSearchUrls({});
    registerGlossarySearchUrls({});
    registerFavoritesSearchUrls({});
}

// An empty list gives an empty text, so "cat=" with nothing after it means no ids.
inline QString ids(const std::vector<int>& values)
{
    QStringList texts;
    for (int value : values)
        texts << QString::number(value);
    return texts.join(QLatin1Char(','));
}

// Flags and enum values convert to int on the way in: true is written as 1.
inline QString num(int value)
{
    return QString::number(value);
}

// Built by concatenation: values may hold "%1"-like text that arg() would fill.
inline QString describeSettings(const SearchSettings* settings)
{
    // Text for real settings begins with "type=", so a request without settings can't be mistaken
    // for one with empty ones.
    if (!settings)
        return QStringLiteral("none");
    // These fields are common to all settings. A class outside the four fakes gets this part
    // alone, as no branch below matches it.
    QString text = "type=" + num(settings->searchType()) + " lang=" + num(settings->language())
                 + " sort=" + num(settings->sort()) + ' ';
    if (const auto* s = dynamic_cast<const FakeFullText*>(settings)) {
        const auto& k = s->keys;
        // The brackets show where free text starts and ends: an empty query reads q=[] and spaces
        // at its edges stay visible.
        text += "q=[" + k.query + "] exact=" + num(k.exactMatch) + " diacritics=" + num(k.accountOfDiacritics)
              + " cat=" + ids(k.categoryIds) + " book=" + ids(k.bookIds) + " sec=[" + k.sectionCodes.join('|')
              + "] inBook=" + num(k.searchInBook);
    } else if (const auto* s = dynamic_cast<const FakeWordByWord*>(settings)) {
        const auto& k = s->keys;
        text += "orig=[" + k.original + "] tr=[" + k.translation + "] choise=" + num(k.originalChoise)
              + " cat=" + ids(k.categoryIds) + " book=" + ids(k.bookIds) + " sec=[" + k.sectionCodes.join('|') + ']';
    } else if (const auto* s = dynamic_cast<const FakeGlossary*>(settings)) {
        const auto& k = s->keys;
        text += "q=[" + k.query + "] cat=" + ids(k.categoryIds) + " glossary=" + ids(k.glossaryIds);
    } else if (const auto* s = dynamic_cast<const FakeFavorites*>(settings)) {
        // An absent text and an empty one are different states: the first gives "no text", the
        // second "text=[]".
        text += s->keys.text ? "text=[" + *s->keys.text + ']' : QStringLiteral("no text");
    }
    return text;
}

// Settings enter by their content and not by their address, so two requests with separate but
// equal settings objects give the same text.
inline QString describe(const UrlCreatorImpl& request)
{
    QStringList path;
    // The name of the stored type is written after each id, so an id held as the number 5 and one
    // held as the text "5" give different descriptions.
    for (const auto& [type, id] : request.itemPathItems())
        path << num(type) + ':' + id.toString() + '(' + QLatin1String(id.typeName()) + ')';
    return "kind=" + num(request.queryType()) + " lang=" + num(request.language()) + " tab="
         + num(request.catalogTab()) + " search=" + num(request.searchId()) + " tabId=" + num(request.tabId())
         + " other=" + num(request.findInAnotherLanguageIfNotExists()) + " path=[" + path.join('/') + "] redirect=["
         + request.redirect() + "] settings={" + describeSettings(request.searchSettings().get()) + '}';
}

} // namespace tarnolix::test
