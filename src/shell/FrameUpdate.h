// The frame's update check: the portal's update description is read on the
// request thread, the package comes through the download pool mirror after
// mirror, it is checked against its signature, and the player is asked once
// whether to install it with the updater beside the program.
#pragma once

#include "update/UpdateDescription.h"

#include <QMutex>
#include <QObject>
#include <QString>

class CMainFrame;
class CXmlCursor;
class FrameRequestSink;
class QEvent;
struct InstanceBlockLayout;

class CFrameUpdate final : public QObject
{
    Q_OBJECT
public:
    // layout: the shared block the updater reads (none: no check at all).
    CFrameUpdate(CMainFrame *frame, FrameRequestSink *sink, InstanceBlockLayout *layout);
    ~CFrameUpdate() override;

    // WM_UPDATE_READY and WM_DOWNLOAD_DONE; false for any other event.
    bool HandleEvent(QEvent *event);

    // Where the updater is and whether it could write there: a hall
    // installed by the package manager cannot update itself.
    static QString UpdaterPath();
    static bool ProgramFolderWritable();

    // For tests: the package that was accepted, and whether the player was
    // asked.
    QString AcceptedPackage() const { return m_acceptedPackage; }
    bool Asked() const { return m_asked; }

signals:
    // The updater was started for this package.
    void UpdaterStarted(const QString &packagePath);

private:
    // Request thread.
    void OnDescription(CXmlCursor &document);
    void NextMirror();
    void OnDownloadDone(int status, const QString &address, const QString &filePath);
    bool PackageIsGenuine(const QString &address, const QString &filePath) const;

    CMainFrame *m_frame;
    InstanceBlockLayout *m_layout;
    mutable QMutex m_lock; // the description, written on the request thread
    CUpdateDescription m_description;
    int m_nextMirror = 0;
    bool m_asked = false;
    QString m_acceptedPackage;
};
