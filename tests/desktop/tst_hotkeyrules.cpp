// The hot-key rules: which combinations each key may take, the boss key's
// move along its group, and the table between stored codes, Qt keys and X11
// key symbols.
#include "settings/HotKeyRules.h"
#include "settings/VirtualKeyMap.h"

#include <QTest>

// Registers HotKeySetting as a metatype so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(HotKeySetting)

char *toString(const HotKeySetting &k)
{
    // QTest calls this overload to print both sides when a QCOMPARE of two HotKeySetting values
    // fails. The three-argument arg fills %1 to %3 in one pass, and the last arg fills %4. For
    // example, alt(88) prints as "Alt+key 88". Modifiers are always printed in the order Ctrl,
    // Shift, Alt.
    return QTest::toString(QStringLiteral("%1%2%3key %4")
                               .arg(k.Ctrl ? "Ctrl+" : "", k.Shift ? "Shift+" : "", k.Alt ? "Alt+" : "")
                               .arg(k.key));
}

namespace {

// Braced order is key, Ctrl, Alt, Shift, so this sets only Alt. Longer rows such as {90, true,
// false, true} mean Ctrl+Shift.
HotKeySetting alt(quint16 key)
{
    return {key, false, true, false};
}
HotKeySetting ctrl(quint16 key)
{
    return {key, true, false, false};
}

using Status = HotKeyRules::BossKeyStatus;
using Verdict = HotKeyRules::Verdict;

} // namespace

// The rules run on a plain AppSettings with a callback standing in for registration, so no display
// is needed.
class TestHotKeyRules : public QObject
{
    Q_OBJECT

private slots:
    void registerBossKey_data();
    void registerBossKey();
    void setFullScreenKey_data();
    void setFullScreenKey();
    void setBossKey_data();
    void setBossKey();

    void keyTable_data();
    void keyTable();
    void qtKeysFromAnEditor_data();
    void qtKeysFromAnEditor();
    void everyGroupKeyHasAKey();
    void keySequences_data();
    void keySequences();
};

