// What pages may do beyond drawing themselves, answered in one place for
// every page of the hall: notifications are refused at once (the hall shows
// none), pointer lock is granted to the portal's and the catalogue games'
// hosts, and camera, microphone, location, screen sharing and other sites'
// pointer lock are asked of the player in a bar over the page. Answers the
// player asked to keep live in a file per host; other answers last for this
// run. A request never waits forever: dismissing the bar, leaving the page or
// closing it refuses it. Pages may write text to the clipboard right after
// the player's click or key, and never read it.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include <utility>

class CPageInfoBar;
class QWebEngineView;

class CPagePermissions final : public QObject
{
    Q_OBJECT
public:
    enum class Answer { Allow, Deny, Ask };
    enum BarButton { AllowButton = 1, DenyButton, CloseButton };

    // Remembered answers are read from filePath now and written back there
    // whenever the player asks for one to be kept.
    explicit CPagePermissions(const QString &filePath, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CPagePermissions)

    // From now on every request of the view's page is answered here.
    void WatchView(QWebEngineView *view);

    // How a request is answered without asking: from the fixed rules, then
    // the file, then this run's answers; Ask when the player must say.
    Answer Decide(const QUrl &origin, QWebEnginePage::Feature feature) const;
    // The portal's hosts and the catalogue's game hosts.
    static bool IsTrustedHost(const QUrl &origin);

    // Kept for the host from now on, and written to the file at once.
    void Remember(const QString &host, QWebEnginePage::Feature feature, bool allow);

    // The question over a view, if one is shown.
    static CPageInfoBar *BarOf(const QWebEngineView *view);
    // The name a feature has in the file; empty for those never kept there.
    static QString FeatureName(QWebEnginePage::Feature feature);

private:
    struct Request
    {
        QPointer<QWebEnginePage> page; // gone with its view: nobody left to answer
        QUrl origin;
        QWebEnginePage::Feature feature;
    };
    using Key = std::pair<QString, QString>; // host, feature name

    void OnRequested(QWebEngineView *view, const QUrl &origin, QWebEnginePage::Feature feature);
    void OnCanceled(QWebEngineView *view, const QUrl &origin, QWebEnginePage::Feature feature);
    void Reply(const Request &request, bool allow);
    void ShowNext(QWebEngineView *view);
    void OnBarAnswer(QWebEngineView *view, int button, bool remember);
    void DenyAll(QWebEngineView *view);
    void CloseBar(QWebEngineView *view);
    static Key KeyOf(const QUrl &origin, QWebEnginePage::Feature feature);
    void Load();
    bool Save() const;

    QString m_filePath;
    QMap<Key, bool> m_remembered; // sorted: the file changes only where answers did
    QHash<Key, bool> m_thisRun;
    QHash<QWebEngineView *, QList<Request>> m_queues;
    QHash<QWebEngineView *, CPageInfoBar *> m_bars; // the question shown over each view
};
