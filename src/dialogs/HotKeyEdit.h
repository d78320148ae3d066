// A field that captures one key combination as the player presses it and
// shows it as the menus write it; the settings page's hot-key fields.
#pragma once

#include "settings/AppSettings.h"

#include <QLineEdit>

class CHotKeyEdit final : public QLineEdit
{
    Q_OBJECT
public:
    // Modifier bits as the field gives them, the form the hot-key rules take.
    enum : int { FlagShift = 1, FlagCtrl = 2, FlagAlt = 4 };

    explicit CHotKeyEdit(QWidget *parent = nullptr);

    // Shows a combination; no signal. Any code is kept as given, even one
    // no key of ours produces, so a value read from the file survives
    // until the player types another.
    void SetHotKey(quint16 key, int flags);
    void SetHotKey(const HotKeySetting &key);
    // Key code 0 and no flags: "无".
    void Clear();
    quint16 KeyCode() const { return m_key; }
    int Flags() const { return m_flags; }

    // The text for a combination: "无" for none, the menus' text for a known
    // key, the bare code for one outside the key table.
    static QString DisplayText(quint16 key, int flags);

signals:
    // The player entered or cleared a combination.
    void HotKeyChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void ShowCurrent();
    void Take(quint16 key, int flags);

    quint16 m_key = 0;
    int m_flags = 0;
};
