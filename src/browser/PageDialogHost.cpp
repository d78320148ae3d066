#include "browser/PageDialogHost.h"

#include "base/StringTable.h"
#include "browser/HalvoView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QUrl>
#include <QWebEnginePage>

namespace {

// Covers one view, unpainted, while its page waits for an answer (a
// translucent fill does not show over the engine's drawing): the page gets
// no input (it would act on it once the dialog closed), the dialog stays
// centred over it, and the keyboard that the view would take goes to the
// dialog. Raised above the engine's drawing widget, also when the engine
// puts in a new one.
class PageShade final : public QWidget
{
public:
    explicit PageShade(QWidget *view) : QWidget(view), m_view(view)
    {
        setAcceptDrops(true);
        setGeometry(view->rect());
        view->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (m_dialog && isVisible() && now && m_view->isAncestorOf(now) && !isAncestorOf(now))
                m_dialog->FirstFocus()->setFocus(Qt::OtherFocusReason);
        });
    }

    void SetDialog(CPageDialog *dialog)
    {
        m_dialog = dialog;
        Centre();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view) {
            if (event->type() == QEvent::Resize)
                setGeometry(m_view->rect());
            else if (event->type() == QEvent::ChildAdded)
                raise();
        }
        return false;
    }
    void resizeEvent(QResizeEvent *) override { Centre(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_dialog)
            m_dialog->FirstFocus()->setFocus(Qt::MouseFocusReason);
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void dragEnterEvent(QDragEnterEvent *event) override { event->ignore(); }

private:
    void Centre()
    {
        if (m_dialog)
            m_dialog->move(qMax(0, (width() - m_dialog->width()) / 2), qMax(0, (height() - m_dialog->height()) / 2));
    }

    QWidget *m_view;
    QPointer<CPageDialog> m_dialog;
};

// "http://host/" and "host" name the same address.
QString bareAddress(QString text)
{
    const int scheme = text.indexOf(QLatin1String("://"));
    if (scheme > 0)
        text.remove(0, scheme + 3);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

struct PageDialogHost::Question
{
    QEventLoop *loop = nullptr;
    bool answered = false;
    bool cancelled = false;
};

PageDialogHost::PageDialogHost(QWebEnginePage *page) : QObject(page), m_page(page)
{
}

// Only with the page, which waits for every open question to return.
PageDialogHost::~PageDialogHost() = default;

void PageDialogHost::Alert(QWidget *view, const QString &message)
{
    Ask(view, CPageDialog::Kind::Alert, message);
}

bool PageDialogHost::Confirm(QWidget *view, const QString &message)
{
    const auto kind = IsLeaveQuestion(message) ? CPageDialog::Kind::Leave : CPageDialog::Kind::Confirm;
    return Ask(view, kind, message).accepted;
}

bool PageDialogHost::Prompt(QWidget *view, const QString &message, const QString &defaultText, QString *result)
{
    const CPageDialog::Answer answer = Ask(view, CPageDialog::Kind::Prompt, message, defaultText);
    if (result)
        *result = answer.text;
    return answer.accepted;
}

CPageDialog::Answer PageDialogHost::Ask(QWidget *view, CPageDialog::Kind kind, const QString &message,
                                        const QString &defaultText)
{
    const CPageDialog::Request request{kind, CaptionFor(m_page->title(), m_page->url()), message, defaultText};
    if (std::optional<CPageDialog::Answer> answer = CPageDialog::AnswerInPlace(request))
        return *answer;
    if (!view)
        return {};

    QPointer<PageShade> shade = new PageShade(view);
    QPointer<CPageDialog> dialog = new CPageDialog(shade, request);
    shade->SetDialog(dialog);
    QEventLoop loop;
    Question question;
    question.loop = &loop;
    m_open.append(&question);
    connect(dialog, &QDialog::finished, &loop, [&question, &loop, shade] {
        question.answered = true;
        // Gone at once, even while a later question of another tab keeps
        // this loop from returning.
        if (shade)
            shade->hide();
        loop.quit();
    });
    shade->raise();
    shade->show();
    dialog->FirstFocus()->setFocus(Qt::OtherFocusReason);
    emit DialogShown(dialog);
    if (!question.answered && !question.cancelled)
        loop.exec();

    CPageDialog::Answer answer;
    if (!question.cancelled && dialog)
        answer = dialog->GetAnswer();
    if (shade) {
        const bool hadKeyboard = shade->isAncestorOf(QApplication::focusWidget());
        delete shade;
        if (hadKeyboard)
            view->setFocus(Qt::OtherFocusReason);
    }
    m_open.removeOne(&question);
    // The engine's call into the page is still on the stack: the page goes
    // once it returned.
    if (m_deletePage && m_open.isEmpty())
        m_page->deleteLater();
    return answer;
}

void PageDialogHost::CancelAll(bool deletePage)
{
    m_deletePage = m_deletePage || deletePage;
    for (Question *question : std::as_const(m_open)) {
        question->cancelled = true;
        question->loop->quit();
    }
}

QString PageDialogHost::CaptionFor(const QString &title, const QUrl &url)
{
    const QString clean = CHalvoView::CleanTitle(title);
    const QString bare = bareAddress(clean);
    const bool isAddress = bare.compare(bareAddress(url.toString()), Qt::CaseInsensitive) == 0 ||
                           bare.compare(bareAddress(url.toDisplayString()), Qt::CaseInsensitive) == 0;
    if (!clean.isEmpty() && !isAddress)
        return clean;
    if (!url.host().isEmpty())
        return url.host();
    return LoadKelmoString(StringId::AppName);
}

bool PageDialogHost::IsLeaveQuestion(const QString &message)
{
    // The engine's own wording, looked up as it looks it up.
    return message == QCoreApplication::translate(
                          "QWebEnginePage",
                          "Are you sure you want to leave this page? Changes that you made may not be saved.");
}
