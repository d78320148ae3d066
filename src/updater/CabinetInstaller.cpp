// The cabinet install: every check first, then files replaced one by one
// through a temporary file beside each, with backups to undo a half install.
#include "updater/CabinetInstaller.h"

#include "updater/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSaveFile>

#include <cstdio>
#include <unistd.h>
#include <QSet>
#include <QStorageInfo>

#include <mspack.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The folder capacity check multiplies a folder's block count by this.
constexpr qint64 CabBlockMax = 32768; // uncompressed bytes a cabinet data block holds at most
// These are attribute bits of a cabinet file entry: executable, and name stored as UTF-8.
constexpr int AttribExec = 0x40;
constexpr int AttribUtfName = 0x80;

struct Member
{
    QString name; // '/'-separated, relative, no "." or ".." parts
    mscabd_file *file = nullptr;
    qint64 length = 0;
};

// A member name becomes a path below the target only if it cannot climb out
// of it: backslashes count as separators, and any absolute, empty, "." or
// ".." part refuses the name.
bool cleanMemberName(QString name, QString &out)
{
    // "a\\..\\b" becomes "a/../b" and is refused for its ".." part. "c:x" is refused for its
    // colon.
    name.replace(u'\\', u'/');
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u':'))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    // Splitting keeps empty parts, so "a//b" and "a/" are refused.
    const QStringList parts = name.split(u'/');
    for (const QString &part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    out = parts.join(u'/');
    return true;
}

// The copy goes through QSaveFile, which writes a temporary file and renames it on commit. On any
// failure the target is left as it was. Rollback uses this to restore backups.
bool copyInto(const QString &from, const QString &to, QFileDevice::Permissions extra = {})
{
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(block.constData(), n) != n)
            return false;
    }
    if (extra)
        out.setPermissions(out.permissions() | extra);
    // A short final flush would otherwise still be renamed into place.
    if (!out.flush())
        return false;
    return out.commit();
}

// This holder closes the cabinet before destroying the decompressor, because closing goes through
// the decompressor.
struct CabDecompressor
{
    mscab_decompressor *cabd = mspack_create_cab_decompressor(nullptr);
    mscabd_cabinet *cab = nullptr;
    ~CabDecompressor()
    {
        if (cabd) {
            if (cab)
                cabd->close(cabd, cab);
            mspack_destroy_cab_decompressor(cabd);
        }
    }
};

} // namespace

CCabinetInstaller::CCabinetInstaller(CabinetInstallRequest request) : m_request(std::move(request)) {}

CCabinetInstaller::~CCabinetInstaller() = default;

bool CCabinetInstaller::fail(CabinetError error, const QString &text)
{
    m_error = error;
    m_errorText = text;
    return false;
}

