#pragma once
// The Content-Security-Policy of every document the "tarnolix" scheme serves.
//
// Paragraphs, annotations, person descriptions and glossary articles are the
// library's own markup, written into the pages as they are. The policy keeps
// whatever that markup holds off the network and away from the tab's
// web-channel object: a page loads and connects only to the program's scheme
// (images also from data: URLs), posts no form, loads no frame (a frame
// written out in the markup, a srcdoc, inherits the policy), and runs only
// the program's scripts and the inline handlers the page builders write,
// each allowed by the hash of its exact text. Those handlers are fixed texts
// (their arguments come from the element's data attributes), so a handler
// of the library's markup never matches one unless it is one of ours.
//
// Qt's request job sets no response headers: the policy goes into each
// document as a meta element in its head, before any element it governs.

#include <QByteArray>
#include <QByteArrayList>

namespace pagehandler {

// The inline handlers of the generated pages, verbatim: the policy allows
// exactly these (a test holds every handler the builders write to the
// list). Builders write those taking an argument through these names.
inline constexpr char contentClicked[] = "contentClicked(this, event)";
inline constexpr char favoriteMessageButton[] = "g_tabWebChannel.favoriteMessageButtonClicked(this.dataset.uuid)";
inline constexpr char authorMatchExpand[] = "authorMatchExpandBooks(this.dataset.block)";
inline constexpr char authorMatchCollapse[] = "authorMatchCollapseBooks(this.dataset.block)";
inline constexpr char coverBookExpand[] = "coverBookExpandBooks()";
inline constexpr char coverBookCollapse[] = "coverBookCollapseBooks()";
inline constexpr char shortNameMatchLanguage[] =
    "shortNameMatchAnyLangClicked(JSON.parse(this.dataset.variants), this, this.dataset.block)";
inline constexpr char converterInsertFromClipboard[] = "return converterInsertFromClipboard()";
inline constexpr char converterConvert[] = "converterConvert()";
inline constexpr char converterCopyText[] = "converterCopyText()";
inline constexpr char favoriteExport[] = "g_tabWebChannel.favoriteExportClicked()";
inline constexpr char favoriteImport[] = "g_tabWebChannel.favoriteImportClicked()";
inline constexpr char favoriteItemMenu[] = "g_tabWebChannel.favoriteItemMenuClicked(this.dataset.uuid)";
inline constexpr char favoriteFolderMenu[] = "g_tabWebChannel.favoriteFolderMenuClicked(this.dataset.uuid)";
inline constexpr char favoriteBookMenu[] = "g_tabWebChannel.favoriteBookMenuClicked(Number(this.dataset.bookId))";

// Every text above.
const QByteArrayList& all();

} // namespace pagehandler

// The policy's text.
const QByteArray& contentSecurityPolicy();
// The head's meta element that carries it, with its line feed.
const QByteArray& contentSecurityPolicyMeta();
