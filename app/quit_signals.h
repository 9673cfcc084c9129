// Ending the program from outside: SIGTERM, SIGINT and SIGHUP (a desktop
// logout, a service manager, `kill`, Ctrl+C) end the event loop the way the
// tray's "Quit Ormix" does, so the application object is destroyed in order
// and the scripts' exit functions run. The exit code stays what it was: -1
// (status 255) unless a script stored one with om_app_exit.
//
// A signal that the program inherited as ignored (nohup, a background job)
// stays ignored.
//
// The signal handler only writes the signal's number into a pipe; the GUI
// thread reads it through a socket notifier and quits from there. The handler
// and the pipe stay for the life of the process: a signal that comes once
// the loop has ended (a second one while the exit functions run) only fills
// the pipe, which nobody reads any more, and does nothing else.
#pragma once

class QObject;

// Installs the handlers (once per process) and makes the GUI thread's
// `context` answer them: the notifier is its child and goes with it. Call on
// the GUI thread. Returns false, with the signals left as they were, when the
// pipe cannot be made.
bool quit_signals_watch(QObject* context);
