// Draws the hall's skin art: the Default and Midnight skins (skin bitmap,
// overlay and skin.xml) and the built-in fall-back bitmaps. Deterministic:
// the same program on the same fonts writes the same files, so the results
// are committed and this is run again only when the art changes.
//
//   skinart --root /path/to/repository
#include "base/XmlCursor.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Every field is set by both defaultPalette and midnightPalette; buildSkin captures the palette by
// value in each painter lambda, and writeResources draws only with defaultPalette.
struct Palette
{
    // Written unchanged as the skin's "name" attribute at the root of skin.xml.
    QString name;
    QColor accent;      // the portal blue
    QColor accentDark;
    QColor accentLight; // light tint of the accent for hover fills
    // Fill of the disabled push button (button3) and of primary3.
    QColor accentPale;
    // Feeds the main frame, the dialog title bands, stripMax, the miniature and the top of the
    // primary button gradient.
    QColor titleTop, titleBottom; // title band gradient
    QColor border;
    QColor surface;     // page and dialog body
    // Gradients in row, address and strip run from stripTop at the top down to strip.
    QColor strip, stripTop; // tab strip, toolbar row
    QColor stripLine;
    QColor tabOther, tabHover;
    // textOnAccent colours glyphs on accent-filled pressed pieces, so they stay readable on the
    // blue.
    QColor text, textMuted, textOnAccent;
    QColor glyph;       // toolbar glyphs
    // Hover and pressed fills of every close-type button; index 3 of the caption lists takes them
    // instead of the neutral fill.
    QColor danger, dangerDark;
    // Glyph colour of disabled navigator buttons and outline of disabled push buttons.
    QColor disabled;
};

// Light scheme: surface is white, so buildSkin's dark test (lightness 255, not below 128) is
// false.
Palette defaultPalette()
{
    Palette p;
    p.name = QStringLiteral("Kelmo 蓝色经典");
    p.accent = QColor(3, 176, 228);
    p.accentDark = QColor(2, 134, 176);
    p.accentLight = QColor(224, 245, 253);
    p.accentPale = QColor(242, 250, 254);
    p.titleTop = QColor(34, 196, 242);
    p.titleBottom = QColor(3, 168, 219);
    p.border = QColor(2, 150, 196);
    p.surface = QColor(255, 255, 255);
    p.strip = QColor(226, 243, 251);
    p.stripTop = QColor(243, 250, 254);
    p.stripLine = QColor(168, 222, 242);
    p.tabOther = QColor(210, 236, 247);
    p.tabHover = QColor(236, 248, 253);
    p.text = QColor(51, 51, 51);
    p.textMuted = QColor(130, 146, 156);
    p.textOnAccent = QColor(255, 255, 255);
    p.glyph = QColor(2, 134, 176);
    p.danger = QColor(232, 17, 35);
    p.dangerDark = QColor(170, 12, 26);
    p.disabled = QColor(190, 198, 204);
    return p;
}

// Keeps the default accent but darkens every surface; surface (33,38,47) has HSL lightness
// (47+33)/2 = 40, so buildSkin treats it as dark.
Palette midnightPalette()
{
    Palette p;
    p.name = QStringLiteral("午夜");
    p.accent = QColor(3, 176, 228);
    p.accentDark = QColor(2, 120, 158);
    p.accentLight = QColor(45, 62, 78);
    p.accentPale = QColor(38, 48, 60);
    p.titleTop = QColor(36, 43, 54);
    p.titleBottom = QColor(26, 31, 40);
    p.border = QColor(14, 17, 23);
    p.surface = QColor(33, 38, 47);
    p.strip = QColor(24, 28, 36);
    p.stripTop = QColor(31, 36, 45);
    p.stripLine = QColor(3, 140, 182);
    p.tabOther = QColor(40, 46, 57);
    p.tabHover = QColor(50, 58, 71);
    p.text = QColor(222, 228, 235);
    p.textMuted = QColor(140, 150, 162);
    p.textOnAccent = QColor(255, 255, 255);
    p.glyph = QColor(110, 208, 240);
    p.danger = QColor(232, 17, 35);
    p.dangerDark = QColor(170, 12, 26);
    p.disabled = QColor(84, 92, 104);
    return p;
}

// Takes the colour by value and returns it with only the alpha replaced; white at alpha 90 is the
// faded caption glyph of state 3.
QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// --- glyphs -------------------------------------------------------------

QPen glyphPen(const QColor &c, qreal width)
{
    // Round caps and joins, so line ends and polyline corners come out rounded at these small
    // sizes.
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Each value is drawn by drawGlyph; Close and Cross share one case and differ only in arm length.
enum class Glyph { Menu, Minimise, Maximise, Close, Restore, Back, Forward, Refresh, FullScreen, ChevronLeft, ChevronRight, Cross };

// All geometry is a fraction of s around the centre m, so one table of fractions serves every cell
// size; e.g. in a 20×20 cell the Menu bars run from m.x−5 to m.x+5 at y offsets −4, 0 and +4.
void drawGlyph(QPainter &p, Glyph g, const QRectF &r, const QColor &c, qreal width = 1.6)
{
    // Pen, brush and antialiasing are restored at the end, so callers' painter state is untouched.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(glyphPen(c, width));
    p.setBrush(Qt::NoBrush);
    const QPointF m = r.center();
    // The shorter side keeps glyphs square in wide cells: a 28×20 caption cell gives s = 20.
    const qreal s = qMin(r.width(), r.height());
    switch (g) {
    case Glyph::Menu:
        // Three bars, one above the centre, one on it and one below, 0.2·s apart.
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(m.x() - s * 0.25, m.y() + i * s * 0.2), QPointF(m.x() + s * 0.25, m.y() + i * s * 0.2));
        break;
    // The minimise bar sits 0.12·s below centre instead of on it.
    case Glyph::Minimise: p.drawLine(QPointF(m.x() - s * 0.25, m.y() + s * 0.12), QPointF(m.x() + s * 0.25, m.y() + s * 0.12)); break;
    case Glyph::Maximise: p.drawRect(QRectF(m.x() - s * 0.24, m.y() - s * 0.22, s * 0.48, s * 0.44)); break;
    // Front window lower left; the polyline draws only the back window's edges that the front one
    // does not cover.
    case Glyph::Restore:
        p.drawRect(QRectF(m.x() - s * 0.26, m.y() - s * 0.12, s * 0.38, s * 0.34));
        p.drawPolyline(QPolygonF({QPointF(m.x() - s * 0.12, m.y() - s * 0.12), QPointF(m.x() - s * 0.12, m.y() - s * 0.26),
                                  QPointF(m.x() + s * 0.26, m.y() - s * 0.26), QPointF(m.x() + s * 0.26, m.y() + s * 0.08),
                                  QPointF(m.x() + s * 0.12, m.y() + s * 0.08)}));
        break;
    case Glyph::Close:
    case Glyph::Cross: {
        // A 16×16 tab close gives s = 16, so Cross arms reach 3.2 pixels from centre; Close
        // reaches 3.52.
        const qreal k = g == Glyph::Close ? 0.22 : 0.2;
        p.drawLine(QPointF(m.x() - s * k, m.y() - s * k), QPointF(m.x() + s * k, m.y() + s * k));
        p.drawLine(QPointF(m.x() + s * k, m.y() - s * k), QPointF(m.x() - s * k, m.y() + s * k));
        break;
    }
    case Glyph::Back:
    case Glyph::Forward: {
        // d mirrors the arrow: with d = 1 (Back) the head's apex is at m.x − 0.3·s, the left end;
        // Forward flips it to the right.
        const qreal d = g == Glyph::Back ? 1 : -1;
        p.drawLine(QPointF(m.x() - d * s * 0.3, m.y()), QPointF(m.x() + d * s * 0.3, m.y()));
        p.drawPolyline(QPolygonF({QPointF(m.x() - d * s * 0.02, m.y() - s * 0.28), QPointF(m.x() - d * s * 0.3, m.y()),
                                  QPointF(m.x() - d * s * 0.02, m.y() + s * 0.28)}));
        break;
    }
    case Glyph::Refresh: {
        const QRectF arc(m.x() - s * 0.3, m.y() - s * 0.3, s * 0.6, s * 0.6);
        // Angles are in sixteenths of a degree: the arc starts at 60° and runs 290° anticlockwise,
        // leaving a 70° gap at upper right.
        p.drawArc(arc, 60 * 16, 290 * 16);
        // The tip is the arc's starting point: 0.3·s·cos 60° = 0.15·s right and 0.3·s·sin 60° ≈
        // 0.26·s up.
        const QPointF tip(m.x() + s * 0.15, m.y() - s * 0.26);
        p.drawPolyline(QPolygonF({QPointF(tip.x() - s * 0.2, tip.y() - s * 0.1), tip, QPointF(tip.x() - s * 0.06, tip.y() + s * 0.2)}));
        break;
    }
    case Glyph::FullScreen: {
        // a is each corner's distance from centre and b the length of each bracket arm; the sx, sy
        // loops pick the four corners.
        const qreal a = s * 0.32, b = s * 0.14;
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                p.drawPolyline(QPolygonF({QPointF(m.x() + sx * a, m.y() + sy * (a - b)), QPointF(m.x() + sx * a, m.y() + sy * a),
                                          QPointF(m.x() + sx * (a - b), m.y() + sy * a)}));
        break;
    }
    case Glyph::ChevronLeft:
    case Glyph::ChevronRight: {
        // d = 1 puts the chevron's apex on the left (ChevronLeft); −1 mirrors it.
        const qreal d = g == Glyph::ChevronLeft ? 1 : -1;
        p.drawPolyline(QPolygonF({QPointF(m.x() + d * s * 0.12, m.y() - s * 0.22), QPointF(m.x() - d * s * 0.12, m.y()),
                                  QPointF(m.x() + d * s * 0.12, m.y() + s * 0.22)}));
        break;
    }
    }
    p.restore();
}

