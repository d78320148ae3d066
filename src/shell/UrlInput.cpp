/*
 * Wraps a frameless QLineEdit in a skinned frame. When a skin element is set, it paints the
 * background and gives the edit its inset rectangle; otherwise a white box with a one-pixel border
 * is drawn and the edit sits one pixel inside it. Enter emits AddressEntered with the edit's text.
 */
#include "shell/UrlInput.h"

#include "skin/SkinElementDraw.h"

#include <QPainter>

CUrlInput::CUrlInput(QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_edit->setObjectName(QStringLiteral("urlEdit"));
    m_edit->setFrame(false);
    m_edit->setAccessibleName(QStringLiteral("地址"));
    // Long addresses are legitimate (games carry state in queries) but a
    // pasted novel is not an address.
    m_edit->setMaxLength(65536);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { emit AddressEntered(m_edit->text()); });
}

void CUrlInput::SetElement(const SkinElement *element)
{
    m_element = element;
    // resizeEvent is called directly so the edit takes the new element's insets at once.
    resizeEvent(nullptr);
    update();
}

int CUrlInput::PreferredHeight() const
{
    const int h = ElementSize(m_element).height();
    return h > 0 ? h : DefaultHeight;
}

void CUrlInput::SetAddress(const QString &address)
{
    // Unchanged text is left alone, which keeps the player's cursor and selection; new text shows
    // from its start.
    if (m_edit->text() != address) {
        m_edit->setText(address);
        m_edit->setCursorPosition(0);
    }
}

void CUrlInput::resizeEvent(QResizeEvent *)
{
    QRect r = rect();
    r = m_element ? ElementAdjustRect(m_element, r) : r.adjusted(1, 1, -1, -1);
    m_edit->setGeometry(r);
}

void CUrlInput::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (DrawElement(m_element, p, rect(), 0))
        return;
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(3, 176, 228));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
