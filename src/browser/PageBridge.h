// The one door from page script into the hall. A page-world script gives
// pages window.external.AddFavorite, which only dispatches a DOM event; a
// script in an isolated world listens for it and calls this object over the
// web channel. The page's own script never sees the channel.
#pragma once

#include <QObject>
#include <QString>

class QWebEnginePage;
class QWebChannel;

class PageBridge final : public QObject
{
    Q_OBJECT
public:
    // Installs the scripts and the channel on the page; the bridge lives as
    // a child of the page.
    static PageBridge *Install(QWebEnginePage *page);

    // Called from the isolated world only. Anything but a string arrives
    // as an empty or converted string and is looked up like any address.
    Q_INVOKABLE void AddFavorite(const QString &url);
    // Called from the isolated world only: a form of the top document that
    // carries a user name and a password is about to be posted; its native
    // submission was stopped. document is the address of the document the
    // form is in, the body the form's url-encoded fields.
    Q_INVOKABLE void FormPosted(const QString &document, const QString &action, const QString &body);
    // Called from the isolated world only: whether a text field of the page
    // has the keyboard (the hall's tab keys then belong to the page).
    Q_INVOKABLE void SetEditing(bool editing) { m_editing = editing; }
    bool Editing() const { return m_editing; }

    // The page-world script and the isolated-world script, for tests.
    static QString PageWorldScript();
    static QString IsolatedWorldScript();

signals:
    void AddFavoriteCalled(const QString &url);
    void FormPostedCalled(const QString &document, const QString &action, const QString &body);

private:
    explicit PageBridge(QObject *parent);
    QWebChannel *m_channel = nullptr;
    bool m_editing = false;
};
