// Texts and questions of the Update program. Its questions go through one
// function that an automated run can answer (KELMO_UPDATER_ANSWER=ok), so
// no test waits on a box nobody sees.
#pragma once

#include <QString>

class QWidget;

namespace UpdaterText {
inline QString Title() { return QStringLiteral("Kelmo游戏大厅自动更新"); }
// String 130.
inline QString CloseHalls()
{
    return QStringLiteral("请先关闭所有正在运行的Kelmo游戏大厅！之后再按\"确定\"按钮继续");
}
// String 131.
inline QString Done() { return QStringLiteral("更新已经完成，可能有些更新需要重启你的系统才会生效！"); }
// A package without a valid proof beside it, and one whose check failed.
inline QString NotSigned() { return QStringLiteral("更新包没有有效的签名，未安装任何文件。"); }
inline QString Refused(const QString &reason) { return QStringLiteral("更新失败，未更改任何文件：") + reason; }
} // namespace UpdaterText

// A message with one OK button. An automated run gets it on standard error
// instead, so a test can wait for it.
void UpdaterMessage(QWidget *parent, const QString &text);
// What a window shows without a box (a failed install's status line), told
// to an automated run on standard error.
void UpdaterReport(const QString &text);
