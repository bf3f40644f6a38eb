/*
 * Follows XML markup byte by byte with a small state machine and stops once one token grows past
 * the bound. State, length and closer count live in members, so a token may be split anywhere
 * between calls to feed.
 */
#include "updates/XmlTokenMeter.h"

bool XmlTokenMeter::feed(const char* data, qint64 size)
{
    if (m_exceeded)
        return false;
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        ++m_length;
        switch (m_state) {
        case Text:
            if (c == '<') {
                m_state = Open;
                m_length = 1;
            }
            break;
        case Open:
            m_state = c == '!' ? Bang : c == '?' ? Instruction : Tag;
            // Starting at zero keeps the opening marks out of the count: "<!-->" does not end a
            // comment, nor "<?>" an instruction.
            m_closers = 0;
            if (c == '>')
                m_state = Text;
            break;
        case Bang:
            // "<!-" begins a comment, "<![" a CDATA section; anything else
            // is a declaration (or malformed, which the reader reports).
            m_state = c == '-' ? BangDash : c == '[' ? CData : Declaration;
            break;
        case BangDash:
            m_state = c == '-' ? Comment : Declaration;
            break;
        case Tag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                // Inside quotes a '>' is part of the value and must not end the tag.
                m_state = Quoted;
            } else if (c == '>') {
                m_state = Text;
                m_length = 0;
            }
            break;
        case Quoted:
            if (c == m_quote)
                m_state = Tag;
            break;
        case Comment:
        case CData: {
            const char closer = m_state == Comment ? '-' : ']';
            // Longer runs close too: "]]]>" reaches 3 before the '>'.
            if (c == '>' && m_closers >= 2) {
                m_state = Text;
                m_length = 0;
            }
            m_closers = c == closer ? m_closers + 1 : 0;
            break;
        }
        case Instruction:
            if (c == '>' && m_closers > 0) {
                m_state = Text;
                m_length = 0;
            }
            m_closers = c == '?' ? 1 : 0;
            break;
        case Declaration:
            break;
        }
        // With a bound of 10, a text run's tenth byte passes and its eleventh fails.
        if (m_length > m_max) {
            m_exceeded = true;
            return false;
        }
    }
    return true;
}
