#include "core/LibraryMarkup.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace librarymarkup {
namespace {

enum class UrlKind { None, Link, Image };

struct AttributeRule
{
    const char* name;
    UrlKind url;
};

struct ElementRule
{
    const char* name;
    bool isVoid;
    // Attributes of this element beyond the ones every element may carry;
    // null-terminated.
    const AttributeRule* own;
};

const AttributeRule kCommonAttributes[] = {
    {"class", UrlKind::None},
    {"data-footnote-number", UrlKind::None},
    {"data-footnote-content", UrlKind::None},
    {"data-book-id", UrlKind::None},
    {"data-poem-id", UrlKind::None},
    {nullptr, UrlKind::None},
};
const AttributeRule kLinkAttributes[] = {{"href", UrlKind::Link}, {nullptr, UrlKind::None}};
const AttributeRule kImageAttributes[] = {
    {"src", UrlKind::Image}, {"alt", UrlKind::None}, {"width", UrlKind::None},
    {"height", UrlKind::None}, {nullptr, UrlKind::None},
};
const AttributeRule kCellAttributes[] = {
    {"colspan", UrlKind::None}, {"rowspan", UrlKind::None}, {nullptr, UrlKind::None}};
const AttributeRule kNoAttributes[] = {{nullptr, UrlKind::None}};

// Sorted by name (looked up by binary search).
const ElementRule kElements[] = {
    {"a", false, kLinkAttributes},     {"b", false, kNoAttributes},       {"br", true, kNoAttributes},
    {"div", false, kNoAttributes},     {"em", false, kNoAttributes},      {"h1", false, kNoAttributes},
    {"h2", false, kNoAttributes},      {"h3", false, kNoAttributes},      {"i", false, kNoAttributes},
    {"img", true, kImageAttributes},   {"li", false, kNoAttributes},      {"mark", false, kNoAttributes},
    {"ol", false, kNoAttributes},      {"p", false, kNoAttributes},       {"span", false, kNoAttributes},
    {"strong", false, kNoAttributes},  {"table", false, kNoAttributes},   {"tbody", false, kNoAttributes},
    {"td", false, kCellAttributes},    {"th", false, kCellAttributes},    {"thead", false, kNoAttributes},
    {"tr", false, kNoAttributes},      {"ul", false, kNoAttributes},
};

// Elements whose content is code or is never shown: they go whole.
const char* const kDroppedWithContent[] = {
    "applet", "frame", "frameset", "head", "iframe", "noembed", "noframes",
    "noscript", "object", "script", "style", "template", "title",
};

bool lessName(const char* a, const char* b)
{
    return std::strcmp(a, b) < 0;
}

const ElementRule* findElement(const char* name)
{
    const auto end = std::end(kElements);
    const auto found = std::lower_bound(std::begin(kElements), end, name,
                                        [](const ElementRule& rule, const char* n) { return lessName(rule.name, n); });
    return found != end && std::strcmp(found->name, name) == 0 ? found : nullptr;
}

bool dropsContent(const char* name)
{
    return std::binary_search(std::begin(kDroppedWithContent), std::end(kDroppedWithContent), name, lessName);
}

const AttributeRule* findAttribute(const AttributeRule* rules, const char* name)
{
    for (; rules->name; ++rules) {
        if (std::strcmp(rules->name, name) == 0)
            return rules;
    }
    return nullptr;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithNoCase(const QByteArray& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (std::size_t(text.size()) < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (lowerAscii(text[int(i)]) != prefix[i])
            return false;
    }
    return true;
}

// The address as the engine reads it: without the blanks and control
// characters around it, and without the tabs and line breaks inside it.
QByteArray cleanedUrl(const char* value)
{
    QByteArray url(value);
    int start = 0;
    int end = url.size();
    while (start < end && uchar(url[start]) <= 0x20)
        ++start;
    while (end > start && uchar(url[end - 1]) <= 0x20)
        --end;
    url = url.mid(start, end - start);
    url.replace('\t', QByteArray()).replace('\n', QByteArray()).replace('\r', QByteArray());
    return url;
}

bool isResourcePath(const QByteArray& url)
{
    if (!url.startsWith("/resource/") || url.contains(".."))
        return false;
    for (const char c : url) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '.' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return !url.contains("//");
}

bool urlAllowed(UrlKind kind, const QByteArray& url)
{
    if (url.isEmpty())
        return false;
    if (kind == UrlKind::Link)
        return url.startsWith('#') || startsWithNoCase(url, "tarnolix:");
    for (const char* type : {"data:image/png", "data:image/jpeg", "data:image/gif", "data:image/webp"}) {
        if (startsWithNoCase(url, type)) {
            const char next = url.size() > int(std::strlen(type)) ? url[int(std::strlen(type))] : '\0';
            if (next == ';' || next == ',')
                return true;
        }
    }
    return isResourcePath(url);
}

// As QString::toHtmlEscaped does, so that escaped text passes unchanged.
void appendEscaped(QByteArray& out, const char* text, int length)
{
    const char* runStart = text;
    const char* const end = text + length;
    for (const char* p = text; p != end; ++p) {
        const char* entity = nullptr;
        switch (*p) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            break;
        }
        if (!entity)
            continue;
        out.append(runStart, int(p - runStart));
        out.append(entity);
        runStart = p + 1;
    }
    out.append(runStart, int(end - runStart));
}

// One element the parser opened, as the writer handled it.
struct Frame
{
    const ElementRule* written; // null: not written (dropped or too deep)
};

struct Writer
{
    QByteArray out;
    std::vector<Frame> stack;
    int writtenDepth = 0;
    int droppedContent = 0; // open elements whose content goes