// The program's mark: a rounded square with a game pad.
void drawMark(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom, const QColor &pad)
{
    // Every size comes from r.width(), so r must be square; callers pass 20×20, 8×8 and 30×30.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Corner radius is 22% of each side, so the rounding scales with the mark.
    p.drawRoundedRect(r, r.width() * 0.22, r.height() * 0.22);
    const qreal s = r.width();
    // Pad body is 72% wide and 38% tall, centred horizontally and a little below centre.
    const QRectF body(r.left() + s * 0.14, r.top() + s * 0.32, s * 0.72, s * 0.38);
    p.setBrush(pad);
    p.drawRoundedRect(body, s * 0.18, s * 0.18);
    // The d-pad cross and both buttons are filled with the gradient's bottom colour over the pad
    // colour.
    p.setBrush(bottom);
    const QPointF dpad(body.left() + body.width() * 0.27, body.center().y());
    const qreal arm = s * 0.1, thick = s * 0.045;
    // The cross is two overlapping rectangles, horizontal then vertical, each 2·arm long and
    // 2·thick wide.
    p.drawRect(QRectF(dpad.x() - arm, dpad.y() - thick, 2 * arm, 2 * thick));
    p.drawRect(QRectF(dpad.x() - thick, dpad.y() - arm, 2 * thick, 2 * arm));
    p.drawEllipse(QPointF(body.right() - body.width() * 0.28, body.center().y() - s * 0.05), s * 0.055, s * 0.055);
    p.drawEllipse(QPointF(body.right() - body.width() * 0.14, body.center().y() + s * 0.05), s * 0.055, s * 0.055);
    p.restore();
}

// --- the skin bitmap ------------------------------------------------------

struct ImageEntry
{
    // Exactly one of the three strings add is called with; writeSkin decides the XML form by
    // comparing it.
    QString type; // grid, static, imagelist
    QString name;
    // Position on the 512-wide sheet, as given by Sheet::place.
    QRect source;
    // source with the margins removed, written only for grids: "frame", 24×48 with margins
    // 4,34,4,4, gives a 16×10 inner rect.
    QRect inner;
    // Number of cells for an imagelist; add receives 0 for the other types.
    int count = 0;
};

// One picture reference of an object; icon chooses between a <bg> and an <icon> element, and align
// and pos are written only for icons.
struct Layer
{
    QString image;
    // A state of 0 is left out of the XML.
    int state = 0;
    bool clip = false;
    bool icon = false;
    int align = 0;
    QPoint pos;
};

// One <object> in skin.xml, naming sheet elements by the names given to SkinArt::add.
struct ObjectEntry
{
    QString name;
    QSize size;
    std::vector<Layer> layers;
    // Pairs of an imagelist name and the state it stands for, each written as an <item>.
    std::vector<std::pair<QString, int>> items;
    QString font;
    // Written as the pos attribute of the <text> element, which appears only when font is
    // non-empty.
    QPoint textPos;
};

// One <font> in skin.xml; bold is written only when true, colour without alpha.
struct FontEntry
{
    QString name;
    QColor colour;
    bool bold = false;
    int size = 0;
};

// Places pieces left to right in rows of a fixed width.
class Sheet
{
public:
    // The row width is fixed; SkinArt uses 512, the width of the written bitmap.
    explicit Sheet(int width) : m_width(width) {}

    // Shelf packing with a 2-pixel gap after each piece and between rows; placing a 24-wide piece
    // at x = 500 gives 524 > 512, so it wraps to x = 0 on a new row.
    QRect place(QSize size)
    {
        // Only the piece's own width is tested, not the trailing gap, so a piece may end exactly
        // at m_width.
        if (m_x + size.width() > m_width) {
            m_x = 0;
            // The next row starts 2 pixels below the tallest piece of the row just closed.
            m_y += m_rowHeight + 2;
            m_rowHeight = 0;
        }
        const QRect r(QPoint(m_x, m_y), size);
        m_x += size.width() + 2;
        // The row's height is the tallest piece placed in it so far.
        m_rowHeight = qMax(m_rowHeight, size.height());
        return r;
    }
    // Bottom of the current row with no trailing gap; writeSkin uses it as the bitmap's height,
    // and an empty sheet gives 0.
    int height() const { return m_y + m_rowHeight; }

private:
    int m_width;
    int m_x = 0, m_y = 0, m_rowHeight = 0;
};

