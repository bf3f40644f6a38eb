// The bound on one XML token's length, which the book archive reader puts
// on each entry as it inflates: every kind of token the XML reader holds
// whole is measured to its real end, whatever it holds inside, and bytes
// arriving in any pieces are measured alike.

#include "updates/XmlTokenMeter.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

bool fits(const QByteArray& xml, qint64 cap, qint64 piece)
{
    XmlTokenMeter meter(cap);
    bool ok = true;
    for (qint64 at = 0; at < xml.size(); at += piece)
        ok = meter.feed(xml.constData() + at, std::min<qint64>(piece, xml.size() - at));
    EXPECT_EQ(meter.exceeded(), !ok);
    return ok;
}

TEST(XmlTokenMeter, MeasuresEachTokenToItsRealEnd)
{
    const qint64 cap = 64;
    const QByteArray text(cap, 'x');
    const QByteArray tags = QByteArray("<a b=\"1\">x</a>").repeated(40);
    struct Case
    {
        const char* what;
        QByteArray xml;
        bool fits;
    };
    const Case cases[] = {
        {"text at the cap", "<a>" + text + "</a>", true},
        {"text past the cap", "<a>" + text + "x</a>", false},
        {"many short tokens", "<?xml version=\"1.0\"?><data>" + tags + "</data>", true},
        {"a CDATA section holding tags", "<a><![CDATA[" + QByteArray("<b>x</b>").repeated(10) + "]]></a>", false},
        {"a short CDATA section, then text", "<a><![CDATA[<b>]]]>" + text.left(60) + "</a>", true},
        {"a comment holding \"->\"", "<a><!--" + QByteArray("-> ").repeated(25) + "--></a>", false},
        {"a short comment, then text", "<a><!-- - -- -->" + text.left(60) + "</a>", true},
        {"an attribute holding \">\"", "<a b='" + QByteArray("x>").repeated(33) + "'/>", false},
        {"an attribute holding the other quote", "<a b='\"" + text.left(40) + "\"'/>" + text.left(60), true},
        {"an instruction holding \">\"", "<?pi " + QByteArray("a>").repeated(33) + "?><a/>", false},
        {"a declaration", "<!DOCTYPE a [" + QByteArray("<!ENTITY e 'x'>").repeated(5) + "]><a/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const qint64 piece : {qint64(1), qint64(7), qint64(c.xml.size())}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(fits(c.xml, cap, piece), c.fits);
        }
    }
}

} // namespace
