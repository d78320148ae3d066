/*
 * Maps fault names to kinds, lets every sleeping request be woken together at shutdown, and picks
 * the fault for a path, where a path's own entry wins over the fault for every path.
 */
#include "Faults.h"

namespace portal {

// The match is exact and case-sensitive; any other text, the empty string included, gives no
// fault.
std::optional<FaultKind> parseFaultKind(const std::string &text)
{
    if (text == "500")
        return FaultKind::ServerError;
    if (text == "malformed")
        return FaultKind::Malformed;
    if (text == "empty")
        return FaultKind::Empty;
    if (text == "huge")
        return FaultKind::Huge;
    if (text == "huge50")
        return FaultKind::Huge50;
    if (text == "hang")
        return FaultKind::Hang;
    if (text == "reset")
        return FaultKind::Reset;
    if (text == "cut")
        return FaultKind::Cut;
    if (text == "stall")
        return FaultKind::Stall;
    return std::nullopt;
}

void ShutdownSignal::trigger()
{
    {
        // The flag is set under the lock, so a sleeper that has just checked it cannot miss the
        // notify.
        std::lock_guard lock(m_mutex);
        m_triggered = true;
    }
    m_wake.notify_all();
}

bool ShutdownSignal::triggered() const
{
    std::lock_guard lock(m_mutex);
    return m_triggered;
}

bool ShutdownSignal::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    // With a predicate, wait_for returns the predicate's value, so this is true only on timeout;
    // once triggered, it returns false at once without sleeping.
    return !m_wake.wait_for(lock, duration, [this] { return m_triggered; });
}

std::optional<FaultKind> FaultPlan::faultFor(const std::string &path) const
{
    const auto it = byPath.find(path);
    if (it == byPath.end())
        return everyPath;
    return it->second;
}

} // namespace portal
