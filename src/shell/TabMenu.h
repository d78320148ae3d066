// The tab's context menu: mute the page, take a picture of it, and zoom it
// (in, out, actual size, fit to window). Built afresh each time.
#pragma once

#include <QObject>
#include <QPoint>

class CMainFrame;
class QMenu;

class CTabMenu final : public QObject
{
    Q_OBJECT
public:
    explicit CTabMenu(CMainFrame *frame);

    // The menu of the tab at `position` (the caller owns it; it deletes
    // itself once closed). The mute item comes first.
    QMenu *Build(int position);
    void Show(int position, const QPoint &globalPos);

private:
    CMainFrame *m_frame;
};
