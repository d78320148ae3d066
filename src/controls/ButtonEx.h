// A push button painted from a skin element or, without one, from up to
// four state bitmaps.
#pragma once

#include "controls/SkinStateWidget.h"

#include <QColor>
#include <QImage>
#include <QString>

class SkinElement;

class CButtonEx : public CSkinStateWidget
{
    Q_OBJECT
public:
    // Which picture SetStateBitmap replaces.
    enum : int { BitmapNormal = 0, BitmapDisabled = 1, BitmapPressed = 2, BitmapHover = 4 };

    explicit CButtonEx(QWidget *parent = nullptr);

    // Stores the element (not owned; set a new one after every skin switch)
    // and takes its size, a width or height of 0 or less keeping the
    // button's own.
    void SetSkinElement(const SkinElement *element);
    const SkinElement *GetSkinElement() const { return m_element; }

    // Loads a bitmap resource as one state picture. The normal picture also
    // sizes the button and brings a grey copy as the disabled picture; a
    // later disabled picture replaces that copy. False (nothing kept) for
    // another `which` or an unknown resource.
    bool SetStateBitmap(int which, int resourceId);
    bool SetStateBitmap(int which, const QImage &bitmap);
    QImage StateBitmap(int which) const;

    void SetText(const QString &text);
    QString Text() const { return m_text; }
    // Text colour of the bitmap look (the skin look takes the element's).
    void SetTextColour(const QColor &colour);

    // The skin state drawn last: the state asked for, or the lower one the
    // element had layers for (for tests and tools).
    int LastDrawnState() const { return m_lastDrawnState; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PaintSkinned(QPainter &p);
    void PaintBitmaps(QPainter &p);

    const SkinElement *m_element = nullptr;
    QImage m_normal, m_disabled, m_pressedBitmap, m_hoverBitmap;
    QString m_text;
    QColor m_textColour = Qt::black;
    int m_lastDrawnState = -1;
};
