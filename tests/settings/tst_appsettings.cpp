// setting.xml: defaults on a first run, the file format, partial and bad files.
#include "settings/AppSettings.h"

#include "TempDataHome.h"
#include "base/XmlCursor.h"

#include <QFile>
#include <QTest>

// Checks the settings store through its free functions: GetSettings hands out one shared
// AppSettings, LoadSettings fills it from an XML file, SaveSettings writes it to setting.xml in
// the data folder, and DestroySettings, called around every test, lets the next one start from
// defaults. After any load, successful or not, the tests expect the bookkeeping fields to be
// derived again from the stored keys and bossKeyAdjusted to be cleared. The bookkeeping fields are
// the accepted and registered keys. Data-driven rows pair raw file bytes with an AppSettings built
// from defaults plus the expected changes, so the type is declared a metatype for QFETCH to carry
// it.
Q_DECLARE_METATYPE(AppSettings)

namespace {

// Succeeds only when the file opened and every byte was written, so a short write fails the
// caller's QVERIFY instead of leaving a cut-off fixture behind.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Builds the setting by aggregate initialisation, so the arguments must follow the field order:
// code, then Ctrl, Alt, Shift.
HotKeySetting key(quint16 code, bool ctrl, bool alt, bool shift)
{
    return HotKeySetting{code, ctrl, alt, shift};
}

// Every stored field; bookkeeping is checked where it matters.
void compareStored(const AppSettings &a, const AppSettings &b)
{
    QCOMPARE(a.autoStart, b.autoStart);
    QCOMPARE(a.autoLogoIn, b.autoLogoIn);
    QCOMPARE(a.SilenceMode, b.SilenceMode);
    QCOMPARE(a.CloseHide, b.CloseHide);
    QCOMPARE(a.ShowCloseDlg, b.ShowCloseDlg);
    QCOMPARE(a.MaxActives, b.MaxActives);
    // Keys are compared whole with their own ==, so the code and all three modifier flags must
    // match.
    QVERIFY(a.FullScreenKey == b.FullScreenKey);
    QVERIFY(a.BossKey == b.BossKey);
    QCOMPARE(a.skinId, b.skinId);
    QCOMPARE(a.hue, b.hue);
    QCOMPARE(a.saturation, b.saturation);
    QCOMPARE(a.brightness, b.brightness);
    QCOMPARE(a.KeepGamesRunning, b.KeepGamesRunning);
    QVERIFY(a.ScreenshotKey == b.ScreenshotKey);
    QCOMPARE(a.RestoreTabs, b.RestoreTabs);
}

} // namespace

// Every slot runs between init and cleanup, and both call DestroySettings, so no test sees values
// another left in the shared settings.
class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { DestroySettings(); }
    void cleanup() { DestroySettings(); }

    void firstRunUsesDefaults();
    void saveWritesTheFileFormatAndReadsBack();
    void readsPartialFiles_data();
    void readsPartialFiles();
    void badFileKeepsValues_data();
    void badFileKeepsValues();
};

// With no setting.xml in a fresh data home, the load reports failure and the defaults stay. The
// accepted and registered keys start equal to the chosen ones, and the empty skinId makes
// GetSkinName report Default.
void TestAppSettings::firstRunUsesDefaults()
{
    TempDataHome home;
    QVERIFY(home.isValid());
    QVERIFY(!LoadSettings(home.dataFolder() + QStringLiteral("setting.xml")));

    const AppSettings &s = GetSettings();
    QCOMPARE(s.autoStart, 1);
    QCOMPARE(s.autoLogoIn, 1);
    QCOMPARE(s.SilenceMode, 0);
    QCOMPARE(s.CloseHide, 1);
    QCOMPARE(s.ShowCloseDlg, 0);
    QCOMPARE(s.MaxActives, 5);
    QVERIFY(s.FullScreenKey == key(70, false, true, false));
    QVERIFY(s.BossKey == key(88, false, true, false));
    QVERIFY(s.ScreenshotKey == key(120, false, false, false)); // F9
    QCOMPARE(s.RestoreTabs, 0);
    QVERIFY(s.skinId.isEmpty());
    QCOMPARE(s.hue, 0);
    QCOMPARE(s.saturation, 0);
    QCOMPARE(s.brightness, 0);
    QVERIFY(s.acceptedFullScreenKey == s.FullScreenKey);
    QVERIFY(s.acceptedBossKey == s.BossKey);
    QVERIFY(s.registeredBossKey == s.BossKey);
    QVERIFY(!s.bossKeyAdjusted);
    QCOMPARE(GetSkinName(), QStringLiteral("Default"));
}

