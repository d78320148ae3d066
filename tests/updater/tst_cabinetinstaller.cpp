// The cabinet install against real cabinets made by gcab: a genuine signed
// package installs, and every tampered or hostile one is refused with the
// program folder left byte for byte as it was.
#include "update/PackageSignature.h"
#include "updater/CabinetInstaller.h"

#include <QtTest>

namespace {

// One member for a test cabinet: its path inside the cabinet, also used as the path under the
// staging folder, and its bytes.
struct Entry
{
    QString name; // name inside the cabinet
    QByteArray data;
};

// Deterministic pseudo-random bytes: one linear congruential step per byte, keeping the top 8
// bits, so the same seed always gives the same content.
QByteArray noise(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = char(seed >> 24);
    }
    return data;
}

// Creates parent folders first. QVERIFY and QCOMPARE inside this void helper return only from the
// helper: the failure is recorded, but the caller keeps running.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Paths, kinds, link targets, modes and contents of everything below dir.
QByteArray treeHash(const QString &dir)
{
    // Without FollowSymlinks, the walk lists a folder link but does not enter it.
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString line = QDir(dir).relativeFilePath(info.filePath()) + u'|' +
                       QString::number(int(info.permissions()), 16) + u'|';
        // Links are tested first, because a link to a folder also reports isDir; this way a link
        // is recorded by its target.
        if (info.isSymLink())
            line += QStringLiteral("link:") + info.symLinkTarget();
        else if (info.isDir())
            line += QStringLiteral("dir");
        else
            line += QString::fromLatin1(
                QCryptographicHash::hash(readFile(info.filePath()), QCryptographicHash::Sha256).toHex());
        entries.append(line);
    }
    // Sorting makes the hash independent of the walk order.
    entries.sort();
    return QCryptographicHash::hash(entries.join(u'\n').toUtf8(), QCryptographicHash::Sha256);
}

// The cabinet's file entries come before its data; a name is replaced in
// place by one of the same length (gcab cannot write hostile names).
void patchName(QByteArray &cab, const QByteArray &from, const QByteArray &to)
{
    QCOMPARE(from.size(), to.size());
    // Searching for the name followed by its zero byte matches only a whole name, not a prefix of
    // a longer one.
    const qsizetype at = cab.indexOf(from + '\0');
    QVERIFY(at > 0);
    // Keeping the same length leaves every offset in the cabinet valid.
    cab.replace(at, from.size(), to);
}

// The length field of the first file entry (CFHEADER.coffFiles points at it).
void patchFirstLength(QByteArray &cab, quint32 length)
{
    // Reads the little-endian 32-bit offset at byte 16 of the header and overwrites the 32-bit
    // value stored at that offset.
    const quint32 files = qFromLittleEndian<quint32>(cab.constData() + 16);
    qToLittleEndian<quint32>(length, cab.data() + files);
}

} // namespace

// Each test gets a fresh program folder from init(). Cabinets are built with gcab, patched as
// bytes when needed, and installed with a request signed by the test key. Refusals are checked
// against tree hashes taken before the install.
class TestCabinetInstaller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void genuinePackageInstalls();
    void refused_data();
    void refused();
    void failedInstallRestoresReplacedFiles();
    void beforeProgramRunsFirstAndMayTakeOver();

private:
    QString makeCabinet(const QList<Entry> &entries);
    QByteArray sign(const QString &path, UpdateVersion version);
    CabinetInstallRequest request(const QString &cab, UpdateVersion version = {1, 1});
    void checkUntouched();

    QTemporaryDir m_root;
    // The current program folder, rebuilt by init().
    QString m_target;
    // Temporary location handed to the installer through TMPDIR.
    QString m_tmp;
    QByteArray m_privatePem;
    // Hashes of the program folder and the outside folder, taken in init() before any install.
    QByteArray m_targetHash;
    QByteArray m_outsideHash;
    // Count of cabinets made so far; it numbers the staging folders, packages and program folders.
    int m_cabinets = 0;
};

