/*
 * Runs the cabinet install for one package once the dialog first shows. showEvent posts a private
 * event, so the window finishes showing before the blocking work in RunInstall starts. RunInstall
 * takes the update version from the shared instance block and the package's hash and signature
 * proof, then hands them to the cabinet installer, whose progress callback drives the bar. On
 * success it removes the package and its .sig file and accepts. On failure the status line gives
 * the reason and the dialog waits for Cancel. TookOver hands the installer's answer to whoever ran
 * the dialog.
 */
#include "ProgressDlg.h"

#include "UpdaterText.h"
#include "base/InstanceBlock.h"
#include "updater/CabinetInstaller.h"
#include "updater/VerifiedPackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Any value from QEvent::User upward is free for application use, so this type cannot collide with
// an event Qt itself sends.
constexpr QEvent::Type kStartInstall = QEvent::Type(QEvent::User + 0x8BD);

} // namespace

CProgressDlg::CProgressDlg(const QString &packagePath, QWidget *parent)
    : QDialog(parent), m_packagePath(packagePath), m_progress(new QProgressBar(this)), m_status(new QLabel(this)),
      m_next(new QPushButton(QStringLiteral("下一步(&N)"), this))
{
    setWindowTitle(UpdaterText::Title());
    setObjectName(QStringLiteral("progress"));
    auto *layout = new QVBoxLayout(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    // A placeholder range until the installer reports its first total; the progress callback
    // replaces it.
    m_progress->setRange(0, 10);
    m_progress->setValue(0);
    m_progress->setMinimumWidth(360);
    layout->addWidget(m_progress);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_next->setEnabled(false);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Cancel rejects the dialog; after a failed install it is the only way out.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CProgressDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The guard keeps a later show, after a hide, from starting a second install.
    if (!m_started) {
        m_started = true;
        // Posting instead of calling lets showEvent return first, so the window is on screen
        // before RunInstall blocks.
        QCoreApplication::postEvent(this, new QEvent(kStartInstall));
    }
}

bool CProgressDlg::event(QEvent *e)
{
    // Handled here and returned as true, so QDialog never sees this type.
    if (e->type() == kStartInstall) {
        RunInstall();
        return true;
    }
    return QDialog::event(e);
}

void CProgressDlg::RunInstall()
{
    InstanceBlock block;
    CabinetInstallRequest request;
    request.packagePath = m_packagePath;
    request.targetDir = QCoreApplication::applicationDirPath();
    // The version is filled only if the block opens; otherwise request.version keeps its default.
    // The block is closed at once, so it is not held during the install.
    if (OpenInstanceBlock(block, false)) {
        request.version = UpdateVersion{block.layout()->updateMajor, block.layout()->updateMinor};
        CloseInstanceBlock(block);
    }
    // Without a readable proof nothing is installed, and an automated run also gets the status
    // text on standard error.
    if (!CVerifiedPackage::ReadProof(m_packagePath, request.sha256, request.signature)) {
        m_status->setText(UpdaterText::NotSigned());
        UpdaterReport(m_status->text());
        return;
    }
    CCabinetInstaller installer(request);
    // std::max keeps the range at least 0..1, since a 0..0 range turns QProgressBar into a busy
    // indicator. processEvents repaints the bar during the synchronous install without acting on
    // clicks or keys.
    installer.progress = [this](int done, int total) {
        m_progress->setRange(0, std::max(1, total));
        m_progress->setValue(done);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (!installer.Install()) {
        // Nothing was changed: the player can only cancel.
        m_status->setText(UpdaterText::Refused(installer.ErrorText()));
        UpdaterReport(m_status->text());
        return;
    }
    // Stored before accept so the caller can read it after exec returns.
    m_tookOver = installer.TookOver();
    m_progress->setValue(m_progress->maximum());
    // The Done message is shown only when the installer did not take over.
    if (!m_tookOver)
        UpdaterMessage(this, UpdaterText::Done());
    // The package and its proof are deleted only after a successful install; a failure leaves both
    // in place.
    QFile::remove(m_packagePath);
    QFile::remove(m_packagePath + QStringLiteral(".sig"));
    accept();
}