    void start(const char* name, const char** attributes)
    {
        if (droppedContent > 0 || dropsContent(name)) {
            ++droppedContent;
            stack.push_back({nullptr});
            return;
        }
        const ElementRule* rule = findElement(name);
        if (rule && writtenDepth >= kMaxMarkupDepth)
            rule = nullptr;
        stack.push_back({rule});
        if (!rule)
            return;
        if (!rule->isVoid)
            ++writtenDepth;
        out += '<';
        out += rule->name;
        std::vector<const AttributeRule*> seen;
        for (const char** attribute = attributes; attribute && attribute[0]; attribute += 2) {
            const AttributeRule* allowed = findAttribute(kCommonAttributes, attribute[0]);
            if (!allowed)
                allowed = findAttribute(rule->own, attribute[0]);
            // The first of two equal names counts, as in the engine.
            if (!allowed || std::find(seen.begin(), seen.end(), allowed) != seen.end())
                continue;
            seen.push_back(allowed);
            QByteArray value = attribute[1] ? QByteArray(attribute[1]) : QByteArray();
            if (allowed->url != UrlKind::None) {
                value = cleanedUrl(value.constData());
                if (!urlAllowed(allowed->url, value))
                    continue;
            }
            out += ' ';
            out += allowed->name;
            out += "=\"";
            appendEscaped(out, value.constData(), value.size());
            out += '"';
        }
        out += '>';
    }

    void end()
    {
        if (stack.empty())
            return;
        const Frame frame = stack.back();
        stack.pop_back();
        if (droppedContent > 0) {
            --droppedContent;
            return;
        }
        if (!frame.written || frame.written->isVoid)
            return;
        --writtenDepth;
        out += "</";
        out += frame.written->name;
        out += '>';
    }

    void text(const char* chars, int length)
    {
        if (droppedContent == 0)
            appendEscaped(out, chars, length);
    }

