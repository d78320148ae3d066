// Files that pages download (a link with a download attribute, a save button,
// a navigation to a file). Each goes to the desktop's download folder under a
// name of its own that stays inside that folder and overwrites nothing. It is
// written under a partial name beside its own ("name.part") and takes its own
// name only once it is whole, so an error or the hall's exit never leaves a
// cut-off file where the player looks for the real one. A bar on the page that
// started it shows how it goes.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CDownloadBar;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWidget;

class CPageDownloads final : public QObject
{
    Q_OBJECT
public:
    // Appended to a file's name while it is still coming.
    static inline const QString PartialSuffix = QStringLiteral(".part");
    // What a file without a usable name is called.
    static inline const QString DefaultName = QStringLiteral("下载文件");

    // Takes over every download of the profile. Window thread.
    CPageDownloads(QWebEngineProfile *profile, QObject *parent);
    // Downloads still coming are cancelled and their partial files removed.
    ~CPageDownloads() override;
    Q_DISABLE_COPY_MOVE(CPageDownloads)

    // The page a download shows its bar on when the page that started it has
    // no view of its own (the frame's current page); may give nullptr.
    void SetFallbackPage(std::function<QWidget *()> current) { m_fallbackPage = std::move(current); }

    // $XDG_DOWNLOAD_DIR when set, else the desktop's download folder
    // (user-dirs.dirs), else ~/Downloads.
    static QString DownloadFolder();
    // A suggested name made fit to save: its last path part only, without
    // control or direction-changing characters, leading dots (no hidden
    // files) and trailing dots or blanks, bounded in length; DefaultName when
    // nothing is left (".", "..", "").
    static QString CleanFileName(const QString &suggested);
    // CleanFileName, numbered "name (2).ext" onwards until neither the name
    // nor its partial name exists in folder (a dangling link counts) and busy
    // (names other downloads will take) does not hold it.
    static QString SafeFileName(const QString &folder, const QString &suggested, const QStringList &busy = {});

    // The bar of a page's latest download; none when it has none.
    static CDownloadBar *BarOf(const QWidget *page);
    int ActiveCount() const { return int(m_active.size()); }

signals:
    // The file is whole under its own name (full path).
    void DownloadFinished(const QString &path);
    // Failed or cancelled: nothing was left under the name it had.
    void DownloadFailed(const QString &fileName);

private:
    struct Download
    {
        // The engine's object for it: a download the engine resumes after a
        // network error comes back as a new object with the same id.
        QWebEngineDownloadRequest *request = nullptr;
        QString folder;
        QString name;    // the name it takes once whole
        QString partial; // full path while it is coming
        QPointer<CDownloadBar> bar;
    };

    void OnRequested(QWebEngineDownloadRequest *request);
    void Follow(QWebEngineDownloadRequest *request, const Download &download);
    void OnStateChanged(QWebEngineDownloadRequest *request);
    void ShowProgress(QWebEngineDownloadRequest *request);
    // Moves the whole file to its own name (another free one if that was
    // taken meanwhile); the path, or empty when it could not.
    static QString TakeOwnName(Download &download);
    // The partial file and the engine's own files beside it ("name.part.*").
    static void RemovePartial(const Download &download);
    QWidget *PageOf(QWebEngineDownloadRequest *request) const;
    QStringList BusyNames(const QString &folder) const;

    std::function<QWidget *()> m_fallbackPage;
    QHash<quint32, Download> m_active; // by the engine's download id
};
