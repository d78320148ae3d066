// Saved accounts: the account.xml format, reading back what was written,
// the rules for names and passwords, and files that are damaged, huge or
// hand-edited. Nothing here may crash or lose a saved account.
#include "account/AccountManager.h"
#include "account/PasswordCipher.h"
#include "base/XmlCursor.h"

#include "TempDataHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads as empty text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written; Truncate drops any earlier content.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Only the permission bits survive the 07777 mask, so a regular 0600 file gives 0600, not 0100600.
// Gives -1 when stat fails.
int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// "name:password" for every account, in list order.
QStringList accountsOf(const CAccountManager &manager)
{
    QStringList out;
    for (const QString &name : manager.AccountNames()) {
        // The found flag is ignored: an account without a password keeps the empty string, so it
        // shows as "name:".
        QString password;
        manager.FindPassword(name, password);
        out << name + u':' + password;
    }
    return out;
}

// The hex text that would sit in the file for a password, so fixtures need no hand-written hex.
QByteArray hexOf(const char *password)
{
    return PasswordCipher::Encipher(QString::fromUtf8(password)).toLatin1();
}

// The password text goes in unchanged, so rows can supply hex that does not decipher. autoLogin
// defaults to "0".
QByteArray record(const QByteArray &name, const QByteArray &passwordText, const QByteArray &autoLogin = "0")
{
    return "<account><username>" + name + "</username><password>" + passwordText + "</password><autologin>" +
           autoLogin + "</autologin></account>";
}

} // namespace

class TestSavedAccounts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesTheFileFormat();
    void readsBackWhatItWrote();
    void fileIsOwnerOnly_data();
    void fileIsOwnerOnly();
    void readingRules_data();
    void readingRules();
    void unreadableFileIsSetAside_data();
    void unreadableFileIsSetAside();
    void rememberAndForget();
    void autoLoginAccount();

private:
    QString path() const { return m_home->dataFolder() + QStringLiteral("account.xml"); }
    std::unique_ptr<TempDataHome> m_home;
};

// Each test gets its own temporary data home, so no account.xml carries over. mkpath creates the
// data folder, which may not exist yet.
void TestSavedAccounts::init()
{
    m_home = std::make_unique<TempDataHome>();
    QVERIFY(QDir().mkpath(m_home->dataFolder()));
}

void TestSavedAccounts::cleanup()
{
    // Destroying the home removes the temporary data folder before the next test.
    m_home.reset();
}

// Names are stored in lower case ("Player1" becomes player1), and the auto-login name matches
// regardless of case. "secret1" becomes 1609b009d1ed30, the same text the cipher test expects.
// RememberAccount returns the new index, 0 and then 1.
void TestSavedAccounts::writesTheFileFormat()
{
    CAccountManager manager;
    QCOMPARE(manager.RememberAccount(QStringLiteral("secret1"), QStringLiteral("Player1")), 0);
    QCOMPARE(manager.RememberAccount(QStringLiteral("abc"), QStringLiteral("bob")), 1);
    manager.SetAutoLoginAccount(true, QStringLiteral("player1"));
    QVERIFY(manager.SaveAccounts(path()));

    QCOMPARE(QString::fromUtf8(readAll(path())), QStringLiteral("<accounts>\n"
                                                                "\t<account>\n"
                                                                "\t\t<username>player1</username>\n"
                                                                "\t\t<password>1609b009d1ed30</password>\n"
                                                                "\t\t<autologin>1</autologin>\n"
                                                                "\t</account>\n"
                                                                "\t<account>\n"
                                                                "\t\t<username>bob</username>\n"
                                                                "\t\t<password>040eb0</password>\n"
                                                                "\t\t<autologin>0</autologin>\n"
                                                                "\t</account>\n"
                                                                "</accounts>\n"));
}

