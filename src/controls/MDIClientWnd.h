// The page area of the main frame. The pages cover it completely, so it
// paints nothing at all: no background erase, no paint.
#pragma once

#include <QWidget>

class CMDIClientWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CMDIClientWnd(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
