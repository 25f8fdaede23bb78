// Says why the program ends when nothing else would: on a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE) a short report, the
// signal and a backtrace of the thread it hit, goes to standard error and to
// a crash file in the user's state folder ($XDG_STATE_HOME/orfeola,
// ~/.local/state/orfeola when that is unset), "crash-<process id>.txt". A
// signal that asks the program to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT) is
// named on standard error. The program then ends by the same signal, as it
// would have without the report. (A lost display connection is said by the
// window system's plug-in, which then ends the program with status 1.)
//
// Install once, early in main, on the main thread. The report itself runs in
// the signal handler, on a stack of its own (so a stack overflow is reported
// too), and uses only calls that are safe there.
#ifndef APP_CRASH_REPORT_H
#define APP_CRASH_REPORT_H

#include <string>

// Installs the handlers; returns the crash file that a report would go to
// (empty when there is no state folder to keep it in).
std::string InstallCrashReport();

#endif  // APP_CRASH_REPORT_H
