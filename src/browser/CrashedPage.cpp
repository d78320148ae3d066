/*
 * Makes the page a tab shows after its renderer died. Html builds one self-contained HTML
 * document, with inline styles and no script, from Title, Reason and ReloadText, and escapes every
 * part taken from the address or the reason.
 */
#include "browser/CrashedPage.h"

QString CrashedPage::Title()
{
    return QStringLiteral("页面已崩溃");
}

QString CrashedPage::ReloadText()
{
    return QStringLiteral("重新载入");
}

// Only an abnormal exit shows its exit code. NormalTerminationStatus, and any status not listed,
// falls through to the general wording at the end.
QString CrashedPage::Reason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    switch (status) {
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("显示这个页面的进程被结束了，可能是内存不足。");
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("显示这个页面的进程崩溃了。");
    case QWebEnginePage::AbnormalTerminationStatus:
        return QStringLiteral("显示这个页面的进程异常退出（退出码 %1）。").arg(exitCode);
    case QWebEnginePage::NormalTerminationStatus:
        break;
    }
    return QStringLiteral("显示这个页面的进程意外退出了。");
}

QString CrashedPage::Html(const QUrl &address, QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    // The readable form goes into the text and the encoded form into the link, so a click asks for
    // the address that crashed. Both are escaped because they land in markup and in an attribute.
    const QString shown = address.toDisplayString().toHtmlEscaped();
    const QString href = QString::fromUtf8(address.toEncoded()).toHtmlEscaped();
    // Each placeholder is filled everywhere it occurs, so %1 gives both the tab title and the
    // heading.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
               "html,body{height:100%;margin:0}"
               "body{display:flex;align-items:center;justify-content:center;background:#eef1f5;"
               "font:14px 'WenQuanYi Micro Hei','Noto Sans CJK SC',sans-serif;color:#333}"
               ".box{max-width:460px;padding:28px 32px;background:#fff;border:1px solid #d5dbe3;border-radius:6px;"
               "text-align:center}"
               "h1{font-size:20px;margin:0 0 12px;color:#c0392b}"
               "p{margin:0 0 10px;line-height:1.6}"
               ".address{font-size:12px;color:#888;word-break:break-all}"
               "a.reload{display:inline-block;margin-top:10px;padding:7px 22px;background:#2d7ad6;color:#fff;"
               "border-radius:4px;text-decoration:none}"
               "a.reload:hover{background:#1f63b5}"
               "</style></head><body><div class=\"box\"><h1>%1</h1><p id=\"reason\">%2</p>"
               "<p>其他标签页不受影响。</p><p class=\"address\">%3</p>"
               "<a id=\"reload\" class=\"reload\" href=\"%4\">%5</a></div></body></html>")
        .arg(Title(), Reason(status, exitCode).toHtmlEscaped(), shown, href, ReloadText());
}