// Every row uses the full-screen key Alt+F (70), so the walk must never land on it.
void TestHotKeyRules::registerBossKey_data()
{
    QTest::addColumn<HotKeySetting>("boss");
    QTest::addColumn<HotKeySetting>("fullScreen");
    QTest::addColumn<QList<int>>("taken"); // codes another program holds
    QTest::addColumn<bool>("unavailable"); // no system-wide keys at all
    QTest::addColumn<int>("status");
    QTest::addColumn<HotKeySetting>("result"); // BossKey afterwards
    QTest::addColumn<QList<int>>("tried");     // codes tried, in order

    const HotKeySetting altF = alt(70);
    QTest::newRow("free") << alt(88) << altF << QList<int>{} << false << int(Status::Registered) << alt(88)
                          << QList<int>{88};
    // Alt+X (88) is taken, and the next position of group 1 is 67, so the key moves to Alt+C after
    // two tries.
    QTest::newRow("taken moves to the next of group 1")
        << alt(88) << altF << QList<int>{88} << false << int(Status::Moved) << alt(67) << QList<int>{88, 67};
    // 116 is the last position of group 1, so the walk goes back to the first, 90.
    QTest::newRow("last position wraps to the first") << alt(116) << altF << QList<int>{116} << false
                                                      << int(Status::Moved) << alt(90) << QList<int>{116, 90};
    // The only try after 68 is 71. Alt+F is passed over without being offered to the callback.
    QTest::newRow("passes over the full-screen key")
        << alt(68) << altF << QList<int>{68} << false << int(Status::Moved) << alt(71) << QList<int>{68, 71};
    // The walk starts on the full-screen key itself, and that key is never tried. The first and
    // only attempt is 71, and the status is Moved even though nothing was taken.
    QTest::newRow("a stored key equal to the full-screen key moves at once")
        << alt(70) << altF << QList<int>{} << false << int(Status::Moved) << alt(71) << QList<int>{71};
    // After Ctrl+Z the reserved Ctrl+X, Ctrl+C and Ctrl+V are never offered, so the next attempt
    // is Ctrl+B (66).
    QTest::newRow("passes over Ctrl+X/C/V") << ctrl(90) << altF << QList<int>{90} << false
                                            << int(Status::Moved) << ctrl(66) << QList<int>{90, 66};
    // Extra flags do not lift the reservation. Ctrl+Shift+X, Ctrl+Shift+C and Ctrl+Shift+V are
    // skipped the same way.
    QTest::newRow("reserved with more flags: Ctrl+Shift+X/C/V")
        << HotKeySetting{90, true, false, true} << altF << QList<int>{90} << false << int(Status::Moved)
        << HotKeySetting{66, true, false, true} << QList<int>{90, 66};
    // Alt+F4 (115) sits between 114 and 116 and is skipped without a try.
    QTest::newRow("passes over Alt+F4") << alt(114) << altF << QList<int>{114} << false << int(Status::Moved)
                                        << alt(116) << QList<int>{114, 116};
    // 49 and 192 are both taken. The group lists 49 a second time, but that position is not
    // offered again, so the third attempt is 50.
    QTest::newRow("the digit 1 listed twice is tried once")
        << alt(49) << altF << QList<int>{49, 192} << false << int(Status::Moved) << alt(50)
        << QList<int>{49, 192, 50};
    // A move changes only the key code. All three modifiers of Ctrl+Shift+Alt+M carry over to 78.
    QTest::newRow("group 2 keeps the flags")
        << HotKeySetting{77, true, true, true} << altF << QList<int>{77} << false << int(Status::Moved)
        << HotKeySetting{78, true, true, true} << QList<int>{77, 78};
    QTest::newRow("group 3 wraps") << alt(107) << altF << QList<int>{107} << false << int(Status::Moved)
                                   << alt(110) << QList<int>{107, 110};
    // All 15 codes of group 3 are taken. Starting at 101, the walk goes once round the group,
    // wrapping from 110 to 96, and gives up after exactly 15 tries. BossKey stays 101.
    QTest::newRow("whole group taken keeps the chosen key")
        << alt(101) << altF
        << QList<int>{110, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 111, 106, 109, 107} << false
        << int(Status::AllTaken) << alt(101)
        << QList<int>{101, 102, 103, 104, 105, 111, 106, 109, 107, 110, 96, 97, 98, 99, 100};
    // Unavailable ends the walk after the first attempt. Trying the next key would only fail the
    // same way.
    QTest::newRow("no system-wide keys: one try, key kept")
        << alt(88) << altF << QList<int>{} << true << int(Status::Unavailable) << alt(88) << QList<int>{88};
    // A key in no group is never offered. The status carries BossKeyUnusableText, as the check on
    // outcome.message below requires.
    QTest::newRow("Alt+Home is in no group")
        << alt(36) << altF << QList<int>{} << false << int(Status::NotInGroup) << alt(36) << QList<int>{};
    // 344 would be 88 in its low byte, but it is treated as outside every group rather than as
    // Alt+X.
    QTest::newRow("a code past 255 is not its low byte")
        << alt(88 + 256) << altF << QList<int>{} << false << int(Status::NotInGroup) << alt(88 + 256)
        << QList<int>{};
    // An empty setting gives NoKey with no attempt, and Ok() still counts it as success.
    QTest::newRow("no key") << HotKeySetting{} << altF << QList<int>{} << false << int(Status::NoKey)
                            << HotKeySetting{} << QList<int>{};
}

void TestHotKeyRules::registerBossKey()
{
    QFETCH(HotKeySetting, boss);
    QFETCH(HotKeySetting, fullScreen);
    QFETCH(QList<int>, taken);
    QFETCH(bool, unavailable);
    QFETCH(int, status);
    QFETCH(HotKeySetting, result);
    QFETCH(QList<int>, tried);

    AppSettings s;
    // Both the key in force and the accepted key start equal, so a later difference shows that
    // only the in-force one was moved.
    s.BossKey = s.acceptedBossKey = boss;
    s.FullScreenKey = s.acceptedFullScreenKey = fullScreen;
    // A value no row uses. It survives unless a plain Registered outcome overwrites
    // registeredBossKey.
    const HotKeySetting before{1, true, true, true};
    s.registeredBossKey = before;
    s.bossKeyAdjusted = true; // cleared by every registration

    QList<int> attempts;
    // Records each code offered, then answers Unavailable for every attempt, or Taken or
    // Registered according to the row's taken list.
    const auto outcome = HotKeyRules::RegisterBossKey(s, [&](const HotKeySetting &k) {
        attempts << k.key;
        if (unavailable)
            return HotKeyRules::Attempt::Unavailable;
        return taken.contains(k.key) ? HotKeyRules::Attempt::Taken : HotKeyRules::Attempt::Registered;
    });

    QCOMPARE(attempts, tried);
    QCOMPARE(int(outcome.status), status);
    QCOMPARE(outcome.key, result);
    QCOMPARE(s.BossKey, result);
    QCOMPARE(s.acceptedBossKey, boss); // a move lasts for this run only
    QCOMPARE(s.bossKeyAdjusted, status == int(Status::Moved));
    // A move leaves registeredBossKey as it was; only a direct registration of the chosen key
    // updates it.
    QCOMPARE(s.registeredBossKey, status == int(Status::Registered) ? result : before);
    QCOMPARE(outcome.message,
             status == int(Status::NotInGroup) ? HotKeyRules::BossKeyUnusableText : QString());
    // AllTaken, Unavailable and NotInGroup are the failures. NoKey is success because there was
    // nothing to register.
    QCOMPARE(outcome.Ok(), status == int(Status::Registered) || status == int(Status::Moved) ||
                               status == int(Status::NoKey));
}

