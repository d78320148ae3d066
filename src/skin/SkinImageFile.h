// Reading the images a skin folder names, with the limits that keep a
// hostile skin from taking the process's memory.
#pragma once

#include <QImage>
#include <QString>

// Largest skin image accepted, per side and in pixels (64 MB of pixels).
constexpr int MaxSkinImageSide = 8192;
constexpr qint64 MaxSkinImagePixels = qint64(16) * 1024 * 1024;

// True when a rectangle of this size may be allocated as a skin image.
bool SkinImageSizeAllowed(qint64 width, qint64 height);

// The image as Format_ARGB32; null when the path is not a regular file, the
// image does not decode or is larger than the limits.
QImage ReadSkinImageFile(const QString &path);
