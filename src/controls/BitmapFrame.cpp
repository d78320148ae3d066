/*
 * Builds and paints a nine-piece frame from bitmaps. MakeBitmapPiece turns each picture into
 * ARGB32 and makes magenta transparent when the picture has no alpha. LoadBitmapFrame fills the
 * nine slots in the enum's order from consecutive resources. DrawBitmapFrame paints the top band,
 * then the bottom band, then gives what remains to the middle band. Each row's height comes from
 * the first piece in that row that has a bitmap.
 */
#include "controls/BitmapFrame.h"

#include "controls/SkinResources.h"

#include <QPainter>

BitmapPiece MakeBitmapPiece(const QImage &picture)
{
    BitmapPiece piece;
    if (picture.isNull())
        return piece;
    // A picture with its own alpha channel is used as it is. Only one without alpha gets the
    // colour key.
    piece.colorKey = picture.hasAlphaChannel() ? 0 : 1;
    piece.bitmap = picture.convertToFormat(QImage::Format_ARGB32);
    if (piece.colorKey) {
        for (int y = 0; y < piece.bitmap.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(piece.bitmap.scanLine(y));
            for (int x = 0; x < piece.bitmap.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                    line[x] = 0;
        }
    }
    // Taken from the source picture, which has the same size as the converted copy.
    piece.width = picture.width();
    piece.height = picture.height();
    return piece;
}

BitmapFrame LoadBitmapFrame(int firstResourceId)
{
    BitmapFrame frame;
    // Slot i comes from resource firstResourceId + i, so the resources must follow the order of
    // the BitmapFrame enum.
    for (int i = 0; i < 9; ++i)
        frame.pieces[size_t(i)] = MakeBitmapPiece(LoadKelmoBitmap(firstResourceId + i));
    return frame;
}

namespace {

int rowHeight(const BitmapFrame &frame, int first)
{
    // Checks left, right and middle pieces in that order. A row with none of them has height 0 and
    // is skipped when drawing.
    for (int i = first; i < first + 3; ++i)
        if (!frame.pieces[size_t(i)].bitmap.isNull())
            return frame.pieces[size_t(i)].height;
    return 0;
}

void drawPiece(QPainter &p, const BitmapPiece &piece, const QRect &cell)
{
    // Skips empty pieces and cells that the frame is too small to hold.
    if (piece.bitmap.isNull() || cell.width() <= 0 || cell.height() <= 0)
        return;
    p.drawImage(cell, piece.bitmap);
}

// One band: left piece anchored left, right piece anchored right, the
// middle piece filling what remains. `left, right, middle` index pieces.
void drawBand(QPainter &p, const BitmapFrame &frame, int left, int right, int middle, QRect band)
{
    const BitmapPiece &l = frame.pieces[size_t(left)];
    if (!l.bitmap.isNull()) {
        drawPiece(p, l, QRect(band.left(), band.top(), l.width, band.height()));
        // Narrows the band so the right and middle pieces start after the left piece.
        band.setLeft(band.left() + l.width);
    }
    const BitmapPiece &r = frame.pieces[size_t(right)];
    if (!r.bitmap.isNull()) {
        // QRect::right() is left + width - 1, hence the +1. With a band from 0 to 99 and a right
        // piece 12 wide, the piece starts at x 88.
        drawPiece(p, r, QRect(band.right() + 1 - r.width, band.top(), r.width, band.height()));
        band.setRight(band.right() - r.width);
    }
    drawPiece(p, frame.pieces[size_t(middle)], band);
}

} // namespace

void DrawBitmapFrame(const QRect &rect, QPainter &painter, const BitmapFrame &frame)
{
    QRect rest = rect;
    // Example: rect 0,0 100×80, top row 10 high, bottom row 8 high. The top band covers y 0–9 and
    // the bottom band y 72–79. The middle band gets y 10–71, 62 px.
    const int top = rowHeight(frame, BitmapFrame::TopLeft);
    if (top > 0) {
        drawBand(painter, frame, BitmapFrame::TopLeft, BitmapFrame::TopRight, BitmapFrame::TopMiddle,
                 QRect(rest.left(), rest.top(), rest.width(), top));
        rest.setTop(rest.top() + top);
    }
    const int bottom = rowHeight(frame, BitmapFrame::BottomLeft);
    if (bottom > 0) {
        drawBand(painter, frame, BitmapFrame::BottomLeft, BitmapFrame::BottomRight, BitmapFrame::BottomMiddle,
                 QRect(rest.left(), rest.bottom() + 1 - bottom, rest.width(), bottom));
        rest.setBottom(rest.bottom() - bottom);
    }
    // The middle band takes all the remaining height, however tall the middle pieces are.
    drawBand(painter, frame, BitmapFrame::MiddleLeft, BitmapFrame::MiddleRight, BitmapFrame::Centre, rest);
}

int BitmapFrameHeight(const BitmapFrame &frame)
{
    // Adds the natural height of the middle row, not any stretched height. For 10, 8 and 20 it
    // returns 38.
    return rowHeight(frame, BitmapFrame::TopLeft) + rowHeight(frame, BitmapFrame::BottomLeft)
         + rowHeight(frame, BitmapFrame::MiddleLeft);
}
