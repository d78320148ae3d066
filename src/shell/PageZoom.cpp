#include "shell/PageZoom.h"

#include "base/DataFolder.h"
#include "base/XmlCursor.h"
#include "browser/HalvoView.h"
#include "catalogue/GameCatalogue.h"
#include "shell/MainFrame.h"

#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QWebEngineScript>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

const QString kZoomFile = QStringLiteral("zoom.xml");

constexpr std::array<qreal, 17> kSteps{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                       1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};
// Factors this close are one: repeated steps never creep off the table.
constexpr qreal kSame = 0.005;
// A little room around a fitted canvas, so a border or scroll bar does not
// push it out of view.
constexpr qreal kFitMargin = 0.98;

// The largest canvas, plug-in or frame of the page (a game's stage), else the
// document: its size and place in CSS pixels and the viewport's, which page
// zoom does change. The element is kept for scrolling it into view.
const QString kMeasureScript = QStringLiteral(R"JS(
(() => {
  let best = null, area = 0;
  for (const el of document.querySelectorAll('canvas, embed, object, iframe, video')) {
    const r = el.getBoundingClientRect();
    if (r.width >= 50 && r.height >= 50 && r.width * r.height > area) { area = r.width * r.height; best = el; }
  }
  window.__kelmoFitTarget = best;
  if (best) {
    const r = best.getBoundingClientRect();
    return [r.width, r.height, innerWidth, innerHeight, r.left + scrollX, r.top + scrollY];
  }
  const d = document.documentElement;
  return [d.scrollWidth, d.scrollHeight, innerWidth, innerHeight, 0, 0];
})()
)JS");

// After the zoom the page lays out again (a resize); then the stage is
// brought into the middle of the view.
const QString kCentreScript = QStringLiteral(R"JS(
(() => {
  const el = window.__kelmoFitTarget;
  if (!el) return;
  el.scrollIntoView({block: 'center', inline: 'center'});
  setTimeout(() => el.scrollIntoView({block: 'center', inline: 'center'}), 150);
})()
)JS");

// A fit tries a few factors: a page may lay its stage out differently at
// another width (a side panel that wraps and stretches the canvas).
constexpr int kFitPasses = 7;
constexpr int kFitLayoutMs = 150;

qreal clampFactor(qreal factor)
{
    if (!std::isfinite(factor))
        return 1.0;
    return std::clamp(factor, CPageZoom::MinFactor, CPageZoom::MaxFactor);
}

} // namespace

CPageZoom::CPageZoom(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
    Load(DataFolderPath(kZoomFile));
}

qreal CPageZoom::NextStep(qreal factor, int direction)
{
    factor = clampFactor(factor);
    if (direction > 0) {
        for (qreal step : kSteps) {
            if (step > factor + kSame)
                return step;
        }
        return MaxFactor;
    }
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
        if (*it < factor - kSame)
            return *it;
    }
    return MinFactor;
}

QString CPageZoom::GameOf(const CHalvoView *view) const
{
    const PageRecord *record = m_frame->RecordOfView(view);
    if (!record)
        return {};
    const GameRecord *game = GameCatalogue::Instance().FindGame(record->pageKey);
    return game ? game->id : QString();
}

void CPageZoom::WatchView(CHalvoView *view)
{
    const QPointer<CHalvoView> guarded(view);
    // Both ends of a load: a new renderer may start at 100%.
    connect(view, &QWebEngineView::loadStarted, this, [this, guarded] {
        if (guarded)
            ApplyStored(guarded);
    });
    connect(view, &QWebEngineView::loadFinished, this, [this, guarded] {
        if (guarded)
            ApplyStored(guarded);
    });
}

void CPageZoom::ApplyStored(CHalvoView *view)
{
    const QString game = GameOf(view);
    if (game.isEmpty() || !m_zoomByGame.contains(game))
        return;
    const qreal factor = m_zoomByGame.value(game);
    if (std::abs(view->zoomFactor() - factor) > kSame)
        view->setZoomFactor(factor);
}

