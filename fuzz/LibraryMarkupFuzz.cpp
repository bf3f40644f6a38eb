// Feeds arbitrary bytes to the library-markup sanitizer and reads its output
// back with libxml2's own tree parser, checking against a list of its own
// what every page relies on: only the allowed elements and attributes, only
// the allowed addresses, no deeper nesting than the limit; and that its QString
// and UTF-8 forms agree.
#include "core/LibraryMarkup.h"

#include "fuzz/FuzzSupport.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace {

bool allowedElement(const std::string& name)
{
    static const std::set<std::string> names = {"a",     "b",      "br",    "div",   "em", "h1", "h2", "h3",
                                                "i",     "img",    "li",    "mark",  "ol", "p",  "span", "strong",
                                                "table", "tbody",  "td",    "th",    "thead", "tr", "ul"};
    return names.count(name) > 0;
}

// Compares ASCII letters without case, as URL schemes allow; a text shorter than the prefix never
// matches.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Decides by element, name and value together: the first group is accepted on every element, and
// whatever no branch names falls through to false.
bool allowedAttribute(const std::string& element, const std::string& name, const std::string& value)
{
    if (name == "class" || name == "data-footnote-number" || name == "data-footnote-content" ||
        name == "data-book-id" || name == "data-poem-id")
        return true;
    if (element == "a" && name == "href")
        return !value.empty() && (value[0] == '#' || startsWithNoCase(value, "tarnolix:"));
    if (element == "img" && name == "src") {
        // 10 is the length of "/resource/". The rest of the path may hold no parent step, doubled
        // slash, escape, query, fragment, colon or whitespace.
        if (value.compare(0, 10, "/resource/") == 0)
            return value.find("..") == std::string::npos && value.find("//") == std::string::npos &&
                   value.find_first_of("\\%?#: \t\r\n") == std::string::npos;
        // The type must end right at a delimiter: for "data:image/png" n is 14, so
        // "data:image/png;base64,AA" passes while "data:image/pngx,AA" and the bare prefix do not.
        for (const char* type : {"data:image/png", "data:image/jpeg", "data:image/gif", "data:image/webp"}) {
            const std::size_t n = std::strlen(type);
            if (startsWithNoCase(value, type) && value.size() > n && (value[n] == ';' || value[n] == ','))
                return true;
        }
        return false;
    }
    if (element == "img")
        return name == "alt" || name == "width" || name == "height";
    if (element == "td" || element == "th")
        return name == "colspan" || name == "rowspan";
    return false;
}

// Walks siblings in the loop and children by recursion, so the call depth follows the nesting and
// not the number of nodes. A null `node` is an empty list.
void checkTree(xmlNodePtr node, int depth)
{
    for (; node; node = node->next) {
        if (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE)
            fuzz::check(false); // never written
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const std::string name(reinterpret_cast<const char*>(node->name));
        // Set afresh for each sibling from `depth`. In body > div > b, the body stays at 0, div
        // counts as 1 and b as 2.
        int childDepth = depth;
        // The reading's own frame.
        if (name != "html" && name != "body") {
            fuzz::check(allowedElement(name));
            childDepth = depth + 1;
            fuzz::check(childDepth <= librarymarkup::kMaxMarkupDepth);
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                // Returns an allocated copy of the attribute's value, which the caller must
                // release; it is copied into `text` first, with null taken as empty.
                xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
                const std::string text = value ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
                fuzz::check(allowedAttribute(name, reinterpret_cast<const char*>(attribute->name), text));
            }
        }
        checkTree(node->children, childDepth);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    // This result, made from the raw bytes, is the one parsed back below, so malformed UTF-8 is
    // covered too.
    const QByteArray out = librarymarkup::sanitizeUtf8(input);
    // The two entry points agree on valid text.
    const QString text = QString::fromUtf8(input);
    // Decoding replaces invalid bytes, so the UTF-8 side gets `text` encoded again, not `input`;
    // otherwise the two calls would start from different texts.
    fuzz::check(librarymarkup::sanitize(text).toUtf8() == librarymarkup::sanitizeUtf8(text.toUtf8()));

    // The prefix keeps the buffer from being empty when the sanitizer drops everything, so the
    // parser still has a document to build.
    const QByteArray reading = QByteArrayLiteral("<body>") + out;
    // The encoding is named so that the parser does not have to guess it from the content.
    htmlDocPtr document = htmlReadMemory(reading.constData(), reading.size(), nullptr, "UTF-8",
                                         HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                             HTML_PARSE_NODEFDTD | HTML_PARSE_NOBLANKS);
    fuzz::check(document != nullptr);
    checkTree(xmlDocGetRootElement(document), 0);
    xmlFreeDoc(document);
    return 0;
}
