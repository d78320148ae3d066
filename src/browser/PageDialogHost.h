// Runs a page's script dialogs over its view. The engine asks for the
// answer synchronously, so each question waits in an event loop of its own
// while the hall's window goes on (the tab strip, menus, the boss key,
// clicks into other tabs); the dialog sits on a shade that covers only its
// own view and takes that page's input. A view that goes while its page is
// asking ends the question as cancelled; the page itself must outlive the
// engine's call, which the view arranges (see CHalvoView's destructor).
//
// The engine runs none of its own work on the window thread until the call
// returns: other pages' scripts keep running in their own processes, but
// their new pictures, loads, requests and script results wait for the
// answer. The widget API offers no way to answer later.
//
// Questions of two tabs open at once end in the reverse order they were
// asked: the later one's loop runs inside the earlier one's, so answering
// the earlier question closes its dialog at once but its page resumes only
// when the later question is answered too.
#pragma once

#include "dialogs/PageDialog.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QEventLoop;
class QUrl;
class QWebEnginePage;
class QWidget;

class PageDialogHost final : public QObject
{
    Q_OBJECT
public:
    // Lives as the page's child.
    explicit PageDialogHost(QWebEnginePage *page);
    ~PageDialogHost() override;
    Q_DISABLE_COPY_MOVE(PageDialogHost)

    // The engine's three questions, asked over `view` (null: refused as if
    // cancelled). Window thread only; they return once answered.
    void Alert(QWidget *view, const QString &message);
    // A confirm, or the leave question, which the engine asks as a confirm.
    bool Confirm(QWidget *view, const QString &message);
    // False for a cancelled prompt, which the page reads as null.
    bool Prompt(QWidget *view, const QString &message, const QString &defaultText, QString *result);

    // Whether a question is waiting for its answer.
    bool Asking() const { return !m_open.isEmpty(); }
    // Every open question ends as cancelled as soon as control is back in
    // its loop; its dialog goes with its view. With deletePage, the page is
    // deleted once the last of them returned to the engine.
    void CancelAll(bool deletePage);

    // The dialog's title: the page's title, else the host of its address,
    // else the hall's name. Chromium reports an untitled page's address as
    // its title; that counts as no title.
    static QString CaptionFor(const QString &title, const QUrl &url);
    // The engine asks whether to leave a page as a confirm with this text.
    static bool IsLeaveQuestion(const QString &message);

signals:
    // A dialog is on screen, inside its loop (tests answer it from here).
    void DialogShown(CPageDialog *dialog);

private:
    struct Question;
    CPageDialog::Answer Ask(QWidget *view, CPageDialog::Kind kind, const QString &message,
                            const QString &defaultText = QString());

    QWebEnginePage *m_page;
    QList<Question *> m_open;
    bool m_deletePage = false;
};
