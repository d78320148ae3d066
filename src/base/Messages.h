// Private messages between the hall's parts. Workers only post them; the
// main frame does the visible work in its handlers on the window thread.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

enum KelmoMessage : int {
    WM_PAGE_LOADED = 0x4C8,
    WM_PORTAL_LOGOUT = 0x4C9,
    WM_HOTKEYS_CHANGED = 0x590,
    WM_LOGIN_RESULT = 0x6612,
    WM_USERINFO_READY = 0x6721,
    WM_UPDATE_READY = 0x6729,
    WM_CATALOGUE_CHANGED = 0x6737,
    WM_ICONS_CHANGED = 0x6738,
    WM_DOWNLOAD_DONE = 0x3431,
    WM_LINK_CLICKED = 0x55E,
    WM_TRAY_NOTIFY = 3770,
    WM_INITIALUPDATE = 0x0364,
};

// A private message as a Qt event: the type is QEvent::User plus the number,
// so every message has its own event type and keeps its number visible.
class KelmoEvent final : public QEvent
{
public:
    KelmoEvent(int message, qintptr wParam = 0, qintptr lParam = 0)
        : QEvent(TypeOf(message)), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }

    static QEvent::Type TypeOf(int message) { return QEvent::Type(QEvent::User + message); }
    static bool Is(const QEvent *e, int message) { return e->type() == TypeOf(message); }

    int message() const { return m_message; }
    qintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }

private:
    int m_message;
    qintptr m_wParam;
    qintptr m_lParam;
};

// Posts a message; safe from any thread. The receiver must outlive delivery
// or be a QObject that Qt removes pending events for when it dies (it does).
inline void PostKelmoMessage(QObject *receiver, int message, qintptr wParam = 0, qintptr lParam = 0)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new KelmoEvent(message, wParam, lParam));
}

// Sends a message synchronously; window thread only.
inline bool SendKelmoMessage(QObject *receiver, int message, qintptr wParam = 0, qintptr lParam = 0)
{
    if (!receiver)
        return false;
    KelmoEvent e(message, wParam, lParam);
    return QCoreApplication::sendEvent(receiver, &e);
}
