// A text hyperlink: coloured by state, hand cursor, space-bar activation,
// and a click message to its parent, which decides what to open.
#pragma once

#include "controls/SkinStateWidget.h"

#include <QBrush>
#include <QColor>
#include <QString>

class CLinkStatic : public CSkinStateWidget
{
    Q_OBJECT
public:
    // Style bits.
    enum : int { StyleCentre = 0x01, StyleRight = 0x02, StyleUnderline = 0x10, StyleItalic = 0x80 };

    static const QColor NormalColour;  // red 0, green 0, blue 255
    static const QColor HoverColour;   // red 255, green 51, blue 0
    static const QColor PressedColour; // red 153, green 102, blue 51

    explicit CLinkStatic(QWidget *parent = nullptr);

    void SetText(const QString &text);
    QString Text() const { return m_text; }
    // Text without "http:", "https:" or "mailto:" anywhere is taken as a
    // host and gets "http://" in front.
    void SetUrl(const QString &text);
    QString Url() const { return m_url; }

    void SetLinkStyle(int bits);
    int LinkStyle() const { return m_style; }
    // A tab stop can take the keyboard focus and shows a focus frame.
    void SetTabStop(bool on);
    // Filled behind the text; none by default, so a skinned dialog shows
    // through.
    void SetBackgroundBrush(const QBrush &brush);

    QColor CurrentColour() const;
    QSize sizeHint() const override;

signals:
    void linkClicked(CLinkStatic *link);

protected:
    void OnClicked() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void UpdateLinkFont();

    QString m_text;
    QString m_url;
    int m_style = StyleUnderline;
    QBrush m_background;
};
