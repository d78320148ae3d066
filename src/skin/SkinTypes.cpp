/*
 * Maps element ids to their skin.xml object names and back through one table. Position i holds the
 * name of id i, so inserting or reordering a name shifts every id after it.
 */
#include "skin/SkinTypes.h"

#include <array>

namespace {

// There are 41 names, in SkinElementId order; the array size comes from SkinElementCount.
constexpr std::array<const char16_t *, SkinElementCount> kNames = {
    u"mainframe",   u"dlgframe",     u"userLogin",    u"listframe",  u"displayframe", u"pageAdress",
    u"listHide",    u"gameClass",    u"gameItem",     u"maintoolbar", u"navigator",   u"closePage",
    u"btnHomePage", u"btnUser",      u"btnPay",       u"btnServe",   u"tabCtrl",      u"scrollLeft",
    u"scrollRight", u"tabLine",      u"btnSplitShow", u"btnSplitHide", u"mainBg",     u"button",
    u"dlgclose",    u"btnLogin",     u"preview",      u"urlEditBorder", u"maxTabLine", u"cbbNormal",
    u"cbbMax",      u"BossKeyBtn",   u"BossKeyBG",    u"BossKeyBGMax", u"qbResert",   u"qbEdit",
    u"qbBg",        u"qbFrame",      u"qbHighLight",  u"qbTextNormal", u"qbLockLight",
};

} // namespace

QString SkinElementName(SkinElementId id)
{
    const int i = int(id);
    if (i < 0 || i >= SkinElementCount)
        return {};
    return QString::fromUtf16(kNames[size_t(i)]);
}

int FindSkinElementId(QStringView name)
{
    // This is a linear, case-sensitive scan. The position found is returned as the id's integer
    // value.
    for (int i = 0; i < SkinElementCount; ++i)
        if (name == QStringView(kNames[size_t(i)]))
            return i;
    return -1;
}
