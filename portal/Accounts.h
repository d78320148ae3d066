// The portal's passport: built-in accounts and the sessions handed out at
// sign-in. Sessions live in memory only and die with the process.
#pragma once

#include "FormCodec.h"

#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace portal {

struct Account
{
    std::string userName; // as typed at registration; matched ASCII case-insensitively
    std::string password;
    int uid = 0;
    std::string nickname;
};

struct SignInResult
{
    const Account *account = nullptr; // null when refused
    std::string sessionId;            // for /api/get_session.php
    std::string passportSession;      // the cookie value, for /api/decrypt.php
};

class Accounts final
{
public:
    Accounts();
    Accounts(const Accounts &) = delete;
    Accounts &operator=(const Accounts &) = delete;

    static const std::vector<Account> &builtIn();

    // Signs in from the fields of a form body ("username", "password").
    SignInResult signIn(const std::vector<FormField> &form);

    const Account *bySessionId(const std::string &id) const;
    const Account *byPassportSession(const std::string &value) const;
    void signOut(const std::string &passportSession);

private:
    std::string newToken();

    mutable std::mutex m_mutex;
    std::mt19937_64 m_random;
    std::map<std::string, const Account *> m_sessions;
    std::map<std::string, const Account *> m_passports;
    // The session id issued together with each passport value, so that a
    // log-out ends both.
    std::map<std::string, std::string> m_sessionOfPassport;
};

} // namespace portal
