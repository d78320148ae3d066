/*
 * Loads the site folder's catalogue into a flat list of categories and serves the folder's files
 * and pages with the address placeholders filled in. load reads catalogue.xml, expands the
 * placeholders in the raw text, parses it with pugixml and walks it with readCategories. The
 * expanded text is kept so it can be served as it is. readFile keeps every path inside the site
 * folder, and layoutPage uses it and expand to wrap a body in layout.html. contentTypeFor maps a
 * file's extension to the Content-Type of the answer.
 */
#include "SiteContent.h"

#include "FormCodec.h"

#include <fstream>
#include <pugixml.hpp>
#include <sstream>

namespace portal {

namespace {

// Reads the whole file as bytes. It gives nothing only when the file cannot be opened, so an empty
// file gives an empty string.
std::optional<std::string> slurp(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks the category elements under parent depth first and appends each one before its
// descendants, so a parent always comes before its sub-categories in out. When siblings is given,
// the id of each category read at this level is added to it, which is how a parent learns its
// children's ids. The top level passes none.
void readCategories(const pugi::xml_node &parent, int depth, std::vector<CategoryEntry> &out, std::vector<std::string> *siblings)
{
    for (pugi::xml_node node : parent.children("category")) {
        CategoryEntry entry;
        entry.id = node.attribute("id").value();
        entry.name = node.attribute("name").value();
        entry.desc = node.attribute("desc").value();
        entry.url = node.attribute("url").value();
        entry.icon = node.attribute("icon").value();
        entry.onlines = node.attribute("onlines").as_int();
        entry.depth = depth;
        if (siblings)
            siblings->push_back(entry.id);
        // An index is kept rather than a reference, because the recursive call appends to out and
        // may reallocate it.
        const size_t index = out.size();
        out.push_back(entry);
        // A category with sub-categories gets no games: the continue skips any game elements
        // beside them.
        if (node.child("category")) {
            std::vector<std::string> children;
            readCategories(node, depth + 1, out, &children);
            out[index].children = std::move(children);
            continue;
        }
        for (pugi::xml_node game : node.children("game")) {
            GameEntry g;
            g.id = game.attribute("id").value();
            // The short name is the element's text, not an attribute. Missing attributes read as
            // empty strings and a missing onlines reads as 0.
            g.name = game.text().get();
            g.fullname = game.attribute("fullname").value();
            g.url = game.attribute("url").value();
            g.domain = game.attribute("domain").value();
            g.icon = game.attribute("icon").value();
            g.desc = game.attribute("desc").value();
            g.onlines = game.attribute("onlines").as_int();
            out[index].games.push_back(g);
        }
    }
}

} // namespace

SiteContent::SiteContent(std::filesystem::path siteDir, std::string base, std::string gameBase)
    : m_siteDir(std::move(siteDir))
    , m_base(std::move(base))
    , m_gameBase(std::move(gameBase))
{
}

bool SiteContent::load(std::string &error)
{
    const auto source = slurp(m_siteDir / "catalogue.xml");
    if (!source) {
        error = "cannot read " + (m_siteDir / "catalogue.xml").string();
        return false;
    }
    // Placeholders are filled in the raw text before parsing, so both the parsed entries and the
    // kept catalogueXml carry real addresses.
    m_catalogueXml = expand(*source);
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_string(m_catalogueXml.c_str());
    if (!parsed) {
        error = std::string("catalogue.xml is not well-formed: ") + parsed.description();
        return false;
    }
    // The list is cleared only after the new text has parsed, then refilled from the children of
    // the root element.
    m_categories.clear();
    readCategories(doc.document_element(), 0, m_categories, nullptr);
    if (m_categories.empty()) {
        error = "catalogue.xml has no category";
        return false;
    }
    return true;
}

// Searches every category at any depth in turn; with duplicate ids the first one read wins. The
// pointer stays valid until the next load clears the list.
const CategoryEntry *SiteContent::category(const std::string &id) const
{
    for (const CategoryEntry &entry : m_categories) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

std::string SiteContent::expand(std::string text) const
{
    replaceAll(text, "{{BASE}}", m_base);
    replaceAll(text, "{{GAMEBASE}}", m_gameBase);
    // Each game server has a host name of its own under .localhost, which
    // the web engine resolves to this machine, as real game servers have.
    const std::size_t colon = m_base.rfind(':');
    replaceAll(text, "{{PORT}}", colon == std::string::npos ? std::string() : m_base.substr(colon + 1));
    return text;
}

std::optional<std::string> SiteContent::readFile(const std::string &relativePath) const
{
    // Normalising first folds away inner .. steps: a/../../x becomes ../x and is refused by the
    // leading .. check, while a/../x becomes x and is allowed.
    const std::filesystem::path relative = std::filesystem::path(relativePath).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        return std::nullopt;
    const std::filesystem::path full = m_siteDir / relative;
    std::error_code ec;
    // Directories and missing paths both give nothing; the error code keeps the check from
    // throwing.
    if (!std::filesystem::is_regular_file(full, ec))
        return std::nullopt;
    return slurp(full);
}

std::optional<std::string> SiteContent::pageBody(const std::string &name) const
{
    return readFile("pages/" + name + ".html");
}

std::string SiteContent::layoutPage(const std::string &title, const std::string &body, const std::string &accountBlock) const
{
    // A built-in minimal layout stands in when the site has no layout.html.
    std::string page = readFile("layout.html").value_or(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{{TITLE}}</title></head>"
        "<body>{{ACCOUNT}}{{BODY}}</body></html>");
    // The body first: the title and account texts are escaped data and must
    // not be searched for placeholders again.
    replaceAll(page, "{{BODY}}", body);
    page = expand(std::move(page));
    const std::string brand = "Kelmo网";
    // A title that is the brand itself is shown alone, and any other title gets the brand
    // appended, so Lobby becomes Lobby - Kelmo网.
    replaceAll(page, "{{TITLE}}", htmlEscape(title == brand ? title : title + " - " + brand));
    replaceAll(page, "{{ACCOUNT}}", accountBlock);
    return page;
}

std::string contentTypeFor(const std::string &path)
{
    // Only the last extension counts and the match is case-sensitive, so a.tar.gz is looked up as
    // .gz and logo.PNG falls through to application/octet-stream.
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext == ".html" || ext == ".htm")
        return "text/html; charset=utf-8";
    if (ext == ".css")
        return "text/css; charset=utf-8";
    if (ext == ".js")
        return "application/javascript; charset=utf-8";
    if (ext == ".xml")
        return "text/xml; charset=utf-8";
    if (ext == ".png")
        return "image/png";
    if (ext == ".cab")
        return "application/vnd.ms-cab-compressed";
    if (ext == ".txt")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

} // namespace portal
