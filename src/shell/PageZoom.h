// Zoom per tab: steps in and out as in a browser within the engine's limits,
// back to actual size, or fitted so a game's fixed-size canvas fills the page
// area. A game's zoom is kept between runs in zoom.xml in the data folder and
// applied whenever a page of that game loads.
#pragma once

#include <QHash>
#include <QPointer>
#include <QObject>
#include <QString>

#include <limits>
#include <memory>

class CHalvoView;
class CMainFrame;

class CPageZoom final : public QObject
{
    Q_OBJECT
public:
    // The engine ignores factors outside these.
    static constexpr qreal MinFactor = 0.25;
    static constexpr qreal MaxFactor = 5.0;
    // A file grown by hand or by a fault never holds more than this.
    static constexpr int MaxStoredGames = 2000;

    explicit CPageZoom(CMainFrame *frame);

    // A new page: the zoom kept for its game follows it through its loads.
    void WatchView(CHalvoView *view);

    void ZoomIn(CHalvoView *view);
    void ZoomOut(CHalvoView *view);
    void ResetZoom(CHalvoView *view);
    // Measures the page's game canvas (else its content) through page script
    // and sets the largest factor at which it fits into the view; a few
    // passes, asynchronous.
    void FitToWindow(CHalvoView *view);

    // The browser step after `factor` up (direction > 0) or down, clamped to
    // the limits; a factor between steps goes to the nearest one that way.
    static qreal NextStep(qreal factor, int direction);
    // The factor kept for a game; 1 when none.
    qreal StoredZoom(const QString &gameId) const { return m_zoomByGame.value(gameId, 1.0); }

    // zoom.xml: <zoom><game id="…" percent="150"/>…</zoom>. Entries that do
    // not make sense are passed over; a file that does not read changes nothing.
    bool Load(const QString &path);
    bool Save(const QString &path) const;

signals:
    // A view's zoom was set by one of the commands (after a fit: once known).
    void ZoomChanged(CHalvoView *view, qreal factor);

private:
    struct FitRun
    {
        QPointer<CHalvoView> view;
        qreal fitting = 0;                                  // the largest factor seen to fit
        qreal tooBig = std::numeric_limits<qreal>::max();   // the smallest seen not to
        int pass = 0;
    };
    void FitPass(const std::shared_ptr<FitRun> &run);
    void SetZoom(CHalvoView *view, qreal factor);
    void ApplyStored(CHalvoView *view);
    QString GameOf(const CHalvoView *view) const;

    CMainFrame *m_frame;
    QHash<QString, qreal> m_zoomByGame;
};
