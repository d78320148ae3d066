// Script dialogs of pages: alert, confirm, prompt and the leave question
// show in the skin's look over their own page, titled after it, and hand
// the page the player's answer; the other pages keep running and taking
// input meanwhile; hiding the tab or the hall hides the dialog with it; and
// closing the tab ends the question without bringing the hall down.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "browser/HalvoView.h"
#include "browser/PageDialogHost.h"
#include "browser/PageProfile.h"
#include "controls/ButtonEx.h"
#include "dialogs/PageDialog.h"
#include "skin/SkinManager.h"

#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using Kind = CPageDialog::Kind;
// The ways a test can answer a dialog. The data rows store them as ints, and the tests cast them
// back with Action(action) before passing them to answer().
enum Action { Ok, Cancel, Escape, Enter, CloseButton };

// Runs `act` on the view's next dialog from inside the dialog's own loop,
// where the player answers it. A dialog `act` leaves open is cancelled, so
// a failed check cannot leave the test waiting.
void onNextDialog(CHalvoView *view, std::function<void(CPageDialog *)> act)
{
    // Qt::SingleShotConnection limits the handler to the next DialogShown, so later dialogs are
    // shown without it. Passing view as the context object drops the connection if the view is
    // destroyed before any dialog appears.
    QObject::connect(
        view->HalvoPage()->Dialogs(), &PageDialogHost::DialogShown, view,
        [act = std::move(act)](CPageDialog *dialog) {
            // Through the guard the code can tell whether act destroyed the dialog. In
            // closingTheTabEndsTheQuestion, act deletes the whole view, and the guard is then
            // null.
            QPointer<CPageDialog> guard(dialog);
            // Passing the dialog as the timer's context means the call is dropped if the dialog is
            // gone before the zero-delay timer fires. Otherwise act runs on the first turn of the
            // dialog's loop after DialogShown has returned.
            QTimer::singleShot(0, dialog, [act, guard] {
                act(guard);
                // The guard is tested first because act may already have deleted the dialog.
                // Rejecting counts as Cancel, so a confirm that act left open gives false and
                // fails the comparison instead of blocking RunPageScript until its timeout.
                if (guard && guard->isVisible())
                    guard->reject();
            });
        },
        Qt::SingleShotConnection);
}

// Ok, Cancel and CloseButton click the dialog's own controls, looked up by id. Escape and Enter
// are key presses sent to the dialog. The rows of answers_data expect Enter to answer like OK, and
// Escape and the close button to answer like Cancel.
void answer(CPageDialog *dialog, Action action)
{
    switch (action) {
    case Ok:
        QTest::mouseClick(dialog->Control(CPageDialog::IDC_OK), Qt::LeftButton);
        break;
    case Cancel:
        QTest::mouseClick(dialog->Control(CPageDialog::IDC_CANCEL), Qt::LeftButton);
        break;
    case Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case Enter:
        QTest::keyClick(dialog, Qt::Key_Return);
        break;
    case CloseButton:
        QTest::mouseClick(dialog->Control(CPageDialog::IDC_CLOSE), Qt::LeftButton);
        break;
    }
}

bool loadAndWait(CHalvoView *view, const QString &address)
{
    // The spy is made before Navigate so that a load finishing quickly is still recorded.
    QSignalSpy done(view->page(), &QWebEnginePage::loadFinished);
    view->Navigate(address);
    // Waits up to 30 s. The result is true only if a load finished and the last reported load
    // succeeded.
    return done.wait(30000) && done.last().at(0).toBool();
}

} // namespace

// Every test uses one window holding two views side by side on the shared profile: m_page fills
// the left 600 px and m_other the right 400 px. Several tests reload m_page to the lobby first,
// because an earlier test may have moved it or changed its title.
class TestPageDialogs : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    QWidget m_window; // stands in for the hall's window
    CHalvoView *m_page = nullptr;  // the page that asks
    CHalvoView *m_other = nullptr; // another tab, on another site

    // The "?client" query is part of the address, and leaveQuestion compares the page's URL
    // against QUrl(lobby()), so both must match it exactly.
    QString lobby() const { return m_portal.url(QStringLiteral("/lobby/?client")); }

