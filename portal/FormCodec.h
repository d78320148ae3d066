// Decoding of form bodies and cookies, and escaping for the XML and HTML the
// portal writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace portal {

// One field of an url-encoded form, decoded as every form decoder does: a
// '+' is a space, a plus arrives as %2B.
struct FormField
{
    std::string name;
    std::string value;
};

std::string percentDecode(std::string_view text, bool plusAsSpace);
std::vector<FormField> parseForm(std::string_view body);
const FormField *findField(const std::vector<FormField> &fields, std::string_view name);

// The value of one cookie from a Cookie request header, empty when absent.
std::string cookieValue(std::string_view cookieHeader, std::string_view name);

std::string xmlEscape(std::string_view text);
inline std::string htmlEscape(std::string_view text) { return xmlEscape(text); }

// ASCII letters folded to lower case; other bytes (UTF-8 included) unchanged.
std::string asciiLower(std::string_view text);

void replaceAll(std::string &text, std::string_view from, std::string_view to);

} // namespace portal
