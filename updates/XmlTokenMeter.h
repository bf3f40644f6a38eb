#pragma once
// Measures, over the raw bytes of an XML document as they are read, the
// length of the token being read: a run of character data, a CDATA
// section, a tag with its attributes, a comment, a processing instruction.
// QXmlStreamReader holds each such token whole (a run of text as one
// QString, whatever the device's block size), so a bound on its length is
// a bound on what the reader holds. A document type declaration is never
// ended here: our readers refuse it anyway.

#include <QtGlobal>

class XmlTokenMeter
{
public:
    explicit XmlTokenMeter(qint64 maxTokenBytes) : m_max(maxTokenBytes) {}

    // Takes the next bytes; false once a token has passed the bound (and
    // from then on).
    bool feed(const char* data, qint64 size);
    bool exceeded() const { return m_exceeded; }

private:
    enum State { Text, Open, Bang, BangDash, Tag, Quoted, Comment, CData, Instruction, Declaration };

    const qint64 m_max;
    State m_state = Text;
    qint64 m_length = 0;
    // The quote that opened an attribute value; the run of "-" or "]" (or
    // the "?") that may end a comment, a CDATA section or an instruction.
    char m_quote = 0;
    int m_closers = 0;
    bool m_exceeded = false;
};
