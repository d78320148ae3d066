// The shared block between halls and the updater: creation, layout, slot
// claiming (including slots left by halls that died) and the text fields.
#include "base/InstanceBlock.h"

#include <QTest>
#include <QUuid>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A process id that is certainly not running: a child that has been reaped.
std::uint32_t deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return std::uint32_t(child);
}
} // namespace

class TestInstanceBlock : public QObject
{
    Q_OBJECT
    QByteArray m_name;

private slots:
    void init()
    {
        m_name = "/kelmo-test-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        qputenv("KELMO_INSTANCE_BLOCK", m_name);
    }
    void cleanup()
    {
        ::shm_unlink(m_name.constData());
        ::shm_unlink((m_name + ".lock").constData());
    }

    void creatorInitialisesLaterOpenersKeep()
    {
        InstanceBlock first;
        QVERIFY(OpenInstanceBlock(first, true));
        QVERIFY(first.created);
        const auto *bytes = static_cast<const unsigned char *>(first.view);
        QCOMPARE(*reinterpret_cast<const std::uint32_t *>(bytes + 408), 1076u);
        for (std::size_t i = 0; i < InstanceBlock::Size; ++i) {
            if (i < 408 || i >= 412)
                QCOMPARE(int(bytes[i]), 0);
        }
        first.layout()->windowSlots[7] = 1234;

        InstanceBlock second;
        QVERIFY(OpenInstanceBlock(second, true));
        QVERIFY(!second.created);
        QCOMPARE(second.layout()->windowSlots[7], 1234u);
        QCOMPARE(second.layout()->createdMark, 1076u);

        // Re-opening through the same handle maps a fresh view.
        QVERIFY(OpenInstanceBlock(second, false));
        QCOMPARE(second.layout()->windowSlots[7], 1234u);
        QVERIFY(!second.writable);

        CloseInstanceBlock(first);
        CloseInstanceBlock(second);
        QCOMPARE(first.view, nullptr);
        QCOMPARE(first.handle, -1);
        CloseInstanceBlock(second); // closing twice is harmless
    }

    // Shared memory outlives its last user; the block must not.
    void blockLeftByEarlierRunsStartsAfresh()
    {
        {
            InstanceBlock earlier;
            QVERIFY(OpenInstanceBlock(earlier, true));
            earlier.layout()->skipUpdateCheck = 1;
            earlier.layout()->updateMajor = 7;
            earlier.layout()->windowSlots[3] = 4321;
            // While someone has it open, a new opener keeps what is there.
            InstanceBlock meanwhile;
            QVERIFY(OpenInstanceBlock(meanwhile, true));
            QVERIFY(!meanwhile.created);
            QCOMPARE(meanwhile.layout()->updateMajor, std::uint16_t(7));
            CloseInstanceBlock(meanwhile);
            CloseInstanceBlock(earlier);
        }
        InstanceBlock later;
        QVERIFY(OpenInstanceBlock(later, true));
        QVERIFY(later.created);
        QCOMPARE(later.layout()->skipUpdateCheck, 0u);
        QCOMPARE(later.layout()->updateMajor, std::uint16_t(0));
        QCOMPARE(later.layout()->windowSlots[3], 0u);
        QCOMPARE(later.layout()->createdMark, 1076u);
        CloseInstanceBlock(later);
    }

    void claimingSlots()
    {
        InstanceBlock block;
        QVERIFY(OpenInstanceBlock(block, true));
        auto *windowSlots = block.layout()->windowSlots;
        const auto self = std::uint32_t(::getpid());
        const auto parent = std::uint32_t(::getppid());

        // Halls started one after the other take slots 0 and 1.
        QCOMPARE(ClaimInstanceSlot(block, parent), 0);
        QCOMPARE(ClaimInstanceSlot(block, self), 1);
        QCOMPARE(ClaimInstanceSlot(block, self), 1); // claiming again keeps the slot

        // A slot of a hall that died counts as free; live ones do not.
        windowSlots[0] = deadPid();
        windowSlots[1] = 0;
        QCOMPARE(ClaimInstanceSlot(block, self), 0);

        // All slots held by running processes: the hall stays unregistered.
        for (auto &slot : block.layout()->windowSlots)
            slot = 1; // init always runs
        QCOMPARE(ClaimInstanceSlot(block, self), -1);
        windowSlots[99] = deadPid();
        QCOMPARE(ClaimInstanceSlot(block, self), 99);

        // A read-only view never claims.
        InstanceBlock reader;
        QVERIFY(OpenInstanceBlock(reader, false));
        QCOMPARE(ClaimInstanceSlot(reader, parent), -1);
        CloseInstanceBlock(reader);
        CloseInstanceBlock(block);
    }

    void textFields()
    {
        InstanceBlock block;
        QVERIFY(OpenInstanceBlock(block, true));
        auto *layout = block.layout();
        const QString path = QStringLiteral("/tmp/更新包/update.cab");
        WriteInstanceText(layout->packagePath, 260, path);
        QCOMPARE(ReadInstanceText(layout->packagePath, 260), path);

        // Too long: cut to capacity - 1 and terminated, the next field intact.
        layout->changeLog[0] = u'X';
        WriteInstanceText(layout->versionText, 64, QString(100, QLatin1Char('v')));
        QCOMPARE(ReadInstanceText(layout->versionText, 64), QString(63, QLatin1Char('v')));
        QCOMPARE(layout->versionText[63], u'\0');
        QCOMPARE(layout->changeLog[0], u'X');
        CloseInstanceBlock(block);
    }
};

QTEST_GUILESS_MAIN(TestInstanceBlock)
#include "tst_instanceblock.moc"