void CPageZoom::SetZoom(CHalvoView *view, qreal factor)
{
    if (!view)
        return;
    factor = clampFactor(factor);
    // Two decimals: what the file keeps, so a page loaded again gets the
    // same factor as the one shown now.
    factor = std::round(factor * 100.0) / 100.0;
    view->setZoomFactor(factor);
    const QString game = GameOf(view);
    if (!game.isEmpty()) {
        const bool actualSize = std::abs(factor - 1.0) <= kSame;
        const bool changed = actualSize ? m_zoomByGame.remove(game) > 0
                                        : std::abs(m_zoomByGame.value(game, 1.0) - factor) > kSame;
        if (!actualSize && changed && (m_zoomByGame.contains(game) || m_zoomByGame.size() < MaxStoredGames))
            m_zoomByGame.insert(game, factor);
        if (changed)
            Save(DataFolderPath(kZoomFile));
    }
    emit ZoomChanged(view, factor);
}

void CPageZoom::ZoomIn(CHalvoView *view)
{
    if (view)
        SetZoom(view, NextStep(view->zoomFactor(), +1));
}

void CPageZoom::ZoomOut(CHalvoView *view)
{
    if (view)
        SetZoom(view, NextStep(view->zoomFactor(), -1));
}

void CPageZoom::ResetZoom(CHalvoView *view)
{
    SetZoom(view, 1.0);
}

void CPageZoom::FitToWindow(CHalvoView *view)
{
    if (!view)
        return;
    auto run = std::make_shared<FitRun>();
    run->view = view;
    FitPass(run);
}

void CPageZoom::FitPass(const std::shared_ptr<FitRun> &run)
{
    if (!run->view)
        return;
    // The isolated world: the page's own script can neither see nor fake it.
    run->view->page()->runJavaScript(kMeasureScript, QWebEngineScript::ApplicationWorld, [this, run](const QVariant &v) {
        CHalvoView *view = run->view;
        if (!view)
            return;
        const QVariantList m = v.toList();
        if (m.size() != 6)
            return;
        const qreal w = m[0].toReal(), h = m[1].toReal(), viewW = m[2].toReal(), viewH = m[3].toReal();
        if (!(w >= 1.0) || !(h >= 1.0) || !(viewW >= 1.0) || !(viewH >= 1.0))
            return;
        const qreal z = view->zoomFactor();
        const bool fits = w <= viewW + 0.5 && h <= viewH + 0.5 && m[4].toReal() >= -0.5 && m[5].toReal() >= -0.5;
        // Down to a hundredth, so rounding cannot make the stage a pixel too big.
        const qreal ideal = clampFactor(std::floor(z * std::min(viewW / w, viewH / h) * kFitMargin * 100.0) / 100.0);
        if (fits)
            run->fitting = std::max(run->fitting, z);
        else
            run->tooBig = std::min(run->tooBig, z);
        qreal next = ideal;
        if (next <= run->fitting || next >= run->tooBig)
            next = run->tooBig > MaxFactor ? run->fitting : std::floor((run->fitting + run->tooBig) * 50.0) / 100.0;
        next = clampFactor(next);
        const bool settled = run->tooBig - run->fitting <= 0.02 || std::abs(next - z) < 0.01;
        if (settled || ++run->pass >= kFitPasses) {
            // The largest factor seen to fit; failing any, the smallest tried.
            SetZoom(view, run->fitting > 0 ? run->fitting : std::min(next, z));
            view->page()->runJavaScript(kCentreScript, QWebEngineScript::ApplicationWorld);
            return;
        }
        view->setZoomFactor(next);
        QTimer::singleShot(kFitLayoutMs, this, [this, run] { FitPass(run); });
    });
}

bool CPageZoom::Load(const QString &path)
{
    CXmlCursor xml;
    if (!xml.Open(path))
        return false;
    QHash<QString, qreal> read;
    if (xml.Descend("game")) {
        do {
            QString id;
            int percent = 0;
            if (!xml.GetValue("id", id) || !xml.GetInt("percent", percent))
                continue;
            id = id.trimmed();
            if (id.isEmpty() || percent < int(MinFactor * 100) || percent > int(MaxFactor * 100) || percent == 100)
                continue;
            if (read.size() >= MaxStoredGames)
                break;
            read.insert(id, percent / 100.0);
        } while (xml.NextSibling());
    }
    m_zoomByGame = read;
    return true;
}

bool CPageZoom::Save(const QString &path) const
{
    CXmlCursor xml;
    if (!xml.Create("zoom"))
        return false;
    QStringList games = m_zoomByGame.keys();
    games.sort(); // the same zooms, the same file
    for (const QString &game : std::as_const(games)) {
        xml.AddChild("game", QString(), true);
        xml.SetAttr("id", game);
        xml.SetAttrInt("percent", int(std::lround(m_zoomByGame.value(game) * 100.0)));
        xml.Ascend();
    }
    return xml.Save(path);
}
