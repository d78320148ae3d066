#include "skin/SkinImageFile.h"

#include <QFileInfo>
#include <QImageReader>

bool SkinImageSizeAllowed(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= MaxSkinImageSide && height <= MaxSkinImageSide
        && width * height <= MaxSkinImagePixels;
}

QImage ReadSkinImageFile(const QString &path)
{
    // A folder, a pipe or a device would block or mislead the reader.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // Check the announced size before any pixel is allocated; formats that
    // cannot tell are still bounded by Qt's own allocation limit and the
    // check after decoding.
    const QSize announced = reader.size();
    if (announced.isValid() && !SkinImageSizeAllowed(announced.width(), announced.height()))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (!SkinImageSizeAllowed(image.width(), image.height()))
        return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}
