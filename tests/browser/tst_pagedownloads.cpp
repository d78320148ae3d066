// Downloads from pages: the name rule keeps every file inside the download
// folder and never over another file; a real click in a real page saves the
// file there with its bytes; a download cut off, cancelled or left running at
// exit leaves nothing under its name; the bar on the page says how it went.
#include "PageScript.h"
#include "PortalFixture.h"
#include "TempDataHome.h"
#include "browser/HalvoView.h"
#include "browser/PageDownloads.h"
#include "browser/PageProfile.h"
#include "controls/DownloadBar.h"
#include "skin/SkinManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <memory>

namespace {

// The page with the download links. The three fault rules set up in initTestCase apply to files
// under this path.
const QString kPage = QStringLiteral("/static/downloads/");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened, so a missing file looks the same as
    // an empty one. That is why clickedLinkIsSaved also checks that the saved file is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The names in a folder, sorted.
QStringList entries(const QString &folder)
{
    // Hidden and system entries are included so that hidden or partial files also count. The sort
    // makes list comparisons independent of directory order.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Pictures of the bar in the Default skin, to look at.
void saveShot(const QPixmap &shot, const QString &name)
{
    // The folder is created first so that the save can succeed.
    QDir().mkpath(QStringLiteral(KELMO_SHOTS_DIR));
    shot.save(QStringLiteral(KELMO_SHOTS_DIR "/") + name);
}

// Restores an environment variable when it goes.
class EnvGuard final
{
public:
    // m_had separates "unset" from "set to empty", because qgetenv returns an empty array for
    // both. Without it, the destructor would turn an unset variable into an empty one.
    explicit EnvGuard(const char *name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable twice, possibly after another guard had already changed
    // it.
    Q_DISABLE_COPY_MOVE(EnvGuard)

private:
    // Only the pointer is kept, so the name must outlive the guard. Every caller here passes a
    // string literal.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Each test function runs with a new download folder, view and CPageDownloads made in init and
// torn down in cleanup. The portal is started with three fault routes for the broken and stalled
// downloads.
class TestPageDownloads : public QObject
{
    Q_OBJECT
    TempDataHome m_home;
    PortalFixture m_portal;
    // The root holds every test's download folder. otherSaves checks that nothing lands beside
    // them.
    QTemporaryDir m_root;
    QString m_folder; // the download folder of the current test
    // Restores XDG_DOWNLOAD_DIR when the fixture goes, because init overwrites it for each test.
    std::unique_ptr<EnvGuard> m_downloadEnv;
    std::unique_ptr<CHalvoView> m_view;
    // These are owned through unique_ptr so that cleanup can destroy the view before the
    // downloads, and so that stoppedMidwayLeavesNothing can destroy the downloads on their own to
    // act as the hall exiting.
    std::unique_ptr<CPageDownloads> m_downloads;
    // The file URLs that QDesktopServices handed to openFile during the current test.
    QList<QUrl> m_opened;

public slots:
    // QDesktopServices hands file addresses here instead of to the desktop.
    void openFile(const QUrl &url) { m_opened << url; }

private:
    bool loadPage()
    {
        QSignalSpy done(m_view->page(), &QWebEnginePage::loadFinished);
        m_view->Navigate(m_portal.url(kPage));
        // Uses the result of the first loadFinished after Navigate.
        return done.wait(30000) && done.first().first().toBool();
    }

    // A link with a download attribute added to the page and clicked by
    // script, as a page's own save button does.
    void clickNewLink(const QString &href)
    {
        // href is relative to kPage. An empty download attribute asks for a download without
        // suggesting a name of its own.
        RunPageScript(m_view.get(), QStringLiteral("(() => { const a = document.createElement('a');"
                                                   " a.href = '%1'; a.download = ''; document.body.append(a);"
                                                   " a.click(); return true; })()")
                                        .arg(href));
    }

    void clickWithMouse(const QString &elementId)
    {
        // The centre of the element's box in the page's viewport coordinates. It is used directly
        // as a point on the render widget, so the click arrives as real mouse input.
        const QVariantList box =
            RunPageScript(m_view.get(), QStringLiteral("(() => { const r = document.getElementById('%1')"
                                                       ".getBoundingClientRect(); return [r.x + r.width / 2, "
                                                       "r.y + r.height / 2]; })()")
                                            .arg(elementId))
                .toList();
        // A missing element makes the script throw and the list come back empty, which this check
        // catches before the list is indexed.
        QCOMPARE(box.size(), 2);
        const QPoint at(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
        QWidget *target = m_view->focusProxy() ? m_view->focusProxy() : m_view.get();
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

    void openDefaultSkin()
    {
        // The skin manager is destroyed first so that the Default skin is loaded from scratch.
        DestroySkinManager();
        SkinManager *skins = GetSkinManager();
        skins->SetSkinsFolder(QStringLiteral(KELMO_SOURCE_DIR "/skins"));
        QVERIFY(skins->EnumerateSkins());
        QVERIFY(skins->LoadSkin(skins->FindSkin(QStringLiteral("Default"))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The flags give each file its own fault: patch.bin is cut off part-way, stalled.bin
        // stalls, and refused.bin has its connection reset.
        QVERIFY2(m_portal.start({QStringLiteral("--fault"), QStringLiteral("/static/downloads/patch.bin=cut"),
                                 QStringLiteral("--fault"), QStringLiteral("/static/downloads/stalled.bin=stall"),
                                 QStringLiteral("--fault"), QStringLiteral("/static/downloads/refused.bin=reset")}),
                 qPrintable(m_portal.errorText()));
        m_downloadEnv = std::make_unique<EnvGuard>("XDG_DOWNLOAD_DIR");
        // setUrlHandler calls openFile by name, which is why openFile is declared as a public
        // slot.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFile");
        openDefaultSkin();
    }

    void init()
    {
        // The counter gives every test function its own folder: "下载 1", "下载 2" and so on. The
        // names are non-ASCII and contain a space. The folder itself is not created here.
        static int round = 0;
        m_folder = m_root.filePath(QStringLiteral("下载 %1").arg(++round));
        // The variable is set before the CPageDownloads and the view are made for this test.
        qputenv("XDG_DOWNLOAD_DIR", m_folder.toUtf8());
        m_downloads = std::make_unique<CPageDownloads>(SharedPageProfile(), nullptr);
        m_view = std::make_unique<CHalvoView>(SharedPageProfile(), nullptr);
        m_view->resize(900, 600);
        m_view->show();
    }

    void cleanup()
    {
        // The view is destroyed first, then the downloads.
        m_view.reset();
        m_downloads.reset();
        m_opened.clear();
    }

    void cleanupTestCase()
    {
        // The views have already been destroyed in cleanup, so the shared profile can go here.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        DestroySharedPageProfile();
        DestroySkinManager();
    }

    void names_data()
    {
        QTest::addColumn<QString>("suggested");
        // A name starting with "@" becomes a symbolic link to the missing file "nowhere". busy
        // lists names already claimed by other downloads.
        QTest::addColumn<QStringList>("existing"); // "@name" is a link to nowhere
        QTest::addColumn<QStringList>("busy");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        QTest::newRow("plain") << "新手指南.txt" << none << none << "新手指南.txt";
        // Only the last path component survives, whether the separators are slashes or
        // backslashes.
        QTest::newRow("path parts") << "../../.config/autostart/x.desktop" << none << none << "x.desktop";
        QTest::newRow("backslash path parts") << "..\\..\\游戏\\存档.json" << none << none << "存档.json";
        QTest::newRow("absolute path") << "/etc/passwd" << none << none << "passwd";
        QTest::newRow("dot dot") << ".." << none << none << CPageDownloads::DefaultName;
        QTest::newRow("dot") << "." << none << none << CPageDownloads::DefaultName;
        QTest::newRow("ends in a slash") << "游戏/" << none << none << CPageDownloads::DefaultName;
        QTest::newRow("empty") << "" << none << none << CPageDownloads::DefaultName;
        QTest::newRow("blanks only") << " \t " << none << none << CPageDownloads::DefaultName;
        // The line break, tab, U+0001 and U+007F are all removed, leaving "abc.txt".
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x01\x7f.txt") << none << none << "abc.txt";
        QTest::newRow("direction override") << QStringLiteral("photo\u202Egpj.exe") << none << none << "photogpj.exe";
        // A leading dot is dropped, so a saved file never comes out hidden.
        QTest::newRow("hidden name") << ".bashrc" << none << none << "bashrc";
        QTest::newRow("trailing dots and blanks") << "报告.txt. . " << none << none << "报告.txt";
        // A taken name gets " (n)" before its extension, counting up from 2 until a free name is
        // found.
        QTest::newRow("taken") << "a.txt" << QStringList{"a.txt"} << none << "a (2).txt";
        QTest::newRow("taken twice") << "a.txt" << QStringList{"a.txt", "a (2).txt"} << none << "a (3).txt";
        QTest::newRow("Chinese, taken") << "新手指南.txt" << QStringList{"新手指南.txt"} << none << "新手指南 (2).txt";
        // An existing partial file of the same name makes that name taken.
        QTest::newRow("partial of it exists") << "a.txt" << QStringList{"a.txt.part"} << none << "a (2).txt";
        QTest::newRow("another download takes it") << "a.txt" << none << QStringList{"a.txt"} << "a (2).txt";
        QTest::newRow("link to nowhere") << "a.txt" << QStringList{"@a.txt"} << none << "a (2).txt";
        QTest::newRow("no extension") << "README" << QStringList{"README"} << none << "README (2)";
        // The number goes before the whole ".tar.gz", not just before ".gz".
        QTest::newRow("two-part extension") << "存档.tar.gz" << QStringList{"存档.tar.gz"} << none << "存档 (2).tar.gz";
        QTest::newRow("default name taken") << "" << QStringList{CPageDownloads::DefaultName} << none
                                            << CPageDownloads::DefaultName + " (2)";
    }
    void names()
    {
        QFETCH(QString, suggested);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, busy);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString &name : existing) {
            if (name.startsWith('@'))
                QVERIFY(QFile::link(folder.filePath("nowhere"), folder.filePath(name.mid(1))));
            else
                QVERIFY(writeFile(folder.filePath(name), "old"));
        }
        const QString name = CPageDownloads::SafeFileName(folder.path(), suggested, busy);
        QTEST(name, "expected");
        // Joining the result onto the folder must resolve to an entry directly inside that folder,
        // so no name can point into a parent or a subfolder.
        QCOMPARE(QFileInfo(folder.filePath(name)).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    }

    // A long Chinese name is cut to fit a file system's 255 bytes with its
    // number and partial suffix, keeps its type and is cut between characters.
    void longName()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The name is 200 copies of U+957F, at 3 UTF-8 bytes each (600 bytes), plus an emoji of 4
        // bytes stored as a surrogate pair, plus ".txt". It has to be cut.
        const QString suggested = QString(200, QChar(0x957F)) + QStringLiteral("😀.txt");
        const QString name = CPageDownloads::SafeFileName(folder.path(), suggested);
        QVERIFY(name.endsWith(".txt"));
        QVERIFY(name.startsWith(QString(10, QChar(0x957F))));
        // A cut inside the emoji's surrogate pair would not survive the UTF-8 round trip, so
        // equality shows that the name was cut between whole characters.
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no half of a character
        QVERIFY(writeFile(folder.filePath(name), "x"));
        const QString numbered = CPageDownloads::SafeFileName(folder.path(), suggested);
        QVERIFY(numbered.endsWith(" (2).txt"));
        // The numbered name plus the partial suffix must fit in 255 UTF-8 bytes. The write that
        // follows shows the file system accepts it.
        QVERIFY((numbered + CPageDownloads::PartialSuffix).toUtf8().size() <= 255);
        QVERIFY(writeFile(folder.filePath(numbered + CPageDownloads::PartialSuffix), "x"));
    }

    void folder_data()
    {
        // In the variable, "HOME" is replaced with the temporary home's path before it is set.
        QTest::addColumn<QString>("variable"); // XDG_DOWNLOAD_DIR, "-" unset
        QTest::addColumn<QString>("userDirs"); // user-dirs.dirs text, empty: none
        QTest::addColumn<QString>("expected"); // under HOME
        QTest::newRow("variable") << "HOME/出口" << "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n" << "出口";
        QTest::newRow("desktop's folder") << "-" << "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n" << "下载";
        QTest::newRow("nothing set") << "-" << "" << "Downloads";
    }
    void folder()
    {
        QFETCH(QString, variable);
        QFETCH(QString, userDirs);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // HOME is pointed at a fresh temporary folder for this row. The guard puts the real value
        // back when the test function returns.
        EnvGuard homeGuard("HOME");
        qputenv("HOME", home.path().toUtf8());
        if (variable == "-")
            qunsetenv("XDG_DOWNLOAD_DIR");
        else
            qputenv("XDG_DOWNLOAD_DIR", QString(variable).replace("HOME", home.path()).toUtf8());
        // Removing the file before and after the call keeps each row's user-dirs.dirs from leaking
        // into the next row.
        QFile::remove(m_home.configHome() + "/user-dirs.dirs");
        if (!userDirs.isEmpty())
            QVERIFY(writeFile(m_home.configHome() + "/user-dirs.dirs", userDirs.toUtf8()));
        const QString folder = CPageDownloads::DownloadFolder();
        QFile::remove(m_home.configHome() + "/user-dirs.dirs");
        // The rows expect the variable to win over the file, the file's $HOME path to be expanded
        // when the variable is unset, and "Downloads" under HOME to be used when neither is set.
        QCOMPARE(folder, home.path() + "/" + expected);
    }

    // A player's click on a link with a download attribute: the file lands
    // in the download folder beside an older one of the same name, which it
    // leaves alone, and the page's bar leads to the folder.
    void clickedLinkIsSaved()
    {
        QVERIFY(QDir().mkpath(m_folder));
        // An older file already holds the link's name, so the new download must be saved as " (2)"
        // and leave the old one untouched.
        QVERIFY(writeFile(m_folder + "/新手指南.txt", "older"));
        QVERIFY(loadPage());
        QSignalSpy finished(m_downloads.get(), &CPageDownloads::DownloadFinished);
        clickWithMouse("guide");
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        const QString path = m_folder + "/新手指南 (2).txt";
        // The first argument of DownloadFinished is the full path of the saved file.
        QCOMPARE(finished.first().first().toString(), path);
        QCOMPARE(readFile(path), readFile(KELMO_SOURCE_DIR "/portal/site/static/downloads/guide.txt"));
        QVERIFY(!readFile(path).isEmpty());
        QCOMPARE(readFile(m_folder + "/新手指南.txt"), QByteArray("older"));
        // Exactly these two entries must exist, so no partial file was left behind.
        QCOMPARE(entries(m_folder), (QStringList{"新手指南 (2).txt", "新手指南.txt"}));

        CDownloadBar *bar = CPageDownloads::BarOf(m_view.get());
        QVERIFY(bar);
        QCOMPARE(bar->CurrentPhase(), CDownloadBar::Phase::Finished);
        QVERIFY(bar->Text().contains("新手指南 (2).txt"));
        QVERIFY(bar->isVisible());
        // The bar is docked along the bottom of the view, the view's full width and BarHeight
        // tall.
        QCOMPARE(bar->geometry(), QRect(0, m_view->height() - CDownloadBar::BarHeight, m_view->width(),
                                        CDownloadBar::BarHeight));
        QVERIFY(bar->OpenFolderButton()->isVisible());
        QVERIFY(!bar->CancelButton()->isVisible());
        saveShot(m_view->grab(), "downloadbar-finished.png");
        QTest::mouseClick(bar->OpenFolderButton(), Qt::LeftButton);
        // Clicking "open folder" goes through QDesktopServices to openFile with the folder's URL.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_folder)});
        QPointer<CDownloadBar> guard = bar;
        QTest::mouseClick(bar->CloseButton(), Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        // Closing hides the bar at once and destroys it afterwards, so the test retries until the
        // guard is null.
        QTRY_VERIFY(!guard);
    }

    // What pages save by other ways: a name that climbs out of the folder,
    // and a save button that makes its file in the page.
    void otherSaves_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: the guide's
        QTest::newRow("name with parent folders") << "escape" << "新手指南.txt" << QByteArray();
        QTest::newRow("save button") << "export" << "存档.json" << QByteArray(R"({"game":"2048","best":2048})");
    }
    void otherSaves()
    {
        QFETCH(QString, element);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        if (bytes.isEmpty())
            bytes = readFile(KELMO_SOURCE_DIR "/portal/site/static/downloads/guide.txt");
        QVERIFY(loadPage());
        QSignalSpy finished(m_downloads.get(), &CPageDownloads::DownloadFinished);
        RunPageScript(m_view.get(), QStringLiteral("document.getElementById('%1').click()").arg(element));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        const QString path = finished.first().first().toString();
        // The saved file must sit directly in the test's download folder.
        QCOMPARE(QFileInfo(path).absolutePath(), m_folder);
        QVERIFY2(QFileInfo(path).fileName().endsWith(name), qPrintable(path));
        QVERIFY(!QFileInfo(path).fileName().startsWith('.'));
        QCOMPARE(readFile(path), bytes);
        // The folder must hold nothing but this one file.
        QCOMPARE(entries(m_folder), QStringList{QFileInfo(path).fileName()});
        // Nothing climbed out beside the folder.
        QCOMPARE(entries(m_root.path()).filter(name), QStringList());
    }

    // A download the server breaks off leaves no file under its name and no
    // partial file (the engine's own retries included), and its bar says it
    // failed.
    void brokenOffLeavesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("cut off half-way") << "patch.bin";
        QTest::newRow("connection reset") << "refused.bin";
    }
    void brokenOffLeavesNothing()
    {
        QFETCH(QString, file);
        QVERIFY(loadPage());
        QSignalSpy failed(m_downloads.get(), &CPageDownloads::DownloadFailed);
        QSignalSpy finished(m_downloads.get(), &CPageDownloads::DownloadFinished);
        clickNewLink(file);
        // The 60 s timeout leaves room for the engine's own retries before it reports the failure.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
        // The first argument of DownloadFailed is the file's name, not a path.
        QCOMPARE(failed.first().first().toString(), file);
        QCOMPARE(finished.size(), 0);
        // Neither the file nor a partial file of it is left in the folder.
        QCOMPARE(entries(m_folder), QStringList());
        CDownloadBar *bar = CPageDownloads::BarOf(m_view.get());
        QVERIFY(bar);
        QCOMPARE(bar->CurrentPhase(), CDownloadBar::Phase::Failed);
        QVERIFY2(bar->Text().contains(file) && bar->Text().contains("下载失败"), qPrintable(bar->Text()));
        // A failed download offers no way to open the folder.
        QVERIFY(!bar->OpenFolderButton()->isVisible());
        saveShot(bar->grab(), "downloadbar-failed-" + file + ".png");
    }

    // A download still coming when the player cancels it or the hall exits
    // leaves neither its file nor its partial file.
    void stoppedMidwayLeavesNothing_data()
    {
        QTest::addColumn<bool>("exit");
        QTest::newRow("cancel button") << false;
        QTest::newRow("hall exits") << true;
    }
    void stoppedMidwayLeavesNothing()
    {
        QFETCH(bool, exit);
        QVERIFY(loadPage());
        QSignalSpy failed(m_downloads.get(), &CPageDownloads::DownloadFailed);
        clickNewLink("stalled.bin");
        // Under way: a quarter has come, and some of it is on disk.
        QTRY_VERIFY_WITH_TIMEOUT(CPageDownloads::BarOf(m_view.get()), 30000);
        CDownloadBar *bar = CPageDownloads::BarOf(m_view.get());
        QCOMPARE(bar->CurrentPhase(), CDownloadBar::Phase::Running);
        // Progress counts in thousandths, so 250 means a quarter has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(bar->Progress(), 250, 30000);
        // The retry waits until part of the download has been written to the folder, so the later
        // empty-folder check shows it was really removed.
        QTRY_VERIFY(!entries(m_folder).isEmpty());
        QVERIFY2(bar->Text().contains("stalled.bin"), qPrintable(bar->Text()));
        QVERIFY(bar->CancelButton()->isVisible());
        saveShot(bar->grab(), "downloadbar-running.png");
        QCOMPARE(m_downloads->ActiveCount(), 1);
        if (exit) {
            // Destroying the CPageDownloads stands for the hall exiting, and its bar disappears
            // with it at once.
            m_downloads.reset();
            QVERIFY(!CPageDownloads::BarOf(m_view.get()));
        } else {
            QTest::mouseClick(bar->CancelButton(), Qt::LeftButton);
            // A cancelled download is reported as failed, and its bar is removed afterwards.
            QTRY_COMPARE(failed.size(), 1);
            QTRY_VERIFY(!CPageDownloads::BarOf(m_view.get()));
        }
        QCOMPARE(entries(m_folder), QStringList());
        // The engine's own clean-up of the cancelled download comes later and
        // must not bring anything back: a new download after it has finished.
        m_downloads.reset();
        // A new CPageDownloads on the same profile watches the new download.
        auto watcher = std::make_unique<CPageDownloads>(SharedPageProfile(), nullptr);
        QSignalSpy finished(watcher.get(), &CPageDownloads::DownloadFinished);
        RunPageScript(m_view.get(), "document.getElementById('guide').click()");
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        // The folder must contain only the guide, under its plain name. Nothing of the stalled
        // download came back while the new download ran.
        QCOMPARE(entries(m_folder), QStringList{"新手指南.txt"});
    }
};

// QTEST_MAIN creates the application object and runs the test functions in the order they are
// declared.
QTEST_MAIN(TestPageDownloads)

#include "tst_pagedownloads.moc"