using Painter = std::function<void(QPainter &, const QRect &)>;

// add records each piece twice: an ImageEntry for skin.xml and a painter for the bitmap; the
// painters run only later in writeSkin, so every lambda must own copies of what it uses.
struct SkinArt
{
    Sheet sheet{512};
    std::vector<ImageEntry> images;
    // Every piece, in placement order, with the rect it is clipped to.
    std::vector<std::pair<QRect, Painter>> painters;
    // The pieces flagged onOverlay, at the same rects, so icon.png shares skin.png's coordinates.
    std::vector<std::pair<QRect, Painter>> overlay; // drawn again, untinted
    std::vector<ObjectEntry> objects;
    std::vector<FontEntry> fonts;

    // inner defaults to no margins, so for non-grids it equals the source rect.
    QRect add(const QString &type, const QString &name, QSize size, const Painter &paint, QMargins inner = {},
              int count = 0, bool onOverlay = false)
    {
        const QRect r = sheet.place(size);
        images.push_back({type, name, r, r.marginsRemoved(inner), count});
        painters.push_back({r, paint});
        if (onOverlay)
            overlay.push_back({r, paint});
        return r;
    }
    void grid(const QString &name, QSize size, QMargins inner, const Painter &paint)
    {
        add(QStringLiteral("grid"), name, size, paint, inner);
    }
    void still(const QString &name, QSize size, const Painter &paint, bool onOverlay = false)
    {
        add(QStringLiteral("static"), name, size, paint, {}, 0, onOverlay);
    }
    // `count` pictures side by side, each drawn by paint(p, cell, index).
    void list(const QString &name, QSize cell, int count, const std::function<void(QPainter &, const QRect &, int)> &paint,
              bool onOverlay = false)
    {
        // Captures count, cell and paint by copy because it runs in writeSkin after list has
        // returned; cell i starts i·cell.width() right of r, so five 28×20 caption cells make a
        // 140×20 piece with cell 3 at +84.
        const Painter strip = [=](QPainter &p, const QRect &r) {
            for (int i = 0; i < count; ++i)
                paint(p, QRect(r.left() + i * cell.width(), r.top(), cell.width(), cell.height()), i);
        };
        // count is kept so skin.xml tells the reader how many cells to split the strip into.
        add(QStringLiteral("imagelist"), name, QSize(cell.width() * count, cell.height()), strip, {}, count, onOverlay);
    }
};

// The default QColor() is invalid, so no line is drawn unless one is passed.
void roundedFill(QPainter &p, const QRectF &r, qreal radius, const QBrush &fill, const QColor &line = QColor())
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(line.isValid() ? QPen(line, 1) : Qt::NoPen);
    p.setBrush(fill);
    // With a 1-pixel line the rect shrinks by half a pixel, so the antialiased stroke falls inside
    // r instead of half outside the clip.
    p.drawRoundedRect(line.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, radius, radius);
    p.restore();
}

