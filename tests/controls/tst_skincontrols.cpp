// The skinned controls: state drawing and fall-backs, clicks, the caption
// and toolbar bars, the boss-key button, the bitmap frame painter.
#include "base/Messages.h"
#include "settings/AppSettings.h"
#include "controls/BitmapFrame.h"
#include "controls/BossKeyButton.h"
#include "controls/ButtonEx.h"
#include "controls/CloseBar.h"
#include "controls/FramePainter.h"
#include "controls/LinkStatic.h"
#include "controls/MDIClientWnd.h"
#include "controls/PrettyBar.h"
#include "skin/SkinManager.h"
#include "controls/SkinResources.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pure colours make every pixel check an exact comparison, with no tolerance needed.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0), kWhite(255, 255, 255);
const QColor kCyan(0, 255, 255), kGrey(128, 128, 128), kBlack(0, 0, 0);

// The format parameter lets callers ask for premultiplied images to match render(), or RGB32 to
// get a picture without alpha.
QImage solid(QSize size, const QColor &c, QImage::Format format = QImage::Format_ARGB32)
{
    QImage img(size, format);
    img.fill(c);
    return img;
}

// A strip of equal cells in the given colours.
QImage strip(QSize cell, std::initializer_list<QColor> colours)
{
    // The strip is cell width times count wide. For example, five 8 × 8 cells give 40 × 8, the
    // rect the imagelist element uses.
    QImage img(cell.width() * int(colours.size()), cell.height(), QImage::Format_ARGB32);
    int i = 0;
    for (const QColor &c : colours) {
        // A fresh painter for each cell is destroyed at the end of its pass, so all painting is
        // finished before the image is returned.
        QPainter p(&img);
        p.fillRect(QRect(QPoint(i++ * cell.width(), 0), cell), c);
    }
    return img;
}

QImage render(QWidget *w)
{
    // Unpainted pixels stay opaque black, so a widget that draws nothing renders as kBlack;
    // pageAreaPaintsNothing and the key-code-0 case depend on this.
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(kBlack);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// A skin loaded into the process-wide manager for the life of the object:
// bitmap of coloured 8 x 8 squares, red, green, blue, yellow, cyan from x 0.
class ProcessSkin
{
public:
    explicit ProcessSkin(const QByteArray &objects)
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("S"));
        // Cells sit 8 pixels apart: red at 0, green at 8, blue at 16, yellow at 24, cyan at 32.
        // These match the element rects below.
        QVERIFY(strip(QSize(8, 8), {kRed, kGreen, kBlue, kYellow, kCyan}).save(m_dir.path() + "/S/skin.png"));
        // The caller's objects are spliced inside the objects element. Font f is green, so any
        // text drawn with it is told apart from the backgrounds.
        const QByteArray xml = R"(<skin name="S" image="skin.png" imageicon="none.png"><elements>
            <element type="static" name="red" rect="0,0,8,8"/>
            <element type="static" name="green" rect="8,0,16,8"/>
            <element type="static" name="blue" rect="16,0,24,8"/>
            <element type="static" name="yellow" rect="24,0,32,8"/>
            <element type="imagelist" name="list" count="5" rect="0,0,40,8"/>
            </elements><fonts><font name="f" color="#00FF00"/></fonts><objects>)" + objects + "</objects></skin>";
        QFile f(m_dir.path() + "/S/skin.xml");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();
        // The manager is process-wide. It is pointed at this directory, the skins are enumerated,
        // and skin S is found and loaded, in that order.
        SkinManager *m = GetSkinManager();
        m->SetSkinsFolder(m_dir.path());
        QVERIFY(m->EnumerateSkins());
        QVERIFY(m->LoadSkin(m->FindSkin("S")));
    }
    // Each ProcessSkin tears the manager down on destruction, and cleanup does it again after
    // every test.
    ~ProcessSkin() { DestroySkinManager(); }
    // The lookup goes through the current manager. With two ProcessSkin objects alive, it answers
    // from whichever skin was loaded last.
    const SkinElement *element(SkinElementId id) const { return GetSkinManager()->GetElement(id); }

private:
    QTemporaryDir m_dir;
};

