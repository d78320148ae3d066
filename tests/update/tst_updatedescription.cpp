// The update description: the version rule, the fields read from update.xml
// and what lands in the shared block.
#include "base/InstanceBlock.h"
#include "update/UpdateDescription.h"

#include <QtTest>

#include <memory>

// Tests CUpdateDescription's static version helpers and its path from Parse to Store into an
// InstanceBlockLayout; ReadInstanceText reads stored text fields back.
class TestUpdateDescription : public QObject
{
    Q_OBJECT

private slots:
    void versionRule_data();
    void versionRule();
    void fieldsAsChildrenOrAttributes_data();
    void fieldsAsChildrenOrAttributes();
    void downloadsInOrderWithProofs();
    void malformedProofsAreDropped();
    void notXmlIsRefused();
    void storeCutsFieldsToTheirLimits();
    void storeClampsNumbers();
};

// The rows show how a version is read: the leading integer before the first dot, then the leading
// integer after it, with any further piece ignored and text without a number giving 0.
void TestUpdateDescription::versionRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("offered");

    // The rows place the running version at 1.0: {1, 0} and {0, 9} are not offered, while {1, 1}
    // is.
    QTest::newRow("same version") << "1.0" << 1 << 0 << false;
    QTest::newRow("older") << "0.9" << 0 << 9 << false;
    QTest::newRow("minor above") << "1.1" << 1 << 1 << true;
    QTest::newRow("major above") << "2.0" << 2 << 0 << true;
    QTest::newRow("two digits") << "10.0" << 10 << 0 << true;
    // Only two pieces are read, so 1.0.7 is the same as 1.0 and is not offered.
    QTest::newRow("third piece ignored") << "1.0.7" << 1 << 0 << false;
    QTest::newRow("no dot") << "2" << 2 << 0 << true;
    QTest::newRow("trailing dot") << "2." << 2 << 0 << true;
    QTest::newRow("empty") << "" << 0 << 0 << false;
    QTest::newRow("letters") << "abc" << 0 << 0 << false;
    QTest::newRow("leading digits only") << "1.2beta" << 1 << 2 << true;
    // The sign is kept, so the major is -3, below 1, and nothing is offered.
    QTest::newRow("negative major") << "-3.5" << -3 << 5 << false;
    // Spaces before each number are skipped, so " 1. 4" reads as 1 and 4.
    QTest::newRow("spaces before digits") << " 1. 4" << 1 << 4 << true;
}

void TestUpdateDescription::versionRule()
{
    QFETCH(QString, text);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, offered);

    const UpdateVersion version = CUpdateDescription::ParseVersion(text);
    QCOMPARE(version.major, major);
    QCOMPARE(version.minor, minor);
    QCOMPARE(CUpdateDescription::IsNewer(version), offered);

    CUpdateDescription description;
    // The same text through Parse must give the same OffersUpdate answer. Even an empty or
    // non-numeric ver still parses as XML.
    QVERIFY(description.Parse(QStringLiteral("<update><ver>%1</ver></update>").arg(text).toUtf8()));
    QCOMPARE(description.OffersUpdate(), offered);
}

void TestUpdateDescription::fieldsAsChildrenOrAttributes_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("changeLog");

    // Each field may be a child element or an attribute of the root.
    QTest::newRow("children") << QByteArray("<u><ver>1.3</ver><changelog>Fixes</changelog></u>") << "1.3"
                              << "Fixes";
    QTest::newRow("attributes") << QByteArray("<u ver=\"1.3\" changelog=\"Fixes\"/>") << "1.3"
                                << "Fixes";
    // The attribute 9.9 loses to the child 1.3. With no changelog, the version text is returned as
    // the change log.
    QTest::newRow("child wins over attribute") << QByteArray("<u ver=\"9.9\"><ver>1.3</ver></u>") << "1.3"
                                               << "1.3";
    QTest::newRow("no change log: version stands in") << QByteArray("<u><ver>2.0</ver></u>") << "2.0"
                                                      << "2.0";
    // Any root element name is accepted.
    QTest::newRow("root name not examined") << QByteArray("<anything ver=\"1.5\"/>") << "1.5"
                                            << "1.5";
}

void TestUpdateDescription::fieldsAsChildrenOrAttributes()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, versionText);
    QFETCH(QString, changeLog);

    CUpdateDescription description;
    QVERIFY(description.Parse(xml));
    QCOMPARE(description.VersionText(), versionText);
    QCOMPARE(description.ChangeLog(), changeLog);
    // Every row names 1.3 or higher, which is above the 1.0 threshold, so all of them offer an
    // update.
    QVERIFY(description.OffersUpdate());
    // Without a downloads element, the package list is empty.
    QVERIFY(description.Packages().isEmpty());
}