void TestSavedAccounts::readsBackWhatItWrote()
{
    // XML specials, a tab, Chinese text, a "]]>" sequence, entity-like text, edge spaces and a
    // 5000-character password must all survive escaping on write and read.
    const QStringList names{QStringLiteral("玩家小明"), QStringLiteral("tricky"), QStringLiteral("<x&y>"),
                            QStringLiteral("tab\there"), QStringLiteral("long")};
    const QStringList passwords{QStringLiteral("mima123"), QStringLiteral("a&b=c%d+e"),
                                QStringLiteral("]]>&lt;"), QStringLiteral("  spaced  "),
                                QString(5000, QChar(0x5BC6))};
    CAccountManager writer;
    for (qsizetype i = 0; i < names.size(); ++i)
        writer.RememberAccount(passwords[i], names[i]);
    // Many accounts keep their order too.
    for (int i = 0; i < 3000; ++i)
        writer.RememberAccount(QStringLiteral("pw%1").arg(i), QStringLiteral("user%1").arg(i));
    // "TRICKY" matches "tricky", the second name, so the reader must report index 1.
    writer.SetAutoLoginAccount(true, QStringLiteral("TRICKY"));
    QVERIFY(writer.SaveAccounts(path()));

    CAccountManager reader;
    QVERIFY(reader.LoadAccounts(path()));
    QCOMPARE(accountsOf(reader), accountsOf(writer));
    QCOMPARE(reader.AutoLoginIndex(), 1);
    QCOMPARE(reader.AutoLoginName(), QStringLiteral("tricky"));
}

void TestSavedAccounts::fileIsOwnerOnly_data()
{
    // A non-negative mode gives a file that already exists with loose permissions before the save.
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::newRow("new file") << -1;
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("writable by all") << 0666;
}

void TestSavedAccounts::fileIsOwnerOnly()
{
    QFETCH(int, existingMode);
    if (existingMode >= 0) {
        QVERIFY(writeAll(path(), "<accounts/>"));
        // The loose mode is set before saving; the save must still end with 0600.
        QVERIFY(::chmod(QFile::encodeName(path()).constData(), mode_t(existingMode)) == 0);
    }
    CAccountManager manager;
    manager.RememberAccount(QStringLiteral("secret1"), QStringLiteral("player1"));
    QVERIFY(manager.SaveAccounts(path()));
    // Owner read and write only, whatever the mode was before the save.
    QCOMPARE(modeOf(path()), 0600);
    // Replaced whole: no temporary file is left beside it.
    QCOMPARE(QDir(m_home->dataFolder()).entryList(QDir::Files), QStringList{QStringLiteral("account.xml")});
}

void TestSavedAccounts::readingRules_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("accounts"); // "name:password", in list order
    QTest::addColumn<int>("autoLoginIndex");
    // A row whose written list is empty expects no account after the save and reload.
    QTest::addColumn<QStringList>("written"); // names the next save writes
    QTest::addColumn<QByteArray>("keptText"); // must appear in the next save

    // When names differ only in case, the later record wins for both name and password, and one
    // lower-case account is kept.
    QTest::newRow("names differing only in case")
        << "<accounts>" + record("Alice", hexOf("first")) + record("alice", hexOf("second")) + "</accounts>"
        << true << QStringList{"alice:second"} << -1 << QStringList{"alice"} << QByteArray();
    // Both records carry the auto-login mark; the later one (index 1) gets it.
    QTest::newRow("later auto-login wins")
        << "<accounts>" + record("a", hexOf("1"), "1") + record("b", hexOf("2"), "1") + "</accounts>" << true
        << QStringList{"a:1", "b:2"} << 1 << QStringList{"a", "b"} << QByteArray("<autologin>1</autologin>");
    // The merged account sits at index 0 and takes the auto-login mark from the repeat that
    // carried it.
    QTest::newRow("auto-login on a repeat in other case")
        << "<accounts>" + record("Alice", hexOf("first")) + record("ALICE", hexOf("second"), "1") +
               "</accounts>"
        << true << QStringList{"alice:second"} << 0 << QStringList{"alice"}
        << QByteArray("<autologin>1</autologin>");
    // The three fields are also read from attributes of the account element.
    QTest::newRow("fields as attributes")
        << "<accounts><account username=\"Bob\" password=\"" + hexOf("abc") +
               "\" autologin=\"1\"/></accounts>"
        << true << QStringList{"bob:abc"} << 0 << QStringList{"bob"} << QByteArray();
    // "yes" is not a number, so no account is marked for auto-login.
    QTest::newRow("auto-login that is no number")
        << "<accounts>" + record("bob", hexOf("abc"), "yes") + "</accounts>" << true << QStringList{"bob:abc"}
        << -1 << QStringList{"bob"} << QByteArray();
    // The account loads with an empty password but is not written back, so the reload finds
    // nothing.
    QTest::newRow("record without password")
        << QByteArray("<accounts><account><username>bob</username></account></accounts>") << true
        << QStringList{"bob:"} << -1 << QStringList() << QByteArray();
    // A record with an empty name is skipped; the next record still loads.
    QTest::newRow("record without name")
        << "<accounts>" + record("", hexOf("abc")) + record("bob", hexOf("abc")) + "</accounts>" << true
        << QStringList{"bob:abc"} << -1 << QStringList{"bob"} << QByteArray();
    // A password that does not decipher is not used, but it is written back
    // as it was: the account is not lost.
    QTest::newRow("odd-length hex") << "<accounts>" + record("bob", "040eb") + record("carol", hexOf("abc")) +
                                           "</accounts>"
                                    << true << QStringList{"bob:", "carol:abc"} << -1
                                    << QStringList{"bob", "carol"}
                                    << QByteArray("<password>040eb</password>");
    // The mark still applies to an account whose password did not decipher, and the save keeps the
    // bad text as it was.
    QTest::newRow("non-hex characters")
        << "<accounts>" + record("bob", "04zz!b0", "1") + "</accounts>" << true << QStringList{"bob:"} << 0
        << QStringList{"bob"} << QByteArray("<password>04zz!b0</password>");
    // A readable file with no account, like an empty one, makes LoadAccounts return false.
    QTest::newRow("no accounts") << QByteArray("<accounts/>") << false << QStringList() << -1 << QStringList()
                                 << QByteArray();
    QTest::newRow("empty file") << QByteArray() << false << QStringList() << -1 << QStringList()
                                << QByteArray();
}

