// A drawable element of a skin: layers of images by drawing state, text
// slots and per-state image lists. Windows get elements from the
// SkinManager by SkinElementId and never read skin.xml themselves.
#pragma once

#include "skin/SkinImageList.h"
#include "skin/SkinTypes.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

class QPainter;
class SkinImage;
class SkinImageListImage;

struct SkinFont
{
    QString name;
    QColor colour = Qt::black;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    quint8 size = 0; // pixel height; 0 keeps the default GUI font's
    QFont font;
};

struct SkinLayer
{
    quint8 state = 0;
    quint8 align = 0;   // icon layers: SkinAlign bits
    bool clip = false;  // bg layers: leave a grid's centre unpainted
    QPoint offset;      // icon layers: moved by this after alignment
    const SkinImage *image = nullptr;
    quint8 kind = SkinLayerBg;
};

struct SkinTextSlot
{
    const SkinFont *font = nullptr; // none: default GUI font, painter's pen
    QPoint offset;
};

// The font skinned text uses when a slot names none.
QFont SkinDefaultGuiFont();

class SkinElement final
{
public:
    // DrawText flag: elide the text at the right end when it does not fit.
    static constexpr int TextEndEllipsis = 0x40000000;

    explicit SkinElement(QSize size = {}) : m_size(size) {}
    Q_DISABLE_COPY_MOVE(SkinElement)

    // Draws every layer of this state, in layer order; true when at least
    // one layer belongs to the state (callers fall back to a lower state).
    bool Draw(QPainter &painter, const QRect &rect, int state) const;
    // Draws text with text slot `slot` (0-3): the rectangle's left and top
    // move by the slot's offset, the background stays; a slot with a font
    // uses it and its colour, an empty slot the default GUI font and the
    // painter's pen. `flags` are Qt alignment and text flags, plus
    // TextEndEllipsis. The painter's font and pen are restored afterwards.
    bool DrawText(QPainter &painter, const QString &text, const QRect &rect, int flags, int slot) const;
    // Applies AdjustRect of the image of every layer of this kind (callers
    // use SkinLayerBg): a client rectangle becomes the area inside the frame.
    void AdjustRect(int kind, QRect &rect) const;
    // The frame widths of the bg layers as positive margins (AdjustRect on
    // an empty rectangle, signs turned).
    QMargins BgMargins() const;
    // A new image list of the "item" entry for this state; empty when none.
    SkinImageList CreateItemImageList(int state) const;
    bool HasItemImageList(int state) const;
    // Tiled brush of the first bg layer's image; Qt::NoBrush when none.
    QBrush CreateBackgroundBrush() const;
    // The "size" of skin.xml; 0 or less means: keep the window's own extent.
    QSize GetSize() const { return m_size; }
    void GetSize(int &width, int &height) const
    {
        width = m_size.width();
        height = m_size.height();
    }
    // The font of text slot 0, or the default GUI font.
    QFont GetFont() const;
    QColor GetTextColour(int slot = 0) const;
    // A copy of a layer's image pixels; null for a position outside the
    // layers or an image with none.
    QImage CreateLayerBitmap(int position) const;
    // True when some layer belongs to this state.
    bool HasState(int state) const;

    const std::vector<SkinLayer> &Layers() const { return m_layers; }
    const SkinTextSlot &TextSlot(int slot) const;

    // Building, for the loader.
    void AddLayer(const SkinLayer &layer) { m_layers.push_back(layer); }
    void SetItemImage(int state, const SkinImageListImage *image);
    void SetTextSlot(int slot, const SkinTextSlot &textSlot);

private:
    QSize m_size;
    std::vector<SkinLayer> m_layers;
    std::array<SkinTextSlot, 4> m_text{};
    std::array<const SkinImageListImage *, 4> m_items{};
};
