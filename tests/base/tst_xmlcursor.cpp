// CXmlCursor: reading fields and walking, writing and saving, bad input.
#include "base/XmlCursor.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestXmlCursor : public QObject
{
    Q_OBJECT

private slots:
    void openRefusesBadFiles_data();
    void openRefusesBadFiles();
    void failedLoadDropsPreviousDocument();
    void childElementWinsOverAttribute();
    void getInt_data();
    void getInt();
    void textIncludesDescendantsAndCdata();
    void nextSiblingMatchesNameIgnoringCase();
    void descendIsCaseSensitiveAndAscendReachesDocument();
    void writerBuildsTreeAndRoundTrips();
    void writerRefusesWhatCannotBeWritten();
    void saveWritesNoDeclarationAsUtf8();
    void saveReplacesByRename();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void readsDeclaredAndDetectedEncodings_data();
    void readsDeclaredAndDetectedEncodings();
    void getXmlNormalisesFormatting();
    void deepNestingDoesNotOverflow();
};

void TestXmlCursor::openRefusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("createFile");

    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("white space") << QByteArray(" \n\t ") << true;
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>") << true;
    QTest::newRow("truncated") << QByteArray("<setting><autoStart>1</auto") << true;
    QTest::newRow("unclosed root") << QByteArray("<setting><autoStart>1</autoStart>") << true;
    QTest::newRow("mismatched tags") << QByteArray("<a><b></a></b>") << true;
    QTest::newRow("plain text") << QByteArray("hello, world") << true;
    QTest::newRow("two roots") << QByteArray("<a/><b/>") << true;
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<\x01\x02>\x00", 8) << true;
    QTest::newRow("json") << QByteArray("{\"setting\": 1}") << true;
    // pugixml would cut the text at these; XML does not allow them at all.
    QTest::newRow("reference to NUL") << QByteArray("<a>&#0;rest</a>") << true;
    QTest::newRow("hex reference to NUL") << QByteArray("<a b=\"x&#x000;y\"/>") << true;
    QTest::newRow("reference wrapping to NUL") << QByteArray("<a>&#4294967296;</a>") << true;
}

