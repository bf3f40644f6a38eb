/*
 * Titles a glossary tab with the name of the glossary its URL resolves to, plus the upper-cased
 * letter if one is given.
 */
#include "tabs/GlossaryPageStatus.h"

#include "core/Glossary.h"
#include "tabs/TabStatus.h"
#include "urls/UrlCreatorImpl.h"

#include <QtDebug>

#include <exception>

GlossaryPageStatus::GlossaryPageStatus(QObject* parent)
    : PageStatus(parent)
{
}

void GlossaryPageStatus::initializePage()
{
    QString title;
    try {
        if (const TabStatus* tab = tabStatus()) {
            const auto [glossary, letter] = tab->urlCreator().findGlossaryByItemPath();
            title = glossary->name + tr(" словарь");
            if (!letter.isNull())
                title += QStringLiteral(" (%1)").arg(letter.toUpper());
        }
    } catch (const std::exception& e) {
        qWarning("%s(0x88224563)", e.what());
        showError(QString::fromUtf8(e.what()));
    }
    // Still empty when there is no tab or the lookup threw; the tab then gets the generic title.
    if (title.isEmpty())
        title = tr("Словарь");
    setTabTitle(title);
}
