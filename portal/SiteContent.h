// The site folder: the catalogue source, the page layout and page bodies, the
// games' static files. Addresses inside them are written with the
// placeholders {{BASE}} (the portal itself) and {{GAMEBASE}} (the host name
// the game servers answer on) and filled in with the real port.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace portal {

struct GameEntry
{
    std::string id, name, fullname, url, domain, icon, desc;
    int onlines = 0;
};

struct CategoryEntry
{
    std::string id, name, desc, url, icon;
    int onlines = 0;
    int depth = 0;
    std::vector<GameEntry> games;
    std::vector<std::string> children; // ids of sub-categories
};

class SiteContent final
{
public:
    SiteContent(std::filesystem::path siteDir, std::string base, std::string gameBase);

    // Reads and checks the catalogue; false with a reason when it is unusable.
    bool load(std::string &error);

    const std::filesystem::path &siteDir() const { return m_siteDir; }
    const std::string &catalogueXml() const { return m_catalogueXml; }
    const std::vector<CategoryEntry> &categories() const { return m_categories; }
    const CategoryEntry *category(const std::string &id) const;

    std::string expand(std::string text) const;
    // A file of the site below its folder; none for anything that would
    // leave it or does not exist.
    std::optional<std::string> readFile(const std::string &relativePath) const;
    // One page in the common layout; the body comes from pages/<name>.html
    // or is given ready-made.
    std::string layoutPage(const std::string &title, const std::string &body, const std::string &accountBlock) const;
    std::optional<std::string> pageBody(const std::string &name) const;

private:
    std::filesystem::path m_siteDir;
    std::string m_base;
    std::string m_gameBase;
    std::string m_catalogueXml;
    std::vector<CategoryEntry> m_categories; // read order, parents first
};

std::string contentTypeFor(const std::string &path);

} // namespace portal
