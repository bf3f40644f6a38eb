#pragma once
// The one gate for the library's own markup (paragraphs, comments,
// annotations, person descriptions, glossary articles, search excerpts):
// every page that shows such a text as HTML passes it through here first.
//
// The text is read by libxml2's HTML parser (never by patterns) and written
// out again from what the parser saw, keeping only the elements and
// attributes the library's markup uses:
//   elements   a b br div em h1 h2 h3 i img li mark ol p span strong
//              table tbody thead tr td th ul
//   attributes class on all of them; data-footnote-number,
//              data-footnote-content (footnotes), data-book-id,
//              data-poem-id (verse links) on all of them; href on a;
//              src, alt, width, height on img; colspan, rowspan on td, th
//   href       "#name" (in-page anchors) or a "tarnolix:" address
//   src        a data: image (png, jpeg, gif, webp) or a path under
//              "/resource/"
// Anything else goes: other elements are dropped with their text kept,
// except those whose content is code or never shown (script, style,
// template, title, head, iframe, frame, frameset, object, applet, noembed,
// noframes, noscript), which go whole; every other attribute (event
// handlers, style, id, name) and every other address is dropped; comments
// and processing instructions go. Text is written escaped, so what a page
// receives parses to exactly the elements written here.
//
// Elements nested deeper than kMaxMarkupDepth inside one text are dropped
// and their text kept: a reader's text needs a handful of levels (a table
// cell's paragraph with a bold link is six), and the engine's layout of a
// hostile hundred thousand levels would hold the tab.

#include <QByteArray>
#include <QString>

namespace librarymarkup {

constexpr int kMaxMarkupDepth = 32;

// The markup of `text` reduced to the allowed elements and attributes, text
// escaped as QString::toHtmlEscaped escapes it. A text without "<", ">" and
// "&" comes back unchanged. Safe on any
// thread.
QString sanitize(const QString& text);
// The same on UTF-8 bytes (invalid sequences are read as the parser reads
// them); the result is UTF-8.
QByteArray sanitizeUtf8(const QByteArray& text);

} // namespace librarymarkup
