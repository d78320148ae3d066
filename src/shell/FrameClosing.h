// What closing the hall does: the close button hides it to the tray or ends
// it, with or without the confirmation, and the exit command always ends it
// (clearing the session cookies), asking first unless told not to.
#pragma once

#include <QObject>

#include <functional>

class CMainFrame;

class CFrameClosing final : public QObject
{
    Q_OBJECT
public:
    // trayShown: whether a tray icon is there to bring a hidden hall back.
    CFrameClosing(CMainFrame *frame, std::function<bool()> trayShown);

    // WM_CLOSE: true when the program should end now.
    bool OnClose();
    // Command 32790: true when the program should end now.
    bool OnExit();

private:
    // The confirmation; true on OK. A ticked box is stored for later runs.
    bool Confirm();

    CMainFrame *m_frame;
    std::function<bool()> m_trayShown;
};