// Counts WM_LINK_CLICKED messages reaching it.
class MessageSink : public QWidget
{
public:
    int linkClicks = 0;
    // This keeps the wParam of the last link message; the link test expects it to be the link
    // widget's own address.
    qintptr lastLink = 0;

protected:
    bool event(QEvent *e) override
    {
        // Link messages are consumed here and never reach QWidget::event.
        if (KelmoEvent::Is(e, WM_LINK_CLICKED)) {
            ++linkClicks;
            lastLink = static_cast<KelmoEvent *>(e)->wParam();
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

class TestSkinControls : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so one test's skin never lingers into the next.
    void cleanup() { DestroySkinManager(); }

    void skinnedButtonFallsBackToLowerState_data();
    void skinnedButtonFallsBackToLowerState();
    void skinnedButtonTakesElementSize();
    void bitmapButtonPicksPictureByState_data();
    void bitmapButtonPicksPictureByState();
    void stateBitmapsAndGreyCopy();
    void buttonClicksOnReleaseInside();
    void hiddenWhilePressedNeverClicks();
    void linkUrls_data();
    void linkUrls();
    void linkClicksWhereverReleasedAndBySpace();
    void linkColoursFollowState();
    void captionBarInsertsMenuButton();
    void captionBarPicturesByStateAndSize();
    void captionBarActsOnRelease();
    void captionBarBackgroundFollowsFullScreen();
    void toolbarItemsAndTooltips();
    void toolbarClicksAndCommandStates();
    void toolbarBindsElementAndLaysOut();
    void bossKeyLabels_data();
    void bossKeyLabels();
    void bossKeyLayoutAndClick();
    void bitmapFrameHeightAndDrawing();
    void pageAreaPaintsNothing();
    void builtInBitmapsExist();
    void unskinnedFrameDrawsItsBitmapsAndALegibleTitle();
};

void TestSkinControls::skinnedButtonFallsBackToLowerState_data()
{
    QTest::addColumn<QByteArray>("layers");
    QTest::addColumn<int>("state"); // 1 hover, 2 pressed, 3 disabled
    QTest::addColumn<int>("drawn");
    QTest::addColumn<QColor>("colour");
    const QByteArray onlyNormal = "<bg>red</bg>";
    // Layer state n maps to colour n: 0 red, 1 green, 2 blue, 3 yellow.
    const QByteArray all = "<bg>red</bg><bg state=\"1\">green</bg><bg state=\"2\">blue</bg><bg state=\"3\">yellow</bg>";
    const QByteArray noPressed = "<bg>red</bg><bg state=\"1\">green</bg>";
    QTest::newRow("only normal, hover") << onlyNormal << 1 << 0 << kRed;
    QTest::newRow("only normal, pressed") << onlyNormal << 2 << 0 << kRed;
    QTest::newRow("only normal, disabled") << onlyNormal << 3 << 0 << kRed;
    QTest::newRow("all, hover") << all << 1 << 1 << kGreen;
    QTest::newRow("all, pressed") << all << 2 << 2 << kBlue;
    QTest::newRow("all, disabled") << all << 3 << 3 << kYellow;
    // A missing pressed or disabled layer falls back to the hover layer. With only a normal layer,
    // every state draws layer 0.
    QTest::newRow("no pressed layer, pressed draws hover") << noPressed << 2 << 1 << kGreen;
    QTest::newRow("no disabled layer, disabled draws hover") << noPressed << 3 << 1 << kGreen;
}

void TestSkinControls::skinnedButtonFallsBackToLowerState()
{
    QFETCH(QByteArray, layers);
    QFETCH(int, state);
    QFETCH(int, drawn);
    QFETCH(QColor, colour);
    ProcessSkin skin("<object name=\"button\">" + layers + "<text font=\"f\"/></object>");
    CButtonEx button;
    button.resize(40, 20);
    button.SetSkinElement(skin.element(SkinElementId::Button));
    button.SetHover(state == 1);
    button.SetPressed(state == 2);
    // Exactly one of the three states is set per row; state 0 never occurs in these rows.
    button.setEnabled(state != 3);
    const QImage img = render(&button);
    QCOMPARE(button.LastDrawnState(), drawn);
    QCOMPARE(img.pixelColor(1, 1), colour);
    // Disabled wins over hover and pressed.
    button.SetHover(true);
    button.SetPressed(true);
    // Only the disabled row can check the winner, since the other rows leave the button enabled.
    if (state == 3)
        QCOMPARE(button.DrawState(), int(SkinStateDisabled));
}

void TestSkinControls::skinnedButtonTakesElementSize()
{
    // A positive size part replaces that dimension: "90,0" sets the width and keeps the height of
    // 20. "0,-4" has no positive part, so 33 × 17 stays.
    ProcessSkin skin(R"(<object name="button" size="90,0"><bg>red</bg></object>
                        <object name="dlgclose" size="0,-4"><bg>red</bg></object>)");
    CButtonEx button;
    button.resize(40, 20);
    button.SetSkinElement(skin.element(SkinElementId::Button));
    QCOMPARE(button.size(), QSize(90, 20));
    CButtonEx close;
    close.resize(33, 17);
    close.SetSkinElement(skin.element(SkinElementId::DlgClose));
    QCOMPARE(close.size(), QSize(33, 17));
    // The erase background is the skin's mainBg when it has one.
    ProcessSkin withBg(R"(<object name="mainBg"><bg>yellow</bg></object><object name="button"><bg state="1">red</bg></object>)");
    CButtonEx onBg;
    onBg.resize(20, 10);
    onBg.SetSkinElement(GetSkinManager()->GetElement(SkinElementId::Button));
    QCOMPARE(render(&onBg).pixelColor(5, 5), kYellow); // nothing of state 0: only the background
}

void TestSkinControls::bitmapButtonPicksPictureByState_data()
{
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("withHoverBitmap");
    QTest::addColumn<QColor>("colour");
    // A missing hover picture shows the normal one. Disabled beats both hover and pressed.
    QTest::newRow("normal") << false << false << true << true << kRed;
    QTest::newRow("hover") << true << false << true << true << kGreen;
    QTest::newRow("hover without hover picture") << true << false << true << false << kRed;
    QTest::newRow("pressed") << true << true << true << true << kBlue;
    QTest::newRow("disabled while hovered and pressed") << true << true << false << true << kYellow;
}

void TestSkinControls::bitmapButtonPicksPictureByState()
{
    QFETCH(bool, hover);
    QFETCH(bool, pressed);
    QFETCH(bool, enabled);
    QFETCH(bool, withHoverBitmap);
    QFETCH(QColor, colour);
    CButtonEx button;
    QVERIFY(button.SetStateBitmap(CButtonEx::BitmapNormal, solid(QSize(30, 16), kRed)));
    QVERIFY(button.SetStateBitmap(CButtonEx::BitmapDisabled, solid(QSize(30, 16), kYellow)));
    QVERIFY(button.SetStateBitmap(CButtonEx::BitmapPressed, solid(QSize(30, 16), kBlue)));
    if (withHoverBitmap)
        QVERIFY(button.SetStateBitmap(CButtonEx::BitmapHover, solid(QSize(30, 16), kGreen)));
    button.SetHover(hover);
    button.SetPressed(pressed);
    button.setEnabled(enabled);
    QCOMPARE(render(&button).pixelColor(1, 1), colour);
}

void TestSkinControls::stateBitmapsAndGreyCopy()
{
    CButtonEx button;
    button.resize(5, 5);
    QImage normal = solid(QSize(30, 16), QColor(100, 150, 200));
    normal.setPixelColor(0, 0, QColor(255, 0, 255));
    QVERIFY(button.SetStateBitmap(CButtonEx::BitmapNormal, normal));
    // Setting the normal picture resizes the button to the picture, 30 × 16, whatever size it had
    // before.
    QCOMPARE(button.size(), QSize(30, 16));
    // The grey copy: luminance raised to 1.2 for a 32-bit picture; magenta kept.
    QCOMPARE(button.StateBitmap(CButtonEx::BitmapDisabled).pixelColor(5, 5), QColor(124, 124, 124));
    // The magenta pixel at the corner is left untouched in the grey copy.
    QCOMPARE(button.StateBitmap(CButtonEx::BitmapDisabled).pixelColor(0, 0), QColor(255, 0, 255));
    // An explicitly set disabled picture replaces the generated grey copy.
    QVERIFY(button.SetStateBitmap(CButtonEx::BitmapDisabled, solid(QSize(30, 16), kYellow)));
    QCOMPARE(button.StateBitmap(CButtonEx::BitmapDisabled).pixelColor(5, 5), kYellow);
    // Index 3 is not accepted as a state picture and is refused, like the unknown resource id
    // below.
    QVERIFY(!button.SetStateBitmap(3, solid(QSize(30, 16), kCyan)));
    QVERIFY(!button.SetStateBitmap(CButtonEx::BitmapHover, 99999)); // no such resource
    QVERIFY(button.StateBitmap(CButtonEx::BitmapHover).isNull());
}

void TestSkinControls::buttonClicksOnReleaseInside()
{
    CButtonEx button;
    button.SetControlId(1);
    button.resize(40, 20);
    button.show();
    // The command signal carries the control id set above, 1.
    QSignalSpy commands(&button, &CSkinStateWidget::commandTriggered);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(button.IsPressed());
    // A release a few pixels away, still inside, counts as a click.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(12, 10));
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(0).toInt(), 1);
    QVERIFY(!button.IsPressed());

    // Dragged off before the release: no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // x 100 lies outside the 40-pixel width.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(100, 10));
    QCOMPARE(commands.count(), 1);

    // The space bar clicks once, on release.
    button.setFocus();
    QTest::keyPress(&button, Qt::Key_Space);
    // The key press alone does nothing; only the release emits.
    QCOMPARE(commands.count(), 1);
    QTest::keyRelease(&button, Qt::Key_Space);
    QCOMPARE(commands.count(), 2);
}

void TestSkinControls::hiddenWhilePressedNeverClicks()
{
    CButtonEx button;
    button.resize(40, 20);
    button.show();
    QSignalSpy clicks(&button, &CSkinStateWidget::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // Hiding while pressed must drop the pressed state, so the release after showing again emits
    // nothing.
    button.hide();
    button.show();
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(clicks.count(), 0);
}

void TestSkinControls::linkUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("bare host") << "www.kelmo.example" << "http://www.kelmo.example";
    QTest::newRow("https kept") << "https://a.example/x" << "https://a.example/x";
    // A mailto found anywhere leaves the whole text unchanged.
    QTest::newRow("mailto anywhere") << "write to mailto:me@a.example" << "write to mailto:me@a.example";
    // The scheme check is case-sensitive, so the uppercase form is prefixed as if it had no
    // scheme.
    QTest::newRow("scheme case matters") << "HTTP://A.EXAMPLE" << "http://HTTP://A.EXAMPLE";
}

void TestSkinControls::linkUrls()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    CLinkStatic link;
    link.SetUrl(text);
    QCOMPARE(link.Url(), url);
}

