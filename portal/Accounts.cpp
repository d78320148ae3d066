/*
 * Signs players in against a fixed list of accounts and keeps track of the tokens it hands out.
 * signIn compares the form's username after asciiLower on both sides and its password exactly,
 * then issues a session id and a passport session starting with "ps". Both tokens, and the link
 * between them, go into three maps guarded by one mutex. Accounts can be looked up by either
 * token, and signOut drops a passport session together with the session id issued alongside it.
 */
#include "Accounts.h"

#include <cstdio>

namespace portal {

const std::vector<Account> &Accounts::builtIn()
{
    static const std::vector<Account> accounts{
        {"player1", "secret1", 10001, "快乐玩家"},
        {"player2", "secret2", 10004, "小红"},
        {"玩家小明", "mima123", 10002, "小明"},
        // Every character that form encoding has to escape.
        {"tricky", "a&b=c%d+e", 10003, "符号达人"},
    };
    return accounts;
}

Accounts::Accounts()
    : m_random(std::random_device{}())
{
}

std::string Accounts::newToken()
{
    char text[33];
    // Each random value is printed as 16 zero-padded hex digits, so the token is 32 characters and
    // fits text along with its terminator.
    std::snprintf(text, sizeof text, "%016llx%016llx", (unsigned long long)m_random(), (unsigned long long)m_random());
    return text;
}

SignInResult Accounts::signIn(const std::vector<FormField> &form)
{
    const FormField *name = findField(form, "username");
    const FormField *password = findField(form, "password");
    if (!name || !password)
        return {};
    const Account *found = nullptr;
    // The first account whose name and password both match is the one used.
    for (const Account &account : builtIn()) {
        const std::string wanted = asciiLower(account.userName);
        if (asciiLower(name->value) == wanted && password->value == account.password) {
            found = &account;
            break;
        }
    }
    if (!found)
        return {};

    // The lock is taken only here because the account list is static and const, while the maps and
    // the generator newToken draws from are shared.
    std::lock_guard lock(m_mutex);
    SignInResult result{found, newToken(), "ps" + newToken()};
    m_sessions[result.sessionId] = found;
    m_passports[result.passportSession] = found;
    m_sessionOfPassport[result.passportSession] = result.sessionId;
    return result;
}

const Account *Accounts::bySessionId(const std::string &id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second;
}

const Account *Accounts::byPassportSession(const std::string &value) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_passports.find(value);
    return it == m_passports.end() ? nullptr : it->second;
}

void Accounts::signOut(const std::string &passportSession)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessionOfPassport.find(passportSession);
    // An unknown passport session erases nothing, and only the session id linked to it is removed.
    if (it != m_sessionOfPassport.end()) {
        m_sessions.erase(it->second);
        m_sessionOfPassport.erase(it);
    }
    m_passports.erase(passportSession);
}

} // namespace portal
