// The shared-memory block through which every running hall registers itself
// and the update check hands its results to the Update program.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Byte layout shared with the Update program; offsets are fixed.
struct InstanceBlockLayout
{
    static constexpr int SlotCount = 100;
    static constexpr std::uint32_t CreatedMark = 1076;

    std::uint32_t windowSlots[SlotCount]; // one hall process id per slot, 0 = free
    std::uint8_t unused[8];
    std::uint32_t createdMark;     // 1076 once the creator has initialised the block
    std::uint32_t skipUpdateCheck; // non-zero: do not start the update check
    std::uint16_t updateMajor;
    std::uint16_t updateMinor;
    std::uint8_t reserved[4];
    char16_t packagePath[260];  // downloaded update package, NUL-terminated
    char16_t versionText[64];
    char16_t changeLog[976];
};
static_assert(offsetof(InstanceBlockLayout, createdMark) == 408);
static_assert(offsetof(InstanceBlockLayout, skipUpdateCheck) == 412);
static_assert(offsetof(InstanceBlockLayout, updateMajor) == 416);
static_assert(offsetof(InstanceBlockLayout, updateMinor) == 418);
static_assert(offsetof(InstanceBlockLayout, packagePath) == 424);
static_assert(offsetof(InstanceBlockLayout, versionText) == 944);
static_assert(offsetof(InstanceBlockLayout, changeLog) == 1072);

struct InstanceBlock
{
    static constexpr std::size_t Size = 32768;

    int handle = -1;            // shared-memory descriptor
    void *view = nullptr;       // mapped view of Size bytes
    bool writable = false;
    bool created = false;       // this process created (and initialised) the block

    InstanceBlockLayout *layout() const { return static_cast<InstanceBlockLayout *>(view); }
};

// The shared-memory object name: per user, like a session-local mapping, so
// two users' halls never see each other. KELMO_INSTANCE_BLOCK overrides the
// name (tests use a private block).
QString InstanceBlockName();

// Creates or opens the block and maps a view (read-write when writable, else
// read-only), unmapping a view mapped earlier through the same handle. The
// first creator zero-fills the block and writes 1076 at offset 408. On
// failure handle and view are both closed and cleared.
bool OpenInstanceBlock(InstanceBlock &block, bool writable);
void CloseInstanceBlock(InstanceBlock &block);

// Claims the first free slot for pid and returns its index, or -1 when all
// are taken. A slot whose process no longer runs counts as free: shared
// memory outlives crashed halls, and they must not fill the slots forever.
// The claim is a compare-and-swap, so two halls starting together never
// share a slot.
int ClaimInstanceSlot(InstanceBlock &block, std::uint32_t pid);

// Whether a process with this id runs (signal 0 probe).
bool InstanceProcessAlive(std::uint32_t pid);

// UTF-16 text fields of the block: written truncated to capacity-1 units plus
// the terminator; read up to the terminator or the capacity.
void WriteInstanceText(char16_t *field, std::size_t capacity, const QString &text);
QString ReadInstanceText(const char16_t *field, std::size_t capacity);