void TestSkinControls::linkClicksWhereverReleasedAndBySpace()
{
    MessageSink parent;
    parent.resize(200, 100);
    // The parent owns the link and deletes it.
    auto *link = new CLinkStatic(&parent);
    link->SetText(QStringLiteral("找回密码"));
    link->setGeometry(10, 10, 80, 20);
    link->SetTabStop(true);
    parent.show();
    QSignalSpy clicked(link, &CLinkStatic::linkClicked);

    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
    // Unlike a button, the link counts a release wherever it lands once the press began on it.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(150, 80)); // far outside
    QCOMPARE(parent.linkClicks, 1);
    // The link passes its own address as the message's wParam.
    QCOMPARE(parent.lastLink, qintptr(link));
    QCOMPARE(clicked.count(), 1);

    link->setFocus();
    QTest::keyPress(link, Qt::Key_Space);
    QTest::keyPress(link, Qt::Key_Space); // a second press while down adds nothing
    QCOMPARE(parent.linkClicks, 1);
    QTest::keyRelease(link, Qt::Key_Space);
    QCOMPARE(parent.linkClicks, 2);
    QTest::keyRelease(link, Qt::Key_Space); // not pressed: nothing
    QCOMPARE(parent.linkClicks, 2);
}

void TestSkinControls::linkColoursFollowState()
{
    CLinkStatic link;
    // The expected colours are blue when idle, then orange-red on hover and brown when pressed.
    QCOMPARE(link.CurrentColour(), QColor(0, 0, 255));
    link.SetHover(true);
    QCOMPARE(link.CurrentColour(), QColor(255, 51, 0));
    link.SetPressed(true);
    QCOMPARE(link.CurrentColour(), QColor(153, 102, 51));
    QVERIFY(link.font().underline());
    // The italic style takes the underline off as well as adding italic.
    link.SetLinkStyle(CLinkStatic::StyleItalic);
    QVERIFY(!link.font().underline());
    QVERIFY(link.font().italic());
}

