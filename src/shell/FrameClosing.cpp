#include "shell/FrameClosing.h"

#include "account/CookieDomainMap.h"
#include "dialogs/CloseDlg.h"
#include "settings/AppSettings.h"
#include "shell/MainFrame.h"

CFrameClosing::CFrameClosing(CMainFrame *frame, std::function<bool()> trayShown)
    : QObject(frame), m_frame(frame), m_trayShown(std::move(trayShown))
{
}

bool CFrameClosing::Confirm()
{
    bool dontAsk = GetSettings().ShowCloseDlg != 0;
    if (CCloseDlg::Ask(m_frame, dontAsk) != CCloseDlg::IDOK)
        return false;
    if (dontAsk) {
        GetSettings().ShowCloseDlg = 1;
        SaveSettings();
    }
    return true;
}

bool CFrameClosing::OnClose()
{
    if (GetSettings().CloseHide) {
        // Hidden to the tray, the hall comes back from there; with no tray
        // to come back from, it goes to the taskbar instead of vanishing.
        if (m_trayShown && m_trayShown())
            m_frame->hide();
        else
            m_frame->showMinimized();
        return false;
    }
    if (GetSettings().ShowCloseDlg)
        return true;
    return Confirm();
}

bool CFrameClosing::OnExit()
{
    if (!GetSettings().ShowCloseDlg && !Confirm())
        return false;
    ClearSessionCookies();
    return true;
}