// The gradient is set in absolute coordinates from r's top to its bottom; a fill sees the whole
// ramp only where it spans the same rows.
QLinearGradient vertical(const QRect &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Registers every piece in sheet order, then the fonts and objects; object layers refer to pieces
// by the names given here, so renaming one means renaming both.
void buildSkin(SkinArt &art, const Palette &pal)
{
    // HSL lightness: the default surface gives 255, the midnight one 40.
    const bool dark = pal.surface.lightness() < 128;

    // Main frame: a title band of 34 pixels, 4-pixel sides and bottom.
    art.grid("frame", QSize(24, 48), QMargins(4, 34, 4, 4), [=](QPainter &p, const QRect &r) {
        // Layers are border, gradient inset 1, titleBottom from row 34 down, then the surface
        // inset 4; in 48 rows the surface covers 34..43, titleBottom 44..46 and the border row 47,
        // matching margins 4,34,4,4.
        p.fillRect(r, pal.border);
        p.fillRect(r.adjusted(1, 1, -1, -1), vertical(r, pal.titleTop, pal.titleBottom));
        p.fillRect(QRect(r.left() + 1, r.top() + 34, r.width() - 2, r.height() - 35), pal.titleBottom);
        p.fillRect(QRect(r.left() + 4, r.top() + 34, r.width() - 8, r.height() - 38), pal.surface);
    });
    // The program's mark at the left of the title band; the frame writes
    // the title beside it with the "title" font.
    art.still("logo", QSize(22, 22), [=](QPainter &p, const QRect &r) {
        // The mark is inset 1 pixel in its 22×22 cell; the true below also paints it into
        // icon.png.
        drawMark(p, QRectF(r.left() + 1, r.top() + 1, 20, 20), QColor(255, 255, 255), QColor(220, 240, 250), pal.accentDark);
    }, true);

    // Dialog frame: a 30-pixel title band over the body.
    auto dialog = [=](QPainter &p, const QRect &r, int band) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(r), 4, 4);
        p.setClipPath(outline);
        p.fillRect(r, pal.border);
        p.fillRect(r.adjusted(1, 1, -1, -1), pal.surface);
        // The fill starts 1 pixel down and is band−1 tall, while the gradient spans the full band
        // from r's top.
        p.fillRect(QRect(r.left() + 1, r.top() + 1, r.width() - 2, band - 1),
                   vertical(QRect(r.topLeft(), QSize(r.width(), band)), pal.titleTop, pal.titleBottom));
        p.restore();
    };
    // Margins 6,30,6,6 match the 30-pixel band passed to dialog.
    art.grid("dialog", QSize(24, 44), QMargins(6, 30, 6, 6), [=](QPainter &p, const QRect &r) { dialog(p, r, 30); });
    art.grid("login", QSize(24, 70), QMargins(6, 56, 6, 6), [=](QPainter &p, const QRect &r) {
        dialog(p, r, 56);
        // A 1-pixel accent line on row 55, the last row of the 56-pixel band.
        p.fillRect(QRect(r.left() + 1, r.top() + 55, r.width() - 2, 1), pal.accent);
    });

    // Frames of the left pane and the page area, and the plain background.
    art.grid("paneBorder", QSize(8, 8), QMargins(1, 1, 1, 1), [=](QPainter &p, const QRect &r) {
        p.fillRect(r, pal.stripLine);
        p.fillRect(r.adjusted(1, 1, -1, -1), pal.surface);
    });
    // No line on the top edge: the top margin is 0 and the surface fill starts at row 0.
    art.grid("pageBorder", QSize(8, 8), QMargins(1, 0, 1, 1), [=](QPainter &p, const QRect &r) {
        p.fillRect(r, pal.stripLine);
        p.fillRect(r.adjusted(1, 0, -1, -1), pal.surface);
    });
    // "mainBg" erases behind every skinned button, in dialogs and on the
    // frame alike, so it lets whatever lies beneath show through.
    art.still("plain", QSize(8, 8), [=](QPainter &p, const QRect &r) { p.fillRect(r, QColor(Qt::transparent)); });

    // Caption buttons: menu, minimise, maximise, close, restore; the glyphs
    // sit on the title band.
    const Glyph caption[5] = {Glyph::Menu, Glyph::Minimise, Glyph::Maximise, Glyph::Close, Glyph::Restore};
    const QColor captionGlyph = QColor(255, 255, 255);
    // States 0 to 3 draw plain, light-filled, dark-filled and faded-glyph lists; only states 1 and
    // 2 go on the overlay.
    for (int state = 0; state < 4; ++state) {
        art.list(QStringLiteral("caption%1").arg(state), QSize(28, 20), 5, [=](QPainter &p, const QRect &c, int i) {
            const QRectF cell(c);
            if (state == 1)
                roundedFill(p, cell.adjusted(1, 0, -1, 0), 3, i == 3 ? QBrush(pal.danger) : QBrush(QColor(255, 255, 255, 56)));
            if (state == 2)
                roundedFill(p, cell.adjusted(1, 0, -1, 0), 3, i == 3 ? QBrush(pal.dangerDark) : QBrush(QColor(0, 0, 0, 60)));
            drawGlyph(p, caption[i], cell, state == 3 ? withAlpha(captionGlyph, 90) : captionGlyph, 1.4);
        }, state == 1 || state == 2);
    }
    art.grid("captionBack", QSize(16, 16), QMargins(5, 5, 5, 5), [=](QPainter &p, const QRect &r) {
        // The tint is weaker on dark palettes: alpha 14 instead of 30.
        roundedFill(p, QRectF(r), 5, QColor(255, 255, 255, dark ? 14 : 30));
    });
    art.grid("captionBackMax", QSize(16, 16), QMargins(5, 5, 5, 5), [=](QPainter &p, const QRect &r) {
        roundedFill(p, QRectF(r), 5, pal.accentDark);
    });

    // Navigator toolbar and address row (30 pixels).
    art.grid("row", QSize(16, 30), QMargins(4, 2, 4, 2), [=](QPainter &p, const QRect &r) {
        p.fillRect(r, vertical(r, pal.stripTop, pal.strip));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pal.stripLine);
    });
    const Glyph nav[4] = {Glyph::Back, Glyph::Forward, Glyph::Refresh, Glyph::FullScreen};
    for (int state = 0; state < 4; ++state) {
        art.list(QStringLiteral("nav%1").arg(state), QSize(20, 20), 4, [=](QPainter &p, const QRect &c, int i) {
            const QRectF cell(c);
            if (state == 1)
                roundedFill(p, cell, 10, pal.accentLight);
            if (state == 2)
                roundedFill(p, cell, 10, pal.accent);
            // Disabled glyphs for state 3, textOnAccent on state 2's accent fill, pal.glyph
            // otherwise.
            const QColor g = state == 3 ? pal.disabled : state == 2 ? pal.textOnAccent : pal.glyph;
            // Insetting by 2 leaves a 16×16 area, so s = 16 for these glyphs.
            drawGlyph(p, nav[i], cell.adjusted(2, 2, -2, -2), g, 1.7);
        });
    }
    art.grid("address", QSize(32, 30), QMargins(9, 7, 9, 7), [=](QPainter &p, const QRect &r) {
        p.fillRect(r, vertical(r, pal.stripTop, pal.strip));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pal.stripLine);
        // The field is inset 4 at the bottom but 3 elsewhere, so the stripLine row under it stays
        // visible.
        roundedFill(p, QRectF(r.adjusted(3, 3, -3, -4)), 4, pal.surface, pal.stripLine);
    });

    // Tab strip: the strip, tabs in three states, close and scroll buttons.
    art.grid("strip", QSize(8, 28), QMargins(2, 2, 2, 2), [=](QPainter &p, const QRect &r) {
        p.fillRect(r, vertical(r, pal.stripTop, pal.strip));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pal.stripLine);
    });
    art.grid("stripMax", QSize(8, 28), QMargins(2, 2, 2, 2), [=](QPainter &p, const QRect &r) {
        p.fillRect(r, vertical(r, pal.titleTop, pal.titleBottom));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pal.border);
    });
    for (int state = 0; state < 3; ++state) {
        // tabCtrl's layers map tab0, tab1 and tab2 to states 0, 1 and 2.
        art.grid(QStringLiteral("tab%1").arg(state), QSize(24, 28), QMargins(6, 6, 6, 3), [=](QPainter &p, const QRect &r) {
            const QColor fill = state == 0 ? pal.surface : state == 1 ? pal.tabHover : pal.tabOther;
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // The path runs 6 pixels below r and is clipped to r, so only the top corners show
            // rounded.
            path.addRoundedRect(QRectF(r.adjusted(0, 0, 0, 6)), 5, 5);
            p.setClipRect(r);
            // darker() with a factor below 100 lightens, so on dark palettes the outline is
            // lighter than the fill; 104 darkens it slightly on light ones.
            p.fillPath(path, state == 0 ? pal.stripLine : fill.darker(dark ? 80 : 104));
            QPainterPath inner;
            // Inset 1 at top and sides, leaving a 1-pixel outline there.
            inner.addRoundedRect(QRectF(r.adjusted(1, 1, -1, 6)), 4, 4);
            p.fillPath(inner, fill);
            if (state == 0)
                p.fillRect(QRect(r.left() + 3, r.top() + 1, r.width() - 6, 2), pal.accent);
            p.restore();
        });
    }
    for (int state = 0; state < 3; ++state) {
        // States 1 and 2 have a red fill and a white cross and also go on the overlay; state 0 is
        // a muted cross only.
        art.still(QStringLiteral("tabClose%1").arg(state), QSize(16, 16), [=](QPainter &p, const QRect &r) {
            const QRectF cell(r);
            if (state > 0)
                roundedFill(p, cell.adjusted(1, 1, -1, -1), 7, state == 1 ? pal.danger : pal.dangerDark);
            drawGlyph(p, Glyph::Cross, cell, state > 0 ? QColor(255, 255, 255) : pal.textMuted, 1.5);
        }, state > 0);
    }
    for (int dir = 0; dir < 2; ++dir)
        for (int state = 0; state < 3; ++state) {
            // The first arg fills %1 with the direction and the second %2 with the state, giving
            // names such as "scrollLeft0" and "scrollRight2".
            art.still(QStringLiteral("scroll%1%2").arg(dir ? "Right" : "Left").arg(state), QSize(16, 22),
                      [=](QPainter &p, const QRect &r) {
                          const QRectF cell(r);
                          if (state == 1)
                              roundedFill(p, cell, 4, pal.accentLight, pal.stripLine);
                          if (state == 2)
                              roundedFill(p, cell, 4, pal.accent);
                          drawGlyph(p, dir ? Glyph::ChevronRight : Glyph::ChevronLeft, cell,
                                    state == 2 ? pal.textOnAccent : pal.glyph, 1.8);
                      });
        }

    // Pane toggle button (show / hide the left column).
    for (int dir = 0; dir < 2; ++dir)
        for (int state = 0; state < 3; ++state) {
            art.still(QStringLiteral("split%1%2").arg(dir ? "Hide" : "Show").arg(state), QSize(8, 48),
                      [=](QPainter &p, const QRect &r) {
                          const QColor fill = state == 0 ? pal.tabOther : state == 1 ? pal.accentLight : pal.accent;
                          roundedFill(p, QRectF(r), 3, fill);
                          // The 8×48 piece widened by 3 each side and shortened by 12 at each end
                          // gives a 14×24 area, so s = 14.
                          drawGlyph(p, dir ? Glyph::ChevronLeft : Glyph::ChevronRight, QRectF(r).adjusted(-3, 12, 3, -12),
                                    state == 2 ? pal.textOnAccent : pal.glyph, 1.4);
                      });
        }

    // Push buttons: dialog buttons (light), the login button (accent).
    for (int state = 0; state < 4; ++state) {
        art.grid(QStringLiteral("button%1").arg(state), QSize(20, 24), QMargins(6, 6, 6, 6), [=](QPainter &p, const QRect &r) {
            // Fill and outline are picked separately per state; state 2 alone uses accentDark as
            // the outline.
            const QColor fill = state == 0 ? pal.surface : state == 1 ? pal.accentLight : state == 2 ? pal.tabOther : pal.accentPale;
            const QColor line = state == 3 ? pal.disabled : state == 2 ? pal.accentDark : pal.accent;
            roundedFill(p, QRectF(r), 4, fill, line);
        });
    }
    for (int state = 0; state < 4; ++state) {
        // Gradient at rest, the same gradient 12% lighter for state 1, flat fills for states 2 and
        // 3.
        art.grid(QStringLiteral("primary%1").arg(state), QSize(20, 32), QMargins(6, 6, 6, 6), [=](QPainter &p, const QRect &r) {
            QBrush fill;
            if (state == 0)
                fill = vertical(r, pal.titleTop, pal.accent);
            else if (state == 1)
                fill = vertical(r, pal.titleTop.lighter(112), pal.accent.lighter(112));
            else if (state == 2)
                fill = pal.accentDark;
            else
                fill = pal.accentPale;
            // An outline only for states 0 and 3; the invalid QColor() makes roundedFill skip the
            // pen.
            roundedFill(p, QRectF(r), 5, fill, state == 0 ? pal.accentDark : state == 3 ? pal.disabled : QColor());
        });
    }
    for (int state = 0; state < 3; ++state) {
        art.still(QStringLiteral("dialogClose%1").arg(state), QSize(20, 20), [=](QPainter &p, const QRect &r) {
            const QRectF cell(r);
            if (state > 0)
                roundedFill(p, cell, 3, state == 1 ? pal.danger : pal.dangerDark);
            // The cross stays white in every state, drawn over the title band.
            drawGlyph(p, Glyph::Close, cell, QColor(255, 255, 255), 1.5);
        }, state > 0);
    }

    // Boss-key button and the logo band beside it.
    for (int state = 0; state < 3; ++state) {
        art.grid(QStringLiteral("boss%1").arg(state), QSize(16, 20), QMargins(5, 5, 5, 5), [=](QPainter &p, const QRect &r) {
            // State 0 is the surface made translucent: alpha 30 on dark palettes, 150 on light
            // ones.
            const QColor fill = state == 0 ? withAlpha(pal.surface, dark ? 30 : 150) : state == 1 ? pal.accentLight : pal.tabOther;
            roundedFill(p, QRectF(r), 4, fill, state == 0 ? pal.stripLine : pal.accent);
        });
    }

    // Search bar.
    for (int state = 0; state < 4; ++state) {
        art.still(QStringLiteral("clear%1").arg(state), QSize(16, 16), [=](QPainter &p, const QRect &r) {
            const QColor fill = state == 0 ? pal.textMuted : state == 1 ? pal.accent : state == 2 ? pal.accentDark : pal.disabled;
            // Radius 7 on a 14×14 rect draws a circle; the cross is then drawn in the surface
            // colour over it.
            roundedFill(p, QRectF(r).adjusted(1, 1, -1, -1), 7, fill);
            drawGlyph(p, Glyph::Cross, QRectF(r), pal.surface, 1.5);
        });
    }
    art.still("edit", QSize(4, 4), [=](QPainter &p, const QRect &r) { p.fillRect(r, pal.surface); });
    art.grid("searchBack", QSize(8, 8), QMargins(1, 1, 1, 1), [=](QPainter &p, const QRect &r) {
        p.fillRect(r, pal.strip);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pal.stripLine);
    });
    art.grid("searchFrame", QSize(20, 24), QMargins(6, 4, 6, 4), [=](QPainter &p, const QRect &r) {
        roundedFill(p, QRectF(r), 4, pal.surface, pal.stripLine);
    });
    art.still("rowSelected", QSize(4, 4), [=](QPainter &p, const QRect &r) { p.fillRect(r, pal.accent); });
    art.still("rowNormal", QSize(4, 4), [=](QPainter &p, const QRect &r) { p.fillRect(r, pal.surface); });
    art.still("rowHover", QSize(4, 4), [=](QPainter &p, const QRect &r) { p.fillRect(r, pal.accentLight); });

    // The skin chooser's picture: the hall in miniature.
    art.still("miniature", QSize(100, 100), [=](QPainter &p, const QRect &r) {
        p.fillRect(r, pal.border);
        p.fillRect(r.adjusted(1, 1, -1, -1), vertical(r, pal.titleTop, pal.titleBottom));
        // The body covers x+3 to x+97 and y+14 to y+97, leaving the title band above and a 3-pixel
        // frame around.
        const QRect body(r.left() + 3, r.top() + 14, 94, 83);
        p.fillRect(body, pal.surface);
        drawMark(p, QRectF(r.left() + 4, r.top() + 3, 8, 8), QColor(255, 255, 255), QColor(220, 240, 250), pal.accentDark);
        p.fillRect(QRect(r.left() + 14, r.top() + 6, 26, 2), QColor(255, 255, 255));
        p.fillRect(QRect(r.left() + 80, r.top() + 5, 14, 4), QColor(255, 255, 255, 200));
        p.fillRect(QRect(body.left(), body.top(), 24, body.height()), pal.strip);
        // Six list bars with widths 16, 13 and 10 repeating, 8 pixels apart.
        for (int i = 0; i < 6; ++i)
            p.fillRect(QRect(body.left() + 3, body.top() + 6 + i * 8, 16 - (i % 3) * 3, 3), pal.stripLine);
        p.fillRect(QRect(body.left() + 25, body.top(), 69, 9), pal.strip);
        p.fillRect(QRect(body.left() + 27, body.top() + 2, 18, 7), pal.surface);
        p.fillRect(QRect(body.left() + 27, body.top() + 2, 18, 1), pal.accent);
        p.fillRect(QRect(body.left() + 25, body.top() + 9, 69, 7), pal.stripTop);
        p.fillRect(QRect(body.left() + 40, body.top() + 11, 50, 3), pal.stripLine);
        // Four tiles in a 2×2 grid, 32 pixels apart across and 30 down.
        const QColor tiles[4] = {QColor(255, 170, 40), QColor(120, 200, 90), pal.accent, QColor(230, 90, 110)};
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRect(body.left() + 29 + (i % 2) * 32, body.top() + 21 + (i / 2) * 30, 28, 26), tiles[i]);
    });

    // Fonts.
    art.fonts = {
        {"title", QColor(255, 255, 255), true, 13},
        {"dialogTitle", QColor(255, 255, 255), true, 13},
        {"tab", pal.text, false, 12},
        {"button", pal.accentDark.lightness() < 60 ? pal.text : (dark ? pal.text : pal.accentDark), false, 12},
        {"primary", QColor(255, 255, 255), true, 13},
        {"boss", dark ? pal.glyph : pal.accentDark, false, 12},
        {"search", pal.text, false, 12},
    };

    // Objects.
    auto bg = [](const QString &image, int state = 0, bool clip = false) { return Layer{image, state, clip, false, 0, {}}; };
    // An icon layer, placed at pos with the given align.
    auto icon = [](const QString &image, int align, QPoint pos, int state = 0) {
        return Layer{image, state, false, true, align, pos};
    };
    // Every bg and icon image and every item list must be a name registered above; layer states
    // run 0, 1, 2, 3 in the same order as the piece names.
    art.objects = {
        {"mainframe", {}, {bg("frame"), icon("logo", 0, QPoint(8, 6))}, {}, "title", QPoint(36, 0)},
        {"dlgframe", {}, {bg("dialog")}, {}, "dialogTitle", QPoint(10, 7)},
        {"userLogin", {}, {bg("login")}, {}, "dialogTitle", QPoint(12, 18)},
        {"listframe", {}, {bg("paneBorder", 0, true)}, {}, {}, {}},
        {"displayframe", {}, {bg("pageBorder", 0, true)}, {}, {}, {}},
        {"maintoolbar", {}, {}, {{"caption0", 0}, {"caption1", 1}, {"caption2", 2}, {"caption3", 3}}, {}, {}},
        {"cbbNormal", {}, {bg("captionBack")}, {}, {}, {}},
        {"cbbMax", {}, {bg("captionBackMax")}, {}, {}, {}},
        {"navigator", QSize(0, 30), {bg("row")}, {{"nav0", 0}, {"nav1", 1}, {"nav2", 2}, {"nav3", 3}}, {}, {}},
        {"urlEditBorder", QSize(0, 30), {bg("address")}, {}, {}, {}},
        {"tabLine", QSize(0, 28), {bg("strip")}, {}, {}, {}},
        {"maxTabLine", QSize(0, 28), {bg("stripMax")}, {}, {}, {}},
        {"tabCtrl", {}, {bg("tab0", 0), bg("tab1", 1), bg("tab2", 2)}, {}, "tab", QPoint(0, 1)},
        {"closePage", QSize(16, 16), {bg("tabClose0", 0), bg("tabClose1", 1), bg("tabClose2", 2)}, {}, {}, {}},
        {"scrollLeft", QSize(16, 22), {bg("scrollLeft0", 0), bg("scrollLeft1", 1), bg("scrollLeft2", 2)}, {}, {}, {}},
        {"scrollRight", QSize(16, 22), {bg("scrollRight0", 0), bg("scrollRight1", 1), bg("scrollRight2", 2)}, {}, {}, {}},
        {"btnSplitShow", QSize(8, 48), {bg("splitShow0", 0), bg("splitShow1", 1), bg("splitShow2", 2)}, {}, {}, {}},
        {"btnSplitHide", QSize(8, 48), {bg("splitHide0", 0), bg("splitHide1", 1), bg("splitHide2", 2)}, {}, {}, {}},
        {"mainBg", {}, {bg("plain")}, {}, {}, {}},
        {"button", QSize(80, 26), {bg("button0", 0), bg("button1", 1), bg("button2", 2), bg("button3", 3)}, {}, "button", {}},
        {"dlgclose", QSize(20, 20), {bg("dialogClose0", 0), bg("dialogClose1", 1), bg("dialogClose2", 2)}, {}, {}, {}},
        {"btnLogin", QSize(120, 32), {bg("primary0", 0), bg("primary1", 1), bg("primary2", 2), bg("primary3", 3)}, {}, "primary", {}},
        {"preview", {}, {bg("miniature")}, {}, {}, {}},
        {"BossKeyBtn", {}, {bg("boss0", 0), bg("boss1", 1), bg("boss2", 2)}, {}, "boss", QPoint(0, 3)},
        {"BossKeyBG", {}, {bg("strip")}, {}, {}, {}},
        {"BossKeyBGMax", {}, {bg("stripMax")}, {}, {}, {}},
        {"qbResert", QSize(16, 16), {bg("clear0", 0), bg("clear1", 1), bg("clear2", 2), bg("clear3", 3)}, {}, {}, {}},
        {"qbEdit", {}, {bg("edit")}, {}, "search", {}},
        {"qbBg", {}, {bg("searchBack")}, {}, {}, {}},
        {"qbFrame", {}, {bg("searchFrame", 0, true)}, {}, {}, {}},
        {"qbHighLight", {}, {bg("rowSelected")}, {}, {}, {}},
        {"qbTextNormal", {}, {bg("rowNormal")}, {}, "search", {}},
        {"qbLockLight", {}, {bg("rowHover")}, {}, {}, {}},
    };
}

