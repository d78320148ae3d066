/*
 * Cuts drawing pieces from one shared SkinBitmap. A grid image splits its source into a 3x3 grid
 * along the inner rectangle and stretches each cell. A static image stretches its whole source,
 * and an image-list image cuts its source into equal cells for a SkinImageList. Every draw goes
 * through BlitCell, which drops empty cells and sources outside the bitmap and scales the
 * painter's opacity by the constant alpha. Copies go through CopyRect, which limits size by
 * SkinImageSizeAllowed and the bitmap's size. Edge arithmetic uses SkinAddClamped so skin numbers
 * of any size cannot overflow an int.
 */
#include "skin/SkinImage.h"

#include "skin/SkinBitmap.h"
#include "skin/SkinImageFile.h"

#include <QPainter>

#include <climits>

// The sum is taken in 64 bits and then clamped to the int range, so INT_MAX + 10 gives INT_MAX
// instead of wrapping to a negative value.
int SkinAddClamped(qint64 a, qint64 b)
{
    const qint64 v = a + b;
    return int(qBound(qint64(INT_MIN), v, qint64(INT_MAX)));
}

namespace {

void adjustClamped(QRect &rect, qint64 dl, qint64 dt, qint64 dr, qint64 db)
{
    // QRect keeps inclusive right and bottom; moving them by a delta moves
    // the exclusive edges by the same delta.
    const int l = SkinAddClamped(rect.left(), dl);
    const int t = SkinAddClamped(rect.top(), dt);
    const int r = SkinAddClamped(rect.right(), dr);
    const int b = SkinAddClamped(rect.bottom(), db);
    rect.setCoords(l, t, r, b);
}

} // namespace

SkinImage::SkinImage(Kind kind, const QString &name, const SkinRect &source, const SkinBitmap *bitmap)
    : m_kind(kind), m_name(name), m_source(source), m_bitmap(bitmap)
{
}

void SkinImage::SetAlphaMode(quint8 alpha)
{
    // Alpha mode drops any key colour, so KeyColour reports an invalid colour again.
    m_alphaMode = true;
    m_alpha = alpha;
    m_key = QColor();
}

void SkinImage::SetColourKeyMode(const QColor &key)
{
    m_alphaMode = false;
    // Keyed images draw with no constant alpha, because BlitCell scales opacity only in alpha
    // mode.
    m_alpha = 255;
    m_key = key;
}

bool SkinImage::BlitCell(QPainter &painter, const SkinRect &dest, const SkinRect &source) const
{
    if (!m_bitmap || m_bitmap->current.isNull())
        return false;
    // The differences are taken in 64 bits so extreme edges cannot overflow. A reversed or
    // zero-width source or destination draws nothing.
    if (qint64(source.right) - source.left <= 0 || qint64(source.bottom) - source.top <= 0)
        return false;
    if (qint64(dest.right) - dest.left <= 0 || qint64(dest.bottom) - dest.top <= 0)
        return false;
    const QImage &bmp = m_bitmap->current;
    // Source edges are exclusive, so right may equal the bitmap's width. A source reaching past
    // any bitmap edge skips the whole cell instead of being clipped.
    if (source.left < 0 || source.top < 0 || source.right > bmp.width() || source.bottom > bmp.height())
        return false;
    const qreal oldOpacity = painter.opacity();
    // The constant alpha scales the painter's current opacity. For example, alpha 128 at opacity
    // 1.0 draws at about 0.5, and the old opacity comes back right after drawing.
    if (m_alphaMode && m_alpha != 255)
        painter.setOpacity(oldOpacity * m_alpha / 255.0);
    painter.drawImage(QRectF(dest.left, dest.top, qreal(dest.right) - dest.left, qreal(dest.bottom) - dest.top),
                      bmp, QRectF(source.left, source.top, source.width(), source.height()));
    painter.setOpacity(oldOpacity);
    return true;
}

QImage SkinImage::CopyRect(const SkinRect &rect) const
{
    if (!m_bitmap || m_bitmap->current.isNull())
        return {};
    // Width and height are computed in 64 bits, so even coordinates at opposite ends of the int
    // range give a correct size, which is then refused.
    const qint64 w = qint64(rect.right) - rect.left, h = qint64(rect.bottom) - rect.top;
    // A copy larger than the bitmap would hold nothing but empty pixels;
    // refusing it bounds what a skin can make the process allocate.
    const QImage &bmp = m_bitmap->current;
    if (!SkinImageSizeAllowed(w, h) || w > bmp.width() || h > bmp.height())
        return {};
    // Pixels outside the bitmap come out transparent, as a copy into a
    // fresh section leaves them.
    return m_bitmap->current.copy(QRect(rect.left, rect.top, int(w), int(h)));
}

// --- grid -------------------------------------------------------------------

