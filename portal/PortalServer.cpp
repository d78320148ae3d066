#include "PortalServer.h"

#include "FormCodec.h"
#include "IconPainter.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace portal {

namespace {

constexpr const char *kXml = "text/xml; charset=utf-8";
constexpr const char *kHtml = "text/html; charset=utf-8";
constexpr const char *kSessionCookie = "passportSession";

// Unclosed and mismatched on purpose: no XML reader accepts it.
constexpr const char *kMalformedBody = "<result><succeed>1</succeed><uid>10001</uid><session_id>5f3a</sess";

// A well-formed refusal padded to 10 MB: whoever reads it must cope with
// its size, not with its shape.
const std::string &hugeBody()
{
    static const std::string body = [] {
        const std::string head = "<result><succeed>0</succeed><message>";
        const std::string tail = "</message></result>";
        std::string text = head;
        text.append(10 * 1024 * 1024 - head.size() - tail.size(), 'x');
        return text + tail;
    }();
    return body;
}

// The same refusal at 50 MB, streamed from one copy: a browser asking for many
// addresses at once must not make the portal hold a copy per request.
const std::string &huge50Body()
{
    static const std::string body = [] {
        const std::string head = "<result><succeed>0</succeed><message>";
        const std::string tail = "</message></result>";
        std::string text = head;
        text.append(50 * 1024 * 1024 - head.size() - tail.size(), 'x');
        return text + tail;
    }();
    return body;
}

int socketPort(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

// The connection a request came in on. cpp-httplib hands handlers no socket,
// but a TCP connection is unique by its two ports, so the process's open
// descriptors tell which one it is. Runs on the worker serving the request,
// which keeps that connection open meanwhile.
int connectionSocket(const httplib::Request &req)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage peer{}, local{};
        socklen_t peerSize = sizeof peer, localSize = sizeof local;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0)
            continue;
        if (socketPort(peer) == req.remote_port && socketPort(local) == req.local_port)
            return fd;
    }
    return -1;
}

// Resets the request's connection: the client gets an RST and no answer.
// Lingering off makes closing send the reset; the descriptor itself is
// replaced by an unconnected socket rather than closed, because the server
// closes it later and must not close a number reused by another connection
// meanwhile. Its attempt to answer then fails and it drops the connection.
bool resetConnection(const httplib::Request &req)
{
    const int fd = connectionSocket(req);
    if (fd < 0)
        return false;
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    const int placeholder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (placeholder < 0)
        return ::shutdown(fd, SHUT_RDWR) == 0;
    const bool replaced = ::dup2(placeholder, fd) == fd;
    ::close(placeholder);
    return replaced;
}

// What the browser sent in its Cookie headers, shown as text.
std::string cookieEchoPage(const httplib::Request &req)
{
    std::string cookies;
    const size_t count = req.get_header_value_count("Cookie");
    for (size_t i = 0; i < count; ++i) {
        if (i)
            cookies += "; ";
        cookies += req.get_header_value("Cookie", i);
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Cookie</title></head>"
           "<body><pre id=\"cookie\">" + htmlEscape(cookies) + "</pre></body></html>";
}

std::string sessionInfoXml(const Account *account)
{
    // Unknown sessions answer uid 0 and an empty nickname: the hall keeps
    // what it had for both, so a stale id changes nothing there.
    std::string xml = "<result><uid>";
    xml += std::to_string(account ? account->uid : 0);
    xml += "</uid><nickname>";
    xml += account ? xmlEscape(account->nickname) : std::string();
    xml += "</nickname></result>";
    return xml;
}

std::string signInXml(const SignInResult &result)
{
    if (!result.account)
        return "<result><succeed>0</succeed><message>用户名或密码错误</message></result>";
    return "<result><succeed>1</succeed><uid>" + std::to_string(result.account->uid) + "</uid><session_id>"
           + xmlEscape(result.sessionId) + "</session_id></result>";
}

void setSessionCookie(httplib::Response &res, const std::string &value)
{
    // Not HttpOnly: the hall reads it from the page's document.cookie.
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + value + "; Path=/");
}

bool validVersion(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

} // namespace

PortalServer::PortalServer(PortalOptions options)
    : m_options(std::move(options))
{
}

std::string PortalServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

