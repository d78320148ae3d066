/*
 * These attributes stop Qt from clearing or filling the page area before its empty paint handler
 * runs.
 */
#include "controls/MDIClientWnd.h"

CMDIClientWnd::CMDIClientWnd(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageArea"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void CMDIClientWnd::paintEvent(QPaintEvent *)
{
    // Validated without painting.
}
