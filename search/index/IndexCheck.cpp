#include "search/index/IndexCheck.h"

#include "core/Exception.h"
#include "search/index/ErrorText.h"

#include <CheckIndex.h>
#include <FSDirectory.h>
#include <SegmentInfo.h>
#include <SegmentInfos.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnolix {

namespace {

// A check reads the whole index: a large one takes a while. A checker that
// has not answered by then is taken for stuck, and the index for damaged.
constexpr qint64 kCheckTimeoutMs = 10 * 60 * 1000;

// How the checker process learns what to check.
constexpr char kCheckDirVariable[] = "TARNOLIX_INDEX_CHECK_DIR";
constexpr char kCheckSegmentsVariable[] = "TARNOLIX_INDEX_CHECK_SEGMENTS";

// The checker's whole life: 0 clean, 1 damaged. Only Lucene++ runs here.
[[noreturn]] void runChecker(const char* directory, const char* segments)
{
    int code = 1;
    try {
        const auto checker = Lucene::newLucene<Lucene::CheckIndex>(
            Lucene::FSDirectory::open(Lucene::StringUtils::toUnicode(directory)));
        Lucene::IndexStatusPtr status;
        if (!segments || !*segments) {
            status = checker->checkIndex();
        } else {
            Lucene::Collection<Lucene::String> only = Lucene::Collection<Lucene::String>::newInstance();
            const std::string names(segments);
            std::size_t from = 0;
            while (from <= names.size()) {
                const std::size_t to = std::min(names.find(',', from), names.size());
                if (to > from)
                    only.add(Lucene::StringUtils::toUnicode(names.substr(from, to - from)));
                from = to + 1;
            }
            status = checker->checkIndex(only);
        }
        code = status && status->clean ? 0 : 1;
    } catch (...) {
        code = 1;
    }
    _exit(code);
}

// The checker is this very program started again with the index named in
// its environment: it checks as the libraries load, before any main runs
// (a process of many threads cannot check in a plain fork of itself: a lock
// another thread held at the fork stays held in the child).
struct CheckerEntry
{
    CheckerEntry()
    {
        if (const char* directory = std::getenv(kCheckDirVariable))
            runChecker(directory, std::getenv(kCheckSegmentsVariable));
    }
} g_checkerEntry;

} // namespace

bool indexIsDamaged(const QString& path, const std::vector<std::wstring>& segments)
{
    std::string names;
    for (const std::wstring& name : segments) {
        if (!names.empty())
            names += ',';
        names += Lucene::StringUtils::toUTF8(name);
    }
    // The environment as it stands, and the two variables of the check.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "TARNOLIX_INDEX_CHECK_", 21) != 0)
            variables.emplace_back(*variable);
    }
    variables.push_back(std::string(kCheckDirVariable) + '=' + path.toStdString());
    variables.push_back(std::string(kCheckSegmentsVariable) + '=' + names);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    char name[] = "tarnolix-index-check";
    char* arguments[] = {name, nullptr};

    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environment.data()) != 0) {
        // Without a checker the index is used as it is.
        qWarning("Index check of %s: cannot start the checker", qUtf8Printable(path));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0) {
            qWarning("Index check of %s: the checker was lost", qUtf8Printable(path));
            return false;
        }
        if (clock.elapsed() > kCheckTimeoutMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            qWarning("Index check of %s: no answer after %lld ms", qUtf8Printable(path),
                     static_cast<long long>(kCheckTimeoutMs));
            return true;
        }
        QThread::msleep(10);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        qInfo("Index check of %s: whole", qUtf8Printable(path));
        return false;
    }
    if (WIFSIGNALED(status))
        qWarning("Index check of %s: the checker crashed (signal %d): the index is damaged", qUtf8Printable(path),
                 WTERMSIG(status));
    else
        qWarning("Index check of %s: the index is damaged", qUtf8Printable(path));
    return true;
}

QString checkMarkPath(const QString& path)
{
    return QDir::cleanPath(path) + QStringLiteral(".check");
}

bool hasCheckMark(const QString& path)
{
    return QFile::exists(checkMarkPath(path));
}

void setCheckMark(const QString& path)
{
    QFile mark(checkMarkPath(path));
    if (!mark.open(QIODevice::WriteOnly))
        qWarning("Cannot mark the index %s for a check: %s", qUtf8Printable(path), qUtf8Printable(mark.errorString()));
}

void clearCheckMark(const QString& path)
{
    QFile::remove(checkMarkPath(path));
}

bool isIndexFailure(const std::exception& error)
{
    // Another process holding the index is no sign of damage.
    return dynamic_cast<const Lucene::LuceneException*>(&error) != nullptr
           && !dynamic_cast<const Lucene::LockObtainFailedException*>(&error);
}

bool isIndexReadFailure(const std::exception& error)
{
    return isIndexFailure(error) && !dynamic_cast<const Lucene::QueryParserError*>(&error)
           && !dynamic_cast<const Lucene::TooManyClausesException*>(&error)
           && !dynamic_cast<const Lucene::AlreadyClosedException*>(&error);
}

namespace {

const wchar_t kDamagedIndex[] = L"The index is damaged";

} // namespace

void throwDamagedIndex()
{
    boost::throw_exception(Lucene::CorruptIndexException(kDamagedIndex));
}

bool isDamagedIndexError(const std::exception& error)
{
    const auto* corrupt = dynamic_cast<const Lucene::CorruptIndexException*>(&error);
    return corrupt && corrupt->getError() == kDamagedIndex;
}

std::vector<std::wstring> committedSegments(const Lucene::DirectoryPtr& directory)
{
    std::vector<std::wstring> names;
    try {
        const auto infos = Lucene::newLucene<Lucene::SegmentInfos>();
        infos->read(directory);
        for (int32_t i = 0; i < infos->size(); ++i)
            names.push_back(infos->info(i)->name);
    } catch (const Lucene::LuceneException&) {
        // No commit yet (a new index), or none readable: the open says so.
    }
    return names;
}

MarkingMergeScheduler::MarkingMergeScheduler(const QString& path) : m_path(path) {}

MarkingMergeScheduler::~MarkingMergeScheduler() = default;

void MarkingMergeScheduler::doMerge(const Lucene::OneMergePtr& merge)
{
    if (m_merging.fetch_add(1) == 0)
        setCheckMark(m_path);
    bool failed = true;
    struct Finish
    {
        MarkingMergeScheduler& scheduler;
        bool& failed;
        ~Finish()
        {
            if (failed)
                scheduler.m_failed = true;
            if (scheduler.m_merging.fetch_sub(1) == 1 && !scheduler.m_failed)
                clearCheckMark(scheduler.m_path);
        }
    } finish{*this, failed};
    Lucene::ConcurrentMergeScheduler::doMerge(merge);
    failed = false;
}

} // namespace tarnolix