void TestUpdateDescription::downloadsInOrderWithProofs()
{
    // Proofs of the right sizes with a fixed fill: 32 bytes of digest sent as hex and 64 bytes of
    // signature sent as base64.
    const QByteArray sha(32, '\x5a');
    const QByteArray sig(64, '\x11');
    // Only download elements count, and their tag is matched in any case: other is skipped and
    // DOWNLOAD is kept. A download without attributes gets empty proofs.
    const QByteArray xml = "<update><ver>1.2</ver><downloads>"
                           "<download>http://a/p.cab</download>"
                           "<other>ignored</other>"
                           "<download sha256=\"" +
                           sha.toHex() + "\" signature=\"" + sig.toBase64() +
                           "\">http://b/p.cab</download>"
                           "<DOWNLOAD>http://c/p.cab</DOWNLOAD>"
                           "</downloads><changelog>c</changelog></update>";
    CUpdateDescription description;
    QVERIFY(description.Parse(xml));
    const QList<UpdatePackage> packages = description.Packages();
    QCOMPARE(packages.size(), 3);
    QCOMPARE(packages.at(0).address, "http://a/p.cab");
    QVERIFY(packages.at(0).sha256.isEmpty());
    QVERIFY(packages.at(0).signature.isEmpty());
    QCOMPARE(packages.at(1).address, "http://b/p.cab");
    QCOMPARE(packages.at(1).sha256, sha);
    QCOMPARE(packages.at(1).signature, sig);
    QCOMPARE(packages.at(2).address, "http://c/p.cab");
    // Reading the downloads leaves the cursor on the root for later fields.
    QCOMPARE(description.ChangeLog(), "c");
}

void TestUpdateDescription::malformedProofsAreDropped()
{
    // Proofs of the wrong size or form are dropped. "abcd" decodes to only 2 bytes, 33 and 63
    // bytes miss 32 and 64, and "not base64!" is not valid base64.
    const QByteArray xml = "<u ver=\"1.1\"><downloads>"
                           "<download sha256=\"abcd\" signature=\"not base64!\">x</download>"
                           "<download sha256=\"" +
                           QByteArray(33, 'a').toHex() + "\" signature=\"" + QByteArray(63, 'b').toBase64() +
                           "\">y</download>"
                           "</downloads></u>";
    CUpdateDescription description;
    QVERIFY(description.Parse(xml));
    // Both downloads are kept; only their proofs are emptied.
    QCOMPARE(description.Packages().size(), 2);
    for (const UpdatePackage &package : description.Packages()) {
        QVERIFY(package.sha256.isEmpty());
        QVERIFY(package.signature.isEmpty());
    }
}

void TestUpdateDescription::notXmlIsRefused()
{
    CUpdateDescription description;
    // Empty input and an unclosed root element both fail to parse.
    QVERIFY(!description.Parse(QByteArray()));
    QVERIFY(!description.Parse("<update><ver>2.0</ver>"));
    // With no successful parse, nothing is offered.
    QVERIFY(!description.OffersUpdate());
}

void TestUpdateDescription::storeCutsFieldsToTheirLimits()
{
    // Allocated on the heap and zeroed, so every byte after a stored text has a known value.
    auto layout = std::make_unique<InstanceBlockLayout>();
    std::memset(layout.get(), 0, sizeof(InstanceBlockLayout));
    // A 103-character version that starts with 1.5, and 2000 non-Latin characters; both are longer
    // than their fields.
    const QString longVersion = QStringLiteral("1.5") + QString(100, u'x');
    const QString longLog = QString(2000, u'更');
    CUpdateDescription description;
    QVERIFY(description.Parse(
        QStringLiteral("<u><ver>%1</ver><changelog>%2</changelog></u>").arg(longVersion, longLog).toUtf8()));
    description.Store(*layout);
    // The numbers come from the leading 1.5 of the full text.
    QCOMPARE(layout->updateMajor, 1);
    QCOMPARE(layout->updateMinor, 5);
    const QString version = ReadInstanceText(layout->versionText, std::size(layout->versionText));
    // versionText keeps the first 63 characters.
    QCOMPARE(version, longVersion.left(63));
    const QString log = ReadInstanceText(layout->changeLog, std::size(layout->changeLog));
    // changeLog keeps 975 characters, and a zero follows them.
    QCOMPARE(log, longLog.left(975));
    QCOMPARE(layout->changeLog[975], u'\0');

    const QString path = QStringLiteral("/tmp/") + QString(400, u'p') + QStringLiteral(".cab");
    // The path has 5 + 400 + 4 = 409 characters; the field keeps 259 of them.
    CUpdateDescription::StorePackagePath(*layout, path);
    QCOMPARE(ReadInstanceText(layout->packagePath, std::size(layout->packagePath)), path.left(259));
    // The neighbouring field is untouched.
    QCOMPARE(ReadInstanceText(layout->versionText, std::size(layout->versionText)), longVersion.left(63));
}

void TestUpdateDescription::storeClampsNumbers()
{
    InstanceBlockLayout layout{};
    CUpdateDescription description;
    // 70000 and 65537 both exceed 16 bits. Store saturates each to 0xFFFF instead of wrapping,
    // which would have given 4464 and 1.
    QVERIFY(description.Parse("<u ver=\"70000.65537\"/>"));
    description.Store(layout);
    QCOMPARE(layout.updateMajor, 0xFFFF);
    QCOMPARE(layout.updateMinor, 0xFFFF);
}

QTEST_GUILESS_MAIN(TestUpdateDescription)
#include "tst_updatedescription.moc"