void TestSavedAccounts::readingRules()
{
    QFETCH(QByteArray, fileText);
    QFETCH(bool, loaded);
    QFETCH(QStringList, accounts);
    QFETCH(int, autoLoginIndex);
    QFETCH(QStringList, written);
    QFETCH(QByteArray, keptText);

    // Load, check, save, reload: the reload shows what the next run would see.
    QVERIFY(writeAll(path(), fileText));
    CAccountManager manager;
    QCOMPARE(manager.LoadAccounts(path()), loaded);
    QCOMPARE(accountsOf(manager), accounts);
    QCOMPARE(manager.AutoLoginIndex(), autoLoginIndex);

    QVERIFY(manager.SaveAccounts(path()));
    const QByteArray saved = readAll(path());
    if (!keptText.isEmpty())
        QVERIFY2(saved.contains(keptText), saved.constData());
    CAccountManager again;
    again.LoadAccounts(path());
    QCOMPARE(again.AccountNames(), written);
    // The auto-login name is compared only when there was a mark and an account survived the save.
    if (autoLoginIndex >= 0 && !written.isEmpty())
        QCOMPARE(again.AutoLoginName(), manager.AutoLoginName());
}

void TestSavedAccounts::unreadableFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("fileText");
    // The last row grows the file one byte past CXmlCursor::MaxDocumentBytes by resizing, without
    // writing that many bytes.
    QTest::addColumn<qint64>("sparseSize"); // grown to this size when > 0
    QTest::newRow("malformed") << QByteArray("<accounts><account><username>bob</user") << qint64(0);
    QTest::newRow("not XML") << QByteArray("\x00\x01\xff binary", 10) << qint64(0);
    QTest::newRow("larger than any document")
        << QByteArray("<accounts>") << qint64(CXmlCursor::MaxDocumentBytes + 1);
}

void TestSavedAccounts::unreadableFileIsSetAside()
{
    QFETCH(QByteArray, fileText);
    QFETCH(qint64, sparseSize);
    QVERIFY(writeAll(path(), fileText));
    if (sparseSize > 0)
        QVERIFY(QFile::resize(path(), sparseSize));
    // The size is taken after any resize, so the set-aside copy must match it byte for byte.
    const qint64 originalSize = QFileInfo(path()).size();

    CAccountManager manager;
    // A failed load leaves no account, and the later save must still succeed.
    QVERIFY(!manager.LoadAccounts(path()));
    QCOMPARE(manager.AccountCount(), 0);
    manager.RememberAccount(QStringLiteral("secret1"), QStringLiteral("player1"));
    QVERIFY(manager.SaveAccounts(path()));

    // The save moves the unreadable file to account.xml.bad. Its content is compared only when the
    // file was not grown.
    const QString aside = path() + QStringLiteral(".bad");
    QCOMPARE(QFileInfo(aside).size(), originalSize);
    if (sparseSize == 0)
        QCOMPARE(readAll(aside), fileText);
    CAccountManager reader;
    QVERIFY(reader.LoadAccounts(path()));
    QCOMPARE(accountsOf(reader), QStringList{QStringLiteral("player1:secret1")});

    // Only the file found at start-up is set aside, once.
    QVERIFY(manager.SaveAccounts(path()));
    // The second save must not replace the .bad file with the good file just written.
    QCOMPARE(QFileInfo(aside).size(), originalSize);
}