// All results are reset first, so the same installer can run Install again. On failure, Error and
// ErrorText hold the reason and nothing remains half installed.
bool CCabinetInstaller::Install()
{
    m_error = CabinetError::None;
    m_errorText.clear();
    m_tookOver = false;
    m_members.clear();
    const CabinetInstallRequest &rq = m_request;

    // canonicalFilePath resolves links and is empty for a path that does not exist, so a missing
    // target is refused.
    const QString target = QFileInfo(rq.targetDir).canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isDir())
        return fail(CabinetError::UnsafeTarget, QStringLiteral("no target folder %1").arg(rq.targetDir));

    // The copy in the private folder is what gets checked and unpacked.
    CVerifiedPackage verified(QStringLiteral("iUpdate"));
    // On failure, the verified copy's error code and text become this installer's.
    if (!verified.Make(rq, QStringLiteral("package.cab")))
        return fail(verified.Error(), verified.ErrorText());
    const QString package = verified.CopyPath();

    CabDecompressor cab;
    if (!cab.cabd)
        return fail(CabinetError::NotCabinet, QStringLiteral("no cabinet reader"));
    const QByteArray packageName = QFile::encodeName(package);
    cab.cab = cab.cabd->open(cab.cabd, packageName.constData());
    if (!cab.cab)
        return fail(CabinetError::NotCabinet,
                    QStringLiteral("not a cabinet (error %1)").arg(cab.cabd->last_error(cab.cabd)));
    // A cabinet set would need files from elsewhere; packages are single cabinets.
    if (cab.cab->next || cab.cab->prevcab || cab.cab->nextcab ||
        (cab.cab->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)))
        return fail(CabinetError::NotCabinet, QStringLiteral("a cabinet set, not one cabinet"));

    QList<Member> members;
    QSet<QString> seen;
    QHash<mscabd_folder *, qint64> folderUse;
    qint64 total = 0;
    // Every member is checked before anything is written: its name, duplicates, its own size, the
    // running total and its folder's capacity.
    for (mscabd_file *file = cab.cab->files; file; file = file->next) {
        const QString raw = (file->attribs & AttribUtfName) ? QString::fromUtf8(file->filename)
                                                            : QString::fromLatin1(file->filename);
        Member member;
        if (!cleanMemberName(raw, member.name))
            return fail(CabinetError::UnsafeName, QStringLiteral("member name \"%1\"").arg(raw));
        // The check runs on the cleaned name, so "a\\b" and "a/b" count as the same member.
        if (seen.contains(member.name))
            return fail(CabinetError::DuplicateName, QStringLiteral("member \"%1\" twice").arg(member.name));
        seen.insert(member.name);
        member.file = file;
        member.length = file->length;
        // The limit holds for each member and for the sum. With a limit of 100, members of 60 and
        // 50 each pass alone, but the total of 110 fails on the second.
        if (member.length > rq.sizeLimit)
            return fail(CabinetError::TooLarge,
                        QStringLiteral("member \"%1\" of %2 bytes").arg(member.name).arg(member.length));
        total += member.length;
        if (total > rq.sizeLimit)
            return fail(CabinetError::TooLarge,
                        QStringLiteral("members of more than %1 bytes").arg(rq.sizeLimit));
        // The claimed sizes must fit the data the folder holds.
        const qint64 capacity = file->folder ? qint64(file->folder->num_blocks) * CabBlockMax : 0;
        // A folder of 3 blocks holds at most 98304 bytes. A member whose offset plus length
        // exceeds that, or whose folder's summed lengths do, is refused. A file with no folder has
        // capacity 0.
        qint64 &used = folderUse[file->folder];
        used += member.length;
        if (qint64(file->offset) + member.length > capacity || used > capacity)
            return fail(CabinetError::SizeMismatch,
                        QStringLiteral("member \"%1\" claims more than the cabinet holds").arg(member.name));
        members.append(member);
        m_members.append(member.name);
    }

    // A directory with its own members below it would clash with a file of that name.
    for (const Member &member : std::as_const(members)) {
        // For "lib/x.so" this checks "lib"; if "lib" is itself a member, the package is refused.
        qsizetype slash = -1;
        while ((slash = member.name.indexOf(u'/', slash + 1)) >= 0)
            if (seen.contains(member.name.left(slash)))
                return fail(
                    CabinetError::DuplicateName,
                    QStringLiteral("\"%1\" is both a file and a folder").arg(member.name.left(slash)));
    }

    // Each path part below the target is checked, so a link already in the target cannot redirect
    // a write. Parts that do not exist are not links.
    for (const Member &member : std::as_const(members)) {
        QString path = target;
        for (const QString &part : member.name.split(u'/')) {
            path += u'/' + part;
            const QFileInfo info(path);
            if (info.isSymLink())
                return fail(CabinetError::UnsafeTarget, QStringLiteral("%1 is a symbolic link").arg(path));
        }
    }

    // The package copy and the extracted files share the temporary folder.
    const QStorageInfo targetStore(target), tempStore(verified.Folder());
    // The space check compares against the members' total, on both the target and the temporary
    // file systems.
    if (targetStore.bytesAvailable() < total || tempStore.bytesAvailable() < total)
        return fail(CabinetError::NoSpace, QStringLiteral("%1 bytes do not fit").arg(total));

    // Progress has one step after extraction, one per rename and one at the end.
    const int steps = int(members.size()) + 2;
    int done = 0;
    auto step = [&] {
        if (progress)
            progress(++done, steps);
    };

    const QString extractDir = verified.Folder() + QStringLiteral("/files");
    QString iniPath;
    for (const Member &member : std::as_const(members)) {
        const QString out = extractDir + u'/' + member.name;
        if (!QDir().mkpath(QFileInfo(out).path()))
            return fail(CabinetError::TempFolder, QStringLiteral("cannot unpack \"%1\"").arg(member.name));
        const QByteArray outName = QFile::encodeName(out);
        const int rc = cab.cabd->extract(cab.cabd, member.file, outName.constData());
        // A member whose extracted size differs from its claimed length counts as damaged.
        if (rc != MSPACK_ERR_OK || QFileInfo(out).size() != member.length)
            return fail(CabinetError::ExtractFailed,
                        QStringLiteral("member \"%1\" is damaged (error %2)").arg(member.name).arg(rc));
        // Only a member named exactly "update.ini" at the top level matches, in any letter case,
        // and the first such member wins.
        if (iniPath.isEmpty() && member.name.compare(u"update.ini", Qt::CaseInsensitive) == 0)
            iniPath = out;
    }
    // The package copy is no longer needed once every member is unpacked.
    QFile::remove(package);
    step();

    // Both programs are checked before either runs or anything is installed.
    struct Program
    {
        QString path;
        QStringList arguments;
    };
    Program before, after;
    bool takeOver = false;
    CIniFile ini;
    if (!iniPath.isEmpty()) {
        ini.Load(iniPath);
        // Returns false only when the named program lies outside the extraction folder; no Run key
        // or an empty name means no program. "setup\\pre.sh --quiet" gives path files/setup/pre.sh
        // and the argument "--quiet". cleanPath folds "..", so "../x" fails the text check. The
        // canonical check catches a link inside the package that points outside it.
        auto resolve = [&](const QByteArray &section, Program &program) {
            ini.SelectSection(section);
            if (!ini.HasKey("Run"))
                return true;
            const QString run = QString::fromLatin1(ini.Value("Run"));
            const qsizetype space = run.indexOf(u' ');
            QString name = (space < 0 ? run : run.left(space)).trimmed();
            const QString parameters = space < 0 ? QString() : run.mid(space + 1).trimmed();
            if (name.isEmpty())
                return true;
            name.replace(u'\\', u'/');
            const QString path = QDir::cleanPath(extractDir + u'/' + name);
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (name.startsWith(u'/') || !path.startsWith(extractDir + u'/') ||
                (!canonical.isEmpty() &&
                 !canonical.startsWith(QFileInfo(extractDir).canonicalFilePath() + u'/')))
                return false;
            program.path = path;
            program.arguments = QProcess::splitCommand(parameters);
            return true;
        };
        if (!resolve("UpdateBefore", before) || !resolve("UpdateAfter", after))
            return fail(CabinetError::UnsafeProgram,
                        QStringLiteral("update.ini names a program outside the package"));
        // The DisableUpdate flag is read from the UpdateBefore section.
        ini.SelectSection("UpdateBefore");
        takeOver = ini.Flag("DisableUpdate");
    }

    // The program is given owner execute permission and runs with the extraction folder as its
    // working directory.
    auto prepare = [&](QProcess &process, const Program &program) {
        QFile::setPermissions(program.path, QFile::permissions(program.path) | QFileDevice::ExeOwner);
        process.setProgram(program.path);
        process.setArguments(program.arguments);
        process.setWorkingDirectory(extractDir);
    };
    if (rq.runPrograms && !before.path.isEmpty() && QFileInfo(before.path).isFile()) {
        QProcess process;
        prepare(process, before);
        // On take-over, the before-program is started detached and Install returns true without
        // replacing any file; TookOver reports this. If the detached start fails, the normal
        // install continues without it.
        if (takeOver) {
            if (process.startDetached()) {
                // The program runs from the extraction folder, so it stays.
                verified.KeepFolder();
                m_tookOver = true;
                return true;
            }
        } else {
            // Waits with no time limit; the program's exit status is not looked at.
            process.start();
            if (process.waitForStarted())
                process.waitForFinished(-1);
        }
    }

    // Backups of every file about to be replaced are taken before the first
    // is touched.
    struct Replaced
    {
        QString target;
        QString backup; // empty: the file did not exist
    };
    // Only existing regular files are backed up. Backups are named by member index, so two members
    // with the same base name cannot collide.
    QList<Replaced> plan;
    const QString backupDir = verified.Folder() + QStringLiteral("/backup");
    QDir().mkpath(backupDir);
    for (qsizetype i = 0; i < members.size(); ++i) {
        Replaced item{target + u'/' + members.at(i).name, {}};
        const QFileInfo info(item.target);
        if (info.exists() && info.isFile()) {
            item.backup = backupDir + u'/' + QString::number(i);
            if (!QFile::copy(item.target, item.backup))
                return fail(CabinetError::InstallFailed,
                            QStringLiteral("cannot back up %1").arg(item.target));
        }
        plan.append(item);
    }

    // Every new file is first put beside its target under a staging name and
    // only then renamed over it: a crash leaves either the old file or the
    // whole new one. (A file replaced by a rename is written out before the
    // rename on the file systems the hall runs on, so no sync per file.)
    QStringList createdDirs;
    QStringList staged;
    qsizetype installed = 0; // renamed over their targets
    // Removes stage files that were not yet renamed. For the first `installed` plan entries,
    // newest first, it restores each backup or deletes a file that did not exist before. It then
    // removes created folders deepest first; rmdir only removes empty folders.
    auto rollback = [&] {
        for (const QString &name : std::as_const(staged))
            QFile::remove(name);
        for (qsizetype i = installed - 1; i >= 0; --i) {
            const Replaced &item = plan.at(i);
            if (item.backup.isEmpty())
                QFile::remove(item.target);
            else
                copyInto(item.backup, item.target);
        }
        for (auto it = createdDirs.crbegin(); it != createdDirs.crend(); ++it)
            QDir().rmdir(*it);
    };
    for (qsizetype i = 0; i < members.size(); ++i) {
        const Member &member = members.at(i);
        QString dir = target;
        const QStringList parts = member.name.split(u'/');
        // Missing parent folders are made one level at a time and recorded, so rollback can remove
        // them.
        for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
            dir += u'/' + parts.at(p);
            if (!QFileInfo::exists(dir)) {
                if (!QDir().mkdir(dir)) {
                    rollback();
                    return fail(CabinetError::InstallFailed, QStringLiteral("cannot make %1").arg(dir));
                }
                createdDirs.append(dir);
            }
        }
        // The cabinet's executable attribute grants execute to owner, group and others.
        const QFileDevice::Permissions exec =
            (member.file->attribs & AttribExec)
                ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                : QFileDevice::Permissions();
        const QString from = extractDir + u'/' + member.name;
        // The stage sits in the target's own folder, so the later rename stays on one file system.
        const QString stage = plan.at(i).target + QStringLiteral(".kelmo-new");
        // A leftover stage is removed first, because link fails when the name already exists.
        QFile::remove(stage);
        // A second name for the extracted file when both folders share a
        // file system (no copy); a copy otherwise.
        bool ok = ::link(QFile::encodeName(from).constData(), QFile::encodeName(stage).constData()) == 0;
        if (!ok) {
            QFile::remove(stage);
            ok = QFile::copy(from, stage);
        }
        if (ok && exec)
            ok = QFile::setPermissions(stage, QFile::permissions(stage) | exec);
        if (!ok) {
            QFile::remove(stage);
            rollback();
            return fail(CabinetError::InstallFailed, QStringLiteral("cannot stage %1").arg(plan.at(i).target));
        }
        staged.append(stage);
    }
    // Renames follow plan order, and `installed` counts the successes that rollback will undo.
    for (; installed < members.size(); ++installed) {
        const QString &targetFile = plan.at(installed).target;
        if (::rename(QFile::encodeName(staged.at(installed)).constData(), QFile::encodeName(targetFile).constData())
            != 0) {
            // The failed entry's stage still exists, so the list keeps it and every later stage
            // for removal.
            staged = staged.mid(installed);
            rollback();
            return fail(CabinetError::InstallFailed, QStringLiteral("cannot replace %1").arg(targetFile));
        }
        step();
    }
    // After the last rename no stage remains to clean up.
    staged.clear();

    // The after-program runs only after every file is in place. Its exit status does not affect
    // the result.
    if (rq.runPrograms && !after.path.isEmpty() && QFileInfo(after.path).isFile()) {
        QProcess process;
        prepare(process, after);
        process.start();
        if (process.waitForStarted())
            process.waitForFinished(-1);
    }
    step();
    return true;
}