void TestHotKeyRules::setFullScreenKey_data()
{
    QTest::addColumn<HotKeySetting>("boss"); // in force
    QTest::addColumn<HotKeySetting>("candidate");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<HotKeySetting>("result");

    // Full-screen key Alt+F, boss key accepted as Alt+X.
    const HotKeySetting altF = alt(70), altX = alt(88);
    QTest::newRow("same key") << altX << altF << int(Verdict::Unchanged) << altF;
    // Editor flag 4 turns 70 into Alt+F, the current key, so the verdict is Unchanged.
    QTest::newRow("same key as editor flags")
        << altX << HotKeyRules::FromEditorFlags(70, 4) << int(Verdict::Unchanged) << altF;
    QTest::newRow("accepted") << altX << HotKeySetting{71, true, false, true} << int(Verdict::Accepted)
                              << HotKeySetting{71, true, false, true};
    QTest::newRow("Ctrl+F4 is free") << altX << ctrl(115) << int(Verdict::Accepted) << ctrl(115);
    QTest::newRow("keypad key of group 3") << altX << alt(96) << int(Verdict::Accepted) << alt(96);
    // The refused rows keep Alt+F and carry FullScreenRefusedText.
    QTest::newRow("the boss key") << altX << altX << int(Verdict::Refused) << altF;
    // BossKey has moved to Alt+C for this run while the accepted key stays Alt+X. The candidate is
    // still refused, so the key in force is checked.
    QTest::newRow("the boss key moved for this run") << alt(67) << alt(67) << int(Verdict::Refused) << altF;
    QTest::newRow("Ctrl+A") << altX << ctrl(65) << int(Verdict::Refused) << altF;
    QTest::newRow("Ctrl+Shift+V") << altX << HotKeySetting{86, true, false, true} << int(Verdict::Refused)
                                  << altF;
    QTest::newRow("Alt+F4") << altX << alt(115) << int(Verdict::Refused) << altF;
    // Pause with no modifier is refused.
    QTest::newRow("Pause") << altX << HotKeySetting{19, false, false, false} << int(Verdict::Refused) << altF;
    QTest::newRow("Alt+Home in no group") << altX << alt(36) << int(Verdict::Refused) << altF;
    // 192 is accepted as a boss-key position but never as the full-screen key.
    QTest::newRow("192 is only a boss-key position") << altX << alt(192) << int(Verdict::Refused) << altF;
    QTest::newRow("code past 255") << altX << alt(70 + 256) << int(Verdict::Refused) << altF;
}

void TestHotKeyRules::setFullScreenKey()
{
    QFETCH(HotKeySetting, boss);
    QFETCH(HotKeySetting, candidate);
    QFETCH(int, verdict);
    QFETCH(HotKeySetting, result);

    // A fresh AppSettings supplies Alt+F as the full-screen key. Only the boss-key fields are set
    // here.
    AppSettings s;
    s.acceptedBossKey = alt(88);
    s.BossKey = boss;
    const auto decision = HotKeyRules::SetFullScreenKey(s, candidate);
    QCOMPARE(int(decision.verdict), verdict);
    QCOMPARE(s.FullScreenKey, result);
    // The accepted copy follows FullScreenKey on every verdict, so a refusal leaves both on Alt+F.
    QCOMPARE(s.acceptedFullScreenKey, result);
    QCOMPARE(decision.message,
             verdict == int(Verdict::Refused) ? HotKeyRules::FullScreenRefusedText : QString());
}

