#include "base/InstanceBlock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

QString InstanceBlockName()
{
    const QString custom = qEnvironmentVariable("KELMO_INSTANCE_BLOCK");
    if (!custom.isEmpty())
        return custom.startsWith(QLatin1Char('/')) ? custom : QLatin1Char('/') + custom;
    return QStringLiteral("/ZodeRadezo_tavu.%1").arg(::getuid());
}

static void closeHandles(InstanceBlock &block)
{
    if (block.view) {
        ::munmap(block.view, InstanceBlock::Size);
        block.view = nullptr;
    }
    if (block.handle >= 0) {
        ::close(block.handle);
        block.handle = -1;
    }
    block.writable = false;
    block.created = false;
}

namespace {
// Serialises openers: who is alone with the block is decided, and the block
// initialised, before anyone else may look at it.
class OpenerLock
{
public:
    explicit OpenerLock(const QByteArray &blockName)
    {
        m_fd = ::shm_open((blockName + ".lock").constData(), O_RDWR | O_CREAT, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~OpenerLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    Q_DISABLE_COPY_MOVE(OpenerLock)

private:
    int m_fd = -1;
};
} // namespace

bool OpenInstanceBlock(InstanceBlock &block, bool writable)
{
    if (block.view) {
        ::munmap(block.view, InstanceBlock::Size);
        block.view = nullptr;
    }
    const QByteArray name = InstanceBlockName().toLocal8Bit();
    const OpenerLock openers(name);
    bool created = false;
    if (block.handle < 0) {
        int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            created = true;
        } else if (errno == EEXIST) {
            fd = ::shm_open(name.constData(), writable ? O_RDWR : O_RDONLY, 0600);
        }
        if (fd < 0) {
            closeHandles(block);
            return false;
        }
        block.handle = fd;
        // Every process that has the block open holds a shared lock on it
        // until it closes it. Getting the exclusive lock means nobody else
        // has it: unlike a mapping of the system, shared memory outlives its
        // last user, so what an earlier run left (update fields, the skip
        // flag) is wiped as if the block were new.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && writable)
            created = true;
        ::flock(fd, LOCK_SH);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            closeHandles(block);
            return false;
        }
        // A fresh object is empty; growing it zero-fills.
        if (st.st_size < off_t(InstanceBlock::Size)
            && (!(created || writable) || ::ftruncate(fd, off_t(InstanceBlock::Size)) != 0)) {
            closeHandles(block);
            if (created)
                ::shm_unlink(name.constData());
            return false;
        }
    }
    const int prot = writable ? (PROT_READ | PROT_WRITE) : PROT_READ;
    void *view = ::mmap(nullptr, InstanceBlock::Size, prot, MAP_SHARED, block.handle, 0);
    if (view == MAP_FAILED) {
        closeHandles(block);
        if (created)
            ::shm_unlink(name.constData());
        return false;
    }
    block.view = view;
    block.writable = writable;
    if (created) {
        block.created = true;
        if (writable) {
            std::memset(view, 0, InstanceBlock::Size);
            block.layout()->createdMark = InstanceBlockLayout::CreatedMark;
        } else {
            // A read-only creator still initialises the block through a
            // short-lived writable view so later openers find the mark.
            void *init = ::mmap(nullptr, InstanceBlock::Size, PROT_READ | PROT_WRITE, MAP_SHARED,
                                block.handle, 0);
            if (init != MAP_FAILED) {
                std::memset(init, 0, InstanceBlock::Size);
                static_cast<InstanceBlockLayout *>(init)->createdMark = InstanceBlockLayout::CreatedMark;
                ::munmap(init, InstanceBlock::Size);
            }
        }
    }
    return true;
}

void CloseInstanceBlock(InstanceBlock &block)
{
    closeHandles(block);
}

bool InstanceProcessAlive(std::uint32_t pid)
{
    if (pid == 0 || pid > std::uint32_t(INT32_MAX))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int ClaimInstanceSlot(InstanceBlock &block, std::uint32_t pid)
{
    if (!block.view || !block.writable || pid == 0)
        return -1;
    auto *windowSlots = block.layout()->windowSlots;
    for (int i = 0; i < InstanceBlockLayout::SlotCount; ++i) {
        std::atomic_ref<std::uint32_t> slot(windowSlots[i]);
        std::uint32_t seen = slot.load();
        if (seen == pid)
            return i;
        if ((seen == 0 || !InstanceProcessAlive(seen)) && slot.compare_exchange_strong(seen, pid))
            return i;
    }
    return -1;
}

void WriteInstanceText(char16_t *field, std::size_t capacity, const QString &text)
{
    if (capacity == 0)
        return;
    const std::size_t n = std::min<std::size_t>(std::size_t(text.size()), capacity - 1);
    std::memcpy(field, text.utf16(), n * sizeof(char16_t));
    std::memset(field + n, 0, (capacity - n) * sizeof(char16_t));
}

QString ReadInstanceText(const char16_t *field, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && field[n] != 0)
        ++n;
    return QString::fromUtf16(field, qsizetype(n));
}