// Sets every stored field to a value other than its default, saves, and checks the exact XML text
// and the round trip. It then checks that a boss key moved only for this run is not the one saved.
void TestAppSettings::saveWritesTheFileFormatAndReadsBack()
{
    TempDataHome home;
    AppSettings &s = GetSettings();
    s.autoStart = 0;
    s.autoLogoIn = 0;
    s.SilenceMode = 7; // any non-zero flag is kept as written
    s.CloseHide = 0;
    s.ShowCloseDlg = 1;
    s.MaxActives = 10;
    s.FullScreenKey = key(122, true, false, true);
    s.BossKey = key(81, true, true, true);
    // Non-ASCII text and markup characters in the skin id must be escaped in the file and come
    // back unescaped after loading.
    s.skinId = QStringLiteral("蓝色 <海洋>");
    s.hue = -180;
    s.saturation = 100;
    s.brightness = -55;
    s.KeepGamesRunning = 0;
    s.ScreenshotKey = key(119, true, false, false);
    s.RestoreTabs = 1;
    // A copy taken before saving, so the reload is compared with what was written rather than with
    // the live object.
    const AppSettings written = s;
    QVERIFY(SaveSettings()); // the data folder's setting.xml

    const QString path = home.dataFolder() + QStringLiteral("setting.xml");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file starts directly with the root element, with nothing written before it.
    QVERIFY(f.readAll().startsWith("<setting>"));
    CXmlCursor xml;
    QVERIFY(xml.Open(path));
    // The exact text is expected, element order included: MaxActives comes before ShowCloseDlg,
    // the skin values sit inside one skin element, and keys carry Ctrl, Alt and Shift as
    // attributes. Any reordering in the writer fails here.
    QCOMPARE(xml.GetXml(),
             QStringLiteral("<setting><autoStart>0</autoStart><autoLogoIn>0</autoLogoIn><SilenceMode>7</SilenceMode>"
                            "<CloseHide>0</CloseHide><MaxActives>10</MaxActives><ShowCloseDlg>1</ShowCloseDlg>"
                            "<FullScreenKey Ctrl=\"1\" Alt=\"0\" Shift=\"1\">122</FullScreenKey>"
                            "<BossKey Ctrl=\"1\" Alt=\"1\" Shift=\"1\">81</BossKey>"
                            "<skin><id>蓝色 &lt;海洋&gt;</id><hue>-180</hue><saturation>100</saturation>"
                            "<brightness>-55</brightness></skin><KeepGamesRunning>0</KeepGamesRunning>"
                            "<ScreenshotKey Ctrl=\"1\" Alt=\"0\" Shift=\"0\">119</ScreenshotKey>"
                            "<RestoreTabs>1</RestoreTabs></setting>"));

    // Dropping the shared settings first makes sure the values checked come from the file and not
    // from the object just saved.
    DestroySettings();
    QVERIFY(LoadSettings(path));
    compareStored(GetSettings(), written);
    QCOMPARE(GetSkinName(), QStringLiteral("蓝色 <海洋>"));
    QVERIFY(GetSettings().acceptedFullScreenKey == written.FullScreenKey);
    QVERIFY(GetSettings().acceptedScreenshotKey == written.ScreenshotKey);
    QVERIFY(GetSettings().registeredBossKey == written.BossKey);

    // A boss key moved for this run because another program held the one
    // chosen: the file keeps the chosen one.
    AppSettings &moved = GetSettings();
    // acceptedBossKey holds the key the user picked, BossKey holds the substitute in use, and
    // bossKeyAdjusted marks the swap. After saving and reloading, BossKey must be the accepted key
    // again.
    moved.acceptedBossKey = key(88, false, true, false);
    moved.BossKey = key(67, false, true, false);
    moved.bossKeyAdjusted = true;
    QVERIFY(SaveSettings());
    DestroySettings();
    QVERIFY(LoadSettings(path));
    QVERIFY(GetSettings().BossKey == key(88, false, true, false));
}

