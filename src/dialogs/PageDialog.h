// A web page's own question (alert, confirm, prompt, or whether to leave the
// page) in the skin's dialog look, titled after the page. It is a child
// widget, not a window: it lives inside the page's view and so goes (and
// comes back) with its tab. Placing it, waiting for it and handing the
// answer to the page is the browser's dialog host's part.
#pragma once

#include "dialogs/SkinDialog.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;

class CPageDialog final : public CSkinDialog
{
    Q_OBJECT
public:
    enum class Kind { Alert, Confirm, Prompt, Leave };
    // Control identifiers, as the other dialogs number theirs.
    enum ControlId : int { IDC_OK = 1, IDC_CANCEL = 2, IDC_MESSAGE = 1001, IDC_TEXT = 1002, IDC_CLOSE = 1009 };

    struct Request
    {
        Kind kind = Kind::Alert;
        QString caption;
        // Shown as plain text: a page's markup is never rendered.
        QString message;
        // The prompt's starting text.
        QString defaultText;
    };
    struct Answer
    {
        // OK (or "离开此页"); false for Cancel, Escape, the close button and
        // a question that ended because its page went.
        bool accepted = false;
        // The prompt's text when accepted, else empty.
        QString text;
    };

    CPageDialog(QWidget *parent, const Request &request);
    Q_DISABLE_COPY_MOVE(CPageDialog)

    Kind DialogKind() const { return m_kind; }
    QString Message() const;
    QWidget *Control(int id) const;
    // The prompt's text field; null for the other kinds.
    QLineEdit *TextField() const { return m_text; }
    // What the page gets, read once the dialog ended.
    Answer GetAnswer() const;
    // Where the keyboard belongs while the dialog is open.
    QWidget *FirstFocus() const;

    // The leave question's text, in place of the engine's English one.
    static QString LeaveText();
    static QSize TemplateSize();

    // Answers in place of the player (tests, automated runs): gets the
    // question, returns the answer; nothing is shown.
    using Answerer = std::function<Answer(const Request &request)>;
    // Installs the answerer (an empty one shows dialogs again); returns the
    // one it replaces.
    static Answerer SetAnswerer(Answerer answerer);
    // The answerer's answer, or nothing when dialogs are to be shown.
    static std::optional<Answer> AnswerInPlace(const Request &request);

protected:
    void LayOut() override;

private:
    // The message's height at the current width, bounded so a page's long
    // text scrolls instead of growing the dialog past its page.
    int MessageHeight() const;

    Kind m_kind;
    QLabel *m_icon = nullptr;
    QScrollArea *m_messageArea = nullptr;
    QLabel *m_message = nullptr;
    QLineEdit *m_text = nullptr;
    CButtonEx *m_okButton = nullptr;
    CButtonEx *m_cancelButton = nullptr;
    CButtonEx *m_closeButton = nullptr;
};