bool PortalServer::start(std::string &error)
{
    if (!validVersion(m_options.updateVersion)) {
        error = "bad update version: " + m_options.updateVersion;
        return false;
    }
    if (!m_options.updatePackage.empty()) {
        m_package = LoadSignedPackage(m_options.updatePackage, m_options.updateKey, m_options.updateVersion, error);
        if (!m_package)
            return false;
    }
    // Hanging requests and idle keep-alive connections each hold a worker;
    // the default pool of eight runs out quickly under a browser.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    if (m_options.port == 0)
        m_port = m_server.bind_to_any_port("127.0.0.1");
    else
        m_port = m_server.bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1;
    if (m_port <= 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(m_options.port);
        return false;
    }
    // The games answer on a second host name of the same server, so that
    // the hall's recognition of game pages by host never mistakes a portal
    // page for a game.
    m_site = std::make_unique<SiteContent>(m_options.siteDir, baseUrl(), "http://localhost:" + std::to_string(m_port));
    if (!m_site->load(error))
        return false;
    installRoutes();
    return true;
}

void PortalServer::run()
{
    m_server.listen_after_bind();
}

void PortalServer::stop()
{
    // Closing the listening socket first makes every woken request drop its
    // connection instead of waiting on it for the next request.
    m_server.stop();
    m_shutdown.trigger();
}

httplib::Server::HandlerResponse PortalServer::applyFaults(const httplib::Request &req, httplib::Response &res)
{
    if (m_options.faults.latency.count() > 0)
        m_shutdown.sleepFor(m_options.faults.latency);
    const auto fault = m_options.faults.faultFor(req.path);
    if (!fault)
        return httplib::Server::HandlerResponse::Unhandled;
    switch (*fault) {
    case FaultKind::ServerError:
        res.status = 500;
        res.set_content("<html><head><meta charset=\"utf-8\"></head><body>500 服务器内部错误</body></html>", kHtml);
        break;
    case FaultKind::Malformed:
        res.status = 200;
        res.set_content(kMalformedBody, kXml);
        break;
    case FaultKind::Empty:
        res.status = 200;
        res.set_content("", kXml);
        break;
    case FaultKind::Huge:
        res.status = 200;
        res.set_content(hugeBody(), kXml);
        break;
    case FaultKind::Huge50: {
        const std::string &body = huge50Body();
        res.status = 200;
        res.set_content_provider(body.size(), kXml, [&body](size_t offset, size_t length, httplib::DataSink &sink) {
            return sink.write(body.data() + offset, std::min<size_t>(length, 1024 * 1024));
        });
        break;
    }
    case FaultKind::Reset:
        if (!resetConnection(req)) {
            // Cannot happen on Linux; answer visibly wrong rather than well.
            res.status = 500;
            res.set_content("connection not found", "text/plain");
        }
        break;
    case FaultKind::Cut:
    case FaultKind::Stall: {
        // The headers promise the whole body; only its first quarter comes.
        // Then the connection closes (cut) or nothing more arrives until the
        // hang limit or shutdown (stall).
        constexpr size_t total = 1024 * 1024, sent = total / 4;
        const bool stall = *fault == FaultKind::Stall;
        res.status = 200;
        res.set_content_provider(total, "application/octet-stream",
                                 [this, stall](size_t offset, size_t length, httplib::DataSink &sink) {
                                     if (offset < sent) {
                                         const std::string chunk(std::min(length, sent - offset), 'k');
                                         return sink.write(chunk.data(), chunk.size());
                                     }
                                     if (stall)
                                         m_shutdown.sleepFor(m_options.faults.hangLimit);
                                     return false;
                                 });
        break;
    }
    case FaultKind::Hang:
        // Answers only once the limit passes; shutdown wakes it early.
        m_shutdown.sleepFor(m_options.faults.hangLimit);
        res.status = 503;
        res.set_content("", kHtml);
        break;
    }
    return httplib::Server::HandlerResponse::Handled;
}

const Account *PortalServer::cookieAccount(const httplib::Request &req) const
{
    const std::string value = cookieValue(req.get_header_value("Cookie"), kSessionCookie);
    return value.empty() ? nullptr : m_accounts.byPassportSession(value);
}

std::string PortalServer::accountBlock(const Account *account) const
{
    const std::string base = baseUrl();
    std::string html;
    if (account) {
        html = "<span class=\"who\">欢迎您，<b>" + htmlEscape(account->nickname) + "</b></span>";
    } else {
        html = "<a href=\"" + base + "/lobby/?client\">登录</a><a href=\"" + base + "/app/register.php\">注册</a>";
    }
    html += "<a class=\"logout\" href=\"" + base + "/passport/logout\">注销</a>";
    return html;
}

