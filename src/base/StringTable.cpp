/*
 * Resolves a string id by asking the portal configuration first and falling back to a fixed table
 * of UTF-8 texts. Ids in the portal path table give addresses, and other ids give texts. An id
 * found in neither place gives an empty string.
 */
#include "base/StringTable.h"

#include "base/PortalConfig.h"

namespace {

struct Entry
{
    int id;
    const char *utf8;
};

constexpr Entry kTexts[] = {
    {100, "OLE 初始化失败。请确保 OLE 库是正确的版本。"},
    {102, "登陆失败，可能用户名或密码错误"},
    {128, "Kelmo游戏大厅 - 让人们得到快乐"},
    {129, "\n窗口\n游戏\n\n\nHalvo.Document\nHalvo.Document"},
    {150, "home_%1"},
    {196, "Kelmo游戏大厅"},
    {203, "已经为您准备好Kelmo游戏大厅更新，是否现在立即安装？"},
    {205, "此操作将会注销游戏大厅当前帐号,确认退出？"},
    {32781, "Kelmo网"},
    {32782, "用户中心"},
    {32783, "支付中心"},
    {32784, "客服中心"},
    {32785, "意见建议"},
    {32788, "Kelmo游戏大厅"},
    {57344, "Kelmo游戏大厅"},
};

} // namespace

QString LoadKelmoString(int id)
{
    const QString address = PortalConfig::Instance().Address(id);
    if (!address.isEmpty())
        return address;
    for (const auto &e : kTexts) {
        if (e.id == id)
            return QString::fromUtf8(e.utf8);
    }
    return {};
}
