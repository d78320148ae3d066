// The one message-box function: a real box with the hall's title that the
// player answers, or the test hook answering in its place.
#include "controls/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

// Checks both ways a question can be answered: by a test answerer that stands in for the player,
// or by a real modal box that a timer answers as the player would.
class TestMessageBox : public QObject
{
    Q_OBJECT

    static int visibleMessageBoxes()
    {
        // Counts top-level message boxes that are visible right now, so a test can show that no
        // real box was on screen at some moment.
        int count = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(w) && w->isVisible())
                ++count;
        return count;
    }

private slots:
    void answererAnswersInstead()
    {
        QStringList asked;
        QMessageBox::StandardButtons offered;
        int shownMeanwhile = -1;
        // The answerer records the text and buttons it is asked with and how many boxes were
        // visible at that moment, then answers Cancel; the call hands back whichever answerer was
        // set before.
        const MessageBoxAnswerer old =
            SetMessageBoxAnswerer([&](const QString &text, QMessageBox::StandardButtons buttons) {
                asked << text;
                offered = buttons;
                shownMeanwhile = visibleMessageBoxes();
                return int(QMessageBox::Cancel);
            });
        // No answerer was set before this test, so the previous one is empty.
        QVERIFY(!old);
        const int answer = KelmoMessageBox(nullptr, QStringLiteral("你确定要移除帐号: alice 吗?"),
                                           QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question);
        QCOMPARE(answer, int(QMessageBox::Cancel));
        QCOMPARE(asked, QStringList{QStringLiteral("你确定要移除帐号: alice 吗?")});
        QCOMPARE(offered, QMessageBox::Ok | QMessageBox::Cancel);
        // Zero visible boxes while the answerer ran shows that no real box is put up when an
        // answerer is set.
        QCOMPARE(shownMeanwhile, 0);

        // Handing back the previous (empty) answerer returns the one set.
        const MessageBoxAnswerer mine = SetMessageBoxAnswerer(old);
        // Putting the empty answerer back returns this test's lambda and lets the next test reach
        // the real box.
        QVERIFY(bool(mine));
    }

    void realBoxIsAnsweredByThePlayer_data()
    {
        // Each row gives the offered buttons, the default button, a key to press or 0, the button
        // to click when there is no key, and the expected result.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("key");   // pressed on the box; 0: click `click`
        QTest::addColumn<int>("click"); // the button clicked when no key
        QTest::addColumn<int>("expected");
        QTest::newRow("click cancel")
            << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::NoButton) << 0
            << int(QMessageBox::Cancel) << int(QMessageBox::Cancel);
        // Return picks the default button, so No comes back although Yes is offered too.
        QTest::newRow("enter takes the default")
            << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No) << int(Qt::Key_Return) << 0
            << int(QMessageBox::No);
        // On a box with only Ok, Escape still ends the box and gives Ok.
        QTest::newRow("escape on an OK box") << int(QMessageBox::Ok) << int(QMessageBox::NoButton)
                                             << int(Qt::Key_Escape) << 0 << int(QMessageBox::Ok);
    }

    void realBoxIsAnsweredByThePlayer()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, key);
        QFETCH(int, click);
        QFETCH(int, expected);

        QString title, text;
        QMessageBox::StandardButtons shownButtons;
        bool answered = false;
        QTimer poll;
        poll.setInterval(20);
        // The message-box call blocks in the box's own event loop, so this timer fires inside it
        // and answers the active modal box.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Before the box shows there is no modal widget to answer; once answered, later ticks
            // must not press again while the box closes.
            if (!box || !box->isVisible() || answered)
                return;
            answered = true;
            // Title, text and buttons are read before answering, while the box is still open.
            title = box->windowTitle();
            text = box->text();
            shownButtons = box->standardButtons();
            if (key)
                QTest::keyClick(box, Qt::Key(key));
            else
                box->button(QMessageBox::StandardButton(click))->click();
        });
        poll.start();
        const int answer = KelmoMessageBox(nullptr, QStringLiteral("登陆失败，可能用户名或密码错误"),
                                           QMessageBox::StandardButtons(buttons), QMessageBox::Warning,
                                           QMessageBox::StandardButton(defaultButton));
        // Stopped so the timer cannot fire after the call has returned.
        poll.stop();
        QVERIFY(answered);
        QCOMPARE(answer, expected);
        QCOMPARE(title, QStringLiteral("Kelmo游戏大厅"));
        QCOMPARE(text, QStringLiteral("登陆失败，可能用户名或密码错误"));
        QCOMPARE(int(shownButtons), buttons);
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
