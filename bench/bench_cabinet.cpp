// Installing a 50 MB cabinet of 2,000 files into a program folder, beside
// the floor: the gcab command unpacking the same cabinet into a folder plus
// a copy of that tree. Target: at most 1.5 times the floor. Medians of 5.
#include "update/PackageSignature.h"
#include "updater/CabinetInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes the samples by value so sorting leaves the caller's vector alone, and returns the element
// at index size / 2. With the five rounds used here that is index 2, the middle value. For an even
// count it would pick the upper of the two middle values rather than averaging them.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reports success only when the process finishes within 600,000 ms (ten minutes) and exits with
// code 0, so a timeout also yields false. An empty folder leaves the working directory as this
// program's own.
bool run(const QString &program, const QStringList &args, const QString &folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, args);
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString payload = work.filePath(QStringLiteral("payload"));
    // Creates both the payload folder and its data subfolder, so every member file below can be
    // opened for writing; the QTemporaryDir removes the whole tree when main returns.
    QDir().mkpath(payload + QStringLiteral("/data"));
    // 2,000 files of 25 KiB each, half text-like, half random (cabinets of a
    // program are a mix of both).
    QRandomGenerator random(42);
    QStringList members;
    for (int i = 0; i < 2000; ++i) {
        // The index is zero-padded to four digits: i = 7 gives "data/file0007.bin". These names
        // are relative to the payload folder, which is where gcab is later run.
        const QString name = QStringLiteral("data/file%1.bin").arg(i, 4, 10, QLatin1Char('0'));
        QByteArray bytes(25 * 1024, Qt::Uninitialized);
        // Odd indices get random bytes and even ones a repeating text pattern, so the files
        // alternate between random and text-like content.
        if (i % 2) {
            for (char &c : bytes)
                c = char(random.generate() & 0xFF);
        } else {
            for (qsizetype k = 0; k < bytes.size(); ++k)
                bytes[k] = "Kelmo game hall data "[k % 21];
        }
        QFile file(payload + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        members << name;
    }
    const QString cabinet = work.filePath(QStringLiteral("big.cab"));
    // gcab -c runs with the payload folder as its working directory, so the relative member names
    // resolve to the files just written.
    if (!run(QStringLiteral("gcab"), QStringList{QStringLiteral("-c"), cabinet} + members, payload)) {
        std::printf("gcab could not make the cabinet\n");
        return 1;
    }
    QFile key(QStringLiteral(KELMO_SOURCE_DIR "/resources/update-test-key.pem"));
    key.open(QIODevice::ReadOnly);
    const QByteArray pem = key.readAll();
    // The digest and signature are computed once, before the timed rounds, so each install's time
    // covers only what the installer does with them.
    const QByteArray digest = CPackageSignature::FileSha256(cabinet, qint64(1) << 30);
    const QByteArray signature = CPackageSignature::Sign(digest, UpdateVersion{1, 1}, pem);
    std::printf("cabinet: %lld bytes, %lld members\n", QFile(cabinet).size(), qlonglong(members.size()));

    std::vector<double> install, floor;
    for (int round = 0; round < 5; ++round) {
        // Each round installs into a new folder (program0 to program4), so no round lands on files
        // left by an earlier one.
        const QString target = work.filePath(QStringLiteral("program%1").arg(round));
        QDir().mkpath(target);
        CabinetInstallRequest request;
        request.packagePath = cabinet;
        request.targetDir = target;
        request.version = UpdateVersion{1, 1};
        request.sha256 = digest;
        request.signature = signature;
        QElapsedTimer clock;
        // The clock starts before the installer is constructed, so construction is part of the
        // measured install time.
        clock.start();
        CCabinetInstaller installer(request);
        const bool ok = installer.Install();
        install.push_back(clock.nsecsElapsed() / 1e6);
        if (!ok) {
            std::printf("install failed: %s\n", qPrintable(installer.ErrorText()));
            return 1;
        }

        const QString unpacked = work.filePath(QStringLiteral("unpacked%1").arg(round));
        const QString copied = work.filePath(QStringLiteral("copied%1").arg(round));
        QDir().mkpath(unpacked);
        // The floor covers gcab -x into unpacked plus cp -r of that tree. Because copied does not
        // exist yet, cp creates it as a copy of the tree.
        clock.restart();
        run(QStringLiteral("gcab"), {QStringLiteral("-x"), QStringLiteral("-C"), unpacked, cabinet});
        run(QStringLiteral("cp"), {QStringLiteral("-r"), unpacked, copied});
        floor.push_back(clock.nsecsElapsed() / 1e6);
    }
    // The ratio compares the two medians. For example, install 900 ms against a floor of 700 ms
    // gives 1.29x, which is within the 1.5x target.
    const double a = median(install), b = median(floor);
    std::printf("install %.0f ms, floor (gcab -x + copy) %.0f ms: %.2fx (target <= 1.5x)\n", a, b, a / b);
    return 0;
}
