/*
 * Builds a fresh context menu for the tab at a position each time one is asked for: mute,
 * screenshot, then four zoom items bound to CPageZoom commands. Each handler holds the view
 * through a QPointer, so if the page closes while the menu is open its items do nothing. The
 * enabled state of the zoom items follows the view's current factor against CPageZoom's limits.
 * Every item is disabled when the position has no view.
 */
#include "shell/TabMenu.h"

#include "browser/HalvoView.h"
#include "controls/PageTabBar.h"
#include "shell/MainFrame.h"
#include "shell/PageScreenshot.h"
#include "shell/PageZoom.h"

#include <QMenu>
#include <QPointer>

#include <cmath>
#include <QWebEnginePage>

CTabMenu::CTabMenu(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
}

QMenu *CTabMenu::Build(int position)
{
    // Parented to the frame and deleted on close, so the menu frees itself after each popup.
    auto *menu = new QMenu(m_frame);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CHalvoView *view = m_frame->ViewOfTab(position);
    const QPointer<CHalvoView> guarded(view);

    QAction *mute = menu->addAction(QStringLiteral("静音此页"));
    mute->setCheckable(true);
    if (view) {
        mute->setChecked(view->page()->isAudioMuted());
        connect(mute, &QAction::toggled, this, [guarded](bool on) {
            if (guarded)
                guarded->page()->setAudioMuted(on);
        });
    }
    menu->addSeparator();

    QAction *shot = menu->addAction(QStringLiteral("截图"));
    shot->setObjectName(QStringLiteral("screenshot"));
    // The key shown beside the item is the one set in the settings.
    shot->setShortcut(m_frame->Screenshot()->KeyAction()->shortcut());
    shot->setShortcutVisibleInContextMenu(true);
    connect(shot, &QAction::triggered, this, [this, guarded] {
        // The position is looked up again when the item is chosen, since tabs may move or close
        // while the menu is open.
        const int now = guarded ? m_frame->TabBar()->FindTabByFrame(guarded) : -1;
        if (now >= 0)
            m_frame->Screenshot()->CaptureTab(now);
    });
    menu->addSeparator();

    CPageZoom *zoom = m_frame->PageZoom();
    const auto zoomItem = [&](const QString &text, const char *name, const QKeySequence &keys,
                              void (CPageZoom::*command)(CHalvoView *)) {
        QAction *item = menu->addAction(text);
        item->setObjectName(QLatin1String(name));
        item->setShortcut(keys);
        item->setShortcutVisibleInContextMenu(true);
        // The connection's context is zoom, so the handler ends if zoom is destroyed before the
        // menu.
        connect(item, &QAction::triggered, zoom, [zoom, guarded, command] {
            if (guarded)
                (zoom->*command)(guarded);
        });
        return item;
    };
    QAction *in = zoomItem(QStringLiteral("放大"), "zoomIn", QKeySequence(Qt::CTRL | Qt::Key_Plus), &CPageZoom::ZoomIn);
    QAction *out = zoomItem(QStringLiteral("缩小"), "zoomOut", QKeySequence(Qt::CTRL | Qt::Key_Minus), &CPageZoom::ZoomOut);
    QAction *reset = zoomItem(QStringLiteral("实际大小"), "zoomReset", QKeySequence(Qt::CTRL | Qt::Key_0), &CPageZoom::ResetZoom);
    zoomItem(QStringLiteral("适应窗口"), "zoomFit", QKeySequence(), &CPageZoom::FitToWindow);
    if (view) {
        const qreal factor = view->zoomFactor();
        // The 0.005 margin absorbs floating-point error: a factor of 4.996 already counts as the
        // maximum and disables zoom in.
        in->setEnabled(factor < CPageZoom::MaxFactor - 0.005);
        out->setEnabled(factor > CPageZoom::MinFactor + 0.005);
        reset->setEnabled(std::abs(factor - 1.0) > 0.005);
    }
    // This runs after the zoom checks, so a missing view disables every item, mute and fit
    // included.
    for (QAction *item : menu->actions())
        item->setEnabled(item->isEnabled() && view != nullptr);
    return menu;
}

void CTabMenu::Show(int position, const QPoint &globalPos)
{
    // popup does not block; the menu deletes itself once it closes.
    Build(position)->popup(globalPos);
}
