// Pages that come back: a stack of the tabs the player closed (the newest
// reopens first, Ctrl+Shift+T) and, with "启动时恢复上次打开的游戏" on, the tabs
// open at exit kept in opentabs.xml in the data folder and opened again after
// the lobby at the next start. The lobby is never among them.
#pragma once

#include <QObject>
#include <QString>

#include <deque>

class CHalvoView;
class CMainFrame;

class CReopenTabs final : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxClosed = 50;
    // A file grown by hand opens no more pages than a player would keep.
    static constexpr int MaxRestored = 30;

    struct Entry
    {
        QString address;
        QString title;
        int command = 0; // a portal page's command, which opens it with its name
    };

    // Hears tabs closing on the frame's tab bar: make it before the frame
    // connects its own handler, which lets the page go.
    explicit CReopenTabs(CMainFrame *frame);

    const std::deque<Entry> &Closed() const { return m_closed; }
    // Opens the page closed last again; false when there is none.
    bool ReopenLast();

    // At exit: the open tabs into opentabs.xml when the option is on; the
    // file goes when it is off, so an old session never comes back later.
    void SaveOpenTabs(const QString &path = {}) const;
    // After the lobby: the tabs of the last run, once per frame. The number
    // of pages opened.
    int RestoreOpenTabs(const QString &path = {});

private:
    void OnTabClosing(int position);
    bool EntryOfTab(int position, Entry *entry) const;
    void Open(const Entry &entry);

    CMainFrame *m_frame;
    std::deque<Entry> m_closed;
    bool m_restored = false;
};