void TestSkinControls::captionBarInsertsMenuButton()
{
    CCloseBar bar;
    // A new bar has three buttons; the restore picture sits at index 3, right after their
    // pictures.
    QCOMPARE(bar.ButtonCount(), 3);
    QCOMPARE(bar.RestoreImage(), 3);
    // Inserting at 0 shifts the commands and picture indexes of the others up by one, and the
    // restore picture moves to index 4.
    bar.InsertButton(0, 333);
    QCOMPARE(bar.ButtonCount(), 4);
    const quint16 commands[] = {333, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(bar.Button(i).command, commands[i]);
        QCOMPARE(bar.Button(i).image, i);
    }
    QCOMPARE(bar.RestoreImage(), 4);
    // Five pictures of 10 x 8: the bar is 4 x 10 + 5 x 2 wide.
    QVERIFY(bar.LoadImageList(strip(QSize(10, 8), {kRed, kGreen, kBlue, kYellow, kCyan}), CCloseBar::ListNormal));
    // The fifth picture is the restore picture and takes no slot, so four buttons of 10 plus five
    // gaps of 2 give 50.
    QCOMPARE(bar.size(), QSize(50, 8));
    QCOMPARE(bar.ButtonRect(0), QRect(2, 0, 10, 8));
    // Button i starts at 2 + 12·i; button 3 starts at 38.
    QCOMPARE(bar.ButtonRect(3), QRect(38, 0, 10, 8));
    QCOMPARE(bar.HitTest(QPoint(1, 4)), -1);
    QCOMPARE(bar.HitTest(QPoint(2, 4)), 0);
    QCOMPARE(bar.HitTest(QPoint(47, 7)), 3);
    bar.SetButtonState(2, CCloseBar::StateDisabled);
    // A disabled button is not hit even inside its rect.
    QCOMPARE(bar.HitTest(QPoint(30, 4)), -1);
    bar.LayoutInParent(800);
    // The bar is placed 8 pixels in from the parent's right edge: 800 − 50 − 8 = 742, at y 7.
    QCOMPARE(bar.pos(), QPoint(800 - 5 * 2 - 4 * 10 - 8, 7));
}

void TestSkinControls::captionBarPicturesByStateAndSize()
{
    CCloseBar bar;
    bar.InsertButton(0, 333);
    bar.LoadImageList(strip(QSize(10, 8), {kRed, kGreen, kBlue, kYellow, kCyan}), CCloseBar::ListNormal);
    bar.LoadImageList(strip(QSize(10, 8), {kWhite, kWhite, kWhite, kWhite, kWhite}), CCloseBar::ListHover);
    bar.LoadImageList(strip(QSize(10, 8), {kGrey, kGrey, kGrey, kGrey, kGrey}), CCloseBar::ListPressed);
    // Each call renders afresh, so it always reflects the latest state change.
    auto colourOf = [&](int button) { return render(&bar).pixelColor(bar.ButtonRect(button).center()); };
    QCOMPARE(colourOf(2), kBlue);
    // Size type 2 swaps button 2's picture for the restore picture, cyan at index 4.
    bar.SetSizeType(2); // maximised: the restore picture
    QCOMPARE(colourOf(2), kCyan);
    bar.SetSizeType(0);
    bar.SetHotButton(1, CCloseBar::FlagHot);
    QCOMPARE(colourOf(1), kWhite);
    QCOMPARE(colourOf(2), kBlue);
    // With both flags set, the pressed list wins over the hover list.
    bar.SetHotButton(1, CCloseBar::FlagHot | CCloseBar::FlagPressed);
    QCOMPARE(colourOf(1), kGrey);
    bar.SetHotButton(1, 0);
    QCOMPARE(colourOf(1), kGreen);
}