void TestCabinetInstaller::initTestCase()
{
    QVERIFY(m_root.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("gcab")).isEmpty())
        QFAIL("gcab is needed to make test cabinets");
    m_privatePem = readFile(QStringLiteral(KELMO_SOURCE_DIR "/resources/update-test-key.pem"));
    QVERIFY(!m_privatePem.isEmpty());
    // A private temporary folder, so the installer's leftovers can be seen.
    m_tmp = m_root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(m_tmp));
    // Set before any installer runs, so the folders it makes in the temporary location land where
    // the tests can list them.
    qputenv("TMPDIR", QFile::encodeName(m_tmp));
}

void TestCabinetInstaller::init()
{
    // A fresh program folder per test: an old file, one in a subfolder, one
    // that no package touches, a folder link and a file link leading out,
    // and a sibling folder whose name extends the program folder's.
    m_target = m_root.filePath(QStringLiteral("app%1").arg(m_cabinets));
    QDir(m_target).removeRecursively();
    writeFile(m_target + QStringLiteral("/a.txt"), "old a\n");
    writeFile(m_target + QStringLiteral("/sub/b.txt"), "old b\n");
    writeFile(m_target + QStringLiteral("/keep.txt"), "keep\n");
    const QString outside = m_root.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/secret.txt"), "secret\n");
    // Both links lead to the shared outside folder, whose hash is also taken, so any write through
    // a link shows up.
    QVERIFY(QFile::link(outside, m_target + QStringLiteral("/link")));
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.txt"), m_target + QStringLiteral("/lnk.txt")));
    // The sibling's path begins with the program folder's path text, so only a real path
    // comparison tells it apart from the inside.
    writeFile(m_target + QStringLiteral("-evil/x"), "sibling\n");
    m_targetHash = treeHash(m_target);
    m_outsideHash = treeHash(outside);
}

QString TestCabinetInstaller::makeCabinet(const QList<Entry> &entries)
{
    // Each cabinet gets its own staging folder and file name, numbered by the pre-incremented
    // count.
    const QString stage = m_root.filePath(QStringLiteral("stage%1").arg(++m_cabinets));
    QStringList names;
    for (const Entry &entry : entries) {
        writeFile(stage + u'/' + entry.name, entry.data);
        names.append(entry.name);
    }
    const QString cab = m_root.filePath(QStringLiteral("package%1.cab").arg(m_cabinets));
    QProcess gcab;
    gcab.setWorkingDirectory(stage);
    // gcab runs inside the staging folder, so member names are the relative paths given.
    gcab.start(QStringLiteral("gcab"), QStringList{QStringLiteral("-c"), cab} + names);
    // A gcab failure is only logged; the test then fails later, on the bad or missing cabinet.
    if (!gcab.waitForFinished() || gcab.exitCode() != 0)
        qWarning() << gcab.readAllStandardError();
    return cab;
}

QByteArray TestCabinetInstaller::sign(const QString &path, UpdateVersion version)
{
    // 1 << 30 is a limit far above these small packages, so the digest covers the whole file.
    const QByteArray digest = CPackageSignature::FileSha256(path, 1 << 30);
    return CPackageSignature::Sign(digest, version, m_privatePem);
}

CabinetInstallRequest TestCabinetInstaller::request(const QString &cab, UpdateVersion version)
{
    CabinetInstallRequest rq;
    rq.packagePath = cab;
    rq.targetDir = m_target;
    rq.version = version;
    // Digest and signature are taken from the file as it is now, so a later change to the file no
    // longer matches them.
    rq.sha256 = CPackageSignature::FileSha256(cab, 1 << 30);
    rq.signature = sign(cab, version);
    // The test key, whatever key this build trusts.
    rq.publicKey = CPackageSignature::PublicKeyFromPem(m_privatePem);
    return rq;
}

