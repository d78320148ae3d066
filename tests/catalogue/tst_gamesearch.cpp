// The search bar: which games the words find, the drop-down list, keys,
// focus, the clear button and input-method text.
#include "base/XmlCursor.h"
#include "catalogue/GameCatalogue.h"
#include "catalogue/GameSearch.h"
#include "catalogue/QueryItemBar.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Moves the cursor onto the first "category" element and hands it to the catalogue. QVERIFY in a
// void helper returns only from the helper, so a failed parse leaves the catalogue empty while the
// calling test goes on.
void parseInto(GameCatalogue &catalogue, const QString &xml)
{
    CXmlCursor cursor;
    QVERIFY(cursor.Parse(xml));
    QVERIFY(cursor.Descend(u"category"));
    catalogue.ParseCatalogue(cursor);
}

// Types text as key presses carrying it, as a keyboard layout does; QTest's
// own key clicks take ASCII only.
void typeText(QWidget *widget, const QString &text)
{
    // Each character goes out as its own press and release with Qt::Key_unknown, so the edit
    // inserts the event's text instead of reacting to a key code. Typing appends to whatever the
    // box already holds.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Keeps the result order, so comparing these lists checks both which games were found and the
// order they came back in.
QStringList names(const std::vector<GameRecord *> &games)
{
    QStringList out;
    for (const GameRecord *g : games)
        out << g->fullname;
    return out;
}

// Builds one category with five named games and fifteen numbered ones. The numbered games give
// more matches than the drop-down list shows at once.
QString sample()
{
    QString xml = QStringLiteral("<l><category id=\"100\" name=\"c\" url=\"http://c/\">");
    const QList<QPair<QString, QString>> games{
        {QStringLiteral("贪吃蛇 电信一区"), QStringLiteral("s1.localhost")},
        {QStringLiteral("贪吃蛇 网通一区"), QStringLiteral("s2.localhost")},
        {QStringLiteral("数字2048 电信一区"), QStringLiteral("s3.example.com")},
        {QStringLiteral("Breakout One"), QStringLiteral("s4.localhost")},
        {QStringLiteral("贪吃蛇 电信一区"), QStringLiteral("s5.localhost")}, // same full name, read later
    };
    // Counting from 1 gives the named games the ids "1001" to "1005".
    int n = 0;
    for (const auto &[fullname, domain] : games) {
        ++n;
        xml += QStringLiteral("<game id=\"100%1\" fullname=\"%2\" domain=\"%3\" url=\"http://%3/\">x</game>")
                   .arg(n)
                   .arg(fullname, domain);
    }
    // The field width of 2 with '0' padding gives ids "20000" to "20014" and full names "区服00" to
    // "区服14". All fifteen share the word "区服".
    for (int i = 0; i < 15; ++i)
        xml += QStringLiteral("<game id=\"200%1\" fullname=\"区服%1\" domain=\"m%1.localhost\" url=\"http://m%1/\">x</game>")
                   .arg(i, 2, 10, QLatin1Char('0'));
    return xml + QStringLiteral("</category></l>");
}

} // namespace

class TestGameSearch : public QObject
{
    Q_OBJECT
    GameCatalogue m_catalogue;

private slots:
    // Runs once before every other slot, so all tests share this parsed catalogue. The searches
    // only read it.
    void initTestCase() { parseInto(m_catalogue, sample()); }

