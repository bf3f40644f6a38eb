#pragma once
// A background thread that cannot go on (an index writer's critical error)
// ends the program through the event loop. It never ends it silently: its
// text goes to the log and to standard error at once, and the program shows
// it to the reader once the event loop has returned (app/main.cpp).

#include <QString>

// Any thread: logs `text` as critical and writes it to standard error; the
// first report of a run is kept, with the exit code the program ends with.
void reportFatalError(const QString& text, int exitCode);

// Whether a fatal error was reported, and its exit code (0 without one). A
// report that comes while the program starts, before its event loop runs,
// can end only the start's own waiting: main then does not start the loop.
bool fatalErrorReported();
int fatalErrorExitCode();

// The kept text, emptied; an empty text when nothing was reported.
QString takeFatalError();
