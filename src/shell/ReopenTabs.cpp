/*
 * Keeps two lists of pages to bring back: a stack of tabs the player closed and the tabs open at
 * exit, both as Entry values made by EntryOfTab from the tab bar, the frame's page record and the
 * view. OnTabClosing pushes onto m_closed as the bar announces a close, and ReopenLast pops the
 * newest. Open sends an entry to the frame either as a portal command or as an address.
 * SaveOpenTabs writes the same entries to a file together with the index of the shown tab.
 * RestoreOpenTabs reads them back once per frame, on the first "loaded" progress line, and opens
 * them after the tabs already there.
 */
#include "shell/ReopenTabs.h"

#include "base/DataFolder.h"
#include "base/XmlCursor.h"
#include "browser/HalvoView.h"
#include "controls/PageTabBar.h"
#include "settings/AppSettings.h"
#include "shell/Commands.h"
#include "shell/MainFrame.h"

#include <QFile>
#include <QUrl>

namespace {

const QString kOpenTabsFile = QStringLiteral("opentabs.xml");

// An empty path means the default file in the data folder; any other path is used as given.
QString pathOr(const QString &path)
{
    return path.isEmpty() ? DataFolderPath(kOpenTabsFile) : path;
}

// This relies on the portal commands lying between OpenHome and OpenFeedback in Cmd's numbering;
// any command outside that range counts as none.
bool isPortalCommand(int command)
{
    return command >= Cmd::OpenHome && command <= Cmd::OpenFeedback;
}

} // namespace

CReopenTabs::CReopenTabs(CMainFrame *frame)
    : QObject(frame), m_frame(frame)
{
    connect(frame->TabBar(), &PageTabBar::TabClosing, this, &CReopenTabs::OnTabClosing);
    // The first page to finish loading at start is the lobby.
    connect(frame, &CMainFrame::Progress, this, [this](const QByteArray &line) {
        // Later loads pass this check but do nothing, since RestoreOpenTabs sets m_restored on its
        // first call.
        if (!m_restored && line.startsWith("loaded "))
            RestoreOpenTabs();
    });
}

bool CReopenTabs::EntryOfTab(int position, Entry *entry) const
{
    const TabItem *tab = m_frame->TabBar()->Tab(position);
    CHalvoView *view = m_frame->ViewOfTab(position);
    // The lobby's tab is the one without a close button.
    if (!tab || !view || tab->noCloseButton)
        return false;
    const PageRecord *record = m_frame->RecordOfView(view);
    if (record && record->commandId == Cmd::OpenLobby)
        return false;
    // The record's address wins over the view's current URL; with no record, or an empty address
    // in it, the view's location is used.
    entry->address = record && !record->address.isEmpty() ? record->address : view->LocationUrl();
    entry->title = tab->text;
    // Only portal pages keep their command, so they reopen through it rather than through their
    // address.
    entry->command = record && isPortalCommand(record->commandId) ? record->commandId : 0;
    // A pop-up that never went anywhere has nothing to come back to.
    return entry->command || (!entry->address.isEmpty() && !entry->address.startsWith(QLatin1String("about:")));
}

void CReopenTabs::OnTabClosing(int position)
{
    Entry entry;
    if (!EntryOfTab(position, &entry))
        return;
    m_closed.push_back(entry);
    // Oldest entries fall off the front, so at most MaxClosed are kept: the 51st close drops the
    // first.
    while (int(m_closed.size()) > MaxClosed)
        m_closed.pop_front();
}

void CReopenTabs::Open(const Entry &entry)
{
    if (entry.command)
        m_frame->OpenPortalPage(entry.command);
    else
        m_frame->OpenUrlInPage(entry.address);
}

bool CReopenTabs::ReopenLast()
{
    if (m_closed.empty())
        return false;
    // Copied, not referenced, because pop_back destroys the back element.
    const Entry entry = m_closed.back();
    m_closed.pop_back();
    Open(entry);
    return true;
}

void CReopenTabs::SaveOpenTabs(const QString &path) const
{
    const QString file = pathOr(path);
    if (!GetSettings().RestoreTabs) {
        QFile::remove(file);
        return;
    }
    CXmlCursor xml;
    if (!xml.Create("opentabs"))
        return;
    PageTabBar *tabs = m_frame->TabBar();
    int written = 0;
    // current counts written tabs, not bar positions: with the lobby at 0 skipped and position 2
    // shown, current becomes 1. It stays -1 when the shown tab was itself skipped.
    int current = -1;
    for (int position = 0; position < tabs->TabCount(); ++position) {
        Entry entry;
        if (!EntryOfTab(position, &entry))
            continue;
        if (position == tabs->CurrentTab())
            current = written;
        xml.AddChild("tab", QString(), true);
        xml.SetAttr("address", entry.address);
        xml.SetAttr("title", entry.title);
        if (entry.command)
            xml.SetAttrInt("command", entry.command);
        xml.Ascend();
        ++written;
    }
    xml.SetAttrInt("current", current);
    xml.Save(file);
}

int CReopenTabs::RestoreOpenTabs(const QString &path)
{
    if (m_restored)
        return 0;
    // Set before the settings and file checks, so a disabled option or an unreadable file still
    // uses up the one restore.
    m_restored = true;
    if (!GetSettings().RestoreTabs)
        return 0;
    CXmlCursor xml;
    if (!xml.Open(pathOr(path)))
        return 0;
    int current = -1;
    // current stays -1 when the attribute is missing.
    xml.GetInt("current", current);
    std::vector<Entry> entries;
    // Skipped tabs do not count toward MaxRestored: a continue jumps to the loop condition, which
    // ends the loop at 30 kept entries or at the last sibling.
    if (xml.Descend("tab")) {
        do {
            Entry entry;
            xml.GetValue("address", entry.address);
            xml.GetInt("command", entry.command);
            // An unknown command is zeroed, and the entry is then judged by its address alone.
            if (!isPortalCommand(entry.command)) {
                entry.command = 0;
                // Only what the hall itself opens from a file: web pages.
                const QUrl url(entry.address);
                if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
                    continue;
            }
            entries.push_back(entry);
        } while (int(entries.size()) < MaxRestored && xml.NextSibling());
    }
    PageTabBar *tabs = m_frame->TabBar();
    // The saved index counts only restored entries, so it is offset by the number of tabs present
    // before they open.
    const int first = tabs->TabCount();
    for (const Entry &entry : entries)
        Open(entry);
    // The page that was shown at exit is shown again; else the lobby.
    const int shown = current >= 0 && current < int(entries.size()) ? first + current : 0;
    if (shown < tabs->TabCount() && shown != tabs->CurrentTab())
        tabs->SelectTab(shown);
    return int(entries.size());
}
