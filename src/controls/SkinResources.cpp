/*
 * Fetches the hall's pictures from the Qt resource tree built into the program, as ARGB32 with
 * magenta made transparent when the picture has no alpha of its own. It also supplies the fixed
 * navigator toolbar layout and each command's prompt, where the string table wins over the
 * built-in text.
 */
#include "controls/SkinResources.h"

#include "base/StringTable.h"

#include <QFile>

// Outside any namespace, as Qt requires: pulls the pictures of the static
// library into whatever links it.
static void initSkinResources()
{
    Q_INIT_RESOURCE(skin);
}

QImage LoadKelmoBitmap(int id)
{
    // A function-local static is initialised once, so the resource registration runs only on the
    // first load, even if first calls race.
    static const bool initialised = (initSkinResources(), true);
    Q_UNUSED(initialised);
    const QString path = QStringLiteral(":/kelmo/res/bitmaps/%1.png").arg(id);
    if (!QFile::exists(path))
        return {};
    QImage image(path);
    if (image.isNull())
        return {};
    // Tested before the conversion, since every ARGB32 image reports an alpha channel afterwards.
    const bool keyed = !image.hasAlphaChannel();
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (keyed) {
        // The test masks off the alpha byte, so an opaque magenta pixel matches; zero is fully
        // transparent black.
        for (int y = 0; y < image.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                    line[x] = 0;
        }
    }
    return image;
}

bool LoadToolbarResource(int id, ToolbarResource &out)
{
    // The navigator toolbar: back, forward, refresh, full screen.
    if (id != BitmapId::Toolbar)
        return false;
    out.imageWidth = 19;
    out.imageHeight = 19;
    out.commands = {32801, 32802, 32804, 32772};
    return true;
}

QString ToolbarCommandPrompt(int command)
{
    const QString text = LoadKelmoString(command);
    if (!text.isEmpty())
        return text;
    switch (command) {
    case 32801: return QStringLiteral("后退\n后退到上一页");
    case 32802: return QStringLiteral("前进\n前进到下一页");
    case 32804: return QStringLiteral("刷新\n重新载入当前页");
    case 32772: return QStringLiteral("切换全屏\n全屏显示游戏大厅");
    default: return {};
    }
}
