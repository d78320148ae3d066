// update.ini reading: comments, continuation lines, comma-separated pairs and
// repeated sections.
#include "updater/IniFile.h"

#include <QtTest>

using Pairs = QList<QPair<QByteArray, QByteArray>>;

// Drives CIniFile through Parse or Load, then SelectSection, then HasKey, Value and Flag; every
// check selects a section before it reads any key.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void repeatedSectionsMerge();
    void namesAreCaseSensitiveAndMissingSectionsAreEmpty();
    void flagIsExactlyTrue_data();
    void flagIsExactlyTrue();
    void loadsFromFile();
};

void TestIniFile::values_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    // An empty expected value stands for an absent key, so no row can check a key that is present
    // with an empty value.
    QTest::addColumn<Pairs>("expected"); // key, value; an empty value means absent

    QTest::newRow("plain pairs") << QByteArray("[UpdateBefore]\r\nRun=setup.sh -q\r\nDisableUpdate=true\r\n")
                                 << QByteArray("UpdateBefore")
                                 << Pairs{{"Run", "setup.sh -q"}, {"DisableUpdate", "true"}};
    QTest::newRow("LF line ends") << QByteArray("[UpdateAfter]\nRun=after.sh\n") << QByteArray("UpdateAfter")
                                  << Pairs{{"Run", "after.sh"}};
    QTest::newRow("two pairs on one line")
        << QByteArray("[UpdateBefore]\nRun=take.sh,DisableUpdate=true\n") << QByteArray("UpdateBefore")
        << Pairs{{"Run", "take.sh"}, {"DisableUpdate", "true"}};
    QTest::newRow("comment after a value") << QByteArray("[UpdateBefore]\nRun=prog.sh   ; runs first\n")
                                           << QByteArray("UpdateBefore") << Pairs{{"Run", "prog.sh"}};
    // The ";Run=no" line sits inside section S, yet Run is expected to be absent, so a line
    // starting with ';' yields no pair anywhere.
    QTest::newRow("comment lines") << QByteArray("; heading\n[S]\n;Run=no\nKey=v\n") << QByteArray("S")
                                   << Pairs{{"Key", "v"}, {"Run", ""}};
    // Trace: "sub\dir\prog.sh \" followed by "-x -y" becomes "subdirprog.sh -x -y". The trailing
    // backslash joins the next line, and the inner backslashes are removed as well.
    QTest::newRow("continuation joins and drops every backslash")
        << QByteArray("[UpdateBefore]\nRun=sub\\dir\\prog.sh \\\n-x -y\n") << QByteArray("UpdateBefore")
        << Pairs{{"Run", "subdirprog.sh -x -y"}};
    // "one\" then CR LF then "two" gives "onetwo", so the CR after the backslash does not stop the
    // join, and B on the following line still parses normally.
    QTest::newRow("continuation with CR LF") << QByteArray("[S]\r\nA=one\\\r\ntwo\r\nB=3\r\n")
                                             << QByteArray("S") << Pairs{{"A", "onetwo"}, {"B", "3"}};
    QTest::newRow("white space around keys and values")
        << QByteArray("[S]\n  Key  =  some value  \n") << QByteArray("S") << Pairs{{"Key", "some value"}};
    QTest::newRow("later pair replaces earlier")
        << QByteArray("[S]\nK=1\nK=2\n") << QByteArray("S") << Pairs{{"K", "2"}};
    // "[ S ]" is a different section from "[S]", so selecting "S" sees only K=2 from the second
    // header.
    QTest::newRow("section name not trimmed")
        << QByteArray("[ S ]\nK=1\n[S]\nK=2\n") << QByteArray("S") << Pairs{{"K", "2"}};
    QTest::newRow("value keeps later equals signs")
        << QByteArray("[S]\nRun=p.sh a=b\n") << QByteArray("S") << Pairs{{"Run", "p.sh a=b"}};
    // The line "junk" has no '=' and is dropped on its own, so the next line still reads as key
    // Run rather than picking up "junk" in front of it.
    QTest::newRow("line without equals does not glue to the next key")
        << QByteArray("[S]\njunk\nRun=p.sh\n") << QByteArray("S") << Pairs{{"Run", "p.sh"}};
    QTest::newRow("text before the first section is ignored")
        << QByteArray("Run=outside\n[S]\nK=1\n") << QByteArray("S") << Pairs{{"K", "1"}, {"Run", ""}};
    // Bytes above 0x7F come back unchanged in the value, with no text decoding applied.
    QTest::newRow("8-bit bytes kept as they are") << QByteArray("[S]\nName=\xb8\xfc\xd0\xc2\n")
                                                  << QByteArray("S") << Pairs{{"Name", "\xb8\xfc\xd0\xc2"}};
}

