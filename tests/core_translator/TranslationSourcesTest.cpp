// Every text the interface shows goes through the translator and has its
// English entry. lupdate, run over the sources into a copy of
// translations/Tarnolix_en.ts, must find no text without a finished English
// translation; and no QML file or page builder may show a Russian text that
// does not go through the translator at all. The failure lists each entry
// to add, so that whoever adds an interface text sees what is missing.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

const QString kSource = QStringLiteral(TARNOLIX_TEST_SOURCE_DIR);
// The folders of the program whose texts reach the reader.
const QStringList kProgramFolders =
    QStringLiteral("app api core database urls pages search searchpages tabs models favorites updates platform qml web")
        .split(QLatin1Char(' '));

// "context | source" (line feeds as \n, and " | <comment>" with its
// disambiguation) of every message of `ts` whose English is missing or
// unfinished; texts lupdate no longer finds in the sources are not asked for.
QStringList unfinishedEntries(const QString& ts)
{
    QFile file(ts);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + ts};
    QStringList unfinished;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    QString comment;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            comment.clear();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("comment")) {
            comment = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (type == QLatin1String("vanished") || type == QLatin1String("obsolete"))
                continue;
            if (type == QLatin1String("unfinished") || text.isEmpty()) {
                QString entry = context + QStringLiteral(" | ")
                              + QString(source).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
                if (!comment.isEmpty())
                    entry += QStringLiteral(" | <comment>") + comment;
                unfinished << entry;
            }
        }
    }
    if (xml.hasError())
        unfinished << QStringLiteral("malformed ") + ts + QStringLiteral(": ") + xml.errorString();
    return unfinished;
}

} // namespace

TEST(TranslationSources, EveryTranslatedTextHasItsEnglishEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ts = dir.filePath(QStringLiteral("Tarnolix_en.ts"));
    ASSERT_TRUE(QFile::copy(kSource + QStringLiteral("/translations/Tarnolix_en.ts"), ts));
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);

    QProcess lupdate;
    lupdate.setWorkingDirectory(kSource);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // -I: lupdate resolves the namespaces of our classes from their headers,
    // as tr() names its context at run time ("tarnolix::SearchSettingsCreator").
    lupdate.start(QStringLiteral(TARNOLIX_LUPDATE),
                  QStringList{QStringLiteral("-I"), kSource, QStringLiteral("-locations"), QStringLiteral("none")}
                      + kProgramFolders + QStringList{QStringLiteral("-ts"), ts});
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    const QString output = QString::fromUtf8(lupdate.readAll());
    ASSERT_EQ(lupdate.exitCode(), 0) << output.toStdString();

    const QStringList unfinished = unfinishedEntries(ts);
    EXPECT_TRUE(unfinished.isEmpty())
        << unfinished.size()
        << " interface text(s) lack a finished English entry in translations/Tarnolix_en.ts; add each as a"
           " <message> with its <translation> in its <context> (context | source text):\n  "
        << unfinished.join(QStringLiteral("\n  ")).toStdString() << "\nlupdate said:\n" << output.toStdString();
}

// A Russian text in a QML file or a page builder that no translator call
// wraps would stay Russian in the English interface.
TEST(TranslationSources, NoRussianTextBypassesTheTranslator)
{
    // A string literal with a Cyrillic letter in it.
    const QRegularExpression literal(
        QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*[\\x{0400}-\\x{04FF}](?:[^\"\\\\]|\\\\.)*\""));
    // The literal is the text argument of a translator call: the first one
    // of qsTr() or tr(), the second one of qsTranslate() or translate().
    const QRegularExpression translated(QStringLiteral(
        "((qsTr|QT_TR_NOOP|tr|translated|trBookMngr)\\s*\\(|(qsTranslate|QT_TRANSLATE_NOOP|translate)\\s*\\(\\s*"
        "\"[^\"]*\"\\s*,)$"));
    const QRegularExpression logged(QStringLiteral("console\\.\\w+\\(|q(Debug|Info|Warning|Critical)\\("));
    // Texts that are the same in every interface language: the language
    // chooser names each language in its own words; a book's verse labels
    // follow the book's language, not the interface's.
    const QStringList fixed{QStringLiteral("qml/dialog/SettingsDlg.qml: \"Русский\""),
                            QStringLiteral("qml/dialog/SettingsDlg.qml: \"English (Английский)\""),
                            QStringLiteral("pages/HTMLCreatorBookSection.cpp: \"Пословный перевод:\""),
                            QStringLiteral("pages/HTMLCreatorBookSection.cpp: \"Перевод:\""),
                            QStringLiteral("pages/HTMLCreatorBookSection.cpp: \"Комментарий:\""),
                            QStringLiteral("pages/HTMLCreatorBookSection.cpp: \"Комментарий. Автор \"")};
    // The chat page's script runs in the chat site's page, where no
    // translator is: it carries its texts in both languages and picks them
    // by the interface language the bootstrap hands it.
    const QStringList ownTables{QStringLiteral("qml/Ai/DesktopChatBundle.js")};
    QStringList bare;
    for (const QString& folder :
         {QStringLiteral("qml"), QStringLiteral("urls"), QStringLiteral("pages"), QStringLiteral("searchpages")}) {
        QDirIterator files(kSource + QLatin1Char('/') + folder,
                           {QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = QDir(kSource).relativeFilePath(path);
            if (ownTables.contains(relative))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            int number = 0;
            // The brackets a logging call leaves open: its arguments go on below.
            int openLog = 0;
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
                ++number;
                const QString code = line.trimmed();
                const bool comment = code.startsWith(QLatin1String("//")) || code.startsWith(QLatin1Char('*'));
                const auto log = logged.match(code);
                if (openLog > 0 || log.hasMatch()) {
                    const QString call = openLog > 0 ? code : code.mid(log.capturedStart());
                    openLog += int(call.count(QLatin1Char('('))) - int(call.count(QLatin1Char(')')));
                    continue;
                }
                if (comment)
                    continue;
                auto matches = literal.globalMatch(line);
                while (matches.hasNext()) {
                    const auto match = matches.next();
                    const QString before = line.left(match.capturedStart()).trimmed();
                    if (translated.match(before).hasMatch()
                        || fixed.contains(relative + QStringLiteral(": ") + match.captured()))
                        continue;
                    bare << relative + QLatin1Char(':') + QString::number(number) + QStringLiteral(": ")
                                + match.captured();
                }
            }
        }
    }
    EXPECT_TRUE(bare.isEmpty()) << "Russian texts outside qsTr()/tr() (wrap them and add their English entries):\n  "
                                << bare.join(QStringLiteral("\n  ")).toStdString();
}
