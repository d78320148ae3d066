#include "shell/FrameUpdate.h"

#include "base/DataFolder.h"
#include "base/InstanceBlock.h"
#include "base/Messages.h"
#include "base/StringTable.h"
#include "base/XmlCursor.h"
#include "controls/MessageBox.h"
#include "net/DownloadThread.h"
#include "shell/FrameRequestSink.h"
#include "shell/MainFrame.h"
#include "update/PackageSignature.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>

#include <unistd.h>

namespace {
// Far above any real package; the pool refuses more.
constexpr qint64 kMaxPackageBytes = qint64(512) * 1024 * 1024;
} // namespace

CFrameUpdate::CFrameUpdate(CMainFrame *frame, FrameRequestSink *sink, InstanceBlockLayout *layout)
    : QObject(frame), m_frame(frame), m_layout(layout)
{
    if (sink)
        sink->SetUpdateHandler([this](CXmlCursor &document) { OnDescription(document); });
}

CFrameUpdate::~CFrameUpdate() = default;

QString CFrameUpdate::UpdaterPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Update");
}

bool CFrameUpdate::ProgramFolderWritable()
{
    return ::access(QFile::encodeName(QCoreApplication::applicationDirPath()).constData(), W_OK) == 0;
}

void CFrameUpdate::OnDescription(CXmlCursor &document)
{
    // Request thread: read, store what the updater needs, tell the frame.
    CUpdateDescription description;
    description.Read(document);
    if (!description.OffersUpdate())
        return;
    {
        QMutexLocker guard(&m_lock);
        m_description = description;
    }
    if (m_layout)
        description.Store(*m_layout);
    PostKelmoMessage(m_frame, WM_UPDATE_READY);
}

bool CFrameUpdate::HandleEvent(QEvent *event)
{
    if (KelmoEvent::Is(event, WM_UPDATE_READY)) {
        NextMirror();
        return true;
    }
    if (KelmoEvent::Is(event, WM_DOWNLOAD_DONE)) {
        const std::unique_ptr<DownloadRecord> record = TakeDownloadRecord(*static_cast<KelmoEvent *>(event));
        if (record)
            OnDownloadDone(record->status, record->address, record->filePath);
        return true;
    }
    return false;
}

void CFrameUpdate::NextMirror()
{
    QString address;
    {
        QMutexLocker guard(&m_lock);
        const QList<UpdatePackage> &packages = m_description.Packages();
        if (m_asked || m_nextMirror >= packages.size())
            return;
        address = packages[m_nextMirror++].address;
    }
    CDownloadPool::Instance().QueueDownload(address, m_frame, nullptr, kMaxPackageBytes);
}

bool CFrameUpdate::PackageIsGenuine(const QString &address, const QString &filePath) const
{
    QMutexLocker guard(&m_lock);
    for (const UpdatePackage &package : m_description.Packages()) {
        if (package.address != address)
            continue;
        const QByteArray digest = CPackageSignature::FileSha256(filePath, kMaxPackageBytes);
        if (digest.isEmpty() || (!package.sha256.isEmpty() && digest != package.sha256))
            return false;
        if (!CPackageSignature::Verify(digest, m_description.Version(), package.signature,
                                       CPackageSignature::BuiltInPublicKey()))
            return false;
        // The updater checks the package again before unpacking it; the
        // block has no room for the proof, so it travels beside the package.
        return SaveFileAtomically(filePath + QStringLiteral(".sig"),
                                  digest.toHex() + '\n' + package.signature.toBase64() + '\n');
    }
    return false;
}

void CFrameUpdate::OnDownloadDone(int status, const QString &address, const QString &filePath)
{
    if (m_asked)
        return;
    // A mirror that failed, or served something the portal did not sign,
    // makes way for the next one.
    if (status != DownloadDone || filePath.isEmpty() || !PackageIsGenuine(address, filePath)) {
        NextMirror();
        return;
    }
    m_asked = true;
    m_acceptedPackage = filePath;
    if (m_layout)
        CUpdateDescription::StorePackagePath(*m_layout, filePath);
    if (!ProgramFolderWritable()) {
        // Installed by the package manager: the hall cannot replace itself,
        // so it only says a new version exists, once.
        QString version;
        {
            QMutexLocker guard(&m_lock);
            version = m_description.VersionText();
        }
        KelmoMessageBox(m_frame,
                        QStringLiteral("Kelmo游戏大厅有新版本 %1 可用。请通过系统的软件包管理器更新。").arg(version),
                        QMessageBox::Ok, QMessageBox::Information);
        return;
    }
    if (KelmoMessageBox(m_frame, LoadKelmoString(StringId::UpdateReady), QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::Question)
        != QMessageBox::Yes)
        return;
    // Failures to start stay silent, as every background failure does.
    if (QProcess::startDetached(UpdaterPath(), {}))
        emit UpdaterStarted(filePath);
}
