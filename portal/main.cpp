// kelmo_portal: the local portal the hall talks to in development, the demo
// and the tests. Run with --help for the flags.
#include "PortalServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

void usage(FILE *out)
{
    std::fputs("usage: kelmo_portal [--port N] [--site DIR] [--update-version MAJOR.MINOR]\n"
               "                    [--latency-ms N] [--fault PATH=KIND]... [--log]\n"
               "  --port N              port on 127.0.0.1 (0 picks a free one; default 18080)\n"
               "  --site DIR            folder of the site (default: the source tree's portal/site)\n"
               "  --update-version V    version offered by /client/plazor/update.xml (default 1.0: none)\n"
               "  --update-package F    the package offered with it, signed with --update-key PEM\n"
               "  --latency-ms N        delay every answer by N milliseconds\n"
               "  --fault PATH=KIND     KIND is 500, malformed, empty, huge, huge50, hang, reset, cut or\n"
               "                        stall, for requests to PATH; PATH * is every path without a fault\n"
               "                        of its own\n"
               "  --log                 one line per request on stderr\n",
               out);
}

// Accepts only a whole decimal number from low to high. Empty text, trailing characters as in 80x,
// or an out-of-range value (strtol's clamped overflow included) give false and leave out
// untouched.
bool parseInt(const char *text, int &out, int low, int high)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

// The site folder when --site is not given: the source tree the portal was
// built from, else a "portal-site" folder beside the program (an installed
// or copied build).
std::filesystem::path defaultSiteDir(const char *argv0)
{
    // KELMO_PORTAL_SITE_DIR is fixed when the program is built, and the error code keeps a missing
    // folder from throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(KELMO_PORTAL_SITE_DIR, ec))
        return KELMO_PORTAL_SITE_DIR;
    // The program's own path comes from the /proc/self/exe link. argv0 made absolute is the
    // fallback when that link cannot be read.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        self = std::filesystem::absolute(argv0, ec);
    return self.parent_path() / "portal-site";
}

} // namespace

int main(int argc, char **argv)
{
    portal::PortalOptions options;
    bool siteGiven = false;
    // A flag that needs a value but comes last fails its hasValue test, lands in the
    // unknown-argument branch and exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg == "--port" && hasValue) {
            // Port 0 passes the range check; start then binds a free port, which baseUrl reports.
            if (!parseInt(argv[++i], options.port, 0, 65535)) {
                std::fprintf(stderr, "kelmo_portal: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--site" && hasValue) {
            options.siteDir = argv[++i];
            siteGiven = true;
        } else if (arg == "--update-version" && hasValue) {
            options.updateVersion = argv[++i];
        } else if (arg == "--update-package" && hasValue) {
            options.updatePackage = argv[++i];
        } else if (arg == "--update-key" && hasValue) {
            options.updateKey = argv[++i];
        } else if (arg == "--latency-ms" && hasValue) {
            int ms = 0;
            if (!parseInt(argv[++i], ms, 0, 600000)) {
                std::fprintf(stderr, "kelmo_portal: bad latency %s\n", argv[i]);
                return 2;
            }
            // The range check caps the added delay at 600000 ms, ten minutes.
            options.faults.latency = std::chrono::milliseconds(ms);
        } else if (arg == "--fault" && hasValue) {
            const std::string spec = argv[++i];
            // The last = splits the path from the kind, so a path may itself hold =: /a=b=500
            // gives path /a=b and kind 500.
            const size_t eq = spec.rfind('=');
            const auto kind = eq == std::string::npos ? std::nullopt : portal::parseFaultKind(spec.substr(eq + 1));
            const std::string path = eq == std::string::npos ? std::string() : spec.substr(0, eq);
            // The path must be * or begin with a slash. A later --fault for the same path, or for
            // *, replaces the earlier one.
            if (!kind || (path != "*" && (path.empty() || path[0] != '/'))) {
                std::fprintf(stderr, "kelmo_portal: bad fault %s (want PATH=500|malformed|empty|huge|huge50|hang|reset|cut|stall)\n",
                             spec.c_str());
                return 2;
            }
            if (path == "*")
                options.faults.everyPath = *kind;
            else
                options.faults.byPath[path] = *kind;
        } else {
            std::fprintf(stderr, "kelmo_portal: unknown or incomplete argument %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    // The default is chosen only after all flags are read, so --site anywhere on the line wins.
    if (!siteGiven)
        options.siteDir = defaultSiteDir(argv[0]);

    // Termination signals go to one thread that stops the server; every
    // other thread (the server's pool included) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // Blocked before the server exists and before any thread starts, so every later thread
    // inherits the mask and the three signals stay pending for sigwait instead of interrupting
    // some worker.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a socket whose peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    portal::PortalServer server(std::move(options));
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "kelmo_portal: %s\n", error.c_str());
        return 1;
    }

    // stopSignals is copied into the thread, and sigwait blocks until SIGTERM, SIGINT or SIGHUP
    // arrives, then takes it.
    std::thread signalWaiter([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
        // Idle keep-alive connections hold their workers for up to five
        // seconds and the server waits for them; nothing is left to save, so
        // do not make the caller wait as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::fflush(nullptr);
        // _Exit ends the process without destructors or atexit handlers, which is why every output
        // stream is flushed just before it.
        std::_Exit(0);
    });
    signalWaiter.detach();

    // Printed only after start succeeded, so the address carries the bound port, which a caller
    // that passed --port 0 reads from standard output. The flush makes the line visible at once
    // through a pipe.
    std::printf("kelmo-portal listening on %s\n", server.baseUrl().c_str());
    std::fflush(stdout);
    // Blocks until stop(). The process then ends with status 0, either through this return or
    // through the waiter's _Exit, whichever comes first.
    server.run();
    return 0;
}