void TestSkinControls::captionBarActsOnRelease()
{
    QWidget frame;
    frame.resize(300, 100);
    auto *bar = new CCloseBar(&frame);
    bar->InsertButton(0, 333);
    bar->LoadImageList(strip(QSize(10, 8), {kRed, kGreen, kBlue, kYellow, kCyan}), CCloseBar::ListNormal);
    frame.show();
    QSignalSpy commands(bar, &CCloseBar::commandTriggered);
    auto click = [&](int button, QPoint releaseAt = {}) {
        const QPoint at = bar->ButtonRect(button).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        // A press on a button marks it both pressed and hot.
        QCOMPARE(bar->Flags(), CCloseBar::FlagPressed | CCloseBar::FlagHot);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, releaseAt.isNull() ? at : releaseAt);
    };
    click(0);
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(0).toInt(), 333);
    // After the release, no button stays hot.
    QCOMPARE(bar->HotButton(), -1);

    // Pressed on one button, released on another or outside: nothing.
    click(0, bar->ButtonRect(1).center());
    click(3, QPoint(-30, 40));
    QCOMPARE(commands.count(), 1);
    QVERIFY(frame.isVisible());

    // Maximise, then restore as the frame reports its size state.
    click(2);
    QVERIFY(frame.windowState() & Qt::WindowMaximized);
    bar->SetSizeType(2);
    click(2);
    QVERIFY(!(frame.windowState() & Qt::WindowMaximized));
    click(1);
    QVERIFY(frame.windowState() & Qt::WindowMinimized);
    frame.showNormal();
    // Close is posted to the frame.
    click(3);
    QVERIFY(frame.isVisible());
    QTRY_VERIFY(!frame.isVisible());
    QCOMPARE(commands.count(), 1); // 1-3 act on the frame, they are no commands
}

void TestSkinControls::captionBarBackgroundFollowsFullScreen()
{
    ProcessSkin skin(R"(<object name="cbbNormal"><bg>red</bg></object><object name="cbbMax"><bg>blue</bg></object>
                        <object name="maintoolbar"><item>list</item><item state="1">list</item></object>)");
    CCloseBar bar;
    bar.InsertButton(0, 333);
    // Binding takes the element's image list. Five 8 × 8 pictures give 4 × 8 + 5 × 2 = 42.
    bar.BindSkinElement(skin.element(SkinElementId::MainToolbar));
    // The element's list: five 8 x 8 pictures.
    QCOMPARE(bar.size(), QSize(4 * 8 + 5 * 2, 8));
    QCOMPARE(render(&bar).pixelColor(0, 0), kRed);
    // Button 3 shows picture 3 of the list, yellow, above the red cbbNormal background.
    QCOMPARE(render(&bar).pixelColor(bar.ButtonRect(3).center()), kYellow);
    // Leaving normal mode switches the background to the cbbMax object, blue.
    bar.SetNotFullScreen(false);
    QCOMPARE(render(&bar).pixelColor(0, 0), kBlue);
    bar.SetNotFullScreen(true);
    QCOMPARE(render(&bar).pixelColor(0, 0), kRed);
}

void TestSkinControls::toolbarItemsAndTooltips()
{
    CPrettyBar bar;
    ToolbarResource resource;
    resource.imageWidth = 10;
    resource.imageHeight = 9;
    // Command 0 becomes a separator that takes no picture, so item 2 uses picture 1.
    resource.commands = {32801, 0, 32802, 32804};
    QVERIFY(bar.LoadToolBar(resource, strip(QSize(10, 9), {kRed, kGreen, kBlue})));
    bar.SetBorders(3, 1, 2, 0);
    QCOMPARE(bar.ItemCount(), 4);
    QCOMPARE(bar.Item(1).style, quint8(CPrettyBar::StyleSeparator));
    QCOMPARE(bar.Item(1).image, -1);
    QCOMPARE(bar.Item(2).image, 1);
    // Each button is the picture plus 8 by 7: 10 × 9 gives 18 × 16.
    QCOMPARE(bar.ButtonSize(), QSize(18, 16));
    QCOMPARE(bar.ItemRect(0), QRect(3, 1, 18, 16));
    // Items start at the left and top borders (3, 1). The separator is 10 wide, so item 2 starts
    // at 3 + 18 + 10 = 31.
    QCOMPARE(bar.ItemRect(1), QRect(21, 1, 10, 16));
    QCOMPARE(bar.ItemRect(2), QRect(31, 1, 18, 16));
    // The first line of the command's prompt, at most 12 characters.
    QCOMPARE(bar.Item(0).tooltip, ToolbarCommandPrompt(32801).section('\n', 0, 0).left(12));
    QVERIFY(!bar.Item(0).tooltip.isEmpty());
    QVERIFY(!bar.Item(0).tooltip.contains('\n'));
    QVERIFY(bar.Item(1).tooltip.isEmpty());
}

