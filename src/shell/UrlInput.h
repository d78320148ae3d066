// The address bar: one edit with the active page's address; Enter opens it.
#pragma once

#include <QLineEdit>
#include <QWidget>

class SkinElement;

class CUrlInput final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ControlId = 59397;
    static constexpr int EditId = 1000;
    static constexpr int DefaultHeight = 26;

    explicit CUrlInput(QWidget *parent);

    void SetElement(const SkinElement *element);
    // The bar's layout height: the element's positive preferred height, or
    // the built-in one.
    int PreferredHeight() const;

    QString Address() const { return m_edit->text(); }
    void SetAddress(const QString &address);
    QLineEdit *Edit() const { return m_edit; }

signals:
    // Enter in the edit (command 1): the typed text, possibly empty.
    void AddressEntered(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QLineEdit *m_edit;
    const SkinElement *m_element = nullptr;
};