void PortalServer::sendPage(httplib::Response &res, const std::string &title, const std::string &body, const Account *account) const
{
    res.set_content(m_site->layoutPage(title, body, accountBlock(account)), kHtml);
}

void PortalServer::sendServicePage(const httplib::Request &req, httplib::Response &res, const std::string &name,
                                   const std::string &title) const
{
    const auto body = m_site->pageBody(name);
    if (!body) {
        sendNotFound(req, res);
        return;
    }
    sendPage(res, title, *body, cookieAccount(req));
}

void PortalServer::sendLobby(const httplib::Request &req, httplib::Response &res)
{
    const Account *account = cookieAccount(req);
    std::string notice;
    if (req.method == "POST") {
        // A plain browser that submits the lobby form signs in here; inside
        // the hall the form never arrives because the hall takes it over.
        const SignInResult result = m_accounts.signIn(parseForm(req.body));
        if (result.account) {
            setSessionCookie(res, result.passportSession);
            account = result.account;
        } else {
            notice = "<p class=\"notice\">登陆失败，可能用户名或密码错误</p>";
        }
    }

    std::string signIn;
    if (account) {
        signIn = "<div class=\"greeting\"><p>欢迎回来，<b>" + htmlEscape(account->nickname) + "</b>！</p>"
                 "<p>玩家编号：" + std::to_string(account->uid) + "</p>"
                 "<p><a href=\"{{BASE}}/user/\">用户中心</a> · <a href=\"{{BASE}}/passport/logout\">退出登录</a></p></div>";
    } else {
        signIn = m_site->readFile("pages/signin-form.html").value_or("");
    }

    std::string games;
    for (const CategoryEntry &category : m_site->categories()) {
        if (category.games.empty())
            continue;
        games += "<div class=\"card\"><img src=\"" + htmlEscape(category.icon) + "\" alt=\"\" width=\"48\" height=\"48\">"
                 "<h3><a href=\"" + htmlEscape(category.url) + "\" target=\"_blank\">" + htmlEscape(category.name) + "</a></h3>"
                 "<p>" + htmlEscape(category.desc) + "</p><ul>";
        const size_t shown = std::min<size_t>(3, category.games.size());
        for (size_t i = 0; i < shown; ++i) {
            const GameEntry &game = category.games[i];
            games += "<li><a class=\"game\" href=\"" + htmlEscape(game.url) + "\" target=\"_blank\">" + htmlEscape(game.name)
                     + "</a> <span class=\"onlines\">" + std::to_string(game.onlines) + "人在线</span></li>";
        }
        games += "</ul></div>";
    }

    std::string body = m_site->pageBody("lobby").value_or("{{NOTICE}}{{SIGNIN}}{{GAMES}}");
    replaceAll(body, "{{SIGNIN}}", signIn);
    replaceAll(body, "{{GAMES}}", games);
    replaceAll(body, "{{NOTICE}}", notice);
    sendPage(res, "Kelmo游戏大厅", body, account);
}

void PortalServer::sendUserCentre(const httplib::Request &req, httplib::Response &res) const
{
    const Account *account = cookieAccount(req);
    std::string body = m_site->pageBody("user").value_or("{{PROFILE}}");
    std::string profile;
    if (account) {
        profile = "<table class=\"profile\"><tr><th>通行证</th><td>" + htmlEscape(account->userName) + "</td></tr>"
                  "<tr><th>玩家编号</th><td>" + std::to_string(account->uid) + "</td></tr>"
                  "<tr><th>昵称</th><td>" + htmlEscape(account->nickname) + "</td></tr></table>";
    } else {
        profile = "<p>您还没有登录，请先到<a href=\"{{BASE}}/lobby/?client\">游戏大厅</a>登录。</p>";
    }
    replaceAll(body, "{{PROFILE}}", profile);
    sendPage(res, "用户中心", body, account);
}

