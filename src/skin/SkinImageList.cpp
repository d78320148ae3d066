/*
 * Each image is kept as its own premultiplied QImage of the list's image size. Images are cut from
 * strips or scaled when they are added, so drawing needs no conversion. Index checks make Replace,
 * Image and Draw do nothing for positions outside the list.
 */
#include "skin/SkinImageList.h"

#include <QPainter>

int SkinImageList::AddStrip(const QImage &strip)
{
    if (isNull() || strip.isNull())
        return 0;
    // Only whole images are cut. For example, a 50-wide strip with 16-wide images adds 3 and drops
    // 2 columns. The isNull check above keeps the width from being zero.
    const int n = strip.width() / m_size.width();
    const QImage src = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < n; ++i) {
        // copy() pads a short strip with transparent pixels.
        m_images.push_back(src.copy(QRect(i * m_size.width(), 0, m_size.width(), m_size.height())));
    }
    return n;
}

void SkinImageList::Add(const QImage &image)
{
    if (isNull())
        return;
    QImage cell = image.size() == m_size ? image : image.scaled(m_size);
    m_images.push_back(cell.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

bool SkinImageList::Replace(int index, const QImage &image)
{
    if (index < 0 || index >= Count())
        return false;
    QImage cell = image.size() == m_size ? image : image.scaled(m_size);
    m_images[size_t(index)] = cell.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

QImage SkinImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_images[size_t(index)];
}

bool SkinImageList::Draw(QPainter &painter, int index, QPoint topLeft) const
{
    if (index < 0 || index >= Count())
        return false;
    painter.drawImage(topLeft, m_images[size_t(index)]);
    return true;
}