void TestXmlCursor::openRefusesBadFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, createFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.xml"));
    if (createFile)
        QVERIFY(writeFile(path, content));

    CXmlCursor xml;
    QVERIFY(!xml.Open(path));
    QVERIFY(!xml.HasDocument());
    QVERIFY(xml.GetXml().isEmpty());
    QVERIFY(!xml.Descend("a"));
    QString text = QStringLiteral("kept");
    QVERIFY(!xml.GetValue(text));
    QCOMPARE(text, QStringLiteral("kept"));
    QVERIFY(!xml.AddChild("a"));
    QVERIFY(!xml.Save(dir.filePath(QStringLiteral("out.xml"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.xml"))));
}

void TestXmlCursor::failedLoadDropsPreviousDocument()
{
    QTemporaryDir dir;
    CXmlCursor xml;
    QVERIFY(xml.Parse(QStringLiteral("<a><b/></a>")));
    QVERIFY(!xml.Open(dir.path())); // a folder
    QVERIFY(!xml.HasDocument());

    // Too big to be a document of ours: refused before it is read, so the
    // sparse file costs no memory.
    const QString huge = dir.filePath(QStringLiteral("huge.xml"));
    QFile f(huge);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write("<a>") == 3);
    QVERIFY(f.resize(CXmlCursor::MaxDocumentBytes + 1));
    f.close();
    QVERIFY(xml.Parse(QStringLiteral("<a/>")));
    QVERIFY(!xml.Open(huge));
    QVERIFY(!xml.HasDocument());
}

void TestXmlCursor::childElementWinsOverAttribute()
{
    CXmlCursor xml;
    QVERIFY(xml.Parse(QStringLiteral(
        "<mygames><mygame id=\"attr\" actives=\"3\" empty=\"\"><id>child</id><note>n</note></mygame></mygames>")));
    QVERIFY(xml.Descend("mygame"));

    QString value;
    QVERIFY(xml.GetValue("id", value));
    QCOMPARE(value, QStringLiteral("child"));
    QCOMPARE(xml.NodeName(), QStringLiteral("mygame"));
    QVERIFY(xml.GetValue("actives", value));
    QCOMPARE(value, QStringLiteral("3"));
    QCOMPARE(xml.NodeName(), QStringLiteral("mygame"));
    QVERIFY(xml.GetValue("empty", value));
    QCOMPARE(value, QString());

    value = QStringLiteral("kept");
    int number = 42;
    QVERIFY(!xml.GetValue("missing", value));
    QVERIFY(!xml.GetInt("missing", number));
    QCOMPARE(value, QStringLiteral("kept"));
    QCOMPARE(number, 42);
    QCOMPARE(xml.NodeName(), QStringLiteral("mygame"));

    // Names given as QString reach the same fields as literals do.
    QVERIFY(xml.GetValue(QStringLiteral("note"), value));
    QCOMPARE(value, QStringLiteral("n"));
    QVERIFY(xml.GetInt(QStringLiteral("actives"), number));
    QCOMPARE(number, 3);

    // The cursor still stands on mygame: its own text is the children's.
    QVERIFY(xml.GetValue(value));
    QCOMPARE(value, QStringLiteral("childn"));
}

void TestXmlCursor::getInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << QStringLiteral("70") << 70;
    QTest::newRow("digits then letters") << QStringLiteral("12abc") << 12;
    QTest::newRow("letters only") << QStringLiteral("abc") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("leading white space") << QStringLiteral(" \t\n 42 ") << 42;
    QTest::newRow("negative") << QStringLiteral("-180") << -180;
    QTest::newRow("plus") << QStringLiteral("+5") << 5;
    QTest::newRow("sign alone") << QStringLiteral("-") << 0;
    QTest::newRow("space after sign") << QStringLiteral("- 5") << 0;
    QTest::newRow("hex is not read") << QStringLiteral("0x1F") << 0;
    QTest::newRow("decimal point ends") << QStringLiteral("3.9") << 3;
    QTest::newRow("full-width digits") << QStringLiteral("１２") << 0;
    QTest::newRow("int max") << QStringLiteral("2147483647") << INT_MAX;
    QTest::newRow("int min") << QStringLiteral("-2147483648") << INT_MIN;
    QTest::newRow("too big clamps") << QStringLiteral("99999999999999999999") << INT_MAX;
    QTest::newRow("too small clamps") << QStringLiteral("-99999999999999999999") << INT_MIN;
    QTest::newRow("leading zeros") << QStringLiteral("0000000000000000000000012") << 12;
}

void TestXmlCursor::getInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    // The same text as element, attribute and raw string.
    CXmlCursor xml;
    QVERIFY(xml.Create("r"));
    QVERIFY(xml.AddChild("child", text));
    QVERIFY(xml.SetAttr("attr", text));
    QVERIFY(xml.Parse(xml.GetXml()));

    int fromChild = -1, fromAttr = -1, own = -1;
    QVERIFY(xml.GetInt("child", fromChild));
    QVERIFY(xml.GetInt("attr", fromAttr));
    QVERIFY(xml.Descend("child"));
    QVERIFY(xml.GetInt(own));
    QCOMPARE(fromChild, expected);
    QCOMPARE(fromAttr, expected);
    QCOMPARE(own, expected);
    QCOMPARE(CXmlCursor::ToInt(text), expected);
}

void TestXmlCursor::textIncludesDescendantsAndCdata()
{
    CXmlCursor xml;
    QVERIFY(xml.Parse(QStringLiteral("<r><game id=\"7\">开心<b>农场</b><![CDATA[<3>]]><i><j>!</j></i></game>"
                                     "<blank>   </blank><none/></r>")));
    QString value;
    QVERIFY(xml.GetValue("game", value));
    QCOMPARE(value, QStringLiteral("开心农场<3>!"));
    // An element's only text is kept even when it is blank.
    QVERIFY(xml.GetValue("blank", value));
    QCOMPARE(value, QStringLiteral("   "));
    QVERIFY(xml.GetValue("none", value));
    QCOMPARE(value, QString());
    QVERIFY(xml.Descend("game"));
    QVERIFY(xml.GetValue("id", value));
    QCOMPARE(value, QStringLiteral("7"));
}

