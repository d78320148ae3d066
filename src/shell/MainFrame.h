// The one top-level window of the hall: frameless, drawn by the program,
// hosting the pages in its page area.
#pragma once

#include "app/InstanceBlock.h"

#include <QHash>
#include <QString>
#include <QWidget>

class CHalvoView;

// One page: its key, the address first requested, its view and the command
// that opened it (0 unless a portal page).
struct PageRecord
{
    QString pageKey;
    QString address;
    CHalvoView *view = nullptr;
    int commandId = 0;
};

class CMainFrame final : public QWidget
{
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;
    Q_DISABLE_COPY_MOVE(CMainFrame)

    // Creates the window and its parts; false when a part cannot be made.
    bool Create();
    void ShowMaximisedFrame();

    // Opens, or shows again, the portal page of a command (32781-32785, 32788).
    void OpenPortalPage(int command);

    // Index of the InstanceBlock slot this hall holds, -1 when unregistered.
    int InstanceSlot() const { return m_instanceSlot; }
    QRect PageAreaRect() const { return m_pageArea; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void OnDestroy();
    void WriteDataFiles();
    void RecalcLayout();
    void OnPageLoaded(CHalvoView *view);
    CHalvoView *CreatePageView(PageRecord *record);

    InstanceBlock m_instanceBlock;
    int m_instanceSlot = -1;
    QHash<QString, PageRecord *> m_pagesByKey;
    QWidget *m_pageHost = nullptr; // the page area: every view fills it
    QRect m_pageArea;
    QRect m_borderRect;
    bool m_destroyed = false;
};
