// The boss key: one press hides the whole hall (window and tray icon) and
// silences every page; the next brings it back exactly as it was, each page
// with the sound it had.
#pragma once

#include <QList>
#include <QPair>
#include <QObject>
#include <QPointer>

class CMainFrame;
class QWebEnginePage;

class CBossMode final : public QObject
{
    Q_OBJECT
public:
    explicit CBossMode(CMainFrame *frame);

    // WM_HOTKEY 914 from the system or the boss-key button.
    void Toggle();
    bool Hidden() const { return m_hidden; }

signals:
    // The tray icon goes and comes back with the window.
    void HiddenChanged(bool hidden);

private:
    CMainFrame *m_frame;
    bool m_hidden = false;
    // Whether each page was muted before the hall hid it.
    QList<QPair<QPointer<QWebEnginePage>, bool>> m_wasMuted;
};
