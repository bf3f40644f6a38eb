/*
 * Brings an index into a usable state before a library update writes it, and ends that run. The
 * remedies go from mild to strong: a marked index is checked, a missing one is created, a cut-off
 * creation is cleared, and what still fails is set aside whole. openIndexOrRebuild builds on
 * openIndexOrCreate and adds the last step. The state lives in the SearchIndex passed in, in its
 * folder and in the check mark beside it.
 */
#include "search/index/IndexRuns.h"

#include "core/Exception.h"
#include "search/index/ErrorText.h"
#include "search/index/IndexCheck.h"
#include "search/index/SearchIndex.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace tarnolix {

bool discardCutCreation(SearchIndex& index)
{
    QDir dir(index.indexPath());
    // Hidden files are listed too, so that no file with data goes unnoticed before the segments
    // files are removed.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    QStringList segments;
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("segments")))
            segments << name;
        else if (name != QLatin1String("write.lock"))
            return false;
    }
    // An empty folder, or one with just write.lock, is no cut creation: the answer is false and
    // the caller keeps its error.
    if (segments.isEmpty())
        return false;
    for (const QString& name : segments) {
        if (!dir.remove(name))
            return false;
    }
    qWarning("%s: an index whose creation was cut off is created again", qUtf8Printable(index.indexPath()));
    return true;
}

QString setDamagedIndexAside(SearchIndex& index)
{
    // Closed before the rename, which open files in the folder would block on Windows.
    index.close(true);
    const QString path = QDir::cleanPath(index.indexPath());
    const QString stem = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    // A second index set aside within the same second gets "-2" after the time, a third "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    if (!QDir().rename(path, aside) || !QDir().mkpath(path))
        throw Exception(QStringLiteral("Cannot set the damaged index %1 aside").arg(path));
    qWarning("The damaged index %s was set aside as %s; it is built anew", qUtf8Printable(path), qUtf8Printable(aside));
    return aside;
}

bool rebuildIfDamaged(SearchIndex& index, const char* name)
{
    const QString path = index.indexPath();
    if (index.isPreparedLibrary() || !hasCheckMark(path))
        return false;
    // The checker is a separate process; the index is closed here before the child reads its
    // files.
    index.close(true);
    if (!indexIsDamaged(path)) {
        clearCheckMark(path);
        return false;
    }
    qWarning("%s: the index is damaged", name);
    // The mark goes after the folder: if the move throws, the mark stays and the next opening
    // checks the index again.
    setDamagedIndexAside(index);
    clearCheckMark(path);
    index.open(true, SearchIndex::Create);
    index.commit();
    qDebug("%s created anew", name);
    return true;
}

void openIndexOrCreate(SearchIndex& index, const char* name)
{
    index.prepareIndexDirectory();
    if (rebuildIfDamaged(index, name))
        return;
    // The handlers run from the narrowest Lucene++ exception to the widest; with LuceneException
    // first, a missing index would be taken for an unreadable one.
    try {
        index.open(true, SearchIndex::ReadOnly);
        qDebug("%s opened", name);
    } catch (const Lucene::NoSuchDirectoryException&) {
        if (index.isPreparedLibrary())
            throw;
        Lucene::FSDirectory::open(index.indexPath().toStdWString())->createDir();
        index.open(true, SearchIndex::Create);
        index.commit();
        qDebug("%s created with directory", name);
    } catch (const Lucene::FileNotFoundException&) {
        if (index.isPreparedLibrary())
            throw;
        index.open(true, SearchIndex::Create);
        index.commit();
        qDebug("%s created", name);
    } catch (const Lucene::LuceneException&) {
        if (index.isPreparedLibrary() || !discardCutCreation(index))
            throw;
        index.open(true, SearchIndex::Create);
        index.commit();
    }
}

bool openIndexOrRebuild(SearchIndex& index, const char* name)
{
    index.prepareIndexDirectory();
    if (rebuildIfDamaged(index, name))
        return true;
    try {
        openIndexOrCreate(index, name);
        // The run writes it: what has not been seen whole is checked now,
        // before the run starts on it.
        if (!index.isPreparedLibrary() && index.committedSegmentsDamaged()) {
            qWarning("%s: the index is damaged", name);
            clearCheckMark(index.indexPath());
        } else {
            return false;
        }
    } catch (const Lucene::LuceneException& error) {
        if (index.isPreparedLibrary())
            throw;
        qWarning("%s: the index cannot be opened: %s", name, qUtf8Printable(errorText(error)));
    }
    // Reached both from a failed check and from a failed opening.
    setDamagedIndexAside(index);
    index.open(true, SearchIndex::Create);
    index.commit();
    qDebug("%s created anew", name);
    return true;
}

void finishIndexRun(SearchIndex& index, const char* name)
{
    // An index opened read-only and not written since has no writer, so there is nothing to
    // commit.
    if (!index.isWriterOpen()) {
        qInfo("%s::finishIndexing: Skipped!", name);
        return;
    }
    try {
        index.optimize();
        // A failed optimisation releases the writer: nothing is left to commit.
        index.checkIndexWritable();
        index.commit();
        qInfo("%s::finishIndexing: Ok!", name);
    } catch (const std::exception& error) {
        qCritical("%s::finishIndexing: Indexing completion error: %s", name, qUtf8Printable(errorText(error)));
    }
}

} // namespace tarnolix