void TestSkinControls::toolbarClicksAndCommandStates()
{
    QWidget parent;
    auto *bar = new CPrettyBar(&parent);
    // Aggregate order: picture width, picture height, then the command list.
    ToolbarResource resource{10, 9, {32801, 32802, 32772}};
    bar->LoadToolBar(resource, strip(QSize(10, 9), {kRed, kGreen, kBlue}));
    bar->resize(200, 16);
    parent.resize(200, 50);
    parent.show();
    QSignalSpy commands(bar, &CPrettyBar::commandTriggered);
    const QPoint first = bar->ItemRect(0).center(), second = bar->ItemRect(1).center();

    QTest::mousePress(bar, Qt::LeftButton, {}, first);
    QVERIFY(bar->Item(0).state & CPrettyBar::ItemPressed);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, first);
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(0).toInt(), 32801);
    QVERIFY(!(bar->Item(0).state & CPrettyBar::ItemPressed));
    // After a full click, no item stays hot.
    QCOMPARE(bar->HotItem(), -1);

    // Released over another item: no command, and no stale highlight.
    QTest::mousePress(bar, Qt::LeftButton, {}, first);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, second);
    QCOMPARE(commands.count(), 1);
    QVERIFY(!(bar->Item(0).state & (CPrettyBar::ItemPressed | CPrettyBar::ItemHot)));

    // A disabled item is not hit and loses a pressed state.
    bar->SetCommandEnabled(32802, false);
    // A disabled item is not hit, so a click on it sends nothing.
    QCOMPARE(bar->HitTest(second), -1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, second);
    QCOMPARE(commands.count(), 1);
    bar->SetCommandEnabled(32802, true);
    QCOMPARE(bar->HitTest(second), 1);
    bar->SetCommandChecked(32772, true);
    QVERIFY(bar->Item(2).state & CPrettyBar::ItemChecked);

    // Leaving clears whatever still shows the hover picture.
    bar->SetItemState(0, CPrettyBar::ItemHot);
    bar->SetHotItem(-1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    QVERIFY(!(bar->Item(0).state & CPrettyBar::ItemHot));

    // Items past the client width are neither drawn nor hit.
    bar->resize(30, 16);
    // At 30 pixels wide, item 2 lies past the client width.
    QCOMPARE(bar->HitTest(bar->ItemRect(2).center()), -1);
}

void TestSkinControls::toolbarBindsElementAndLaysOut()
{
    ProcessSkin skin(R"(<object name="navigator"><bg>red</bg><item>list</item><item state="3">list</item></object>)");
    CPrettyBar bar;
    bar.SetBarStyle(CPrettyBar::AlignLeft);
    ToolbarResource resource{19, 19, {32801, 32802, 32804, 32772}};
    bar.LoadToolBar(resource, strip(QSize(19, 19), {kRed, kGreen, kBlue, kYellow}));
    bar.SetBorders(1, 0, 1, 0);
    bar.BindSkinElement(skin.element(SkinElementId::Navigator));
    // A static bg image: margins 0 except the right edge (its width).
    QCOMPARE(bar.Borders(), QMargins(0, 0, 8, 0));
    // No element height: borders plus the button height from the resource.
    SkinRect layout{10, 20, 500, 300};
    bar.LayoutInParent(layout);
    // Each item is 19 + 8 = 27 wide, and the right margin of 8 adds to the total; the height is 19
    // + 7 = 26 with no top or bottom border.
    QCOMPARE(bar.geometry(), QRect(10, 20, 4 * 27 + 8, 26));
    // A left-aligned bar moves the rect's left edge past itself and leaves the rest alone.
    QCOMPARE(layout, (SkinRect{10 + 4 * 27 + 8, 20, 500, 300})); // left-aligned: takes width

    CPrettyBar top;
    top.SetBarStyle(CPrettyBar::AlignTop | CPrettyBar::AlignBottom);
    top.LoadToolBar(resource, strip(QSize(19, 19), {kRed}));
    SkinRect band{0, 0, 400, 100};
    top.LayoutInParent(band);
    // A bar aligned top and bottom takes the full width and moves the band's top down by its
    // height, 26.
    QCOMPARE(top.geometry(), QRect(0, 0, 400, 26)); // full width, height from the top
    QCOMPARE(band, (SkinRect{0, 26, 400, 100}));
}

void TestSkinControls::bossKeyLabels_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QString>("label");
    QTest::newRow("Alt+X") << 88 << false << false << true << QStringLiteral("老板键 Alt+X");
    // Modifiers are always listed Ctrl, Shift, Alt, whatever order they were set in.
    QTest::newRow("all modifiers in order") << 116 << true << true << true << QStringLiteral("老板键 Ctrl+Shift+Alt+F5");
    QTest::newRow("number pad") << 101 << true << false << false << QStringLiteral("老板键 Ctrl+NUM 5");
    QTest::newRow("pad operator") << 107 << false << false << true << QStringLiteral("老板键 Alt++");
    QTest::newRow("pad decimal point is its code") << 110 << false << false << true << QStringLiteral("老板键 Alt+n");
    QTest::newRow("no modifier") << 81 << false << false << false << QStringLiteral("老板键 Q");
}

void TestSkinControls::bossKeyLabels()
{
    QFETCH(int, key);
    QFETCH(bool, ctrl);
    QFETCH(bool, shift);
    QFETCH(bool, alt);
    QFETCH(QString, label);
    ProcessSkin skin(R"(<object name="BossKeyBtn"><bg>red</bg><text font="f"/></object>)");
    BossKeyButton button;
    button.SetSkinElement(skin.element(SkinElementId::BossKeyBtn));
    HotKeySetting hotKey;
    hotKey.key = quint16(key);
    hotKey.Ctrl = ctrl;
    hotKey.Shift = shift;
    hotKey.Alt = alt;
    QVERIFY(button.UpdateBossKeyLabel(hotKey));
    QCOMPARE(button.Label(), label);
    // Only a key with a modifier takes room.
    QCOMPARE(button.LabelSize().isEmpty(), !(ctrl || shift || alt));
}

