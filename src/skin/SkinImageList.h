// A row of equal images drawn by index: caption buttons, toolbar buttons,
// state pictures cut from the skin.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include <vector>

class QPainter;

class SkinImageList final
{
public:
    SkinImageList() = default;
    explicit SkinImageList(QSize imageSize) : m_size(imageSize) {}

    // An image list exists once it has an image size; it may hold no image.
    bool isNull() const { return m_size.isEmpty(); }
    QSize ImageSize() const { return m_size; }
    int Count() const { return int(m_images.size()); }

    // Cuts a strip into images of the list's width, left to right, as an
    // image list does when a bitmap is added; a remainder narrower than one
    // image is dropped. Returns the number of images added.
    int AddStrip(const QImage &strip);
    // Appends one image, scaled to the image size when it differs.
    void Add(const QImage &image);
    bool Replace(int index, const QImage &image);
    QImage Image(int index) const;

    // Draws image `index` with its top-left at `topLeft`; false (nothing
    // drawn) for an index outside the list.
    bool Draw(QPainter &painter, int index, QPoint topLeft) const;

private:
    QSize m_size;
    std::vector<QImage> m_images; // premultiplied: drawn often, never changed
};
