// A window frame of nine bitmap pieces, for windows that frame themselves
// with the built-in pictures instead of a skin element (login and about
// dialogs, the main frame without a skin).
#pragma once

#include <QImage>
#include <QRect>

#include <array>

class QPainter;

struct BitmapPiece
{
    QImage bitmap;     // Format_ARGB32; key-coloured pixels already transparent
    int colorKey = 0;  // non-zero: the picture was colour keyed (no alpha of its own)
    int width = 0;
    int height = 0;
};

// Pieces in this order: top-left, top-right, top-middle; bottom-left,
// bottom-right, bottom-middle; middle-left, middle-right, centre.
struct BitmapFrame
{
    enum : int { TopLeft, TopRight, TopMiddle, BottomLeft, BottomRight, BottomMiddle, MiddleLeft, MiddleRight, Centre };
    std::array<BitmapPiece, 9> pieces;
};

// A piece from a picture: one without an alpha channel is colour keyed,
// magenta (0xFF00FF) turning transparent.
BitmapPiece MakeBitmapPiece(const QImage &picture);
// The nine pieces from the bitmap resources first .. first + 8.
BitmapFrame LoadBitmapFrame(int firstResourceId);

// Top row, bottom row, then the middle band, each piece stretched to its
// cell; an empty piece takes no room.
void DrawBitmapFrame(const QRect &rect, QPainter &painter, const BitmapFrame &frame);
// Height of the top, bottom and middle rows, each the height of the row's
// first piece with a bitmap (left, right, middle). Dialogs take it as their
// height.
int BitmapFrameHeight(const BitmapFrame &frame);
