// Title, key names and typed-address rules of the main frame.
#include "settings/HotKeyText.h"
#include "shell/FrameText.h"

#include <QTest>

// Only free text functions are tested here, with no frame or window.
class TestFrameText : public QObject
{
    Q_OBJECT
private slots:
    void title()
    {
        const QString base = QStringLiteral("Kelmo游戏大厅 - 让人们得到快乐");
        // In the expected results, the nickname is appended only when the second flag is set. The
        // third flag alone adds one in-progress suffix, and together with the fourth it adds the
        // switching suffix.
        QCOMPARE(FrameTitle(base, false, false, false, {}), base);
        QCOMPARE(FrameTitle(base, true, false, false, QStringLiteral("小明")), base + QStringLiteral(" - 小明"));
        QCOMPARE(FrameTitle(base, false, true, false, {}), base + QStringLiteral(" - 自动登录中..."));
        QCOMPARE(FrameTitle(base, false, true, true, {}), base + QStringLiteral(" - 帐号切换中..."));
    }

    void keyText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<QString>("text");
        // The key is a numeric code. For example, 88 with all three modifiers shows that the order
        // is always Ctrl, Shift, Alt, whatever order the columns use.
        QTest::newRow("Alt+F") << 70 << false << false << true << "Alt+F";
        QTest::newRow("modifier order") << 88 << true << true << true << "Ctrl+Shift+Alt+X";
        QTest::newRow("number pad digit") << 101 << true << false << false << "Ctrl+NUM 5";
        QTest::newRow("number pad star") << 106 << false << false << true << "Alt+*";
        QTest::newRow("F11") << 122 << false << false << false << "F11";
        // Code 110 is expected to come out as a plain lowercase letter after the modifier.
        QTest::newRow("decimal point is not in the table") << 110 << false << false << true << "Alt+n";
    }
    void keyText()
    {
        QFETCH(int, key);
        QFETCH(bool, ctrl);
        QFETCH(bool, shift);
        QFETCH(bool, alt);
        // HotKeySetting takes ctrl, then alt, then shift, unlike the column order ctrl, shift,
        // alt, so the fetched values are placed to match.
        const HotKeySetting hotKey{quint16(key), ctrl, alt, shift};
        QTEST(HotKeyText(hotKey), "text");
        // The menu text is a fixed label, a tab, then the same key text.
        QCOMPARE(FullScreenMenuText(hotKey), QStringLiteral("切换全屏(&F)\t") + HotKeyText(hotKey));
    }

    void typedAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opens");
        const QString page = QStringLiteral("http://127.0.0.1:18080/games/snake/?server=1");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("full address") << "https://example.com/a?b=1" << "https://example.com/a?b=1";
        QTest::newRow("no scheme") << "example.com/x" << "http://example.com/x";
        QTest::newRow("host and port") << "127.0.0.1:18080/lobby/" << "http://127.0.0.1:18080/lobby/";
        QTest::newRow("localhost with port") << "localhost:18080" << "http://localhost:18080";
        QTest::newRow("relative path") << "/games/2048/" << "http://127.0.0.1:18080/games/2048/";
        // A bare query keeps the current page's path and replaces its query: "?server=2" gives
        // /games/snake/?server=2.
        QTest::newRow("relative query") << "?server=2" << "http://127.0.0.1:18080/games/snake/?server=2";
        // Surrounding spaces are trimmed, and no trailing slash is added after the host.
        QTest::newRow("spaces around") << "  example.com  " << "http://example.com";
        // A space inside a path is percent-encoded as %20 rather than rejected.
        QTest::newRow("space inside a path") << "http://example.com/a b" << "http://example.com/a%20b";
        QTest::newRow("space inside a host") << "exa mple.com" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("script with slashes") << "javascript://%0aalert(1)" << "";
        QTest::newRow("local file") << "file:///etc/passwd" << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>" << "";
        QTest::newRow("about") << "about:blank" << "";
        Q_UNUSED(page);
    }
    void typedAddress()
    {
        QFETCH(QString, typed);
        // Relative rows resolve against this current-page address.
        QTEST(NormaliseTypedAddress(typed, QStringLiteral("http://127.0.0.1:18080/games/snake/?server=1")), "opens");
    }

    void veryLongAddressStaysWhole()
    {
        // A 10000-character path must come back whole, with only the scheme added.
        const QString path(10000, QLatin1Char('a'));
        const QString opened = NormaliseTypedAddress(QStringLiteral("example.com/") + path, {});
        QCOMPARE(opened, QStringLiteral("http://example.com/") + path);
        // Relative input needs a web page to resolve against.
        QCOMPARE(NormaliseTypedAddress(QStringLiteral("/x"), QStringLiteral("about:blank")), QString());
    }
};

// Creates only a core application, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestFrameText)
#include "tst_frametext.moc"