void TestCabinetInstaller::checkUntouched()
{
    QCOMPARE(treeHash(m_target), m_targetHash);
    // After a refusal, the temporary location must be left empty.
    QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestCabinetInstaller::genuinePackageInstalls()
{
    const QString marker = m_root.filePath(QStringLiteral("after-ran"));
    // after.sh writes its arguments to the file named by this variable, which the child process
    // inherits.
    qputenv("KELMO_TEST_MARKER", QFile::encodeName(marker));
    const QList<Entry> entries{
        {QStringLiteral("a.txt"), "new a\n"},
        {QStringLiteral("sub/b.txt"), noise(70000, 1)},
        {QStringLiteral("sub/deep/new.bin"), noise(1234, 2)},
        {QStringLiteral("after.sh"), "#!/bin/sh\necho \"$@\" > \"$KELMO_TEST_MARKER\"\n"},
        {QStringLiteral("UPDATE.INI"), "[UpdateAfter]\r\nRun=after.sh --done now ; restart\r\n"},
    };
    const QString cab = makeCabinet(entries);
    CCabinetInstaller installer(request(cab));
    QList<int> steps;
    QStringList privateFolders;
    installer.progress = [&](int done, int total) {
        steps.append(done);
        // One step per member plus two: 5 + 2 = 7.
        QCOMPARE(total, int(entries.size()) + 2);
        // While it works, the installer's only folder is private to the user.
        for (const QFileInfo &info : QDir(m_tmp).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QVERIFY(info.isDir());
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;
            QCOMPARE(int(info.permissions() & others), 0);
            // The owner needs execute permission to enter the folder; group and others get
            // nothing.
            QCOMPARE(int(info.permissions() & QFileDevice::ExeUser), int(QFileDevice::ExeUser));
            if (!privateFolders.contains(info.fileName()))
                privateFolders.append(info.fileName());
        }
    };
    QVERIFY2(installer.Install(), qPrintable(installer.ErrorText()));
    QVERIFY(!installer.TookOver());
    // Members are listed in the cabinet's order.
    QCOMPARE(installer.Members(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"),
                                               QStringLiteral("sub/deep/new.bin"), QStringLiteral("after.sh"),
                                               QStringLiteral("UPDATE.INI")}));
    QCOMPARE(steps.last(), int(entries.size()) + 2);
    // Across all progress reports, only one private folder was ever seen.
    QCOMPARE(privateFolders.size(), 1);
    for (const Entry &entry : entries)
        QCOMPARE(readFile(m_target + u'/' + entry.name), entry.data);
    QCOMPARE(readFile(m_target + QStringLiteral("/keep.txt")), "keep\n");
    // The outside file is unchanged, even though the program folder links to it.
    QCOMPARE(readFile(m_root.filePath(QStringLiteral("outside/secret.txt"))), "secret\n");
    QCOMPARE(readFile(marker), "--done now\n");
    // The private folder is removed after a successful install.
    QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestCabinetInstaller::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");

    // The row name is also the kind that refused() matches by text; the error is stored as an int
    // for QFETCH.
    auto row = [](const char *kind, CabinetError error) {
        QTest::newRow(kind) << QString::fromLatin1(kind) << int(error);
    };
    row("flipped byte", CabinetError::DigestMismatch);
    // With no digest in the request, the installer must hash the file itself, and the signature
    // over the original digest then fails.
    row("flipped byte, no digest in the description", CabinetError::BadSignature);
    row("signed with another key", CabinetError::BadSignature);
    row("no signature", CabinetError::BadSignature);
    row("signed for 1.1, offered as 2.0", CabinetError::BadSignature);
    row("older version", CabinetError::Downgrade);
    // A version equal to the running 1.0 is refused just like an older one.
    row("same version", CabinetError::Downgrade);
    row("../x", CabinetError::UnsafeName);
    row("/x", CabinetError::UnsafeName);
    row("a/../../x", CabinetError::UnsafeName);
    row("..\\x", CabinetError::UnsafeName);
    row("sub\\..\\..\\x", CabinetError::UnsafeName);
    row("sibling prefix", CabinetError::UnsafeName);
    row("through a folder link", CabinetError::UnsafeTarget);
    row("onto a file link", CabinetError::UnsafeTarget);
    row("two members of one name", CabinetError::DuplicateName);
    row("file and folder of one name", CabinetError::DuplicateName);
    // 0x7FFFFFFF makes the first member claim about 2 GB.
    row("member claims 2 GB", CabinetError::TooLarge);
    // 5 MB is claimed, far more than the cabinet's data holds.
    row("member sizes beyond the data", CabinetError::SizeMismatch);
    row("package beyond the limit", CabinetError::TooLarge);
    row("truncated cabinet", CabinetError::ExtractFailed);
    row("not a cabinet", CabinetError::NotCabinet);
    row("before-program outside", CabinetError::UnsafeProgram);
    row("after-program absolute", CabinetError::UnsafeProgram);
}

