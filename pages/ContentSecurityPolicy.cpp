#include "pages/ContentSecurityPolicy.h"

#include <QCryptographicHash>

const QByteArrayList& pagehandler::all()
{
    static const QByteArrayList handlers = {
        contentClicked, favoriteMessageButton, authorMatchExpand,
        authorMatchCollapse, coverBookExpand, coverBookCollapse,
        shortNameMatchLanguage, converterInsertFromClipboard, converterConvert,
        converterCopyText, favoriteExport, favoriteImport,
        favoriteItemMenu, favoriteFolderMenu, favoriteBookMenu,
    };
    return handlers;
}

const QByteArray& contentSecurityPolicy()
{
    static const QByteArray policy = [] {
        // Scripts only from the program's own script folder, on any page.
        QByteArray scripts = "script-src tarnolix://*/resource/web/js/ 'unsafe-hashes'";
        for (const QByteArray& handler : pagehandler::all())
            scripts += " 'sha256-" + QCryptographicHash::hash(handler, QCryptographicHash::Sha256).toBase64() + '\'';
        // Directives without a fallback to default-src (form-action,
        // base-uri) are named on their own.
        return QByteArray("default-src 'none'; ") + scripts +
               "; style-src tarnolix: 'unsafe-inline'; img-src tarnolix: data:; font-src tarnolix:;"
               " connect-src tarnolix:; form-action 'none'; base-uri 'none'";
    }();
    return policy;
}

const QByteArray& contentSecurityPolicyMeta()
{
    static const QByteArray meta =
        "    <meta http-equiv=\"Content-Security-Policy\" content=\"" + contentSecurityPolicy() + "\">\n";
    return meta;
}
