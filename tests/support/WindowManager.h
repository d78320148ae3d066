#pragma once

class QProcess;

// Starts openbox on the current display and waits until it has taken the
// display (it announces itself on the root window), so that maximising and
// activation asked for right after are seen by it. A window manager that runs
// there already keeps the job; that counts as success too.
bool StartWindowManager(QProcess &process, int timeoutMs = 15000);
