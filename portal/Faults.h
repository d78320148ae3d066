// Fault injection for tests: a delay added to every answer and faults for
// one path or for every path (500, malformed body, empty body, a 10 MB or
// 50 MB body, no answer at all, a connection reset instead of an answer, a
// body cut off half-way, a body that stops coming half-way).
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace portal {

enum class FaultKind { ServerError, Malformed, Empty, Huge, Huge50, Hang, Reset, Cut, Stall };

std::optional<FaultKind> parseFaultKind(const std::string &text);

// Lets every sleeping request wake at once when the server shuts down, so a
// hanging request never holds the process.
class ShutdownSignal final
{
public:
    void trigger();
    bool triggered() const;
    // Sleeps for the duration or until shutdown; true if the full time passed.
    bool sleepFor(std::chrono::milliseconds duration);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_triggered = false;
};

struct FaultPlan
{
    std::chrono::milliseconds latency{0};
    std::map<std::string, FaultKind> byPath; // request path without query
    std::optional<FaultKind> everyPath;      // paths without a fault of their own
    // How long a hung request waits before the portal gives up on it.
    std::chrono::milliseconds hangLimit{120000};

    std::optional<FaultKind> faultFor(const std::string &path) const;
};

} // namespace portal
