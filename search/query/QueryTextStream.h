#pragma once
// The query text as the token manager reads it. The whole text is at hand,
// so the token manager can see its end coming instead of reading past it:
// the exception that ends the input of a stream over a reader costs more
// than the rest of parsing a short query. Reading past the end still throws
// IOException, as from any char stream of the parser. Positions count from
// the start of the text, as the reader's stream reports them.

#include "search/index/LuceneClass.h"

#include <QueryParserCharStream.h>

namespace tarnolix {

class QueryTextStream : public Lucene::QueryParserCharStream, public Lucene::LuceneObject
{
public:
    explicit QueryTextStream(Lucene::String text) : m_text(std::move(text)) {}
    ~QueryTextStream() override = default;
    TARNOLIX_LUCENE_CLASS(QueryTextStream);

    bool atEnd() const { return m_position >= int32_t(m_text.size()); }
    // As BeginToken and readChar, false at the end instead of throwing.
    bool beginToken(wchar_t& c)
    {
        m_tokenStart = m_position;
        return nextChar(c);
    }
    bool nextChar(wchar_t& c)
    {
        if (atEnd())
            return false;
        c = m_text[std::size_t(m_position++)];
        return true;
    }

    wchar_t readChar() override
    {
        if (atEnd())
            boost::throw_exception(Lucene::IOException(L"read past eof"));
        return m_text[std::size_t(m_position++)];
    }
    wchar_t BeginToken() override
    {
        m_tokenStart = m_position;
        return readChar();
    }
    void backup(int32_t amount) override { m_position -= amount; }
    Lucene::String GetImage() override
    {
        return m_text.substr(std::size_t(m_tokenStart), std::size_t(m_position - m_tokenStart));
    }
    Lucene::CharArray GetSuffix(int32_t length) override
    {
        Lucene::CharArray suffix = Lucene::CharArray::newInstance(length);
        std::copy_n(m_text.begin() + (m_position - length), length, suffix.get());
        return suffix;
    }
    void Done() override {}
    int32_t getColumn() override { return m_position; }
    int32_t getLine() override { return 1; }
    int32_t getEndColumn() override { return m_position; }
    int32_t getEndLine() override { return 1; }
    int32_t getBeginColumn() override { return m_tokenStart; }
    int32_t getBeginLine() override { return 1; }

private:
    const Lucene::String m_text;
    int32_t m_position = 0;
    int32_t m_tokenStart = 0;
};

} // namespace tarnolix