void TestCabinetInstaller::refused()
{
    QFETCH(QString, kind);
    QFETCH(int, error);

    QList<Entry> entries{{QStringLiteral("a.txt"), "new a\n"},
                         {QStringLiteral("sub/b.txt"), noise(100000, 3)}};
    // Hostile names are written over placeholders of the same length.
    QByteArray hostile;
    if (kind == u"../x" || kind == u"/x" || kind == u"a/../../x" || kind == u"..\\x" ||
        kind == u"sub\\..\\..\\x")
        hostile = kind.toLatin1();
    else if (kind == u"sibling prefix")
        hostile = "../" + QFileInfo(m_target).fileName().toLatin1() + "-evil/x";
    if (!hostile.isEmpty())
        entries.append({QString(hostile.size(), u'q'), "hostile\n"});
    if (kind == u"through a folder link")
        entries.append({QStringLiteral("link/secret.txt"), "overwritten\n"});
    if (kind == u"onto a file link")
        entries.append({QStringLiteral("lnk.txt"), "overwritten\n"});
    if (kind == u"two members of one name")
        entries.append({QStringLiteral("q.txt"), "second\n"});
    if (kind == u"file and folder of one name")
        entries.append({QStringLiteral("qqq"), "a file over a folder\n"});
    if (kind == u"before-program outside")
        entries.append({QStringLiteral("update.ini"), "[UpdateBefore]\nRun=../../../../bin/touch x\n"});
    if (kind == u"after-program absolute")
        entries.append({QStringLiteral("update.ini"), "[UpdateAfter]\nRun=/bin/touch x\n"});

    QString cab = makeCabinet(entries);
    QByteArray bytes = readFile(cab);
    if (!hostile.isEmpty())
        patchName(bytes, QByteArray(hostile.size(), 'q'), hostile);
    if (kind == u"two members of one name")
        patchName(bytes, "q.txt", "a.txt");
    if (kind == u"file and folder of one name")
        patchName(bytes, "qqq", "sub");
    if (kind == u"member claims 2 GB")
        patchFirstLength(bytes, 0x7FFFFFFFu);
    if (kind == u"member sizes beyond the data")
        patchFirstLength(bytes, 5u * 1024 * 1024);
    if (kind == u"truncated cabinet")
        bytes.truncate(bytes.size() * 2 / 3);
    if (kind == u"not a cabinet")
        bytes = noise(5000, 9);
    // Written back before request(), so the digest and signature match the patched bytes and each
    // refusal comes from the content itself, not from the proof.
    writeFile(cab, bytes);

    UpdateVersion version{1, 1};
    if (kind == u"older version")
        version = {0, 9};
    if (kind == u"same version")
        version = {1, 0};
    CabinetInstallRequest rq = request(cab, version);
    if (kind.startsWith(u"flipped byte")) {
        // Changed after signing: bit 0x20 of the tenth byte from the end.
        bytes[bytes.size() - 10] = char(bytes.at(bytes.size() - 10) ^ 0x20);
        writeFile(cab, bytes);
        if (kind.contains(u"no digest"))
            rq.sha256.clear();
    }
    if (kind == u"signed with another key") {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519")});
        QVERIFY(openssl.waitForFinished());
        // Signs the true digest and version, but with a fresh key.
        rq.signature = CPackageSignature::Sign(rq.sha256, version, openssl.readAllStandardOutput());
        QCOMPARE(rq.signature.size(), 64);
    }
    if (kind == u"no signature")
        rq.signature.clear();
    if (kind == u"signed for 1.1, offered as 2.0")
        rq.version = {2, 0};
    if (kind == u"package beyond the limit")
        rq.sizeLimit = bytes.size() - 1;

    CCabinetInstaller installer(rq);
    QVERIFY(!installer.Install());
    QCOMPARE(int(installer.Error()), error);
    QVERIFY(!installer.ErrorText().isEmpty());
    checkUntouched();
    QCOMPARE(treeHash(m_root.filePath(QStringLiteral("outside"))), m_outsideHash);
    QCOMPARE(readFile(m_target + QStringLiteral("-evil/x")), "sibling\n");
    // "../x" and "a/../../x" would land here, beside the program folders.
    QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("x"))));
}

