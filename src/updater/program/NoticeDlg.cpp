#include "NoticeDlg.h"

#include "CompleteDlg.h"
#include "ProgressDlg.h"
#include "UpdaterText.h"
#include "updater/VerifiedPackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

#include <cerrno>
#include <csignal>

namespace {

QString fieldText(const char16_t *field, int capacity)
{
    int n = 0;
    while (n < capacity && field[n])
        ++n;
    return QString::fromUtf16(field, n);
}

// A slot counts while its process lives and is a hall: a recycled process id
// of another program must not keep the updater waiting for ever.
bool isRunningHall(quint32 pid)
{
    if (pid == 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return false;
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return QFileInfo(exe).fileName().startsWith(QLatin1String("KelmoPlazor"));
}

} // namespace

CNoticeDlg::CNoticeDlg(QWidget *parent)
    : QDialog(parent), m_changeLog(new QLabel(this)), m_next(new QPushButton(QStringLiteral("下一步(&N)"), this))
{
    setWindowTitle(UpdaterText::Title());
    setObjectName(QStringLiteral("notice"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("本次更新内容："), this));
    m_changeLog->setObjectName(QStringLiteral("changeLog"));
    m_changeLog->setWordWrap(true);
    m_changeLog->setTextFormat(Qt::PlainText);
    m_changeLog->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_changeLog);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(360, 160);
    layout->addWidget(scroll);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_next->setObjectName(QStringLiteral("next"));
    m_next->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_next, &QPushButton::clicked, this, &CNoticeDlg::OnNext);
    connect(cancel, &QPushButton::clicked, this, [this] { done(1002); });

    if (OpenInstanceBlock(m_block, true))
        m_changeLog->setText(fieldText(m_block.layout()->changeLog, 976));
}

CNoticeDlg::~CNoticeDlg()
{
    CloseInstanceBlock(m_block);
}

QList<quint32> CNoticeDlg::RunningHalls(InstanceBlockLayout &layout)
{
    QList<quint32> running;
    for (std::uint32_t &slot : layout.windowSlots) {
        if (!slot)
            continue;
        if (isRunningHall(slot))
            running.append(slot);
        else
            slot = 0;
    }
    return running;
}

void CNoticeDlg::OnNext()
{
    InstanceBlockLayout *layout = m_block.layout();
    if (!layout)
        return;
    while (!RunningHalls(*layout).isEmpty()) {
        UpdaterMessage(this, UpdaterText::CloseHalls());
        // An automated run answers at once; it waits a little before looking
        // again instead of spinning.
        if (qEnvironmentVariable("KELMO_UPDATER_ANSWER") == QLatin1String("ok"))
            QThread::msleep(200);
    }
    const QString package = fieldText(layout->packagePath, 260);
    const QString suffix = QFileInfo(package).suffix().toLower();
    if (suffix == QLatin1String("cab")) {
        hide();
        const bool installed = InstallCabinet(package);
        Q_UNUSED(installed);
        emit Finished(2);
        done(2);
    } else if (suffix == QLatin1String("exe")) {
        if (StartProgramPackage(package, UpdateVersion{layout->updateMajor, layout->updateMinor})) {
            emit Finished(2);
            done(2);
        }
    } else if (suffix == QLatin1String("msi")) {
        // No installer service exists here: the package cannot be handed on,
        // and nothing is changed.
        UpdaterMessage(this, QStringLiteral("此更新包需要 Windows 安装程序，本系统无法安装。"));
    }
}

bool CNoticeDlg::InstallCabinet(const QString &package)
{
    CProgressDlg progress(package, this);
    if (progress.exec() != QDialog::Accepted)
        return false;
    CCompleteDlg complete(this);
    if (complete.exec() == QDialog::Accepted && complete.RunHall()) {
        const QString folder = QCoreApplication::applicationDirPath();
        QProcess::startDetached(folder + QStringLiteral("/KelmoPlazor"), {}, folder);
    }
    return true;
}

bool CNoticeDlg::StartProgramPackage(const QString &package, UpdateVersion version)
{
    // The hall checked its download, but the path comes from the shared
    // block, which any program of the user's can write: the copy that runs
    // is checked here exactly as a cabinet is.
    UpdatePackageClaim claim;
    claim.packagePath = package;
    claim.version = version;
    if (!CVerifiedPackage::ReadProof(package, claim.sha256, claim.signature)) {
        UpdaterMessage(this, UpdaterText::NotSigned());
        return false;
    }
    CVerifiedPackage verified(QStringLiteral("KelmoUpdate."));
    if (!verified.Make(claim, QStringLiteral("KelmoUpdate"))) {
        UpdaterMessage(this, UpdaterText::Refused(verified.ErrorText()));
        return false;
    }
    const QString copy = verified.CopyPath();
    if (!QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    // The private folder goes once the program has ended; not before, since
    // a script is read by its interpreter by path after it started.
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QStringLiteral("\"$1\"; rm -rf -- \"$2\""),
                                  QStringLiteral("sh"), copy, verified.Folder()}))
        return false;
    verified.KeepFolder();
    return true;
}