// QRect's right() and bottom() are inclusive, so adding 1 writes the exclusive edge:
// QRect(0,0,24,48) becomes "0,0,24,48".
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.right() + 1).arg(r.bottom() + 1);
}

// Alpha is dropped; (3,176,228) becomes "#03B0E4".
QString colourText(const QColor &c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Images are saved before any XML; if one of them fails it returns false at once and skin.xml is
// not written.
bool writeSkin(const QString &folder, const Palette &pal)
{
    SkinArt art;
    buildSkin(art, pal);
    // The width must equal the Sheet's 512 so every placed rect lies inside the bitmap.
    QImage bitmap(512, art.sheet.height(), QImage::Format_ARGB32);
    // Transparent fill leaves the 2-pixel gaps and any unpainted area clear.
    bitmap.fill(Qt::transparent);
    QImage overlay(bitmap.size(), QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    {
        QPainter p(&bitmap);
        for (const auto &[r, paint] : art.painters) {
            p.save();
            // Each painter is clipped to its own rect, so shapes drawn past it, such as the tab
            // path 6 pixels below, cannot touch neighbouring pieces.
            p.setClipRect(r);
            paint(p, r);
            p.restore();
        }
        QPainter o(&overlay);
        for (const auto &[r, paint] : art.overlay) {
            o.save();
            o.setClipRect(r);
            paint(o, r);
            o.restore();
        }
    }
    // Short-circuits: a failed mkpath skips both saves, and a failed skin.png skips icon.png.
    if (!QDir().mkpath(folder) || !bitmap.save(folder + "/skin.png") || !overlay.save(folder + "/icon.png"))
        return false;

    // Each AddChild passed true is paired with one Ascend below it; keep them balanced when adding
    // elements.
    CXmlCursor xml;
    xml.Create("skin");
    xml.SetAttr("name", pal.name);
    xml.SetAttr("image", QStringLiteral("skin.png"));
    xml.SetAttr("imageicon", QStringLiteral("icon.png"));
    xml.AddChild("elements", {}, true);
    for (const ImageEntry &e : art.images) {
        xml.AddChild("element", {}, true);
        xml.SetAttr("type", e.type);
        xml.SetAttr("name", e.name);
        // Grids get two rect children, source then inner; static pictures and lists get a single
        // rect attribute.
        if (e.type == u"grid") {
            xml.AddChild("rect", rectText(e.source));
            xml.AddChild("rect", rectText(e.inner));
        } else {
            xml.SetAttr("rect", rectText(e.source));
        }
        if (e.type == u"imagelist")
            xml.SetAttrInt("count", e.count);
        xml.Ascend();
    }
    xml.Ascend();
    xml.AddChild("fonts", {}, true);
    for (const FontEntry &f : art.fonts) {
        xml.AddChild("font", {}, true);
        xml.SetAttr("name", f.name);
        xml.SetAttr("color", colourText(f.colour));
        if (f.bold)
            xml.SetAttr("bold", QStringLiteral("true"));
        xml.SetAttrInt("size", f.size);
        xml.Ascend();
    }
    xml.Ascend();
    xml.AddChild("objects", {}, true);
    for (const ObjectEntry &o : art.objects) {
        xml.AddChild("object", {}, true);
        xml.SetAttr("name", o.name);
        if (!o.size.isNull())
            xml.SetAttr("size", QStringLiteral("%1,%2").arg(o.size.width()).arg(o.size.height()));
        // All bg layers are written before any icon, whatever their order in the layers vector.
        for (const Layer &l : o.layers) {
            if (l.icon)
                continue;
            xml.AddChild("bg", l.image, true);
            // State 0 is left out; states 1 to 3 are written.
            if (l.state)
                xml.SetAttrInt("state", l.state);
            if (l.clip)
                xml.SetAttr("clip", QStringLiteral("true"));
            xml.Ascend();
        }
        for (const Layer &l : o.layers) {
            if (!l.icon)
                continue;
            xml.AddChild("icon", l.image, true);
            xml.SetAttr("pos", QStringLiteral("%1,%2").arg(l.pos.x()).arg(l.pos.y()));
            xml.SetAttrInt("align", l.align);
            if (l.state)
                xml.SetAttrInt("state", l.state);
            xml.Ascend();
        }
        for (const auto &[list, state] : o.items) {
            xml.AddChild("item", list, true);
            xml.SetAttrInt("state", state);
            xml.Ascend();
        }
        // A <text> element appears only for objects given a font.
        if (!o.font.isEmpty()) {
            xml.AddChild("text", {}, true);
            xml.SetAttr("font", o.font);
            xml.SetAttr("pos", QStringLiteral("%1,%2").arg(o.textPos.x()).arg(o.textPos.y()));
            xml.Ascend();
        }
        xml.Ascend();
    }
    xml.Ascend();
    return xml.Save(folder + "/skin.xml");
}

// --- built-in fall-back bitmaps -------------------------------------------

QImage canvas(QSize size, bool keyed)
{
    // Colour-keyed pictures have no alpha: magenta marks what is not drawn.
    QImage img(size, keyed ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    // Magenta marks the undrawn area of keyed pictures; the others start fully transparent.
    img.fill(keyed ? QColor(255, 0, 255) : QColor(Qt::transparent));
    return img;
}

// Draws only with the default palette; the numbers passed to save become the file names, e.g.
// 137.png.
bool writeResources(const QString &folder)
{
    const Palette pal = defaultPalette();
    // mkpath's result is not checked; a missing folder shows up as failed saves in ok.
    QDir().mkpath(folder);
    bool ok = true;
    auto save = [&](int id, const QImage &img) {
        // Keyed pictures are stored without alpha, as 24-bit pictures.
        const QImage out = img.hasAlphaChannel() ? img : img.convertToFormat(QImage::Format_RGB888);
        // save runs before && ok, so every picture is still written after an earlier one fails.
        ok = out.save(QStringLiteral("%1/%2.png").arg(folder).arg(id)) && ok;
    };

    // Caption buttons on a white frame: menu, minimise, maximise, close,
    // restore, for normal (137), hover (138) and pressed (139).
    const Glyph caption[5] = {Glyph::Menu, Glyph::Minimise, Glyph::Maximise, Glyph::Close, Glyph::Restore};
    // Three states here, no disabled one, saved as 137, 138 and 139.
    for (int state = 0; state < 3; ++state) {
        QImage img = canvas(QSize(28 * 5, 20), false);
        QPainter p(&img);
        for (int i = 0; i < 5; ++i) {
            const QRectF cell(i * 28, 0, 28, 20);
            // Glyphs default to accentDark because the unskinned frame behind them is light.
            QColor glyph = pal.accentDark;
            if (state == 1) {
                roundedFill(p, cell.adjusted(1, 0, -1, 0), 3, i == 3 ? pal.danger : pal.accentLight);
                glyph = i == 3 ? QColor(255, 255, 255) : pal.accentDark;
            } else if (state == 2) {
                roundedFill(p, cell.adjusted(1, 0, -1, 0), 3, i == 3 ? pal.dangerDark : pal.accent);
                glyph = QColor(255, 255, 255);
            }
            drawGlyph(p, caption[i], cell, glyph, 1.4);
        }
        // Painting is ended before the image is passed to save.
        p.end();
        save(137 + state, img);
    }

    // Dialog frame pieces 152-160 (colour keyed): top-left, top-right,
    // top-middle, bottom-left, bottom-right, bottom-middle, middle-left,
    // middle-right, centre.
    {
        // One 18×40 dialog (three 6-pixel columns; 30 + 4 + 6 rows) is drawn whole, then cut into
        // nine pieces.
        const int band = 30, side = 6, bottom = 6;
        QImage whole = canvas(QSize(3 * side, band + 4 + bottom), true);
        QPainter p(&whole);
        // Antialiasing off keeps each edge pixel either pure magenta or a frame colour, with no
        // blends into the key.
        p.setRenderHint(QPainter::Antialiasing, false);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(whole.rect()), 4, 4);
        p.setClipPath(outline);
        p.fillRect(whole.rect(), pal.border);
        p.fillRect(whole.rect().adjusted(1, 1, -1, -1), pal.surface);
        p.fillRect(QRect(1, 1, whole.width() - 2, band - 1), vertical(QRect(0, 0, 1, band), pal.titleTop, pal.titleBottom));
        p.end();
        // Columns are left, right, middle (x 0, 12, 6); rows are top, bottom, middle (y 0, 34, 30;
        // heights 30, 6, 4), so ids 152..160 follow the listed order.
        const int xs[3] = {0, 2 * side, side};
        const int ys[3] = {0, band + 4, band};
        const int hs[3] = {band, bottom, 4};
        int id = 152;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                save(id++, whole.copy(QRect(xs[col], ys[row], side, hs[row])));
    }

    // Dialog push button: pressed (161), normal (162), hover (163).
    const QColor fills[3] = {pal.tabOther, pal.surface, pal.accentLight};
    for (int i = 0; i < 3; ++i) {
        QImage img = canvas(QSize(80, 26), true);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(i == 0 ? pal.accentDark : pal.accent);
        p.setBrush(fills[i]);
        // 79×25 keeps the 1-pixel outline inside the 80×26 canvas with antialiasing off.
        p.drawRoundedRect(QRect(0, 0, 79, 25), 3, 3);
        p.end();
        save(161 + i, img);
    }

    // Navigator toolbar: normal (173), hot (176), disabled (177); the
    // background tile (175) and the end piece (194).
    const Glyph nav[4] = {Glyph::Back, Glyph::Forward, Glyph::Refresh, Glyph::FullScreen};
    // kind 0 draws plain glyphs, 1 adds a round light fill with an outline, 2 uses the disabled
    // colour; cells are 19×19.
    auto navStrip = [&](int kind) {
        QImage img = canvas(QSize(19 * 4, 19), false);
        QPainter p(&img);
        for (int i = 0; i < 4; ++i) {
            const QRectF cell(i * 19, 0, 19, 19);
            if (kind == 1)
                roundedFill(p, cell, 9.5, pal.accentLight, pal.stripLine);
            drawGlyph(p, nav[i], cell.adjusted(2, 2, -2, -2), kind == 2 ? pal.disabled : pal.glyph, 1.7);
        }
        return img;
    };
    save(173, navStrip(0));
    save(176, navStrip(1));
    save(177, navStrip(2));
    {
        // 175 is an 8×26 gradient tile; 194 is a 3×26 piece with one vertical stripLine at x = 1,
        // rows 3 to 22.
        QImage img = canvas(QSize(8, 26), false);
        QPainter p(&img);
        p.fillRect(img.rect(), vertical(img.rect(), pal.stripTop, pal.strip));
        p.end();
        save(175, img);
        QImage end = canvas(QSize(3, 26), false);
        QPainter e(&end);
        e.fillRect(QRect(1, 3, 1, 20), pal.stripLine);
        e.end();
        save(194, end);
    }

    // Dialog close button on the title band: normal (179), hover (180),
    // pressed (181).
    for (int state = 0; state < 3; ++state) {
        QImage img = canvas(QSize(20, 20), false);
        QPainter p(&img);
        // Hover and pressed get a red or dark red fill; the cross is white in all three.
        if (state > 0)
            roundedFill(p, QRectF(img.rect()), 3, state == 1 ? pal.danger : pal.dangerDark);
        drawGlyph(p, Glyph::Close, QRectF(img.rect()), QColor(255, 255, 255), 1.5);
        p.end();
        save(179 + state, img);
    }

    // The main frame without a skin: 164 top-left, 165 top-right, 166
    // top-middle, 168 bottom-left, 169 bottom-right, 170 bottom-middle, 171
    // middle-left, 172 middle-right (BitmapFrame order; the centre has no
    // picture, bars and pages cover it). The unskinned layout keeps a
    // 20-pixel band at the top and 5 pixels at the sides, so the pieces have
    // those sizes. The band's left part, above the left column, is a blue
    // plate under the title, which is white with a blue halo; the rest is
    // pale like the tab strip below it, so the caption buttons' dark glyphs
    // stay legible across both.
    {
        // plate is how wide the blue plate's image is; band, side and bottom are the unskinned
        // layout's sizes.
        const int band = 20, side = 5, bottom = 5, plate = 214;
        const QColor plateTop(12, 162, 216), plateBottom(2, 122, 166);
        const QColor paleTop = pal.stripTop, paleBottom(233, 246, 252);
        const QColor body = pal.strip;
        // Draws the border on row 0 and not on r.top(), because every image here starts at 0.
        auto paleBand = [&](QPainter &p, const QRect &r) {
            p.fillRect(r, vertical(QRect(0, 0, 1, band), paleTop, paleBottom));
            p.fillRect(QRect(r.left(), 0, r.width(), 1), pal.border);
        };
        QImage topLeft = canvas(QSize(plate, band), false);
        {
            QPainter p(&topLeft);
            paleBand(p, topLeft.rect());
            p.setRenderHint(QPainter::Antialiasing);
            // Flat along the top to plate−22, then a cubic curve down to the bottom right corner
            // at x = plate, giving the plate a curved right end.
            QPainterPath shape;
            shape.moveTo(0, 0);
            shape.lineTo(plate - 22, 0);
            shape.cubicTo(plate - 12, 0, plate - 10, band, plate, band);
            shape.lineTo(0, band);
            shape.closeSubpath();
            p.fillPath(shape, vertical(QRect(0, 0, 1, band), plateTop, plateBottom));
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(QRect(1, 1, plate - 26, 1), QColor(255, 255, 255, 60)); // light on the plate's top
            // The plate fill covered the border row drawn by paleBand, so the top border is laid
            // again up to plate−20 and the left border added.
            p.fillRect(QRect(0, 0, plate - 20, 1), pal.border);
            p.fillRect(QRect(0, 0, 1, band), pal.border);
        }
        save(164, topLeft);
        QImage topRight = canvas(QSize(side, band), false);
        {
            QPainter p(&topRight);
            paleBand(p, topRight.rect());
            p.fillRect(QRect(side - 1, 0, 1, band), pal.border);
        }
        save(165, topRight);
        QImage topMiddle = canvas(QSize(8, band), false);
        {
            QPainter p(&topMiddle);
            paleBand(p, topMiddle.rect());
        }
        save(166, topMiddle);
        // The body fill plus 1-pixel border lines on the chosen edges.
        auto lower = [&](QSize size, bool leftLine, bool rightLine, bool bottomLine) {
            QImage img = canvas(size, false);
            QPainter p(&img);
            p.fillRect(img.rect(), body);
            if (leftLine)
                p.fillRect(QRect(0, 0, 1, size.height()), pal.border);
            if (rightLine)
                p.fillRect(QRect(size.width() - 1, 0, 1, size.height()), pal.border);
            if (bottomLine)
                p.fillRect(QRect(0, size.height() - 1, size.width(), 1), pal.border);
            return img;
        };
        // Corners are side × bottom (5×5), the bottom middle 8 wide, the middle sides 8 tall.
        save(168, lower(QSize(side, bottom), true, false, true));
        save(169, lower(QSize(side, bottom), false, true, true));
        save(170, lower(QSize(8, bottom), false, false, true));
        save(171, lower(QSize(side, 8), true, false, false));
        save(172, lower(QSize(side, 8), false, true, false));
    }

    // Program icon.
    {
        QImage img = canvas(QSize(32, 32), false);
        QPainter p(&img);
        // A 30×30 mark inset 1 in a 32×32 icon, with a white pad.
        drawMark(p, QRectF(1, 1, 30, 30), pal.titleTop, pal.accentDark, QColor(255, 255, 255));
        p.end();
        save(196, img);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // parser.process reads the arguments from app and answers --help.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("root"), QStringLiteral("The repository to write into."), QStringLiteral("path")});
    parser.process(app);
    const QString root = parser.value(QStringLiteral("root"));
    // Exit code 2 when --root is missing, before anything is written.
    if (root.isEmpty()) {
        std::fprintf(stderr, "skinart: --root is required\n");
        return 2;
    }
    bool ok = writeSkin(root + "/skins/Default", defaultPalette());
    // Each output runs before && ok, so a failure in one still lets the others be written.
    ok = writeSkin(root + "/skins/Midnight", midnightPalette()) && ok;
    ok = writeResources(root + "/resources/skin/bitmaps") && ok;
    std::printf("skinart: %s\n", ok ? "written" : "failed");
    // 0 only if both skins and every fall-back bitmap were saved, otherwise 1.
    return ok ? 0 : 1;
}
