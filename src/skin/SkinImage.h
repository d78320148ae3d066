// A named piece of the skin bitmap: a nine-slice grid, a static picture or a
// row of equal images. No image keeps pixels of its own; each draws from its
// skin's SkinBitmap, so a re-tint reaches all of them.
#pragma once

#include "skin/SkinImageList.h"
#include "skin/SkinTypes.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;
struct SkinBitmap;

class SkinImage
{
public:
    enum class Kind { Grid, Static, ImageList };

    virtual ~SkinImage() = default;
    Q_DISABLE_COPY_MOVE(SkinImage)

    Kind GetKind() const { return m_kind; }
    const QString &Name() const { return m_name; }

    // Draws onto `dest`; `skipCentre` leaves a grid's centre cell unpainted.
    virtual bool Draw(QPainter &painter, const QRect &dest, bool skipCentre) const = 0;
    // Grid: moves each edge by the frame width on that side (the content
    // rectangle). Static: the right edge moves left by the source width.
    virtual void AdjustRect(QRect &rect, int align) const = 0;
    SkinRect GetSourceRect() const { return m_source; }
    // A brush tiled with the grid's inner rectangle; Qt::NoBrush otherwise.
    virtual QBrush CreatePatternBrush() const { return {}; }
    // A copy of the source rectangle (null when there is none).
    virtual QImage CreateBitmap() const { return {}; }

    // Alpha blending with a constant alpha (255 = per-pixel alpha only), or
    // colour keying. Key-coloured pixels were made transparent in the skin
    // bitmap when the skin loaded, so both modes blend from the bitmap.
    bool IsAlphaMode() const { return m_alphaMode; }
    quint8 ConstantAlpha() const { return m_alpha; }
    QColor KeyColour() const { return m_key; }
    void SetAlphaMode(quint8 alpha);
    void SetColourKeyMode(const QColor &key);

protected:
    SkinImage(Kind kind, const QString &name, const SkinRect &source, const SkinBitmap *bitmap);
    // Stretches one source cell onto one destination cell. Cells with no
    // area, or whose source does not lie inside the bitmap, draw nothing.
    bool BlitCell(QPainter &painter, const SkinRect &dest, const SkinRect &source) const;
    QImage CopyRect(const SkinRect &rect) const;

    Kind m_kind;
    QString m_name;
    SkinRect m_source;
    const SkinBitmap *m_bitmap;
    bool m_alphaMode = true;
    quint8 m_alpha = 255;
    QColor m_key; // invalid unless colour keying
};

class SkinGridImage final : public SkinImage
{
public:
    SkinGridImage(const QString &name, const SkinRect &source, const SkinRect &inner, const SkinBitmap *bitmap);
    bool Draw(QPainter &painter, const QRect &dest, bool skipCentre) const override;
    void AdjustRect(QRect &rect, int align) const override;
    QBrush CreatePatternBrush() const override;
    QImage CreateBitmap() const override;
    SkinRect InnerRect() const { return m_inner; }

private:
    SkinRect m_inner;
};

class SkinStaticImage final : public SkinImage
{
public:
    SkinStaticImage(const QString &name, const SkinRect &source, const SkinBitmap *bitmap);
    bool Draw(QPainter &painter, const QRect &dest, bool skipCentre) const override;
    void AdjustRect(QRect &rect, int align) const override;
    QImage CreateBitmap() const override;
};

class SkinImageListImage final : public SkinImage
{
public:
    SkinImageListImage(const QString &name, const SkinRect &source, int count, const SkinBitmap *bitmap);
    // Draws nothing and reports success; lists are drawn through
    // CreateImageList.
    bool Draw(QPainter &painter, const QRect &dest, bool skipCentre) const override;
    void AdjustRect(QRect &rect, int align) const override;
    int Count() const { return m_count; }
    // The source cut into images (source width / count) wide; an empty list
    // for a count of 0 or less or images of no size.
    SkinImageList CreateImageList() const;

private:
    int m_count;
};

// Adds to an int without overflowing: skin numbers may be anything.
int SkinAddClamped(qint64 a, qint64 b);
