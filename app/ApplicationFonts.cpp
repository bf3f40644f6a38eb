#include "app/ApplicationFonts.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>

const char* const kLettersFontFamily = "Tarnolix Sans Letters";

QStringList applicationFontPaths()
{
    return {QStringLiteral("://font/PTSans-Bold.ttf"),
            QStringLiteral("://font/PTSans-BoldItalic.ttf"),
            QStringLiteral("://font/PTSans-Italic.ttf"),
            QStringLiteral("://font/PTSans-Regular.ttf"),
            QStringLiteral("://font/TarnolixSansLetters-Bold.ttf"),
            QStringLiteral("://font/TarnolixSansLetters-BoldItalic.ttf"),
            QStringLiteral("://font/TarnolixSansLetters-Italic.ttf"),
            QStringLiteral("://font/TarnolixSansLetters-Regular.ttf")};
}

QStringList loadApplicationFonts(const QStringList& paths)
{
    QStringList families;
    for (const QString& path : paths) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCritical("Load font '%s' error", qUtf8Printable(path));
            continue;
        }
        families << QFontDatabase::applicationFontFamilies(id);
    }
    qDebug() << "Font families loaded: " << families;
    return families;
}

QStringList loadApplicationFonts()
{
    const QStringList families = loadApplicationFonts(applicationFontPaths());
    // A family's substitutes are the first fonts Qt asks for a character the
    // family lacks; without one the letters go to whatever font fontconfig
    // ranks first among those with their code points (icon fonts have some).
    // PT Sans only: a substitute of a family that is not installed under that
    // very name (the default family often is an alias) would draw all its text.
    const QString letters = QString::fromLatin1(kLettersFontFamily);
    const QString family = QStringLiteral("PT Sans");
    if (!QFont::substitutes(family).contains(letters, Qt::CaseInsensitive))
        QFont::insertSubstitution(family, letters);
    return families;
}