void TestXmlCursor::nextSiblingMatchesNameIgnoringCase()
{
    CXmlCursor xml;
    QVERIFY(xml.Parse(QByteArray("<category><game id=\"1\"/>text<!-- note --><other id=\"x\"/>"
                                 "<Game id=\"2\"><game id=\"inner\"/></Game><?pi x?>"
                                 "<GAME id=\"3\"/><gamex id=\"y\"/></category>")));
    QVERIFY(xml.Descend("game"));
    QStringList ids;
    do {
        QString id;
        QVERIFY(xml.GetValue("id", id));
        ids << id;
    } while (xml.NextSibling());
    QCOMPARE(ids, QStringList({"1", "2", "3"}));
    QCOMPARE(xml.NodeName(), QStringLiteral("GAME")); // a failed step stays put

    // Case folding beyond ASCII.
    QVERIFY(xml.Parse(QStringLiteral("<r><Ärger n=\"1\"/><äRGER n=\"2\"/><ärgern n=\"3\"/></r>")));
    QVERIFY(xml.Descend(QStringLiteral("Ärger")));
    QVERIFY(xml.NextSibling());
    QString n;
    QVERIFY(xml.GetValue("n", n));
    QCOMPARE(n, QStringLiteral("2"));
    QVERIFY(!xml.NextSibling());
}

void TestXmlCursor::descendIsCaseSensitiveAndAscendReachesDocument()
{
    CXmlCursor xml;
    QVERIFY(xml.Parse(QStringLiteral("<root><Item n=\"big\"/><item n=\"small\"/><item n=\"second\"/></root>")));
    QVERIFY(!xml.Descend("ITEM"));
    QVERIFY(!xml.Descend("ite"));
    QVERIFY(!xml.Descend(QString::fromUtf8("item\0x", 6))); // not its prefix "item"
    QCOMPARE(xml.NodeName(), QStringLiteral("root"));
    QVERIFY(xml.Descend("item"));
    QString n;
    QVERIFY(xml.GetValue("n", n));
    QCOMPARE(n, QStringLiteral("small"));

    QVERIFY(xml.Ascend());
    QCOMPARE(xml.NodeName(), QStringLiteral("root"));
    QVERIFY(xml.Ascend()); // the document node
    QCOMPARE(xml.NodeName(), QString());
    QVERIFY(!xml.Ascend());
    QVERIFY(!xml.NextSibling());
    QVERIFY(!xml.SetAttr("a", QStringLiteral("b")));
    QVERIFY(!xml.AddChild("second")); // a document has one root
    QVERIFY(xml.Descend("root"));
    QVERIFY(xml.Descend("Item"));
    QVERIFY(xml.GetValue("n", n));
    QCOMPARE(n, QStringLiteral("big"));
}

