// The about box: the program's name, version and a link to the portal's
// home page, which the frame opens as one of its pages.
#pragma once

#include "dialogs/SkinDialog.h"

class QLabel;

class CAboutDlg final : public CSkinDialog
{
    Q_OBJECT
public:
    // Control identifiers of the dialog template.
    enum ControlId : int { IDC_OK = 1, IDC_HOMELINK = 1014 };

    explicit CAboutDlg(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CAboutDlg)

    QWidget *Control(int id) const;
    CLinkStatic *HomeLink() const { return m_homeLink; }
    QString VersionText() const;
    // The GL renderer pages draw WebGL with; empty: pages have no WebGL.
    void SetPageGraphics(const QString &renderer);
    QString PageGraphicsText() const;

    // "1.0 正式版": the version the program was built as, and whether it
    // is a release or a test build.
    static QString MakeVersionText(bool testBuild);
    static QSize TemplateSize();

signals:
    // The home link was clicked; the dialog closes so the page is seen.
    // Without a receiver the desktop's browser opens the address instead.
    void OpenPageRequested(const QString &address);

protected:
    void LayOut() override;

private:
    void OnHomeLinkClicked();

    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_graphics = nullptr;
    QLabel *m_version = nullptr;
    CLinkStatic *m_homeLink = nullptr;
    CButtonEx *m_okButton = nullptr;
};
