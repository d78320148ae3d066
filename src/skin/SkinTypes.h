// The element numbers every skinned window asks for, the drawing states, and
// the rectangle form skin.xml and the bar layout use.
#pragma once

#include <QRect>

#include <climits>
#include <QString>
#include <QStringView>

// Drawable elements of a skin, by the number windows ask for. The names are
// the "object" names of skin.xml.
enum class SkinElementId : int {
    MainFrame = 0,
    DlgFrame = 1,
    UserLogin = 2,
    ListFrame = 3,
    DisplayFrame = 4,
    PageAdress = 5,
    ListHide = 6,
    GameClass = 7,
    GameItem = 8,
    MainToolbar = 9,
    Navigator = 10,
    ClosePage = 11,
    BtnHomePage = 12,
    BtnUser = 13,
    BtnPay = 14,
    BtnServe = 15,
    TabCtrl = 16,
    ScrollLeft = 17,
    ScrollRight = 18,
    TabLine = 19,
    BtnSplitShow = 20,
    BtnSplitHide = 21,
    MainBg = 22,
    Button = 23,
    DlgClose = 24,
    BtnLogin = 25,
    Preview = 26,
    UrlEditBorder = 27,
    MaxTabLine = 28,
    CbbNormal = 29,
    CbbMax = 30,
    BossKeyBtn = 31,
    BossKeyBG = 32,
    BossKeyBGMax = 33,
    QbResert = 34,
    QbEdit = 35,
    QbBg = 36,
    QbFrame = 37,
    QbHighLight = 38,
    QbTextNormal = 39,
    QbLockLight = 40,
};

constexpr int SkinElementCount = 41;

// Name of an element id ("mainframe" for 0); empty outside 0-40.
QString SkinElementName(SkinElementId id);
// Element id of an object name (exact, case-sensitive); -1 when the name is
// not one of the table.
int FindSkinElementId(QStringView name);

// Drawing states shared by every skinned control.
enum SkinState : int {
    SkinStateNormal = 0,
    SkinStateHover = 1,
    SkinStatePressed = 2,
    SkinStateDisabled = 3,
};

// Layer kinds of a SkinElement.
enum SkinLayerKind : quint8 {
    SkinLayerIcon = 1,
    SkinLayerBg = 2,
};

// Icon alignment bits of skin.xml: bits 0-1 horizontal, bits 2-3 vertical.
enum SkinAlign : quint8 {
    SkinAlignLeft = 0,
    SkinAlignRight = 1,
    SkinAlignCentre = 2,
    SkinAlignTop = 0,
    SkinAlignBottom = 4,
    SkinAlignMiddle = 8,
};

// A rectangle as skin.xml and the bar layout write it: right and bottom are
// one past the last pixel, and the edges may cross (a margin rectangle has
// negative right and bottom).
struct SkinRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    // Skin numbers may be anything: the arithmetic saturates at the ends of
    // int instead of overflowing.
    int width() const { return clampInt(qint64(right) - left); }
    int height() const { return clampInt(qint64(bottom) - top); }
    bool isEmpty() const { return right <= left || bottom <= top; }
    QRect toQRect() const
    {
        QRect r;
        r.setCoords(left, top, clampInt(qint64(right) - 1), clampInt(qint64(bottom) - 1));
        return r;
    }
    static SkinRect fromQRect(const QRect &r)
    {
        return {r.left(), r.top(), clampInt(qint64(r.right()) + 1), clampInt(qint64(r.bottom()) + 1)};
    }
    static int clampInt(qint64 v) { return int(qBound(qint64(INT_MIN), v, qint64(INT_MAX))); }

    friend bool operator==(const SkinRect &, const SkinRect &) = default;
};