// Each row's file names only some fields, and the expected AppSettings starts from defaults, so
// every field the file leaves out must keep its default.
void TestAppSettings::readsPartialFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<AppSettings>("expected");

    AppSettings ctrlOnly;
    ctrlOnly.FullScreenKey = key(70, true, true, false); // absent Alt keeps its 1, Shift its 0
    QTest::newRow("FullScreenKey with only Ctrl")
        << QByteArray("<setting><FullScreenKey Ctrl=\"1\">70</FullScreenKey></setting>") << ctrlOnly;

    AppSettings attrs;
    attrs.autoStart = 0;
    // Values may also be attributes of the root rather than child elements, and a MaxActives of 0
    // is taken as written.
    attrs.MaxActives = 0;
    attrs.CloseHide = 2;
    QTest::newRow("values as attributes")
        << QByteArray("<setting autoStart=\"0\" MaxActives=\"0\"><CloseHide>2</CloseHide></setting>") << attrs;

    AppSettings lowBits;
    // 65601 is 65536 + 65, so keeping the low 16 bits leaves 65. A Shift value of 5 reads as set,
    // Alt is given as 0, and the absent Ctrl keeps its default false.
    lowBits.BossKey = key(65, false, false, true);
    QTest::newRow("key keeps the low 16 bits")
        << QByteArray("<setting><BossKey Alt=\"0\" Shift=\"5\">65601</BossKey></setting>") << lowBits;

    AppSettings noText;
    // An element with no text gives code 0, yet its attributes are still read: Ctrl 1, Alt 0, and
    // Shift keeps its default.
    noText.BossKey = key(0, true, false, false);
    QTest::newRow("key without text is no key")
        << QByteArray("<setting><BossKey Ctrl=\"1\" Alt=\"0\"/></setting>") << noText;

    AppSettings emptySkin;
    // An empty id element leaves skinId empty, so the skin name falls back to Default, while the
    // sibling hue is still read.
    emptySkin.hue = 12;
    QTest::newRow("empty skin id")
        << QByteArray("<setting><skin><id/><hue>12</hue></skin></setting>") << emptySkin;

    AppSettings outOfRange;
    // Here hue comes from an attribute of skin, and neither it nor the negative MaxActives is
    // limited to a range.
    outOfRange.hue = 999;
    outOfRange.MaxActives = -3;
    QTest::newRow("no clamping")
        << QByteArray("<setting><MaxActives>-3</MaxActives><skin hue=\"999\"/></setting>") << outOfRange;

    AppSettings noScreenshotKey;
    // A code of 0 clears the default key, and its modifiers were false by default anyway.
    noScreenshotKey.ScreenshotKey = key(0, false, false, false);
    QTest::newRow("screenshot key emptied")
        << QByteArray("<setting><ScreenshotKey Ctrl=\"0\">0</ScreenshotKey></setting>") << noScreenshotKey;

    AppSettings otherRoot;
    // The reader does not look at the root's name, only at what it holds.
    otherRoot.ShowCloseDlg = 1;
    QTest::newRow("root name not checked") << QByteArray("<config><ShowCloseDlg>1</ShowCloseDlg></config>")
                                           << otherRoot;
}

// Setting bossKeyAdjusted before the load shows that loading clears it. Every accepted and
// registered key must then equal the key just loaded.
void TestAppSettings::readsPartialFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(AppSettings, expected);
    TempDataHome home;
    const QString path = home.dataHome() + QStringLiteral("/setting.xml");
    QVERIFY(writeFile(path, file));

    GetSettings().bossKeyAdjusted = true;
    QVERIFY(LoadSettings(path));
    const AppSettings &s = GetSettings();
    compareStored(s, expected);
    QVERIFY(s.acceptedFullScreenKey == expected.FullScreenKey);
    QVERIFY(s.acceptedBossKey == expected.BossKey);
    QVERIFY(s.acceptedScreenshotKey == expected.ScreenshotKey);
    QVERIFY(s.registeredBossKey == expected.BossKey);
    QVERIFY(!s.bossKeyAdjusted);
    QCOMPARE(GetSkinName(), expected.skinId.isEmpty() ? QStringLiteral("Default") : expected.skinId);
}

// The missing row writes nothing. The other rows write bytes that are empty, binary, cut off
// inside an element, or key=value text, and LoadSettings must reject each of them.
void TestAppSettings::badFileKeepsValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("present");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << true;
    QTest::newRow("truncated") << QByteArray("<setting><autoStart>0</autoStart><MaxAct") << true;
    QTest::newRow("not xml") << QByteArray("autoStart=0\nMaxActives=3\n") << true;
}

// Fills the shared settings with values other than the defaults and with stale bookkeeping, then
// expects a failed load to keep every stored field. The load must also set the accepted and
// registered boss keys back to BossKey and clear bossKeyAdjusted.
void TestAppSettings::badFileKeepsValues()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, present);
    TempDataHome home;
    const QString path = home.dataHome() + QStringLiteral("/setting.xml");
    if (present)
        QVERIFY(writeFile(path, file));

    // Values set before the load survive it; only the bookkeeping resets.
    AppSettings &s = GetSettings();
    s.MaxActives = 9;
    s.autoStart = 0;
    s.BossKey = key(66, true, false, false);
    // Made to differ from BossKey so the later check proves it was reset rather than merely left
    // alone.
    s.acceptedBossKey = key(1, false, false, false);
    s.bossKeyAdjusted = true;
    const AppSettings before = s;
    QVERIFY(!LoadSettings(path));
    compareStored(GetSettings(), before);
    QVERIFY(s.acceptedBossKey == s.BossKey);
    QVERIFY(s.registeredBossKey == s.BossKey);
    QVERIFY(!s.bossKeyAdjusted);
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, which is enough because no widgets are
// involved.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
