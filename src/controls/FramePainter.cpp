/*
 * Loads the built-in frame bitmaps once into one shared painter, then draws them round a white
 * client area with the title on top. The title is drawn four times in blue, each offset by a small
 * shift, and then once in white over them, so it gets a blue halo.
 */
#include "controls/FramePainter.h"

#include <QApplication>
#include <QPainter>

namespace {
const QColor kPortalBlue(3, 176, 228);
} // namespace

FramePainter::FramePainter()
{
    for (size_t i = 0; i < m_frame.pieces.size(); ++i) {
        // A zero id means the piece has no resource (the centre), so that piece stays empty;
        // IsComplete skips zero ids in the same way.
        if (PieceIds[i])
            m_frame.pieces[i] = MakeBitmapPiece(LoadKelmoBitmap(PieceIds[i]));
    }
}

const FramePainter &FramePainter::Shared()
{
    static const FramePainter painter;
    return painter;
}

bool FramePainter::IsComplete() const
{
    for (size_t i = 0; i < m_frame.pieces.size(); ++i) {
        if (PieceIds[i] && m_frame.pieces[i].bitmap.isNull())
            return false;
    }
    return true;
}

void FramePainter::Paint(QPainter &p, const QRect &client, const QString &title) const
{
    p.fillRect(client, Qt::white);
    DrawBitmapFrame(client, p, m_frame);

    QFont bold = QApplication::font();
    bold.setBold(true);
    // The font and pen are saved and restored, so the caller's painter leaves this call as it came
    // in.
    p.save();
    p.setFont(bold);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setPen(kPortalBlue);
    for (const QPoint shift : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, 2), QPoint(0, -2)})
        p.drawText(TitleRect.translated(shift), flags, title);
    p.setPen(Qt::white);
    p.drawText(TitleRect, flags, title);
    p.restore();
}
