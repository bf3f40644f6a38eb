#pragma once
// The program's log: every Qt message, time-stamped, goes to the day's log
// file in the data directory's "Log" folder; warnings, critical and fatal
// messages also go to the day's error log. Only today's two files are kept.
// The thread that logs only queues its line (a bounded queue: it waits while
// the queue is full); the log's own thread writes it, a burst of lines at a
// time, a few milliseconds after its first line. The queue is written out at
// exit, before a fatal message aborts, and first thing on a crash.

#include <QString>
#include <QtGlobal>

class LocationInfo;
class Settings;

// Opens "<yyyy-MM-dd>.log" and "<yyyy-MM-dd>.error.log" in the log folder,
// removes every other "*.log" there (not in the crash-report sender, which
// packs the crash day's logs) and installs logMessageHandler. Debug
// lines are written while settings.debugLogsEnabled() holds, switchable at run
// time. Installing again reopens the files (and follows the new settings).
void installLogFileHandler(Settings& settings, const LocationInfo& locations);

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Full names of the open main and error logs; false (arguments untouched)
// unless both are open.
bool logFileNames(QString& mainLog, QString& errorLog);

// Writes every line queued so far to both logs, e.g. before they are read or
// packed into a crash report.
void flushLogFiles();

// Has the log's own thread write every line queued so far at once, and
// returns once it has and waits for the next line: the writes no longer
// fall into what the caller does next.
void waitForLogWritten();