    void finish()
    {
        while (!stack.empty())
            end();
    }
};

// libxml2 looks through its whole stack of open elements for every end tag
// that matches none of them: a text deep in elements and then full of such
// tags would cost the square of its length. A parse whose stack reaches this
// size stops, and a fresh one goes on from the tag it stopped at; the
// elements still open stay open in the writer until the text ends.
constexpr int kParserStackLimit = 512;

struct Run
{
    Writer* writer = nullptr;
    long stopOffset = -1; // where the run stopped, in bytes of its input
    // Once stopped, the parser still closes its open elements: those stay
    // open in the writer for the next run.
    bool stopped() const { return stopOffset >= 0; }
};

Run& runOf(void* context)
{
    return *static_cast<Run*>(static_cast<htmlParserCtxtPtr>(context)->_private);
}

// The elements the parser itself may open without a tag in the text.
bool mayBeImplied(const char* name)
{
    return std::strcmp(name, "html") == 0 || std::strcmp(name, "body") == 0 || std::strcmp(name, "head") == 0 ||
           std::strcmp(name, "p") == 0;
}

void onStart(void* context, const xmlChar* name, const xmlChar** attributes)
{
    const auto parser = static_cast<htmlParserCtxtPtr>(context);
    Run& run = runOf(context);
    if (run.stopped())
        return;
    const char* elementName = reinterpret_cast<const char*>(name);
    run.writer->start(elementName, reinterpret_cast<const char**>(attributes));
    if (parser->nameNr >= kParserStackLimit && !mayBeImplied(elementName)) {
        // Called before the tag's ">" (or "/>") is read.
        run.stopOffset = xmlByteConsumed(parser);
        xmlStopParser(parser);
    }
}

void onEnd(void* context, const xmlChar*)
{
    Run& run = runOf(context);
    if (!run.stopped())
        run.writer->end();
}

void onText(void* context, const xmlChar* chars, int length)
{
    Run& run = runOf(context);
    if (!run.stopped())
        run.writer->text(reinterpret_cast<const char*>(chars), length);
}

// Script and style content: never written.
void onRawText(void*, const xmlChar*, int) {}

bool needsParsing(const QByteArray& text)
{
    for (const char c : text) {
        if (c == '<' || c == '>' || c == '&')
            return true;
    }
    return false;
}

// Parses `size` bytes at `data` (which the parse reads in place) into
// `writer`; the offset where it stopped at the stack limit, or -1.
long parseRun(const char* data, int size, Writer& writer)
{
    htmlParserCtxtPtr parser = htmlNewParserCtxt();
    if (!parser)
        return -1;
    htmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = onStart;
    handler.endElement = onEnd;
    handler.characters = onText;
    handler.ignorableWhitespace = onText;
    handler.cdataBlock = onRawText;
    *parser->sax = handler;
    Run run;
    run.writer = &writer;
    parser->_private = &run;
    htmlCtxtUseOptions(parser, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC |
                                   HTML_PARSE_NODEFDTD | HTML_PARSE_COMPACT);
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(data, size, XML_CHAR_ENCODING_UTF8);
    xmlParserInputPtr input = buffer ? xmlNewIOInputStream(parser, buffer, XML_CHAR_ENCODING_UTF8) : nullptr;
    if (!input) {
        if (buffer)
            xmlFreeParserInputBuffer(buffer);
        htmlFreeParserCtxt(parser);
        return -1;
    }
    inputPush(parser, input);
    htmlParseDocument(parser);
    htmlFreeParserCtxt(parser);
    return run.stopOffset;
}

// `utf8` is valid UTF-8.
QByteArray sanitizeValidUtf8(const QByteArray& utf8)
{
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });

    // Every run parses its text inside a body element, so that text at its
    // start is the body's, not an implied paragraph's.
    static const QByteArray kBody = QByteArrayLiteral("<body>");
    if (utf8.size() >= INT_MAX / 2) // never a library text: none of it as markup
        return QString::fromUtf8(utf8).toHtmlEscaped().toUtf8();
    QByteArray input = kBody + utf8;

    Writer writer;
    writer.out.reserve(utf8.size() + utf8.size() / 8 + 16);
    long from = 0;
    while (from >= 0) {
        const long stop = parseRun(input.constData() + from, int(input.size() - from), writer);
        if (stop < 0)
            break;
        long next = from + stop;
        if (next < input.size() && input[int(next)] == '/')
            ++next;
        if (next < input.size() && input[int(next)] == '>')
            ++next;
        // The bytes before `next` are read: the next run's body tag goes there.
        if (next - kBody.size() <= from)
            break; // cannot happen: a stop follows hundreds of tags
        from = next - kBody.size();
        std::memcpy(input.data() + from, kBody.constData(), std::size_t(kBody.size()));
    }
    writer.finish();
    return writer.out;
}

} // namespace

QByteArray sanitizeUtf8(const QByteArray& text)
{
    if (!needsParsing(text))
        return text;
    // Through QString: invalid sequences become U+FFFD, so the parser never
    // changes its reading half-way.
    return sanitizeValidUtf8(QString::fromUtf8(text).toUtf8());
}

QString sanitize(const QString& text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&');
    });
    if (plain)
        return text;
    return QString::fromUtf8(sanitizeValidUtf8(text.toUtf8()));
}

} // namespace librarymarkup
