/*
 * Decodes url-encoded form bodies and Cookie headers, escapes text for XML or HTML output, and
 * supplies small string helpers. parseForm splits on '&' and '=' and runs each half through
 * percentDecode, and findField then looks a name up in the result.
 */
#include "FormCodec.h"

namespace portal {

namespace {

// Returns the value of one hex digit in either case, or -1, which makes percentDecode keep the '%'
// literally.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strips only spaces and tabs, the padding that appears around cookie pieces.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string percentDecode(std::string_view text, bool plusAsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Two characters must follow the '%', so "%4" at the end stays as text, while "%41"
        // decodes to 'A' and skips both digits.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        // A stray '%' without two hex digits stays as it is, as browsers do.
        out += (c == '+' && plusAsSpace) ? ' ' : c;
    }
    return out;
}

std::vector<FormField> parseForm(std::string_view body)
{
    std::vector<FormField> fields;
    size_t start = 0;
    // Runs once past the last '&' so the final field is read; empty pairs, as in "a=1&&b=2" or
    // after a trailing '&', add nothing, and a pair without '=' gets an empty value.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            const std::string_view rawName = pair.substr(0, eq);
            const std::string_view rawValue = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
            fields.push_back({percentDecode(rawName, true), percentDecode(rawValue, true)});
        }
        start = end + 1;
    }
    return fields;
}

const FormField *findField(const std::vector<FormField> &fields, std::string_view name)
{
    // When a name repeats, the first match wins, and the comparison is exact.
    for (const FormField &field : fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

std::string cookieValue(std::string_view header, std::string_view name)
{
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(';', start);
        if (end == std::string_view::npos)
            end = header.size();
        const std::string_view piece = trim(header.substr(start, end - start));
        const size_t eq = piece.find('=');
        // Names are compared after trimming and case-sensitively, the first matching cookie is
        // returned, and a piece without '=' is skipped.
        if (eq != std::string_view::npos && trim(piece.substr(0, eq)) == name)
            return std::string(trim(piece.substr(eq + 1)));
        start = end + 1;
    }
    return {};
}

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Moving past the inserted text keeps it from being searched again, so a replacement that
        // contains the pattern cannot loop forever.
        pos += to.size();
    }
}

} // namespace portal