void TestHotKeyRules::setBossKey_data()
{
    QTest::addColumn<HotKeySetting>("candidate");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<HotKeySetting>("boss");     // BossKey afterwards
    QTest::addColumn<HotKeySetting>("accepted"); // acceptedBossKey afterwards

    // Boss key Alt+X, full-screen key Alt+F.
    const HotKeySetting altX = alt(88), none{};
    QTest::newRow("same key as editor flags")
        << HotKeyRules::FromEditorFlags(88, 4) << int(Verdict::Unchanged) << altX << altX;
    // Flags 2|4 give Ctrl+Alt on 90, so 2 stands for Ctrl and 4 for Alt.
    QTest::newRow("accepted") << HotKeyRules::FromEditorFlags(90, 2 | 4) << int(Verdict::Accepted)
                              << HotKeySetting{90, true, true, false} << HotKeySetting{90, true, true, false};
    // Registration, not the rule, finds that the key is in no group.
    QTest::newRow("Alt+Home passes the rule") << alt(36) << int(Verdict::Accepted) << alt(36) << alt(36);
    // On a refusal BossKey is left empty, but acceptedBossKey keeps the previous Alt+X.
    QTest::newRow("Ctrl+C") << ctrl(67) << int(Verdict::Refused) << none << altX;
    QTest::newRow("the full-screen key") << alt(70) << int(Verdict::Refused) << none << altX;
    // Alt with Num Lock (144) is refused.
    QTest::newRow("Alt+Num Lock") << alt(144) << int(Verdict::Refused) << none << altX;
    QTest::newRow("Alt+F4") << alt(115) << int(Verdict::Refused) << none << altX;
}

void TestHotKeyRules::setBossKey()
{
    QFETCH(HotKeySetting, candidate);
    QFETCH(int, verdict);
    QFETCH(HotKeySetting, boss);
    QFETCH(HotKeySetting, accepted);

    // A fresh AppSettings starts with boss key Alt+X and full-screen key Alt+F.
    AppSettings s;
    const auto decision = HotKeyRules::SetBossKey(s, candidate);
    QCOMPARE(int(decision.verdict), verdict);
    QCOMPARE(s.BossKey, boss);
    QCOMPARE(s.acceptedBossKey, accepted);
    QCOMPARE(decision.message,
             verdict == int(Verdict::Refused) ? HotKeyRules::BossKeyDuplicateText : QString());
}

void TestHotKeyRules::keyTable_data()
{
    QTest::addColumn<int>("vk");
    QTest::addColumn<QKeyCombination>("qt");
    QTest::addColumn<uint>("keysym");

    QTest::newRow("X") << 88 << QKeyCombination(Qt::Key_X) << 0x78u;
    QTest::newRow("digit 0") << 48 << QKeyCombination(Qt::Key_0) << 0x30u;
    // Keypad codes carry KeypadModifier, so 96 and 48 both end in Qt::Key_0 and differ only in
    // that flag.
    QTest::newRow("keypad 0") << 96 << QKeyCombination(Qt::KeypadModifier, Qt::Key_0) << 0xffb0u;
    QTest::newRow("keypad +") << 107 << QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus) << 0xffabu;
    QTest::newRow("keypad .") << 110 << QKeyCombination(Qt::KeypadModifier, Qt::Key_Period) << 0xffaeu;
    QTest::newRow("= key") << 187 << QKeyCombination(Qt::Key_Equal) << 0x3du;
    QTest::newRow("- key") << 189 << QKeyCombination(Qt::Key_Minus) << 0x2du;
    QTest::newRow("` key") << 192 << QKeyCombination(Qt::Key_QuoteLeft) << 0x60u;
    QTest::newRow("' key") << 222 << QKeyCombination(Qt::Key_Apostrophe) << 0x27u;
    QTest::newRow("Insert") << 45 << QKeyCombination(Qt::Key_Insert) << 0xff63u;
    QTest::newRow("Home") << 36 << QKeyCombination(Qt::Key_Home) << 0xff50u;
    QTest::newRow("F1") << 112 << QKeyCombination(Qt::Key_F1) << 0xffbeu;
    QTest::newRow("F11") << 122 << QKeyCombination(Qt::Key_F11) << 0xffc8u;
    QTest::newRow("Apps") << 93 << QKeyCombination(Qt::Key_Menu) << 0xff67u;
}

// Each row is checked in all four directions, so the table must be one-to-one for these codes.
void TestHotKeyRules::keyTable()
{
    QFETCH(int, vk);
    QFETCH(QKeyCombination, qt);
    QFETCH(uint, keysym);

    QCOMPARE(VirtualKeyMap::ToQtKey(quint16(vk)), qt);
    QCOMPARE(int(VirtualKeyMap::FromQtKey(qt)), vk);
    QCOMPARE(uint(VirtualKeyMap::ToKeysym(quint16(vk))), keysym);
    QCOMPARE(int(VirtualKeyMap::FromKeysym(keysym)), vk);
}

