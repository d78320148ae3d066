// The browser's tab keys in the hall: Ctrl+Tab and Ctrl+Shift+Tab step
// through the tabs, Ctrl+W closes the current one (never the lobby), Ctrl+1
// to Ctrl+8 pick a tab and Ctrl+9 the last, Ctrl+Shift+T reopens the tab
// closed last, Ctrl+plus (or Ctrl+=), Ctrl+minus and Ctrl+0 zoom the page
// shown. While a text field of the page has the keyboard the keys are the
// page's.
#pragma once

#include <QObject>

class CMainFrame;
class QKeyEvent;

class CTabKeys final : public QObject
{
    Q_OBJECT
public:
    explicit CTabKeys(CMainFrame *frame);

    // True when the key was one of ours and was acted on.
    bool HandleKey(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CMainFrame *m_frame;
};
