// The HTTP side of the local portal: routes, fault injection and logging on
// one cpp-httplib server bound to 127.0.0.1.
#pragma once

#include "Accounts.h"
#include "Faults.h"
#include "SiteContent.h"

#include <filesystem>
#include <httplib.h>
#include <memory>
#include <string>

#include "UpdatePackage.h"

#include <optional>

namespace portal {

struct PortalOptions
{
    int port = 18080;
    std::filesystem::path siteDir;
    std::string updateVersion = "1.0"; // the hall's own version: no update
    // A package to offer with the update, signed at start with the key.
    std::string updatePackage;
    std::string updateKey;
    FaultPlan faults;
    bool log = false;
};

class PortalServer final
{
public:
    explicit PortalServer(PortalOptions options);
    PortalServer(const PortalServer &) = delete;
    PortalServer &operator=(const PortalServer &) = delete;

    // Binds the port and loads the site with the real base address.
    bool start(std::string &error);
    int port() const { return m_port; }
    std::string baseUrl() const;
    // Serves until stop(); stop() may come from any thread.
    void run();
    void stop();

private:
    void installRoutes();
    httplib::Server::HandlerResponse applyFaults(const httplib::Request &req, httplib::Response &res);

    const Account *cookieAccount(const httplib::Request &req) const;
    std::string accountBlock(const Account *account) const;
    void sendPage(httplib::Response &res, const std::string &title, const std::string &body, const Account *account) const;
    void sendServicePage(const httplib::Request &req, httplib::Response &res, const std::string &name, const std::string &title) const;
    void sendLobby(const httplib::Request &req, httplib::Response &res);
    void sendUserCentre(const httplib::Request &req, httplib::Response &res) const;
    void sendCategorySite(const httplib::Request &req, httplib::Response &res) const;
    void sendStatic(const httplib::Request &req, httplib::Response &res) const;
    void sendIcon(const httplib::Request &req, httplib::Response &res) const;
    void sendUpdateDescription(httplib::Response &res) const;
    void sendNotFound(const httplib::Request &req, httplib::Response &res) const;

    PortalOptions m_options;
    httplib::Server m_server;
    Accounts m_accounts;
    ShutdownSignal m_shutdown;
    std::unique_ptr<SiteContent> m_site;
    std::optional<SignedPackage> m_package;
    int m_port = 0;
};

} // namespace portal
