// The main frame's own drawing when the skin gives it no "mainframe"
// element: the built-in frame pictures round the client area and the title
// with its halo.
#pragma once

#include "controls/BitmapFrame.h"
#include "controls/SkinResources.h"

#include <QRect>
#include <QString>

class QPainter;

class FramePainter final
{
public:
    // The bitmap resources of the pieces in BitmapFrame order; the centre
    // has none (the bars and pages cover it).
    static constexpr int PieceIds[9] = {
        BitmapId::MainFrameTopLeft,    BitmapId::MainFrameTopRight,    BitmapId::MainFrameTopMiddle,
        BitmapId::MainFrameBottomLeft, BitmapId::MainFrameBottomRight, BitmapId::MainFrameBottomMiddle,
        BitmapId::MainFrameMiddleLeft, BitmapId::MainFrameMiddleRight, 0};
    // Where the title goes: (5, 0, 200, 20), the band the unskinned layout
    // keeps free at the top.
    static constexpr QRect TitleRect{QPoint(5, 0), QPoint(199, 19)};

    FramePainter();

    // Loaded once, on first use.
    static const FramePainter &Shared();

    const BitmapFrame &Frame() const { return m_frame; }
    // Whether every piece that has a resource could be read.
    bool IsComplete() const;

    // Fills the client area white, draws the frame pieces round it, then
    // the title in the bold default GUI font, single line, vertically
    // centred in TitleRect: four times in RGB(3, 176, 228), shifted 1 pixel
    // left, 1 right, 2 down and 2 up, then once in white (a halo).
    void Paint(QPainter &painter, const QRect &client, const QString &title) const;

private:
    BitmapFrame m_frame;
};