// One-way cases: the Qt key an editor reports is mapped back to the code of the physical key that
// produced it.
void TestHotKeyRules::qtKeysFromAnEditor_data()
{
    QTest::addColumn<QKeyCombination>("qt");
    QTest::addColumn<int>("vk");

    QTest::newRow("Shift+1 reported as !") << QKeyCombination(Qt::Key_Exclam) << 49;
    QTest::newRow("Shift+= reported as +") << QKeyCombination(Qt::Key_Plus) << 187;
    // A plain asterisk comes from Shift+8 (56), while the keypad asterisk keeps 106 through
    // KeypadModifier.
    QTest::newRow("Shift+8 reported as *") << QKeyCombination(Qt::Key_Asterisk) << 56;
    QTest::newRow("keypad * stays the keypad's")
        << QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk) << 106;
    // With Num Lock off, keypad Home reports as Home and maps to the ordinary code 36.
    QTest::newRow("keypad Home with Num Lock off") << QKeyCombination(Qt::KeypadModifier, Qt::Key_Home) << 36;
    QTest::newRow("keypad Enter") << QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter) << 13;
    QTest::newRow("Shift+Tab reported as Backtab") << QKeyCombination(Qt::Key_Backtab) << 9;
    // An unknown key maps to 0, the same code an empty setting uses.
    QTest::newRow("unknown key") << QKeyCombination(Qt::Key_unknown) << 0;
}

void TestHotKeyRules::qtKeysFromAnEditor()
{
    QFETCH(QKeyCombination, qt);
    QFETCH(int, vk);
    QCOMPARE(int(VirtualKeyMap::FromQtKey(qt)), vk);
}

void TestHotKeyRules::everyGroupKeyHasAKey()
{
    // 61 is a position of group 2 with no key behind it: registration has to
    // pass over it. Every other position must reach the keyboard.
    for (int g = 1; g <= HotKeyRules::GroupCount; ++g) {
        // BossKeyGroup is walked for every group from 1 to GroupCount.
        for (quint16 vk : HotKeyRules::BossKeyGroup(g)) {
            if (vk == 61) {
                QCOMPARE(VirtualKeyMap::ToKeysym(vk), 0u);
                continue;
            }
            const quint32 keysym = VirtualKeyMap::ToKeysym(vk);
            QVERIFY2(keysym != 0, qPrintable(QString::number(vk)));
            // The keysym must lead back to the same code, or a grab would report a press under a
            // different key.
            QCOMPARE(VirtualKeyMap::FromKeysym(keysym), vk);
            QCOMPARE(VirtualKeyMap::FromQtKey(VirtualKeyMap::ToQtKey(vk)), vk);
        }
    }
    // A key's shifted keysym also maps to its code, as X may report either face.
    QCOMPARE(VirtualKeyMap::FromKeysym(0x58), quint16(88)); // "X" is the X key's shifted face
    QCOMPARE(VirtualKeyMap::ToKeysym(0), 0u);
    // A code past 255 has no keysym, so it is not read as its low byte, 88.
    QCOMPARE(VirtualKeyMap::ToKeysym(88 + 256), 0u);
}

void TestHotKeyRules::keySequences_data()
{
    QTest::addColumn<HotKeySetting>("key");
    QTest::addColumn<QKeySequence>("sequence");

    QTest::newRow("Alt+F") << alt(70) << QKeySequence(Qt::ALT | Qt::Key_F);
    QTest::newRow("Ctrl+Shift+Alt+keypad 5")
        << HotKeySetting{101, true, true, true}
        << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::KeypadModifier | Qt::Key_5);
    QTest::newRow("Shift+F11") << HotKeySetting{122, false, false, true}
                               << QKeySequence(Qt::SHIFT | Qt::Key_F11);
    // 61 has no key behind it, so there is no sequence to show.
    QTest::newRow("unknown code") << alt(61) << QKeySequence();
    QTest::newRow("no key") << HotKeySetting{} << QKeySequence();
}

void TestHotKeyRules::keySequences()
{
    QFETCH(HotKeySetting, key);
    QFETCH(QKeySequence, sequence);

    // The stored code is turned into a sequence and back, so every non-empty row must round-trip
    // exactly.
    QCOMPARE(VirtualKeyMap::ToKeySequence(key), sequence);
    const auto back = VirtualKeyMap::FromKeySequence(sequence);
    // An empty sequence yields no value rather than an empty setting.
    QCOMPARE(back.has_value(), !sequence.isEmpty());
    if (back)
        QCOMPARE(*back, key);
    // HotKeySetting has no Meta flag, so any sequence using Meta is rejected.
    QVERIFY(!VirtualKeyMap::FromKeySequence(QKeySequence(Qt::META | Qt::Key_X)));
}

// Runs without a GUI application, as no test here opens a window or talks to a display.
QTEST_GUILESS_MAIN(TestHotKeyRules)
#include "tst_hotkeyrules.moc"
