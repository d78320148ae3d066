// The hall's own pictures, fetched by resource number: the fall-back
// bitmaps the controls draw without a skin, the toolbar layout and the
// program icon.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

// Bitmap resource numbers.
namespace BitmapId {
enum : int {
    CaptionNormal = 137,  // caption buttons: menu, minimise, maximise, close, restore
    CaptionHover = 138,
    CaptionPressed = 139,
    FrameFirst = 152,     // nine dialog frame pieces, 152-160 (BitmapFrame order)
    FrameLast = 160,
    ButtonPressed = 161,  // dialog push button
    ButtonNormal = 162,
    ButtonHover = 163,
    MainFrameTopLeft = 164, // the main frame without a skin: 164-166 the top
    MainFrameTopRight = 165, // row, 168-170 the bottom row, 171-172 the sides
    MainFrameTopMiddle = 166,
    MainFrameBottomLeft = 168,
    MainFrameBottomRight = 169,
    MainFrameBottomMiddle = 170,
    MainFrameMiddleLeft = 171,
    MainFrameMiddleRight = 172,
    Toolbar = 173,        // navigator buttons, normal
    ToolbarBackground = 175,
    ToolbarHot = 176,
    ToolbarDisabled = 177,
    CloseNormal = 179,    // dialog close button
    CloseHover = 180,
    ClosePressed = 181,
    ToolbarEnd = 194,
    ProgramIcon = 196,
};
}

// The bitmap as Format_ARGB32. A picture without an alpha channel is colour
// keyed: its magenta pixels become transparent here. Null for an unknown
// number.
QImage LoadKelmoBitmap(int id);

// A toolbar resource: the image size and one command per item (0 is a
// separator).
struct ToolbarResource
{
    int imageWidth = 0;
    int imageHeight = 0;
    std::vector<quint16> commands;
};
bool LoadToolbarResource(int id, ToolbarResource &out);

// The prompt string of a toolbar command ("tooltip\ndescription" style);
// the string table's text when it has one, else the hall's own.
QString ToolbarCommandPrompt(int command);
