// Where diagnostics go: Qt's messages (qDebug ... qFatal, and the warnings
// libraries report through them) and whatever libraries write to stderr on
// their own (the PNG decoder's errors, the web engine's log). The hall keeps
// no log by default, so they are dropped unless KELMO_LOG asks for them.
#pragma once

#include <QByteArray>

// Reads KELMO_LOG and sets the log up; call first thing in main, before any
// thread or child process starts. Unset, empty or "0": everything is dropped
// (stderr points at /dev/null). "1": stderr as it is. Anything else names a
// file that stderr and Qt's messages are appended to. Fatal messages always
// reach the original stderr and still end the process.
void InstallMessageLog();
// The same with the setting given (tests).
void InstallMessageLog(const QByteArray &setting);