    void matching_data()
    {
        QTest::addColumn<QString>("text");
        // Each expected list is in ascending full-name order, not read order. In the last row
        // "数字2048" comes before "贪吃蛇" even though it was read after the first "贪吃蛇" game.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one Chinese word") << "贪吃蛇" << QStringList{"贪吃蛇 电信一区", "贪吃蛇 网通一区"};
        // The two words are found in different fields of the same game: "电信" in the full name and
        // "example" in the domain.
        QTest::newRow("words in different fields") << "电信 example" << QStringList{"数字2048 电信一区"};
        QTest::newRow("by domain") << "s4.local" << QStringList{"Breakout One"};
        QTest::newRow("every word must match") << "贪吃蛇 2048" << QStringList{};
        // The only candidate is "Breakout One", which differs from the query only in the case of
        // its first letter.
        QTest::newRow("case matters") << "breakout" << QStringList{};
        QTest::newRow("only spaces") << "   " << QStringList{};
        // Repeating a word adds nothing; the result is the same as for "一区 电信".
        QTest::newRow("repeated words") << "一区 一区 一区 电信" << QStringList{"数字2048 电信一区", "贪吃蛇 电信一区"};
    }
    void matching()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        GameSearch search;
        // Search returns pointers into m_catalogue, so the records stay valid only as long as the
        // catalogue does.
        const std::vector<GameRecord *> found = search.Search(m_catalogue, text);
        QStringList got = names(found);
        QCOMPARE(got, expected);
    }

    // Two records share the full name "贪吃蛇 电信一区". Only one comes back, and its domain
    // "s5.localhost" shows it is the record with id "1005", the one read later.
    void oneResultPerFullNameTheLastRead()
    {
        GameSearch search;
        const std::vector<GameRecord *> found = search.Search(m_catalogue, QStringLiteral("电信一区"));
        QCOMPARE(names(found), (QStringList{"数字2048 电信一区", "贪吃蛇 电信一区"}));
        QCOMPARE(found.back()->domain, QStringLiteral("s5.localhost"));
    }

    void thousandWordsAndEmptyCatalogue()
    {
        QStringList words;
        for (int i = 0; i < 1000; ++i)
            words << QStringLiteral("w%1").arg(i);
        GameSearch search;
        // None of the thousand made-up words occurs in the catalogue, and every word must match,
        // so nothing is found.
        QVERIFY(search.Search(m_catalogue, words.join(QLatin1Char(' '))).empty());
        // The 1000-character word fails on every game. The whole query therefore finds nothing,
        // even though "贪吃蛇" alone matches.
        QVERIFY(search.Search(m_catalogue, QString(1000, QLatin1Char('a') ).append(QStringLiteral(" 贪吃蛇"))).empty());
        GameCatalogue empty;
        QVERIFY(search.Search(empty, QStringLiteral("贪吃蛇")).empty());
    }

    void listShowsUnderTheBoxAtMostTenRows()
    {
        QWidget window;
        window.resize(300, 500);
        QueryItemBar bar(&window);
        bar.SetCatalogue(&m_catalogue);
        // The bar starts exactly one bar high; the later checks show it grows by itself when the
        // list opens.
        bar.setGeometry(0, 0, 210, bar.BarHeight());
        // The cue shows until the box takes the focus.
        QCOMPARE(bar.Edit()->text(), QueryItemBar::CueText());
        QVERIFY(!bar.Edit()->TypingMode());
        QCOMPARE(bar.ClearButtonState(), QueryItemBar::ClearDisabled);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar.Edit()->setFocus();
        // Focus-in is delivered through the event loop after the window is activated, so the check
        // has to retry.
        QTRY_VERIFY(bar.Edit()->TypingMode());
        QVERIFY(bar.Edit()->text().isEmpty());

        // "区服" matches all fifteen numbered games.
        typeText(bar.Edit(), QStringLiteral("区服"));
        QVERIFY(bar.ListShown());
        QCOMPARE(int(bar.Results().size()), 15);
        const int ownHeight = bar.BarHeight();
        QCOMPARE(bar.List()->y(), ownHeight);
        // With 15 results the list stays ten rows high, plus the frame above and below. For
        // example, with a frame width of 1 that is 10 × RowHeight + 2.
        QCOMPARE(bar.List()->height(), 10 * QueryItemBar::RowHeight + 2 * bar.List()->frameWidth());
        // The list lies inside the bar's own geometry, right below the edit, so the bar's height
        // covers both.
        QCOMPARE(bar.height(), ownHeight + bar.List()->height());
        QCOMPARE(bar.ClearButtonState(), QueryItemBar::ClearNormal);

        // No match: the list goes and the bar shrinks back.
        typeText(bar.Edit(), QStringLiteral("无此"));
        // The box now holds "区服无此", which no game contains.
        QVERIFY(!bar.ListShown());
        QCOMPARE(bar.height(), ownHeight);

        // The clear button empties the box and keeps the focus in it.
        const QPoint clear = bar.ClearButtonRect().center();
        QTest::mousePress(&bar, Qt::LeftButton, {}, clear);
        // Checked between press and release; the box is tested for emptiness only after the
        // release.
        QCOMPARE(bar.ClearButtonState(), QueryItemBar::ClearPressed);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, clear);
        QVERIFY(bar.Edit()->text().isEmpty());
        QTRY_VERIFY(bar.Edit()->hasFocus());

        // Focus elsewhere with an empty box puts the cue back.
        QLineEdit other(&window);
        other.move(0, 300);
        other.show();
        other.setFocus();
        QTRY_VERIFY(!bar.Edit()->TypingMode());
        QCOMPARE(bar.Edit()->text(), QueryItemBar::CueText());
    }

    void keysChooseAndOpen()
    {
        QWidget window;
        window.resize(300, 500);
        QueryItemBar bar(&window);
        bar.SetCatalogue(&m_catalogue);
        bar.setGeometry(0, 0, 210, bar.BarHeight());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Records the address carried by each OpenUrlRequested emission, in order.
        QSignalSpy opened(&bar, &QueryItemBar::OpenUrlRequested);
        bar.Edit()->setFocus();
        QTRY_VERIFY(bar.Edit()->TypingMode());

        // Enter on an exact full name opens it at once.
        typeText(bar.Edit(), QStringLiteral("Breakout One"));
        QTest::keyClick(bar.Edit(), Qt::Key_Return);
        QCOMPARE(opened.count(), 1);
        // The url comes from the one game whose full name is exactly the typed text, as built by
        // sample().
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("http://s4.localhost/"));

        // Otherwise Enter (or Down) moves into the list; Enter there opens
        // the row and puts its name in the box.
        bar.Edit()->clear();
        typeText(bar.Edit(), QStringLiteral("贪吃蛇"));
        // "贪吃蛇" is not a full name of any game, so Enter moves focus into the list instead of
        // opening anything.
        QTest::keyClick(bar.Edit(), Qt::Key_Return);
        QTRY_VERIFY(bar.List()->hasFocus());
        QCOMPARE(bar.List()->currentIndex().row(), 0);
        // In full-name order, row 1 is "贪吃蛇 网通一区", the game whose domain is s2.localhost.
        QTest::keyClick(bar.List(), Qt::Key_Down);
        QTest::keyClick(bar.List(), Qt::Key_Return);
        QCOMPARE(opened.count(), 2);
        QCOMPARE(opened.at(1).at(0).toString(), QStringLiteral("http://s2.localhost/"));
        QCOMPARE(bar.Edit()->text(), QStringLiteral("贪吃蛇 网通一区"));

        // Focus leaving the bar for another window empties the list.
        QTest::keyClick(bar.Edit(), Qt::Key_Backspace);
        bar.Edit()->setFocus();
        QTRY_VERIFY(bar.ListShown());
        QLineEdit other(&window);
        other.move(0, 300);
        other.show();
        other.setFocus();
        QTRY_VERIFY(!bar.ListShown());
        QCOMPARE(bar.height(), bar.BarHeight());
    }

    void inputMethodTextSearches()
    {
        QWidget window;
        QueryItemBar bar(&window);
        bar.SetCatalogue(&m_catalogue);
        bar.setGeometry(0, 0, 210, bar.BarHeight());
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar.Edit()->setFocus();
        QTRY_VERIFY(bar.Edit()->TypingMode());
        // Without this attribute the edit would receive no QInputMethodEvent at all.
        QVERIFY(bar.Edit()->testAttribute(Qt::WA_InputMethodEnabled));
        // What an input method sends: a preedit string, then the commit.
        QInputMethodEvent preedit(QStringLiteral("tanchishe"), {});
        QCoreApplication::sendEvent(bar.Edit(), &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("贪吃蛇"));
        QCoreApplication::sendEvent(bar.Edit(), &commit);
        QCOMPARE(bar.Edit()->text(), QStringLiteral("贪吃蛇"));
        // Committed text starts a search just as typed keys do. Two results come back because the
        // duplicate full name counts once.
        QCOMPARE(int(bar.Results().size()), 2);
    }
};

// Supplies main(), creates the application object that widgets need and runs each private slot in
// turn.
QTEST_MAIN(TestGameSearch)
#include "tst_gamesearch.moc"
