// The look and handling the hall's small dialogs share: no system caption,
// the skin's "dlgframe" (or the built-in frame pictures) with a painted
// caption, dragging by any point of the background, and body text that
// reads on whatever the skin paints there.
#pragma once

#include "controls/BitmapFrame.h"

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QString>

class CButtonEx;
class CLinkStatic;
class SkinElement;

class CSkinDialog : public QDialog
{
    Q_OBJECT
public:
    // Results of DoModal: Escape, the close button and closing the window
    // give IDCANCEL.
    enum Result : int { IDOK = 1, IDCANCEL = 2 };

    ~CSkinDialog() override;
    Q_DISABLE_COPY_MOVE(CSkinDialog)

    int DoModal() { return exec(); }

    // The text painted in the title band.
    QString Caption() const { return m_caption; }
    // Whether the skin's "dlgframe" paints the dialog (else the built-in
    // frame pictures do).
    bool IsSkinned() const { return m_frameElement != nullptr; }
    // The colour the body's texts are drawn in, chosen against its
    // brightness.
    QColor BodyTextColour() const { return m_bodyText; }
    // The inside of the frame, below the title band.
    QRect BodyRect() const;

public slots:
    void accept() override { done(IDOK); }
    void reject() override { done(IDCANCEL); }

protected:
    CSkinDialog(QWidget *parent, const QString &windowText);

    void SetCaption(const QString &caption);
    // A push button in the skin's "button" look, or the built-in pictures.
    CButtonEx *CreateButton(const QString &text, int id);
    // The title band's close button; a click cancels.
    CButtonEx *CreateCloseButton(int id);
    // A link whose colours read on the body.
    CLinkStatic *CreateLink(const QString &text, int id);
    // Labels and check boxes on the body take its text colour and no
    // background of their own.
    void PutOnBody(QWidget *widget);
    // Enter clicks the focused push button, or this one.
    void SetDefaultButton(CButtonEx *button) { m_defaultButton = button; }

    // Fixes the size: the template's, the element's width when it gives
    // one, and at least the height of the built-in frame pictures. Decides
    // the body text colour, so call it before PutOnBody and CreateLink.
    void FitSize(QSize templateSize);
    // Places the controls in the current size.
    virtual void LayOut() = 0;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QMargins FrameMargins() const;
    void PlaceCloseButton();
    QColor MeasureBodyTextColour() const;

    QString m_caption;
    BitmapFrame m_bitmapFrame;
    // Elements of the skin loaded when the dialog was made; null for the
    // built-in look.
    const SkinElement *m_frameElement = nullptr;
    const SkinElement *m_buttonElement = nullptr;
    const SkinElement *m_closeElement = nullptr;
    CButtonEx *m_closeButton = nullptr;
    CButtonEx *m_defaultButton = nullptr;
    QColor m_bodyText;
    // Dragging by the background when the window system cannot move us.
};
