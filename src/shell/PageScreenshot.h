// A picture of the page a tab shows: saved as a PNG under the player's
// Pictures folder ("Kelmo/<game> <date time>.png") and put on the clipboard,
// with a short notice on the frame saying where it went.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>

class CFrameNotice;
class CHalvoView;
class CMainFrame;
class QAction;

class CPageScreenshot final : public QObject
{
    Q_OBJECT
public:
    explicit CPageScreenshot(CMainFrame *frame);

    // The key from the settings (a key of the hall's window, not system-wide).
    void ApplyKey();
    QAction *KeyAction() const { return m_action; }
    CFrameNotice *Notice() const { return m_notice; }

    // The page of the tab at `position`; a tab not shown is shown first and
    // taken once it has drawn.
    void CaptureTab(int position);
    // The page shown now. The path written, empty when nothing was saved.
    QString CaptureCurrent();

    // "$XDG_PICTURES_DIR/Kelmo", else the desktop's Pictures folder plus Kelmo.
    static QString TargetFolder();
    // "<name> <yyyy-MM-dd HH.mm.ss>.png" with characters file systems refuse
    // or that would make a path replaced.
    static QString FileNameFor(const QString &name, const QDateTime &when);

signals:
    // Every capture: the file written (empty when none) and the image.
    void Captured(const QString &path, const QImage &image);

private:
    QString Capture(CHalvoView *view, const QString &name);
    QString TabName(int position) const;

    CMainFrame *m_frame;
    QAction *m_action = nullptr;
    CFrameNotice *m_notice = nullptr;
};