SkinGridImage::SkinGridImage(const QString &name, const SkinRect &source, const SkinRect &inner,
                             const SkinBitmap *bitmap)
    : SkinImage(Kind::Grid, name, source, bitmap), m_inner(inner)
{
}

bool SkinGridImage::Draw(QPainter &painter, const QRect &destRect, bool skipCentre) const
{
    const SkinRect d = SkinRect::fromQRect(destRect);
    const SkinRect &s = m_source;
    // Source columns and rows: before, inside and after the inner rectangle.
    const int sx[4] = {s.left, m_inner.left, m_inner.right, s.right};
    const int sy[4] = {s.top, m_inner.top, m_inner.bottom, s.bottom};
    // The outer cells keep their source size, anchored to the destination's
    // edges; the middle takes what lies between.
    const int dx[4] = {d.left, SkinAddClamped(d.left, qint64(sx[1]) - sx[0]),
                       SkinAddClamped(d.right, -(qint64(sx[3]) - sx[2])), d.right};
    // A worked example on x: source left 0, inner 10 to 20, source right 30, destination 100 to
    // 200 give dx of 100, 110, 190 and 200. The two 10-pixel borders keep their width and the
    // 10-pixel middle stretches to 80.
    const int dy[4] = {d.top, SkinAddClamped(d.top, qint64(sy[1]) - sy[0]),
                       SkinAddClamped(d.bottom, -(qint64(sy[3]) - sy[2])), d.bottom};
    // The nine cells are drawn row by row. When the destination is narrower than both borders
    // together, the middle cells get a negative width and BlitCell drops them.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (skipCentre && row == 1 && col == 1)
                continue;
            BlitCell(painter, SkinRect{dx[col], dy[row], dx[col + 1], dy[row + 1]},
                     SkinRect{sx[col], sy[row], sx[col + 1], sy[row + 1]});
        }
    }
    // The result is true even when cells were dropped or the bitmap is missing.
    return true;
}

void SkinGridImage::AdjustRect(QRect &rect, int) const
{
    // Each edge moves by the frame width on its side. For example, source 0 to 30 with inner 10 to
    // 20 shrinks a rectangle by 10 on the left and right, and top and bottom work the same way.
    adjustClamped(rect, qint64(m_inner.left) - m_source.left, qint64(m_inner.top) - m_source.top,
                  qint64(m_inner.right) - m_source.right, qint64(m_inner.bottom) - m_source.bottom);
}

QBrush SkinGridImage::CreatePatternBrush() const
{
    // The brush tiles the inner rectangle, the part a grid stretches. A copy that CopyRect refuses
    // gives Qt::NoBrush.
    const QImage tile = CopyRect(m_inner);
    if (tile.isNull())
        return {};
    return QBrush(tile);
}

QImage SkinGridImage::CreateBitmap() const
{
    // The copy is the whole source, borders included.
    return CopyRect(m_source);
}

// --- static -----------------------------------------------------------------

SkinStaticImage::SkinStaticImage(const QString &name, const SkinRect &source, const SkinBitmap *bitmap)
    : SkinImage(Kind::Static, name, source, bitmap)
{
}

bool SkinStaticImage::Draw(QPainter &painter, const QRect &dest, bool) const
{
    // The whole source is stretched onto the destination.
    return BlitCell(painter, SkinRect::fromQRect(dest), m_source);
}

void SkinStaticImage::AdjustRect(QRect &rect, int) const
{
    // Only the right edge moves, left by the source width. For example, a 16-pixel-wide source
    // turns a right edge of 99 into 83.
    adjustClamped(rect, 0, 0, -(qint64(m_source.right) - m_source.left), 0);
}

QImage SkinStaticImage::CreateBitmap() const
{
    return CopyRect(m_source);
}

// --- imagelist --------------------------------------------------------------

SkinImageListImage::SkinImageListImage(const QString &name, const SkinRect &source, int count,
                                       const SkinBitmap *bitmap)
    : SkinImage(Kind::ImageList, name, source, bitmap), m_count(count)
{
}

bool SkinImageListImage::Draw(QPainter &, const QRect &, bool) const
{
    return true;
}

void SkinImageListImage::AdjustRect(QRect &, int) const {}

SkinImageList SkinImageListImage::CreateImageList() const
{
    // A count of 0 would divide by zero; a negative one has no meaning.
    if (m_count <= 0)
        return {};
    // Integer division drops any remainder. For example, a 100-wide source with count 3 gives
    // 33-wide images, and AddStrip then cuts three of them from the 100-wide strip.
    const int w = m_source.width() / m_count;
    const int h = m_source.height();
    if (w <= 0 || h <= 0)
        return {};
    // CopyRect refuses a source larger than the bitmap or the skin image limits, and then no list
    // is made.
    const QImage strip = CopyRect(m_source);
    if (strip.isNull())
        return {};
    SkinImageList list(QSize(w, h));
    list.AddStrip(strip);
    return list;
}