private slots:
    // The Default skin is loaded before any page can ask, because answers requires every dialog to
    // be skinned. The window must be shown and exposed before loading, so that dialogs open over
    // visible views and the clicks in later tests reach them.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY2(m_portal.start(), qPrintable(m_portal.errorText()));
        SkinManager *skins = GetSkinManager();
        skins->SetSkinsFolder(QStringLiteral(KELMO_SOURCE_DIR "/skins"));
        QVERIFY(skins->EnumerateSkins());
        QVERIFY(skins->LoadSkin(skins->FindSkin(QStringLiteral("Default"))));

        m_window.resize(1000, 640);
        m_page = new CHalvoView(SharedPageProfile(), &m_window);
        // The clicks at (300, 600) in m_page and (200, 600) in m_other only land inside their
        // views because of these geometries.
        m_page->setGeometry(0, 0, 600, 640);
        m_other = new CHalvoView(SharedPageProfile(), &m_window);
        m_other->setGeometry(600, 0, 400, 640);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QVERIFY(loadAndWait(m_page, lobby()));
        QVERIFY(loadAndWait(m_other, QStringLiteral("http://s1001001.localhost:%1/games/snake/?server=1")
                                         .arg(m_portal.port())));
        // A non-empty lobby title means the caption checks compare against a real title, not
        // against the host fallback.
        QVERIFY(!m_page->page()->title().isEmpty());
    }

    void cleanupTestCase()
    {
        // The views are deleted here, before DestroySharedPageProfile, because as children of
        // m_window they would otherwise live on until the fixture itself is destroyed.
        delete m_page;
        delete m_other;
        DestroySharedPageProfile();
        DestroySkinManager();
    }

    // Each script is wrapped in JSON.stringify, so the result is a string. For alert, "===
    // undefined" turns the undefined return value into "true". Prompt answers arrive quoted, and a
    // cancelled prompt gives "null".
    void answers_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("action");
        // An empty string is different from null here. The "prompt, emptied" row clears the field,
        // and its page receives "\"\"".
        QTest::addColumn<QString>("typed"); // null: the text stays as it is
        QTest::addColumn<QString>("result");
        const int alert = int(Kind::Alert), confirm = int(Kind::Confirm), prompt = int(Kind::Prompt);
        // The message must match literally, tags included, so any markup in the message is shown
        // as text.
        QTest::newRow("alert, markup shown as text") << "alert('你好 <b>粗</b>') === undefined" << alert
                                                     << "你好 <b>粗</b>" << int(Ok) << QString() << "true";
        // The C++ "\\n" becomes the JavaScript escape \n, so the page's message contains a real
        // line break, matching "第一行\n第二行".
        QTest::newRow("alert, two lines, Enter") << "alert('第一行\\n第二行') === undefined" << alert
                                                 << "第一行\n第二行" << int(Enter) << QString() << "true";
        QTest::newRow("confirm, OK") << "confirm('继续吗？')" << confirm << "继续吗？" << int(Ok) << QString() << "true";
        QTest::newRow("confirm, Enter") << "confirm('继续吗？')" << confirm << "继续吗？" << int(Enter) << QString()
                                        << "true";
        QTest::newRow("confirm, cancel") << "confirm('继续吗？')" << confirm << "继续吗？" << int(Cancel) << QString()
                                         << "false";
        QTest::newRow("confirm, Escape") << "confirm('继续吗？')" << confirm << "继续吗？" << int(Escape) << QString()
                                         << "false";
        QTest::newRow("confirm, close button") << "confirm('继续吗？')" << confirm << "继续吗？" << int(CloseButton)
                                               << QString() << "false";
        QTest::newRow("prompt, default kept") << "prompt('名字？', '小明')" << prompt << "名字？" << int(Ok)
                                              << QString() << "\"小明\"";
        // The row expects "Li Lei" alone, not added to '小明'. Typing must therefore replace the
        // default text shown in the field.
        QTest::newRow("prompt, typed over the default") << "prompt('名字？', '小明')" << prompt << "名字？" << int(Enter)
                                                        << "Li Lei" << "\"Li Lei\"";
        QTest::newRow("prompt, Chinese") << "prompt('名字？')" << prompt << "名字？" << int(Ok) << "李雷"
                                         << "\"李雷\"";
        QTest::newRow("prompt, emptied") << "prompt('名字？', '小明')" << prompt << "名字？" << int(Ok) << ""
                                         << "\"\"";
        // Text typed before Cancel is thrown away: the page still receives null.
        QTest::newRow("prompt, cancel is null") << "prompt('名字？', '小明')" << prompt << "名字？" << int(Cancel)
                                                << "李雷" << "null";
        QTest::newRow("prompt, Escape is null") << "prompt('名字？')" << prompt << "名字？" << int(Escape)
                                                << QString() << "null";
    }
    void answers()
    {
        QFETCH(QString, script);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, action);
        QFETCH(QString, typed);

        // These values are gathered inside the dialog's loop and checked only after RunPageScript
        // returns, because a QCOMPARE inside the lambda would return from the lambda, not from the
        // test.
        struct Seen
        {
            bool shown = false;
            int kind = -1;
            QString caption, message;
            // The defaults are the failing values, so a dialog that never appears fails every one
            // of these checks.
            bool window = true, skinned = false, centred = false;
        };
        // The Seen record is shared, not captured by reference, so it stays alive as long as the
        // stored lambda does, even if no dialog ever arrives.
        auto seen = std::make_shared<Seen>();
        CHalvoView *view = m_page;
        onNextDialog(view, [=](CPageDialog *dialog) {
            seen->shown = dialog->isVisible();
            seen->kind = int(dialog->DialogKind());
            seen->caption = dialog->Caption();
            seen->message = dialog->Message();
            seen->window = dialog->isWindow();
            seen->skinned = dialog->IsSkinned();
            // mapTo gives the dialog's centre in the view's coordinates, which works only because
            // the dialog lies inside the view. The 2-pixel Manhattan tolerance allows for
            // rounding, for example one pixel off on each axis.
            const QPoint centre = dialog->mapTo(view, dialog->rect().center());
            seen->centred = (centre - view->rect().center()).manhattanLength() <= 2;
            if (!typed.isNull()) {
                // A first character below 128 is typed as key presses. Other text, such as "李雷",
                // is put in the way an input method commits it. An empty value skips both paths
                // and falls through to clearing the field.
                if (!typed.isEmpty() && typed.front().unicode() < 128) {
                    QTest::keyClicks(dialog->TextField(), typed);
                } else {
                    // Clearing first makes the field hold exactly the typed text, whatever the
                    // dialog had selected.
                    dialog->TextField()->clear();
                    dialog->TextField()->insert(typed); // as an input method commits it
                }
            }
            answer(dialog, Action(action));
        });
        // This call blocks for up to 30 s while the dialog's loop runs inside it, and act runs in
        // that loop.
        const QVariant result = RunPageScript(view, QStringLiteral("JSON.stringify(%1)").arg(script), 30000);
        QVERIFY(seen->shown);
        QCOMPARE(seen->kind, kind);
        QCOMPARE(seen->message, message);
        QCOMPARE(seen->caption, CHalvoView::CleanTitle(view->page()->title()));
        // The dialog must be a child inside the view, not a separate top-level window.
        QVERIFY(!seen->window);
        QVERIFY(seen->skinned);
        QVERIFY(seen->centred);
        QTEST(result.toString(), "result");
        QVERIFY(!view->HalvoPage()->Dialogs()->Asking());
        // findChild searches recursively, so this confirms that the answered dialog was removed
        // from the view completely.
        QVERIFY(!view->findChild<CPageDialog *>());
    }

    // The rows lay out the caption rules. Blanks are trimmed and runs of whitespace collapse to
    // one space, so "  贪吃蛇\n 2 " becomes "贪吃蛇 2". An empty or blank title gives the host. A title
    // equal to the page's own address, with or without its scheme, also gives the host. A
    // different address is kept as it is. An address with no host gives the hall's fixed name.
    void captions_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("caption");
        QTest::newRow("title") << "贪吃蛇" << "http://s1.localhost:8/games/snake/" << "贪吃蛇";
        QTest::newRow("title with spacing") << "  贪吃蛇\n 2 " << "http://a.test/" << "贪吃蛇 2";
        QTest::newRow("no title") << "" << "http://127.0.0.1:8/lobby/" << "127.0.0.1";
        QTest::newRow("blank title") << " \t" << "http://127.0.0.1:8/lobby/" << "127.0.0.1";
        QTest::newRow("address as title") << "127.0.0.1:8/lobby/?client" << "http://127.0.0.1:8/lobby/?client"
                                          << "127.0.0.1";
        QTest::newRow("full address as title") << "http://a.test/" << "http://a.test/" << "a.test";
        QTest::newRow("another address as title") << "b.test" << "http://a.test/" << "b.test";
        QTest::newRow("no host") << "" << "data:text/html,hi" << "Kelmo游戏大厅";
    }
    void captions()
    {
        QFETCH(QString, title);
        QFETCH(QString, url);
        // CaptionFor is static and needs only a title and a URL, so no page is loaded for these
        // rows.
        QTEST(PageDialogHost::CaptionFor(title, QUrl(url)), "caption");
    }

    // What the engine reports for a page without a title is its address:
    // the dialog then names the host.
    void untitledPageNamesItsHost()
    {
        // Reloading first brings back the lobby's real title, whatever the earlier tests left
        // behind.
        QVERIFY(loadAndWait(m_page, lobby()));
        RunPageScript(m_page, QStringLiteral("document.title = ''"));
        // The title change is reported asynchronously, hence the retrying check.
        QTRY_VERIFY(m_page->page()->title().contains(QStringLiteral("127.0.0.1")));
        QString caption;
        onNextDialog(m_page, [&caption](CPageDialog *dialog) {
            caption = dialog->Caption();
            // Accepting inside act means onNextDialog finds the dialog closed and skips its
            // reject.
            dialog->accept();
        });
        RunPageScript(m_page, QStringLiteral("alert('x')"), 30000);
        QCOMPARE(caption, QStringLiteral("127.0.0.1"));
        // Reloading restores the lobby's title for the tests that follow.
        QVERIFY(loadAndWait(m_page, lobby()));
    }

    // The engine asks whether to leave a page that wants to keep the player;
    // the answer decides whether the navigation goes on.
    void leaveQuestion_data()
    {
        // The action to take and whether the navigation is expected to go on. In the dialog's
        // leave question, OK means leave and Cancel means stay.
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("left");
        QTest::newRow("leave") << int(Ok) << true;
        QTest::newRow("stay") << int(Cancel) << false;
    }
    void leaveQuestion()
    {
        QFETCH(int, action);
        QFETCH(bool, left);
        QVERIFY(loadAndWait(m_page, lobby()));
        // The marker shows whether the document was replaced. The handler is named keep so that
        // the stay row can remove it again. Calling preventDefault and setting returnValue are how
        // the page asks. The trailing true gives RunPageScript a value to return.
        RunPageScript(m_page, QStringLiteral("window.marker = 7; window.keep = e => {"
                                             " e.preventDefault(); e.returnValue = ''; };"
                                             " addEventListener('beforeunload', keep); true"));
        // Only a page the player touched may ask.
        QWidget *surface = m_page->focusProxy() ? m_page->focusProxy() : m_page;
        // The render widget that takes input is the focus proxy when there is one. The point (300,
        // 600) lies inside m_page's 600×640 area.
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(300, 600));
        // User activation reaches the page asynchronously, so the check retries until the click
        // has counted.
        QTRY_VERIFY(RunPageScript(m_page, QStringLiteral("navigator.userActivation.hasBeenActive")).toBool());

        int kind = -1;
        QString message, ok, cancel;
        // The texts are read through CButtonEx, because the leave question relabels the OK and
        // Cancel controls.
        onNextDialog(m_page, [&, action](CPageDialog *dialog) {
            kind = int(dialog->DialogKind());
            message = dialog->Message();
            ok = static_cast<CButtonEx *>(dialog->Control(CPageDialog::IDC_OK))->Text();
            cancel = static_cast<CButtonEx *>(dialog->Control(CPageDialog::IDC_CANCEL))->Text();
            answer(dialog, Action(action));
        });
        // Both spies are created before Navigate so that no signal from this navigation is missed.
        QSignalSpy started(m_page->page(), &QWebEnginePage::loadStarted);
        QSignalSpy finished(m_page->page(), &QWebEnginePage::loadFinished);
        const QString target = m_portal.url(QStringLiteral("/echo/cookies"));
        m_page->Navigate(target);
        QTRY_COMPARE_WITH_TIMEOUT(kind, int(Kind::Leave), 30000);
        // The message is the dialog's fixed leave text, not anything from the page, which set only
        // an empty returnValue.
        QCOMPARE(message, CPageDialog::LeaveText());
        QCOMPARE(ok, QStringLiteral("离开此页"));
        QCOMPARE(cancel, QStringLiteral("留在此页"));
        // In the leave row, marker being undefined proves the old document was really replaced,
        // not just that the URL changed.
        if (left) {
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
            QVERIFY(finished.last().at(0).toBool());
            QCOMPARE(m_page->page()->url(), QUrl(target));
            QCOMPARE(RunPageScript(m_page, QStringLiteral("window.marker === undefined")).toBool(), true);
        } else {
            // The page answers from the same document, and by then a
            // navigation that went on would have started.
            QCOMPARE(RunPageScript(m_page, QStringLiteral("window.marker === 7")).toBool(), true);
            // No loadStarted at all means the navigation was stopped before it began.
            QCOMPARE(started.count(), 0);
            QCOMPARE(m_page->page()->url(), QUrl(lobby()));
            // The handler is removed so that later loads of m_page run without the leave question.
            RunPageScript(m_page, QStringLiteral("removeEventListener('beforeunload', keep)"));
        }
    }

    // While one page asks, the window thread goes on (its timers fire, the
    // other tab takes clicks), the other tab's scripts keep running, and the
    // dialog goes and comes back with its tab and with the whole window (the
    // boss key hides the hall's window). The engine itself hands the other
    // pages' results and requests on only once the dialog is answered, so
    // the other page is read afterwards, by the times its timer ran at.
    void otherTabsRunWhileOneAsks()
    {
        QVERIFY(loadAndWait(m_page, lobby()));
        // The other page records a Date.now() timestamp every 10 ms and counts mousedown events.
        // Both lists are read after the dialog is answered.
        RunPageScript(m_other, QStringLiteral("window.ticks = [];"
                                              "window.ticker = setInterval(() => ticks.push(Date.now()), 10);"
                                              "window.clicks = 0; addEventListener('mousedown', () => ++clicks);"
                                              "true"));
        CHalvoView *view = m_page;
        CHalvoView *other = m_other;
        QWidget *window = &m_window;
        struct Seen
        {
            // Milliseconds since the epoch, the same scale as Date.now(), so the other page's
            // timestamps can be compared against this interval directly.
            qint64 from = 0, to = 0;
            int windowTicks = 0;
            bool pageCovered = false, otherFree = false;
            bool hidesWithTab = false, backWithTab = false, hidesWithWindow = false, backWithWindow = false;
        };
        auto seen = std::make_shared<Seen>();
        onNextDialog(view, [=](CPageDialog *dialog) {
            seen->from = QDateTime::currentMSecsSinceEpoch();
            // This timer belongs to the window thread and exists only while act runs. Counting its
            // firings shows that the thread's own timers keep going while the dialog is open.
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [seen] { ++seen->windowTicks; });
            timer.start(20);
            QWidget *surface = other->focusProxy() ? other->focusProxy() : other;
            // The point (200, 600) lies inside m_other's 400×640 area. Exactly one mousedown is
            // expected to reach it.
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(200, 600));
            // Clicks on the asking page land on its shade, not the page.
            QWidget *atCorner = view->childAt(5, view->height() - 5);
            // A widget at the bottom-left corner that is not the render widget and contains the
            // dialog is the shade over the asking page. On the other tab, the same corner must
            // still be its render widget.
            seen->pageCovered = atCorner && atCorner != view->focusProxy() && atCorner->isAncestorOf(dialog);
            seen->otherFree = other->childAt(5, other->height() - 5) == other->focusProxy();

            const QString shots = QStringLiteral(KELMO_SHOTS_DIR);
            QDir().mkpath(shots);
            // The screenshot is only for looking at. Its folder is created first so that the save
            // can succeed.
            window->grab().save(shots + QStringLiteral("/pagedialog.png"));

            // isVisible takes ancestors into account, so each state can be checked right after its
            // own hide or show.
            view->hide();
            seen->hidesWithTab = !dialog->isVisible() && other->isVisible();
            view->show();
            seen->backWithTab = dialog->isVisible();
            // m_window is the top-level widget. Hiding it hides both views and the dialog
            // together, as the boss key does to the hall.
            window->hide();
            seen->hidesWithWindow = !dialog->isVisible();
            window->show();
            seen->backWithWindow = dialog->isVisible();
            // Twenty ticks of a 20 ms timer keep the dialog open for at least about 400 ms. During
            // that time the other page's 10 ms interval should fire many times, and the click gets
            // processed.
            QTRY_VERIFY(seen->windowTicks >= 20);
            seen->to = QDateTime::currentMSecsSinceEpoch();
            answer(dialog, Ok);
        });
        // The 60 s timeout leaves room for the time act spends before it answers.
        QCOMPARE(RunPageScript(view, QStringLiteral("confirm('还在吗？')"), 60000).toBool(), true);
        // The interval is stopped first so the list cannot keep growing. Only ticks strictly
        // between from and to count.
        const int ranMeanwhile = RunPageScript(m_other, QStringLiteral("clearInterval(window.ticker);"
                                                                      "ticks.filter(t => t > %1 && t < %2).length")
                                                            .arg(seen->from)
                                                            .arg(seen->to))
                                     .toInt();
        QVERIFY2(ranMeanwhile > 0, qPrintable(QString::number(ranMeanwhile)));
        // The click is retried because the other page's answers arrive only once the dialog has
        // been answered.
        QTRY_COMPARE(RunPageScript(m_other, QStringLiteral("window.clicks")).toInt(), 1);
        QVERIFY(seen->windowTicks >= 20);
        QVERIFY(seen->pageCovered);
        QVERIFY(seen->otherFree);
        QVERIFY(seen->hidesWithTab);
        QVERIFY(seen->backWithTab);
        QVERIFY(seen->hidesWithWindow);
        QVERIFY(seen->backWithWindow);
        // The window was hidden and shown again inside act, so the test waits until it is exposed
        // again before any later test relies on it.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // Closing the tab ends its question: the engine's call returns (the page
    // reads a cancel), then the page goes, and the hall carries on.
    void closingTheTabEndsTheQuestion_data()
    {
        QTest::addColumn<QString>("script");
        // When true, act hides the view and schedules its deletion, as a frame closing the tab
        // would. When false, act deletes the view at once, inside the dialog's loop.
        QTest::addColumn<bool>("deleteLater");
        QTest::newRow("confirm, tab closed as the frame closes it") << "confirm('走吗？')" << true;
        QTest::newRow("prompt, view deleted at once") << "prompt('名字？', '小明')" << false;
        QTest::newRow("alert, view deleted at once") << "alert('再见')" << false;
    }
    void closingTheTabEndsTheQuestion()
    {
        QFETCH(QString, script);
        QFETCH(bool, deleteLater);
        // A QPointer lets the test see the view disappear, whichever way it is deleted.
        QPointer<CHalvoView> view = new CHalvoView(SharedPageProfile(), &m_window);
        view->setGeometry(0, 0, 600, 640);
        view->show();
        QVERIFY(loadAndWait(view, lobby()));
        // The page is watched separately because it goes away after the view does, and it may take
        // up to 10 s.
        QPointer<QWebEnginePage> page = view->page();
        bool shown = false;
        onNextDialog(view, [&shown, view, deleteLater](CPageDialog *) {
            shown = true;
            if (deleteLater) {
                view->hide();
                view->deleteLater();
            } else {
                delete view.data();
            }
        });
        // runJavaScript returns at once. RunPageScript would wait for a result from a page that is
        // about to be destroyed.
        page->runJavaScript(script);
        QTRY_VERIFY_WITH_TIMEOUT(shown, 30000);
        // In both rows, the view must already be gone by the time shown is seen.
        QVERIFY(view.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), 10000);
        // The other pages still answer, and can still ask.
        QCOMPARE(RunPageScript(m_other, QStringLiteral("1 + 1")).toInt(), 2);
        // A new question on m_page shows that the host can still show dialogs after a tab was
        // closed in the middle of one.
        onNextDialog(m_page, [](CPageDialog *dialog) { answer(dialog, Ok); });
        QCOMPARE(RunPageScript(m_page, QStringLiteral("confirm('还好吗？')"), 30000).toBool(), true);
    }

    // Automated runs answer through the answerer and see no dialog.
    void answererStandsInForThePlayer()
    {
        // Both scripts pass through the answerer, so asked ends up holding the confirm request,
        // which is the second one.
        CPageDialog::Request asked;
        const auto previous = CPageDialog::SetAnswerer([&asked](const CPageDialog::Request &request) {
            asked = request;
            // Answer{true, text} accepts every request. The prompt returns the text given here,
            // and the confirm returns true.
            return CPageDialog::Answer{true, QStringLiteral("自动")};
        });
        const QVariant typed = RunPageScript(m_page, QStringLiteral("JSON.stringify(prompt('问', '默认'))"), 30000);
        const QVariant confirmed = RunPageScript(m_page, QStringLiteral("confirm('确认？')"), 30000);
        // The previous answerer is restored before any QCOMPARE, so a failed comparison, which
        // returns early, cannot leave this one installed.
        CPageDialog::SetAnswerer(previous);
        QCOMPARE(typed.toString(), QStringLiteral("\"自动\""));
        QCOMPARE(confirmed.toBool(), true);
        QCOMPARE(int(asked.kind), int(Kind::Confirm));
        QCOMPARE(asked.message, QStringLiteral("确认？"));
        QCOMPARE(asked.caption, CHalvoView::CleanTitle(m_page->page()->title()));
        // When an answerer is installed, no dialog widget is created in the view.
        QVERIFY(!m_page->findChild<CPageDialog *>());
    }
};

// QTEST_MAIN creates the application object and runs the test functions in the order they are
// declared.
QTEST_MAIN(TestPageDialogs)
#include "tst_pagedialogs.moc"