void TestIniFile::values()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(Pairs, expected);

    CIniFile ini;
    ini.Parse(content);
    ini.SelectSection(section);
    // For each expected pair, HasKey must be true exactly when the expected value is non-empty.
    // Value must return the expected bytes, which is an empty QByteArray for an absent key.
    for (const auto &[key, value] : expected) {
        QCOMPARE(ini.HasKey(key), !value.isEmpty());
        QCOMPARE(ini.Value(key), value);
    }
}

void TestIniFile::repeatedSectionsMerge()
{
    CIniFile ini;
    ini.Parse(
        "[UpdateBefore]\nRun=a.sh\n[UpdateAfter]\nRun=b.sh\n[UpdateBefore]\nDisableUpdate=true\nRun=c.sh\n");
    // Each section is listed once, in order of first appearance, even though UpdateBefore appears
    // twice.
    QCOMPARE(ini.SectionNames(), (QList<QByteArray>{"UpdateBefore", "UpdateAfter"}));
    ini.SelectSection("UpdateBefore");
    // The second UpdateBefore block adds DisableUpdate and overrides Run, so the merged section
    // takes the later block's values.
    QCOMPARE(ini.Value("Run"), "c.sh");
    QVERIFY(ini.Flag("DisableUpdate"));
    ini.SelectSection("UpdateAfter");
    QCOMPARE(ini.Value("Run"), "b.sh");
    QVERIFY(!ini.HasKey("DisableUpdate"));
}

void TestIniFile::namesAreCaseSensitiveAndMissingSectionsAreEmpty()
{
    CIniFile ini;
    ini.Parse("[updatebefore]\nrun=a.sh\n");
    // "UpdateBefore" does not match the lower-case header, because section names compare byte for
    // byte.
    ini.SelectSection("UpdateBefore");
    QVERIFY(!ini.HasKey("run"));
    QCOMPARE(ini.SectionNames().size(), 2); // selecting created it
    ini.SelectSection("updatebefore");
    QVERIFY(!ini.HasKey("Run"));
    // Keys are case sensitive too: "Run" is absent while "run" holds a.sh.
    QCOMPARE(ini.Value("run"), "a.sh");
}

void TestIniFile::flagIsExactlyTrue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("flag");
    QTest::newRow("true") << QByteArray("true") << true;
    // Padding is trimmed before the comparison, but case is not folded, and other truthy words
    // such as 1 or yes give false.
    QTest::newRow("padded true") << QByteArray("  true ") << true;
    QTest::newRow("TRUE") << QByteArray("TRUE") << false;
    QTest::newRow("1") << QByteArray("1") << false;
    QTest::newRow("yes") << QByteArray("yes") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void TestIniFile::flagIsExactlyTrue()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, flag);
    CIniFile ini;
    // Each row becomes a one-line section, for example "[S]\nDisableUpdate=  true \n" for the
    // padded row.
    ini.Parse("[S]\nDisableUpdate=" + value + "\n");
    ini.SelectSection("S");
    QCOMPARE(ini.Flag("DisableUpdate"), flag);
}

void TestIniFile::loadsFromFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[UpdateAfter]\r\nRun=restart.sh --now\r\n");
    file.close();
    CIniFile ini;
    // The file is written with CR LF endings, which Load must parse the same way Parse does.
    QVERIFY(ini.Load(path));
    ini.SelectSection("UpdateAfter");
    QCOMPARE(ini.Value("Run"), "restart.sh --now");
    // Loading a missing file returns false, and UpdateAfter then has no Run, so a failed Load
    // leaves none of the earlier contents behind.
    QVERIFY(!ini.Load(dir.filePath(QStringLiteral("missing.ini"))));
    ini.SelectSection("UpdateAfter");
    QVERIFY(!ini.HasKey("Run"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