void TestCabinetInstaller::failedInstallRestoresReplacedFiles()
{
    // A folder where the package has a file: found only while installing,
    // after a.txt was replaced and sub/new/ made.
    QVERIFY(QDir().mkpath(m_target + QStringLiteral("/zz.txt")));
    // The hash is taken again, since the folder was just added.
    m_targetHash = treeHash(m_target);
    const QString cab = makeCabinet({{QStringLiteral("a.txt"), "new a\n"},
                                     {QStringLiteral("sub/new/c.txt"), "c\n"},
                                     {QStringLiteral("zz.txt"), "z\n"}});
    CCabinetInstaller installer(request(cab));
    QVERIFY(!installer.Install());
    // The folder is met only at zz.txt, after the earlier members were placed, so the install must
    // undo them.
    QCOMPARE(installer.Error(), CabinetError::InstallFailed);
    checkUntouched();
    QCOMPARE(readFile(m_target + QStringLiteral("/a.txt")), "old a\n");
    // The folder that was made is removed too, not only the replaced files restored.
    QVERIFY(!QFileInfo::exists(m_target + QStringLiteral("/sub/new")));
}

void TestCabinetInstaller::beforeProgramRunsFirstAndMayTakeOver()
{
    // Without the flag the before-program runs to its end before any file
    // is replaced; with it, the program takes over and nothing is installed.
    for (const bool takeOver : {false, true}) {
        // Rebuilds the program folder and both hashes before each pass.
        init();
        const QString marker = m_root.filePath(QStringLiteral("before-%1").arg(takeOver));
        qputenv("KELMO_TEST_MARKER", QFile::encodeName(marker));
        qputenv("KELMO_TEST_TARGET", QFile::encodeName(m_target));
        // With take-over, DisableUpdate=true follows a comma on the Run line. The separate
        // DisableUpdate=TRUE line is expected not to cause take-over.
        const QByteArray ini = takeOver ? "[UpdateBefore]\nRun=before.sh -x,DisableUpdate=true\n"
                                        : "[UpdateBefore]\nRun=before.sh -x\nDisableUpdate=TRUE\n";
        const QString cab = makeCabinet(
            {{QStringLiteral("a.txt"), "new a\n"},
             {QStringLiteral("before.sh"),
              "#!/bin/sh\n{ echo \"$1\"; cat \"$KELMO_TEST_TARGET/a.txt\"; } > \"$KELMO_TEST_MARKER.part\"\n"
              "mv \"$KELMO_TEST_MARKER.part\" \"$KELMO_TEST_MARKER\"\n"},
             {QStringLiteral("update.ini"), ini}});
        CCabinetInstaller installer(request(cab));
        QVERIFY2(installer.Install(), qPrintable(installer.ErrorText()));
        QCOMPARE(installer.TookOver(), takeOver);
        if (takeOver) {
            // The program that took over may still be running when Install returns, so its marker
            // is polled.
            QTRY_VERIFY(QFileInfo::exists(marker));
            QCOMPARE(treeHash(m_target), m_targetHash);
        } else {
            QVERIFY(QFileInfo::exists(marker));
            QCOMPARE(readFile(m_target + QStringLiteral("/a.txt")), "new a\n");
        }
        // Both passes see "old a", because the before-program runs before a.txt is replaced.
        QCOMPARE(readFile(marker), "-x\nold a\n");
        // The program that took over runs from the private folder, so it stays.
        const QStringList left = QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(left.size(), takeOver ? 1 : 0);
        // Removed here so that the next pass starts from an empty temporary location.
        for (const QString &name : left)
            QDir(m_tmp + u'/' + name).removeRecursively();
    }
}

QTEST_GUILESS_MAIN(TestCabinetInstaller)
#include "tst_cabinetinstaller.moc"
