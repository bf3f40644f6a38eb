/*
 * Answers a tab's web page: it shares the system clipboard, shows footnotes, converts text and
 * passes clicks on favorites to the program. Conversion and the favorites query go through the
 * tab's current page kind, which is looked up on each call because it can change, and checked for
 * its type before use. Messages, errors and clicks go out through tabServices().
 */
#include "tabs/TabWebChannel.h"

#include "core/Exception.h"
#include "tabs/ConverterPageStatus.h"
#include "tabs/OpenBookStatus.h"
#include "tabs/TabServices.h"
#include "tabs/TabStatus.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextDocumentFragment>
#include <QtGlobal>

#include <cmath>
#include <exception>

namespace {

// The conversion of the converter page kind, which is the one to answer.
QString convertOnConverterPage(PageStatus& page, const QString& text, int sourceScheme, int targetScheme, bool useM)
{
    const auto* converter = qobject_cast<const ConverterPageStatus*>(&page);
    if (!converter)
        throw Exception("ERROR 0x58578221");
    return converter->convert(text, sourceScheme, targetScheme, useM);
}

// Whether the open book's page has favorites loaded.
bool openBookHasFavorites(PageStatus& page)
{
    const auto* book = qobject_cast<OpenBookStatus*>(&page);
    return book && book->favorites() && book->favorites()->hasFavorites();
}

} // namespace

// The tab must already have its id when it makes its channel, since the id is copied here once.
TabWebChannel::TabWebChannel(TabStatus* tab, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
    , m_tabId(tab->id())
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TabWebChannel::clipboardDataChanged);
}

QString TabWebChannel::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

void TabWebChannel::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void TabWebChannel::clipboardDataChanged()
{
    emit clipboardTextChanged();
}

// Returns the note number, or 0 for whatever is not a whole number from 1 to 2147483647. The text
// " 12 " gives 12 and the number 3.0 gives 3, while "1.5", 2.5 and -1 give 0.
int TabWebChannel::footNoteNumber(const QVariant& number)
{
    // A bool would convert to 0 or 1, and true would then pass for note 1.
    if (!number.isValid() || number.isNull() || number.userType() == QMetaType::Bool)
        return 0;
    if (number.userType() == QMetaType::QString) {
        const QString text = number.toString().trimmed();
        if (text.isEmpty())
            return 0;
        // toInt alone would accept a sign, so "+5" is turned away here.
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 0;
        }
        bool ok = false;
        const int value = text.toInt(&ok);
        return ok && value >= 1 ? value : 0;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // The range test has to come before the cast, as casting a double too big for int is
    // undefined.
    if (!ok || !std::isfinite(value) || value <= 0 || value > 2147483647.0 || std::floor(value) != value)
        return 0;
    return static_cast<int>(value);
}

void TabWebChannel::showFootNote(const QVariant& number, const QString& content)
{
    const int footNote = footNoteNumber(number);
    if (footNote == 0)
        return;
    // The note is the book's markup; the message shows its text, as plain
    // text, so that nothing in it is taken for rich text or fetched (an
    // image leaves no mark).
    tabServices().showMessage(
        tr("Примечание №%1").arg(footNote),
        QTextDocumentFragment::fromHtml(content).toPlainText().remove(QChar::ObjectReplacementCharacter));
}

QString TabWebChannel::convertText(const QString& text, const QString& sSourceEncoding,
                                   const QString& sTargetEncoding, bool useM)
{
    // A standard exception ends here: the reader gets its text as an error message and the page
    // gets an empty string.
    try {
        PageStatus* page = m_tab->pageStatus();
        if (!page || page->type() != UrlCreator::Converter)
            throw Exception("ERROR 0x58578221");
        // A scheme text that is not a decimal number becomes 0 and reaches the converter as that.
        return convertOnConverterPage(*page, text, sSourceEncoding.toInt(nullptr, 10),
                                      sTargetEncoding.toInt(nullptr, 10), useM);
    } catch (const std::exception& e) {
        tabServices().showError(QString(), QString::fromUtf8(e.what()));
        return QString();
    }
}

bool TabWebChannel::isExistsFovoritesInOpenedBook()
{
    PageStatus* page = m_tab->pageStatus();
    // The null and type tests run first, since the helper takes a reference; a page of another
    // kind counts as having no favorites.
    return page && page->type() == UrlCreator::OpenBook && openBookHasFavorites(*page);
}

void TabWebChannel::favoriteMessageButtonClicked(const QString& favoriteUuid)
{
    qDebug("favoriteMessageButtonClicked: favoriteUuid=%s", qUtf8Printable(favoriteUuid));
    // The uuid is handed on as the page sent it, without being parsed here.
    tabServices().favoriteMessageButtonClicked(favoriteUuid);
}

void TabWebChannel::favoriteFolderMenuClicked(const QString& favoriteFolderUuid)
{
    qDebug("favoriteFolderMenuClicked: favoriteFolderUuid=%s", qUtf8Printable(favoriteFolderUuid));
    tabServices().favoriteFolderMenuClicked(favoriteFolderUuid);
}

void TabWebChannel::favoriteBookMenuClicked(int bookId)
{
    qDebug("favoriteBookMenuClicked: bookId=%d", bookId);
    tabServices().favoriteBookMenuClicked(bookId);
}

void TabWebChannel::favoriteItemMenuClicked(const QString& favoriteUuid)
{
    qDebug("favoriteItemMenuClicked: favoriteUuid=%s", qUtf8Printable(favoriteUuid));
    tabServices().favoriteItemMenuClicked(favoriteUuid);
}

void TabWebChannel::favoriteExportClicked()
{
    qDebug("favoriteExportClicked");
    tabServices().favoriteExportClicked();
}

void TabWebChannel::favoriteImportClicked()
{
    qDebug("favoriteImportClicked");
    tabServices().favoriteImportClicked();
}