void TestSkinControls::bossKeyLayoutAndClick()
{
    QWidget frame;
    frame.resize(400, 200);
    auto *button = new BossKeyButton(&frame);
    HotKeySetting altX{88, false, true, false};
    SkinRect untouched{0, 10, 400, 200};
    button->UpdateBossKeyLabel(altX);
    button->LayoutInParent(untouched); // no element: nothing happens
    QCOMPARE(untouched, (SkinRect{0, 10, 400, 200}));

    ProcessSkin skin(R"(<object name="BossKeyBtn"><bg>red</bg><bg state="1">green</bg><text font="f"/></object>)");
    button->SetSkinElement(skin.element(SkinElementId::BossKeyBtn));
    button->UpdateBossKeyLabel(altX);
    const QSize label = button->LabelSize();
    QVERIFY(label.width() > 0 && label.height() > 0);
    SkinRect layout{0, 10, 400, 200};
    button->LayoutInParent(layout);
    // For example, a 40 × 14 label gives x = 353 and a 46 × 20 button. The layout rect's right
    // edge becomes 352, and its bottom becomes 30.
    const int x = 400 - label.width() - 7;
    QCOMPARE(button->geometry(), QRect(x, 10, label.width() + 6, label.height() + 6));
    QCOMPARE(layout, (SkinRect{x, 10, x - 1, 10 + label.height() + 6}));

    // Without a modifier: no room at all.
    button->UpdateBossKeyLabel(HotKeySetting{88, false, false, false});
    SkinRect other{5, 10, 400, 200};
    button->LayoutInParent(other);
    // With no room needed, the button collapses to zero size at the layout's top-left.
    QCOMPARE(button->geometry(), QRect(5, 10, 0, 0));

    button->UpdateBossKeyLabel(altX);
    button->LayoutInParent(layout);
    frame.show();
    QSignalSpy boss(button, &BossKeyButton::bossKeyTriggered);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(boss.count(), 1);
    QCOMPARE(boss.at(0).at(0).toInt(), 914);

    // Key code 0 paints nothing.
    button->UpdateBossKeyLabel(HotKeySetting{0, false, true, false});
    button->resize(20, 10);
    QCOMPARE(render(button).pixelColor(5, 5), kBlack);
    button->UpdateBossKeyLabel(altX);
    button->resize(20, 10);
    // With a key back and the size reset, the red background is drawn again.
    QCOMPARE(render(button).pixelColor(1, 1), kRed);
}

