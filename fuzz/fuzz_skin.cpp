// Fuzzes the skin loader with whatever a skin folder's skin.xml may hold:
// the input becomes skin.xml beside a small bitmap, the folder is listed and
// loaded, and every element is drawn, measured and tinted the way windows
// use them. Nothing may crash, hang or allocate without bound.
#include "skin/SkinImageFile.h"
#include "skin/SkinManager.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_skin: %s\n", what);
    std::abort();
}

// A skins folder with one skin whose bitmap and overlay are 64 x 32
// pictures of a few colours; created once per process.
const QString &skinsFolder()
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        if (!dir.isValid() || !QDir(dir.path()).mkpath("Fuzz"))
            return false;
        QImage bitmap(64, 32, QImage::Format_ARGB32);
        bitmap.fill(Qt::transparent);
        QPainter p(&bitmap);
        p.fillRect(0, 0, 16, 16, QColor(3, 176, 228));
        p.fillRect(16, 0, 16, 16, QColor(255, 0, 255));
        p.fillRect(32, 0, 16, 16, QColor(128, 128, 128, 128));
        p.fillRect(0, 16, 64, 8, QColor(255, 80, 0));
        p.end();
        return bitmap.save(dir.path() + "/Fuzz/skin.png") && bitmap.save(dir.path() + "/Fuzz/icon.png");
    }();
    if (!ready)
        fail("cannot prepare the skins folder");
    static const QString path = dir.path();
    return path;
}

void exercise(const SkinManager &m)
{
    QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    const QRect rects[] = {canvas.rect(), QRect(), QRect(5, 5, 1, 1), QRect(INT_MAX - 20, INT_MAX - 20, 20, 20),
                           QRect(-30000, -30000, 60000, 60000)};
    for (int id = 0; id < SkinElementCount; ++id) {
        const SkinElement *e = m.GetElement(SkinElementId(id));
        if (!e)
            continue;
        for (int state = -1; state <= 4; ++state) {
            for (const QRect &r : rects)
                e->Draw(p, r, state);
            e->DrawText(p, QStringLiteral("老板键 Alt+X"), canvas.rect(), Qt::AlignCenter | SkinElement::TextEndEllipsis,
                        state);
            const SkinImageList list = e->CreateItemImageList(state);
            if (list.Count() > MaxSkinImageSide)
                fail("image list larger than its source");
            for (int i = 0; i < list.Count() && i < 8; ++i)
                list.Draw(p, i, QPoint(0, 0));
        }
        QRect r(0, 0, 300, 200);
        e->AdjustRect(SkinLayerBg, r);
        e->AdjustRect(SkinLayerIcon, r);
        e->BgMargins();
        e->GetFont();
        e->CreateBackgroundBrush();
        for (int i = -1; i <= int(e->Layers().size()); ++i)
            e->CreateLayerBitmap(i);
    }
}

} // namespace

// Fontconfig keeps its caches until exit, and the application object lives
// for the whole process on purpose; neither is a leak of the loader.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_skin";
    static char *argv[] = {name, nullptr};
    static const bool app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv); // lives for the process: fonts and painting need it
        return true;
    }();
    Q_UNUSED(app);

    const QString folder = skinsFolder();
    QFile xml(folder + "/Fuzz/skin.xml");
    if (!xml.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write skin.xml");
    xml.write(reinterpret_cast<const char *>(data), qint64(size));
    xml.close();

    SkinManager m;
    m.SetSkinsFolder(folder);
    if (!m.EnumerateSkins())
        fail("the skins folder cannot be listed");
    if (m.SkinCount() > 1)
        fail("one folder listed twice");
    if (m.SkinCount() == 1) {
        m.LoadSkin(0);
        exercise(m);
        m.ApplyTint(37, -20, 15);
        exercise(m);
        // A skin switch with the old elements still in use.
        m.StashCurrentSkin();
        m.LoadSkin(0);
        m.ReleaseStashedSkin();
        exercise(m);
    }
    return 0;
}
