// The exit confirmation: asks whether to leave the hall, with a box that
// stops the question for good. The caller stores the answer in the settings.
#pragma once

#include "dialogs/SkinDialog.h"

#include <functional>

class QCheckBox;
class QLabel;

class CCloseDlg final : public CSkinDialog
{
    Q_OBJECT
public:
    // Control identifiers of the dialog template.
    enum ControlId : int { IDC_OK = 1, IDC_CANCEL = 2, IDC_DONTASK = 1007, IDC_CLOSE = 1009 };

    // The box starts as the settings' ShowCloseDlg says.
    explicit CCloseDlg(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CCloseDlg)

    void SetDontAskAgain(bool on);
    // The box's state: read back when the dialog ends with IDOK, so after
    // IDCANCEL it is the state it started with.
    bool DontAskAgain() const { return m_dontAskAgain; }

    QWidget *Control(int id) const;
    QCheckBox *DontAskBox() const { return m_dontAskBox; }

    static QSize TemplateSize();

    // Answers in place of the player (tests of the frame): gets the box's
    // starting state, may change it, returns IDOK or IDCANCEL.
    using Answerer = std::function<int(bool &dontAskAgain)>;
    // Installs the answerer (an empty one shows the dialog again); returns
    // the one it replaces.
    static Answerer SetAnswerer(Answerer answerer);
    // Asks the player (or the answerer): IDOK or IDCANCEL, and the box's
    // state as DontAskAgain gives it. Window thread only.
    static int Ask(QWidget *parent, bool &dontAskAgain);

public slots:
    void done(int result) override;

protected:
    void LayOut() override;

private:
    QLabel *m_icon = nullptr;
    QLabel *m_message = nullptr;
    QCheckBox *m_dontAskBox = nullptr;
    CButtonEx *m_okButton = nullptr;
    CButtonEx *m_cancelButton = nullptr;
    CButtonEx *m_closeButton = nullptr;
    bool m_dontAskAgain = false;
};