void TestXmlCursor::writerBuildsTreeAndRoundTrips()
{
    const QString awkward = QStringLiteral("<&>\"' \r\n\ttab  终极 🎮 ]]> end ");
    CXmlCursor xml;
    QVERIFY(xml.Create("mygames"));
    QVERIFY(xml.AddChild("plain1", QStringLiteral("a")));
    QVERIFY(xml.AddChildInt("plain2", -12));
    QVERIFY(xml.AddChild("mygame", QStringLiteral("g1"), true));
    QVERIFY(xml.SetAttr("id", QStringLiteral("first")));
    QVERIFY(xml.SetAttr("id", QStringLiteral("g1"))); // replaces, not duplicates
    QVERIFY(xml.SetAttrInt("actives", 2147483647));
    QVERIFY(xml.SetAttr("odd", awkward));
    QVERIFY(xml.Ascend());
    QVERIFY(xml.AddChild("text", awkward));
    QVERIFY(xml.AddChild(QStringLiteral("名字"), QStringLiteral("值")));
    QCOMPARE(xml.NodeName(), QStringLiteral("mygames"));

    const QString compact = xml.GetXml();
    QVERIFY(compact.startsWith(QStringLiteral(
        "<mygames><plain1>a</plain1><plain2>-12</plain2><mygame id=\"g1\" actives=\"2147483647\" odd=")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rt.xml"));
    QVERIFY(xml.Save(path));
    for (int pass = 0; pass < 2; ++pass) {
        CXmlCursor back;
        QVERIFY(pass == 0 ? back.Open(path) : back.Parse(compact));
        QCOMPARE(back.GetXml(), compact);
        QString value;
        QVERIFY(back.GetValue("text", value));
        QCOMPARE(value, awkward);
        QVERIFY(back.GetValue(QStringLiteral("名字"), value));
        QCOMPARE(value, QStringLiteral("值"));
        QVERIFY(back.Descend("mygame"));
        QVERIFY(back.GetValue("odd", value));
        QCOMPARE(value, awkward);
        QVERIFY(back.GetValue(value));
        QCOMPARE(value, QStringLiteral("g1"));
    }
}

void TestXmlCursor::writerRefusesWhatCannotBeWritten()
{
    CXmlCursor xml;
    QVERIFY(!xml.Create(""));
    QVERIFY(!xml.Create("two words"));
    QVERIFY(!xml.HasDocument());
    QVERIFY(!xml.SetAttr("a", QStringLiteral("b")));
    QVERIFY(!xml.AddChildInt("a", 1));

    QVERIFY(xml.Create("root"));
    const QString before = xml.GetXml();
    for (const char *bad : {"", "1st", "a b", "a<b", "a/b", "-x", "a=b", "a\"b"}) {
        QVERIFY2(!xml.AddChild(bad, QStringLiteral("t")), bad);
        QVERIFY2(!xml.SetAttr(bad, QStringLiteral("t")), bad);
    }
    QCOMPARE(xml.GetXml(), before);
    QVERIFY(xml.AddChild("ns:a-b.c_1"));
}

void TestXmlCursor::saveWritesNoDeclarationAsUtf8()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("favor.xml"));
    CXmlCursor xml;
    QVERIFY(xml.Create("mygames"));
    QVERIFY(xml.AddChild("mygame", QStringLiteral("游戏"), true));
    QVERIFY(xml.Save(path));
    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.startsWith("<mygames>"));
    QVERIFY(bytes.contains("\xE6\xB8\xB8\xE6\x88\x8F")); // 游戏 in UTF-8
    QVERIFY(!bytes.contains("<?xml"));
}