void TestSkinControls::bitmapFrameHeightAndDrawing()
{
    BitmapFrame frame;
    const auto piece = [](QSize size, const QColor &c) { return MakeBitmapPiece(solid(size, c)); };
    frame.pieces[BitmapFrame::TopLeft] = piece(QSize(4, 10), kRed);
    frame.pieces[BitmapFrame::TopMiddle] = piece(QSize(2, 10), kGreen);
    frame.pieces[BitmapFrame::BottomMiddle] = piece(QSize(2, 3), kBlue); // the row's only piece
    frame.pieces[BitmapFrame::MiddleRight] = piece(QSize(5, 2), kYellow);
    frame.pieces[BitmapFrame::Centre] = piece(QSize(2, 2), kCyan);
    // The height adds one height per row: the top row 10, the bottom row 3 and the middle row 2.
    QCOMPARE(BitmapFrameHeight(frame), 10 + 3 + 2);

    QImage img = solid(QSize(40, 30), kBlack, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    DrawBitmapFrame(img.rect(), p, frame);
    p.end();
    // The top-left piece covers x 0–3 and y 0–9.
    QCOMPARE(img.pixelColor(3, 9), kRed);
    QCOMPARE(img.pixelColor(4, 0), kGreen);
    QCOMPARE(img.pixelColor(39, 9), kGreen); // no top-right piece: the middle reaches the edge
    QCOMPARE(img.pixelColor(0, 27), kBlue);
    QCOMPARE(img.pixelColor(39, 29), kBlue);
    // The right side piece is 5 wide, so it starts at x 35 in a 40-wide image.
    QCOMPARE(img.pixelColor(35, 10), kYellow);
    // The centre is tiled over whatever the side and bottom pieces leave.
    QCOMPARE(img.pixelColor(34, 26), kCyan);
    QCOMPARE(img.pixelColor(0, 10), kCyan); // no middle-left piece: no room taken

    // A picture without alpha is colour keyed.
    QImage keyed = solid(QSize(3, 3), kRed, QImage::Format_RGB32);
    keyed.setPixelColor(1, 1, QColor(255, 0, 255));
    const BitmapPiece k = MakeBitmapPiece(keyed);
    QVERIFY(k.colorKey);
    QCOMPARE(k.bitmap.pixelColor(1, 1).alpha(), 0);
    QCOMPARE(k.bitmap.pixelColor(0, 0), kRed);
    // A picture with alpha is not keyed.
    QVERIFY(!MakeBitmapPiece(solid(QSize(3, 3), kRed)).colorKey);

    // The built-in frame has all nine pieces.
    const BitmapFrame builtIn = LoadBitmapFrame(BitmapId::FrameFirst);
    for (const BitmapPiece &piece : builtIn.pieces)
        QVERIFY(!piece.bitmap.isNull());
    QVERIFY(BitmapFrameHeight(builtIn) > 0);
}

void TestSkinControls::pageAreaPaintsNothing()
{
    CMDIClientWnd area;
    area.resize(30, 20);
    QCOMPARE(render(&area), solid(QSize(30, 20), kBlack, QImage::Format_ARGB32_Premultiplied));
}

void TestSkinControls::builtInBitmapsExist()
{
    const int ids[] = {137, 138, 139, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163,
                       164, 165, 166, 168, 169, 170, 171, 172, 173, 175, 176, 177, 179, 180, 181, 194, 196};
    for (int id : ids)
        QVERIFY2(!LoadKelmoBitmap(id).isNull(), qPrintable(QString::number(id)));
    // Id 1 has no built-in picture.
    QVERIFY(LoadKelmoBitmap(1).isNull());
    // Caption pictures: five per strip; toolbar: four 19 x 19.
    QCOMPARE(LoadKelmoBitmap(137).width() % 5, 0);
    QCOMPARE(LoadKelmoBitmap(173).size(), QSize(4 * 19, 19));
    // Colour-keyed pictures come out with their magenta transparent.
    const QImage frameCorner = LoadKelmoBitmap(152);
    QCOMPARE(frameCorner.format(), QImage::Format_ARGB32);
    QCOMPARE(frameCorner.pixelColor(0, 0).alpha(), 0);
}

namespace {
// WCAG relative luminance and contrast: the title must read as text does.
double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        // Each channel is linearised, and the weighted sum runs from 0 for black to 1 for white.
        // The ratio then runs from 1 to 21; for white on black, 1.05 / 0.05 = 21.
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

void TestSkinControls::unskinnedFrameDrawsItsBitmapsAndALegibleTitle()
{
    // The main frame without a "mainframe" element:
    // bitmaps 164-166 and 168-172 round the client area.
    const FramePainter &painter = FramePainter::Shared();
    QVERIFY(painter.IsComplete());
    const BitmapFrame &frame = painter.Frame();
    // The centre piece is empty, so the painter leaves the client area to the bars and pages.
    QVERIFY(frame.pieces[BitmapFrame::Centre].bitmap.isNull());
    // The pieces fit the unskinned layout: a 20-pixel band, 5-pixel sides.
    QCOMPARE(frame.pieces[BitmapFrame::TopLeft].height, 20);
    QCOMPARE(frame.pieces[BitmapFrame::TopMiddle].height, 20);
    QCOMPARE(frame.pieces[BitmapFrame::TopRight].height, 20);
    QCOMPARE(frame.pieces[BitmapFrame::MiddleLeft].width, 5);
    QCOMPARE(frame.pieces[BitmapFrame::MiddleRight].width, 5);
    // The top-left piece reaches past the title rect, so the whole title sits on one piece.
    QVERIFY(frame.pieces[BitmapFrame::TopLeft].width >= FramePainter::TitleRect.right() + 2);

    const QSize size(900, 500);
    QImage img = solid(size, kBlack, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        painter.Paint(p, img.rect(), QStringLiteral("Kelmo游戏大厅 - 让人们得到快乐"));
    }
    QImage bare = solid(size, kBlack, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&bare);
        painter.Paint(p, bare.rect(), QString());
    }
    // Behind the title: a plate dark enough for the white text.
    const QColor plate = bare.pixelColor(120, 10);
    QVERIFY2(contrast(Qt::white, plate) >= 3.0, qPrintable(plate.name()));
    int white = 0, changed = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 5; x < 200; ++x) {
            white += img.pixelColor(x, y) == kWhite ? 1 : 0;
            // Counting changed pixels as well as pure white ones checks that the title also alters
            // edge pixels; changed must exceed white.
            changed += img.pixelColor(x, y) != bare.pixelColor(x, y) ? 1 : 0;
        }
    }
    QVERIFY2(white > 100, qPrintable(QString::number(white)));
    QVERIFY(changed > white);
    // Nothing of the title beyond its rectangle.
    for (int y = 0; y < 24; ++y)
        for (int x = 201; x < 260; ++x)
            QCOMPARE(img.pixelColor(x, y), bare.pixelColor(x, y));
    // The rest of the band is pale, like the tab strip, so the caption
    // buttons' dark glyphs read on it.
    const QColor glyph = LoadKelmoBitmap(BitmapId::CaptionNormal).pixelColor(14, 10);
    QVERIFY(glyph.alpha() > 0);
    // The band sample is taken 60 pixels from the right edge.
    const QColor band = bare.pixelColor(size.width() - 60, 12);
    QVERIFY2(contrast(glyph, band) >= 3.0, qPrintable(band.name() + ' ' + glyph.name()));
    // An outline at the edges; the centre is left white for bars and pages.
    QVERIFY(luminance(bare.pixelColor(0, 250)) < 0.5);
    QVERIFY(luminance(bare.pixelColor(size.width() - 1, 250)) < 0.5);
    QVERIFY(luminance(bare.pixelColor(450, size.height() - 1)) < 0.5);
    QVERIFY(luminance(bare.pixelColor(450, 0)) < 0.5);
    // The centre stays pure white, while the pixel 2 in from the left edge, inside the side piece,
    // is not white.
    QCOMPARE(bare.pixelColor(450, 250), kWhite);
    QVERIFY(bare.pixelColor(2, 250) != kWhite);
}

QTEST_MAIN(TestSkinControls)
#include "tst_skincontrols.moc"
