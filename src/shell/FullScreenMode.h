// Full screen: the pages take the whole screen without the left column or
// the frame's margins, and leave it as the window was.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QRect>

class CMainFrame;

class CFullScreenMode final : public QObject
{
    Q_OBJECT
public:
    explicit CFullScreenMode(CMainFrame *frame);

    // Command 32772.
    void Toggle();
    // A size change: any state but maximised or full screen leaves.
    void OnWindowStateChanged();
    bool Toggling() const { return m_toggling; }

private:
    void Enter();
    void Leave();

    CMainFrame *m_frame;
    bool m_toggling = false;
    bool m_wasMaximised = false;
    QRect m_normalGeometry;
};