void PortalServer::sendCategorySite(const httplib::Request &req, httplib::Response &res) const
{
    const CategoryEntry *category = m_site->category(req.matches[1]);
    if (!category) {
        sendNotFound(req, res);
        return;
    }
    std::string body = "<section class=\"site\"><h1><img src=\"" + htmlEscape(category->icon) + "\" alt=\"\" height=\"40\"> "
                       + htmlEscape(category->name) + " 官方网站</h1><p class=\"desc\">" + htmlEscape(category->desc)
                       + "</p><p>当前在线：" + std::to_string(category->onlines) + " 人</p>";
    if (!category->games.empty()) {
        body += "<h2>服务器列表</h2><table class=\"servers\"><tr><th>服务器</th><th>在线人数</th><th></th></tr>";
        for (const GameEntry &game : category->games) {
            body += "<tr><td>" + htmlEscape(game.fullname) + "</td><td>" + std::to_string(game.onlines)
                    + "</td><td><a class=\"play\" href=\"" + htmlEscape(game.url) + "\" target=\"_blank\">进入游戏</a></td></tr>";
        }
        body += "</table>";
    }
    if (!category->children.empty()) {
        body += "<h2>游戏列表</h2><ul>";
        for (const std::string &id : category->children) {
            if (const CategoryEntry *child = m_site->category(id)) {
                body += "<li><a href=\"" + htmlEscape(child->url.empty() ? baseUrl() + "/site/" + child->id + "/" : child->url)
                        + "\">" + htmlEscape(child->name) + "</a> — " + htmlEscape(child->desc) + "</li>";
            }
        }
        body += "</ul>";
    }
    body += "</section>";
    sendPage(res, category->name + " 官方网站", body, cookieAccount(req));
}

void PortalServer::sendStatic(const httplib::Request &req, httplib::Response &res) const
{
    std::string relative = req.path.substr(1);
    if (relative.empty() || relative.back() == '/')
        relative += "index.html";
    // Only the public folders: "/games/../catalogue.xml" must not reach
    // the sources next to them.
    const std::string top = std::filesystem::path(relative).lexically_normal().begin()->string();
    if (top != "games" && top != "static" && top != "client") {
        sendNotFound(req, res);
        return;
    }
    auto content = m_site->readFile(relative);
    if (!content) {
        // A folder asked for without its slash: send the browser to the
        // folder, so relative links inside its page resolve.
        if (req.path.back() != '/' && m_site->readFile(relative + "/index.html")) {
            std::string target = req.path + "/";
            const size_t query = req.target.find('?');
            if (query != std::string::npos)
                target += req.target.substr(query);
            res.set_redirect(target, 301);
            return;
        }
        sendNotFound(req, res);
        return;
    }
    const std::string type = contentTypeFor(relative);
    if (type.rfind("text/html", 0) == 0)
        *content = m_site->expand(std::move(*content));
    res.set_content(std::move(*content), type.c_str());
}

void PortalServer::sendIcon(const httplib::Request &req, httplib::Response &res) const
{
    const int width = std::atoi(req.matches[1].str().c_str());
    const int height = std::atoi(req.matches[2].str().c_str());
    const auto png = paintIcon(req.matches[3], width, height);
    if (!png) {
        sendNotFound(req, res);
        return;
    }
    res.set_header("Cache-Control", "max-age=86400");
    res.set_content(*png, "image/png");
}

void PortalServer::sendUpdateDescription(httplib::Response &res) const
{
    const std::string &ver = m_options.updateVersion;
    const bool isCurrent = ver == "1.0";
    const std::string package = "/client/plazor/KelmoPlazor-" + ver + ".cab";
    std::string xml = "<update><ver>" + ver + "</ver><changelog>";
    xml += isCurrent ? "当前已是最新版本。" : "Kelmo游戏大厅 " + ver + " 版：\n1. 新增游戏搜索建议\n2. 优化标签页切换速度\n3. 修正若干已知问题";
    xml += "</changelog><downloads>";
    if (m_package) {
        // With a real package: the first mirror is down, the second serves
        // it; both carry what proves the package genuine.
        const std::string proof =
            " sha256=\"" + m_package->sha256Hex + "\" signature=\"" + m_package->signatureBase64 + "\"";
        xml += "<download" + proof + ">" + baseUrl() + "/client/plazor/mirror-down" + package + "</download>";
        xml += "<download" + proof + ">" + m_site->expand("{{GAMEBASE}}") + package + "</download>";
    } else {
        // Two mirrors of the same package; the second is the same server
        // under its other host name.
        xml += "<download>" + baseUrl() + package + "</download><download>" + m_site->expand("{{GAMEBASE}}") + package
               + "</download>";
    }
    xml += "</downloads></update>";
    res.set_content(xml, kXml);
}

void PortalServer::sendNotFound(const httplib::Request &req, httplib::Response &res) const
{
    res.status = 404;
    const std::string body = "<section class=\"missing\"><h1>页面不存在</h1><p>您访问的地址 <code>" + htmlEscape(req.path)
                             + "</code> 不存在。</p><p><a href=\"{{BASE}}/\">返回首页</a></p></section>";
    sendPage(res, "页面不存在", body, nullptr);
}

