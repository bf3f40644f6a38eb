#include "pages/ContentSecurityPolicy.h"

const QByteArray& contentSecurityPolicy()
{
    // Scripts only from the program's own script folder, on any page.
    // Directives without a fallback to default-src (form-action, base-uri)
    // are named on their own.
    static const QByteArray policy =
        "default-src 'none'; script-src tarnolix://*/resource/web/js/; style-src tarnolix: 'unsafe-inline';"
        " img-src tarnolix: data:; font-src tarnolix:; connect-src tarnolix:; form-action 'none'; base-uri 'none'";
    return policy;
}

const QByteArray& contentSecurityPolicyMeta()
{
    static const QByteArray meta =
        "    <meta http-equiv=\"Content-Security-Policy\" content=\"" + contentSecurityPolicy() + "\">\n";
    return meta;
}