void TestXmlCursor::saveReplacesByRename()
{
    // A second name for the old file still shows the old content after the
    // save: the new file was written aside, never over the old bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.xml"));
    const QString link = dir.filePath(QStringLiteral("old.xml"));
    const QByteArray old("<setting><autoStart>0</autoStart></setting>");
    QVERIFY(writeFile(path, old));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

    CXmlCursor xml;
    QVERIFY(xml.Create("setting"));
    QVERIFY(xml.AddChildInt("autoStart", 1));
    QVERIFY(xml.Save(path));
    QCOMPARE(readFile(link), old);
    QVERIFY(readFile(path).contains("<autoStart>1</autoStart>"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestXmlCursor::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("disk full") << QStringLiteral("disk full");
    QTest::newRow("folder missing") << QStringLiteral("folder missing");
    QTest::newRow("read-only folder") << QStringLiteral("read-only folder");
}

void TestXmlCursor::failedSaveKeepsOldFile()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    QString path = folder + QStringLiteral("/active.xml");
    const QByteArray old("<mygames><mygame actives=\"4\">g1</mygame></mygames>");
    QVERIFY(writeFile(path, old));

    // A document far larger than the old file, so a write in place would
    // have truncated it before failing.
    CXmlCursor xml;
    QVERIFY(xml.Create("mygames"));
    for (int i = 0; i < 5000; ++i)
        QVERIFY(xml.AddChildInt("mygame", i));

    bool saved = true;
    if (how == QLatin1String("disk full")) {
        // A file size limit fails the write the way a full disk does, and
        // binds root too.
        rlimit oldLimit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = oldLimit;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        saved = xml.Save(path);
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
    } else if (how == QLatin1String("folder missing")) {
        saved = xml.Save(folder + QStringLiteral("/gone/active.xml"));
    } else {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        saved = xml.Save(path);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QVERIFY(!saved);
    QCOMPARE(readFile(path), old);
    // Nothing half-written is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("active.xml")});
}

void TestXmlCursor::readsDeclaredAndDetectedEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec"); // must be known for the row to run

    const QString doc = QStringLiteral("<r><name>开心农场 Café</name></r>");
    QStringEncoder toUtf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QStringEncoder toUtf16Be(QStringConverter::Utf16BE);
    QStringEncoder toGbk("GBK");
    QTest::newRow("utf-8") << doc.toUtf8() << QString();
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF" + doc.toUtf8()) << QString();
    QTest::newRow("utf-16le with bom") << QByteArray(toUtf16(doc)) << QString();
    QTest::newRow("utf-16be without bom") << QByteArray(toUtf16Be(doc)) << QString();
    QTest::newRow("declared gbk")
        << QByteArray(toGbk(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>") + doc)) << QStringLiteral("GBK");
    QTest::newRow("declared utf-8")
        << QByteArray("<?xml version='1.0' encoding='utf-8'?>" + doc.toUtf8()) << QString();
    const QString latin = QStringLiteral("<r><name>Café</name></r>");
    QTest::newRow("declared latin-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin.toLatin1()) << QString();
}

void TestXmlCursor::readsDeclaredAndDetectedEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    if (!codec.isEmpty() && !QStringDecoder(codec.toLatin1().constData()).isValid())
        QSKIP("this Qt has no converter for the encoding");

    const bool latinOnly = QByteArray(QTest::currentDataTag()).contains("latin");
    const QString expected = latinOnly ? QStringLiteral("Café") : QStringLiteral("开心农场 Café");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enc.xml"));
    QVERIFY(writeFile(path, bytes));

    CXmlCursor xml;
    QString value;
    QVERIFY(xml.Open(path));
    QVERIFY(xml.GetValue("name", value));
    QCOMPARE(value, expected);
    QVERIFY(xml.Parse(bytes));
    QVERIFY(xml.GetValue("name", value));
    QCOMPARE(value, expected);

    // Text already decoded is not decoded again whatever it declares, and
    // a byte-order mark left in it is no content.
    QVERIFY(xml.Parse(QChar(0xFEFF) + QStringLiteral("<r><name>%1</name></r>").arg(expected)));
    QVERIFY(xml.GetValue("name", value));
    QCOMPARE(value, expected);
    QVERIFY(xml.Parse(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><r><name>%1</name></r>").arg(expected)));
    QVERIFY(xml.GetValue("name", value));
    QCOMPARE(value, expected);
}

void TestXmlCursor::getXmlNormalisesFormatting()
{
    CXmlCursor a, b;
    QVERIFY(a.Parse(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- cache -->\n"
                                   "<gamelist>\n  <category id='1'>\n    <game id=\"2\">名</game>\n  </category>\n</gamelist>\n")));
    QVERIFY(b.Parse(QStringLiteral("<gamelist><category id=\"1\"><game id=\"2\">名</game></category></gamelist>")));
    QCOMPARE(a.GetXml(), b.GetXml());
    QCOMPARE(b.GetXml(), QStringLiteral("<gamelist><category id=\"1\"><game id=\"2\">名</game></category></gamelist>"));
}

void TestXmlCursor::deepNestingDoesNotOverflow()
{
    constexpr int depth = 200000;
    QByteArray text;
    text.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        text += "<d>";
    text += "x";
    for (int i = 0; i < depth; ++i)
        text += "</d>";
    CXmlCursor xml;
    QVERIFY(xml.Parse(text));
    QString value;
    QVERIFY(xml.GetValue(value));
    QCOMPARE(value, QStringLiteral("x"));
    QVERIFY(xml.GetValue("d", value));
    QCOMPARE(value, QStringLiteral("x"));
    QCOMPARE(xml.GetXml().size(), text.size());
}

QTEST_GUILESS_MAIN(TestXmlCursor)
#include "tst_xmlcursor.moc"