void PortalServer::installRoutes()
{
    using httplib::Request;
    using httplib::Response;

    m_server.set_pre_routing_handler([this](const Request &req, Response &res) { return applyFaults(req, res); });
    if (m_options.log) {
        m_server.set_logger([](const Request &req, const Response &res) {
            // Whether the request carried a session cookie: tests of the
            // hall's sign-out read it here.
            const bool session = req.get_header_value("Cookie").find("passportSession=") != std::string::npos;
            std::fprintf(stderr, "%s %s -> %d (%zu bytes)%s\n", req.method.c_str(), req.target.c_str(), res.status,
                         res.body.size(), session ? " with passportSession" : "");
            std::fflush(stderr);
        });
    }
    m_server.set_error_handler(httplib::Server::HandlerWithResponse([this](const Request &req, Response &res) {
        if (res.status == 404 && res.body.empty()) {
            sendNotFound(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }));

    // Passport.
    m_server.Post("/login", [this](const Request &req, Response &res) {
        const SignInResult result = m_accounts.signIn(parseForm(req.body));
        if (result.account)
            setSessionCookie(res, result.passportSession);
        res.set_content(signInXml(result), kXml);
    });
    m_server.Get("/api/get_session.php", [this](const Request &req, Response &res) {
        res.set_content(sessionInfoXml(m_accounts.bySessionId(req.get_param_value("sessionId"))), kXml);
    });
    m_server.Get("/api/decrypt.php", [this](const Request &req, Response &res) {
        res.set_content(sessionInfoXml(m_accounts.byPassportSession(req.get_param_value("passportSession"))), kXml);
    });
    m_server.Get("/passport/logout", [this](const Request &req, Response &res) {
        m_accounts.signOut(cookieValue(req.get_header_value("Cookie"), kSessionCookie));
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
        res.set_redirect(baseUrl() + "/lobby/?client");
    });

    // For tests of the browser's cookie store: which cookies reach this host.
    m_server.Get("/echo/cookies", [](const Request &req, Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(cookieEchoPage(req), kHtml);
    });

    // The lobby, with its own sign-in form.
    m_server.Get("/lobby/", [this](const Request &req, Response &res) { sendLobby(req, res); });
    m_server.Post("/lobby/", [this](const Request &req, Response &res) { sendLobby(req, res); });

    // Service pages. The payment centre shares its path with the catalogue.
    m_server.Get("/pay/", [this](const Request &req, Response &res) {
        if (req.get_param_value("mod") == "apply" && req.get_param_value("ctl") == "gamelist")
            res.set_content(m_site->catalogueXml(), kXml);
        else
            sendServicePage(req, res, "pay", "支付中心");
    });
    m_server.Get("/user/", [this](const Request &req, Response &res) { sendUserCentre(req, res); });
    const std::pair<const char *, std::pair<const char *, const char *>> pages[] = {
        {"/", {"home", "Kelmo网"}},
        {"/service/", {"service", "客服中心"}},
        {"/feedback/", {"feedback", "意见建议"}},
        {"/getpsw", {"getpsw", "找回密码"}},
        {"/app/register.php", {"register", "注册通行证"}},
    };
    for (const auto &[path, page] : pages) {
        const std::string name = page.first, title = page.second;
        m_server.Get(path, [this, name, title](const Request &req, Response &res) { sendServicePage(req, res, name, title); });
    }
    for (const char *folder : {"/lobby", "/user", "/pay", "/service", "/feedback"}) {
        m_server.Get(folder, [](const Request &req, Response &res) {
            const size_t query = req.target.find('?');
            res.set_redirect(req.path + "/" + (query == std::string::npos ? std::string() : req.target.substr(query)), 301);
        });
    }

    m_server.Get(R"(/site/([^/]+)/)", [this](const Request &req, Response &res) { sendCategorySite(req, res); });
    m_server.Get(R"(/icons/(\d{1,3})x(\d{1,3})/([A-Za-z0-9_-]+)\.png)", [this](const Request &req, Response &res) { sendIcon(req, res); });
    m_server.Get("/client/plazor/update.xml", [this](const Request &, Response &res) { sendUpdateDescription(res); });
    m_server.Get("/client/plazor/KelmoPlazor-" + m_options.updateVersion + ".cab", [this](const Request &req, Response &res) {
        if (!m_package)
            return sendNotFound(req, res);
        res.set_content(m_package->bytes, "application/vnd.ms-cab-compressed");
    });
    m_server.Get(R"(/(games|static|client)(/.*)?)", [this](const Request &req, Response &res) { sendStatic(req, res); });
}

} // namespace portal