void TestSavedAccounts::rememberAndForget()
{
    CAccountManager manager;
    // RememberAccount returns the index of a new account, or -1 when the name is already known
    // regardless of case. A known name gets the new password: "PLAYER1" turns player1's "one" into
    // "uno".
    QCOMPARE(manager.RememberAccount(QStringLiteral("one"), QStringLiteral("Player1")), 0);
    QCOMPARE(manager.RememberAccount(QStringLiteral("two"), QStringLiteral("player2")), 1);
    QCOMPARE(manager.RememberAccount(QStringLiteral("uno"), QStringLiteral("PLAYER1")), -1);
    QCOMPARE(accountsOf(manager), (QStringList{"player1:uno", "player2:two"}));

    // A failed lookup must leave the output argument as it was.
    QString password = QStringLiteral("untouched");
    QVERIFY(!manager.FindPassword(QStringLiteral("nobody"), password));
    QCOMPARE(password, QStringLiteral("untouched"));
    QVERIFY(manager.FindPassword(QStringLiteral("PLAYER2"), password));
    QCOMPARE(password, QStringLiteral("two"));
    // Indexes outside 0..count-1, here -1 and 2, give an empty name.
    QCOMPARE(manager.AccountName(-1), QString());
    QCOMPARE(manager.AccountName(2), QString());

    // With "remember password" unticked a known account loses its password
    // for this run and is not written; an unknown one is not added.
    manager.SetRememberPassword(false);
    QCOMPARE(manager.RememberAccount(QStringLiteral("two"), QStringLiteral("player2")), -1);
    QCOMPARE(manager.RememberAccount(QStringLiteral("three"), QStringLiteral("player3")), -1);
    QCOMPARE(accountsOf(manager), (QStringList{"player1:uno", "player2:"}));
    QVERIFY(manager.SaveAccounts(path()));
    CAccountManager next;
    QVERIFY(next.LoadAccounts(path()));
    // player2 lost its password, so only player1 is written.
    QCOMPARE(next.AccountNames(), QStringList{QStringLiteral("player1")});

    // Forgetting matches names regardless of case.
    manager.ForgetAccount(QStringLiteral("Player1"));
    QCOMPARE(manager.AccountNames(), QStringList{QStringLiteral("player2")});
    QVERIFY(!manager.FindPassword(QStringLiteral("player1"), password));
}

void TestSavedAccounts::autoLoginAccount()
{
    CAccountManager manager;
    manager.RememberAccount(QStringLiteral("one"), QStringLiteral("player1"));
    manager.RememberAccount(QStringLiteral("two"), QStringLiteral("player2"));

    // An empty name means the signed-in account.
    manager.SetCurrentUser(QStringLiteral("Player2"));
    manager.SetAutoLoginAccount(true, QString());
    QCOMPARE(manager.AutoLoginName(), QStringLiteral("player2"));
    QVERIFY(manager.SaveAccounts(path()));
    CAccountManager reader;
    reader.LoadAccounts(path());
    QCOMPARE(reader.AutoLoginIndex(), 1);

    // Removing the auto-login account leaves its name, but no record carries
    // the mark any more.
    manager.ForgetAccount(QStringLiteral("player2"));
    QCOMPARE(manager.AutoLoginName(), QStringLiteral("player2"));
    QVERIFY(manager.SaveAccounts(path()));
    QVERIFY(!readAll(path()).contains("<autologin>1</autologin>"));

    // The name is matched regardless of case and stored lower-cased.
    manager.SetAutoLoginAccount(true, QStringLiteral("PLAYER1"));
    QCOMPARE(manager.AutoLoginName(), QStringLiteral("player1"));
    // Turning auto-login off clears the name, whatever name is passed.
    manager.SetAutoLoginAccount(false, QStringLiteral("player1"));
    QCOMPARE(manager.AutoLoginName(), QString());
}

QTEST_GUILESS_MAIN(TestSavedAccounts)
#include "tst_savedaccounts.moc"
