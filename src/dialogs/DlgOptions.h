// The modal "系统设置" dialog: a list of pages on the left, one page shown
// at a time on the right, and OK, Cancel and Apply.
#pragma once

#include "controls/BitmapFrame.h"

#include <QDialog>

#include <array>

class CButtonEx;
class CDlgSetSkin;
class CDlgSettingBase;
class CGlobalHotKey;
class CSettingsPage;
class QListWidget;
class SkinElement;

class CDlgOptions final : public QDialog
{
    Q_OBJECT
public:
    // Results of DoModal, and the identifiers of the OK and Cancel buttons.
    enum Result : int { IDOK = 1, IDCANCEL = 2 };
    // Control identifiers of the dialog template.
    enum ControlId : int { IDC_APPLY = 1013, IDC_PAGELIST = 1019 };
    // Rows of the page list.
    enum PageRow : int { RowBasic = 0, RowSkin = 1, RowCount = 2 };

    // hotKeys: where the boss key is grabbed system-wide; null leaves the
    // grab to whoever handles BossKeyChanged. The parent (the main frame)
    // receives WM_HOTKEYS_CHANGED when the grab changes.
    explicit CDlgOptions(QWidget *parent = nullptr, CGlobalHotKey *hotKeys = nullptr);
    ~CDlgOptions() override;
    Q_DISABLE_COPY_MOVE(CDlgOptions)

    // Runs the dialog modally: IDOK or IDCANCEL. Once: closing destroys
    // the pages, so the frame makes a new dialog each time.
    int DoModal();

    // Shows the page of a row, creating it on first display.
    void SelectPage(int row);
    // A row's page; null before it was first shown and after closing.
    CSettingsPage *Page(int row) const;
    CDlgSettingBase *BasicPage() const;
    CDlgSetSkin *SkinPage() const;
    bool IsModified() const { return m_modified; }

    // The control with a template identifier (1, 2, 1013, 1019), or null.
    QWidget *Control(int id) const;
    QListWidget *PageList() const { return m_pageList; }
    CButtonEx *ApplyButton() const { return m_apply; }
    CButtonEx *CloseButton() const { return m_close; }
    // Where a page goes: its top-left corner at the list's top-right one.
    QRect PageRect() const;

    static QSize TemplateSize();

public slots:
    // OK: applies every created page when something changed, then closes.
    void accept() override;
    // Cancel, Escape and the close button: the running hall goes back to
    // the skin and tint in force, nothing is applied.
    void reject() override;
    void done(int result) override;
    void OnApply();

signals:
    // Pages were applied and setting.xml written: the frame takes the new
    // values (played games shown, closing behaviour, auto-login).
    void SettingsApplied();
    // The running hall's skin or tint changed (preview, apply or cancel).
    // Connect directly and re-bind every skin element before returning:
    // after a skin switch the previous skin's elements are freed when the
    // signal returns. Then repaint.
    void SkinPreviewChanged();
    // The full-screen key was accepted or put back: rebuild the accelerator.
    void FullScreenKeyChanged();
    // The stored boss key changed; with a hot-key object it is already
    // grabbed, without one the receiver registers it.
    void BossKeyChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CSettingsPage *CreatePage(int row);
    void SetModified(bool modified);
    void ApplyPages();
    void ClosePages(bool revert);
    void OnSkinPreviewChanged();
    void BindSkinElements();
    void LayOut();
    QMargins BodyMargins() const;
    QColor BodyTextColour() const;

    CGlobalHotKey *m_hotKeys = nullptr;

    BitmapFrame m_bitmapFrame; // the built-in look, for skins without "dlgframe"
    const SkinElement *m_frameElement = nullptr;

    QListWidget *m_pageList = nullptr;
    CButtonEx *m_ok = nullptr;
    CButtonEx *m_cancel = nullptr;
    CButtonEx *m_apply = nullptr;
    CButtonEx *m_close = nullptr;
    std::array<CSettingsPage *, RowCount> m_pages{};

    bool m_modified = false;
    bool m_closed = false;
};
