// Reading update.ini.
#include "updater/IniFile.h"

#include <QFile>

bool CIniFile::Load(const QString &path)
{
    // A file that cannot be opened or is over 1 MiB still goes through Parse with empty content,
    // so earlier sections and the selection are cleared and lookups find nothing; only the return
    // value tells the two cases apart.
    QFile file(path);
    // update.ini is a few lines; anything large is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) {
        Parse({});
        return false;
    }
    Parse(file.readAll());
    return true;
}

QByteArray CIniFile::JoinLines(const QByteArray &content)
{
    QByteArray joined;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Comments are cut before the continuation test, so a backslash inside a comment does not
        // join lines, and a line holding only a comment is dropped at the next check.
        const qsizetype semicolon = line.indexOf(';');
        if (semicolon >= 0)
            line.truncate(semicolon);
        if (line.isEmpty())
            continue;
        // A continued line is appended with no line end, so the next line's text runs straight on
        // after it; every other kept line gets CR LF, which Parse uses to end a pair.
        if (line.endsWith('\\')) {
            line.replace("\\", "");
            line.replace("\r", "");
            joined += line;
        } else {
            joined += line + "\r\n";
        }
    }
    return joined;
}

void CIniFile::Parse(const QByteArray &content)
{
    m_sections.clear();
    m_current = -1;
    const QByteArray text = JoinLines(content);
    // Text before the first '[' is ignored, and a '[' with no later ']' ends parsing with the
    // sections found so far.
    qsizetype open = text.indexOf('[');
    while (open >= 0) {
        const qsizetype close = text.indexOf(']', open + 1);
        if (close < 0)
            break;
        const QByteArray name = text.mid(open + 1, close - open - 1);
        const qsizetype next = text.indexOf('[', close + 1);
        const QByteArray body = text.mid(close + 1, next < 0 ? -1 : next - close - 1);

        // A repeated section name reuses the first section of that name, so its pairs merge and
        // setPair lets later values win.
        Section *section = find(name);
        if (!section) {
            m_sections.append(Section{name, {}});
            section = &m_sections.last();
        }
        qsizetype pos = 0;
        for (;;) {
            // Example: for a body of CR LF then "a=1,b=2" CR LF, the first '=' is at 3; walking
            // back hits the LF at 1, so the key is "a"; the value runs to the ',' at 5, giving
            // "1"; pos becomes 6 and the same steps give b=2.
            const qsizetype eq = body.indexOf('=', pos);
            if (eq < 0)
                break;
            // A key starts after the last line break or comma before its
            // "=", so a stray line without one cannot glue itself to it.
            qsizetype keyStart = pos;
            for (qsizetype i = eq - 1; i >= pos; --i) {
                const char c = body.at(i);
                if (c == '\r' || c == '\n' || c == ',') {
                    keyStart = i + 1;
                    break;
                }
            }
            // A value ends at a CR or a comma, so a value cannot hold a comma; the last pair in a
            // body with no CR runs to the body's end.
            qsizetype end = eq + 1;
            while (end < body.size() && body.at(end) != '\r' && body.at(end) != ',')
                ++end;
            setPair(*section, body.mid(keyStart, eq - keyStart).trimmed(),
                    body.mid(eq + 1, end - eq - 1).trimmed());
            pos = end + 1;
        }
        open = next;
    }
}

CIniFile::Section *CIniFile::find(const QByteArray &name)
{
    for (Section &section : m_sections)
        if (section.name == name)
            return &section;
    return nullptr;
}

const CIniFile::Section *CIniFile::current() const
{
    return m_current >= 0 && m_current < m_sections.size() ? &m_sections.at(m_current) : nullptr;
}

void CIniFile::setPair(Section &section, const QByteArray &key, const QByteArray &value)
{
    // A key already present keeps its place in the list and only takes the new value.
    for (auto &pair : section.pairs)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    section.pairs.append({key, value});
}

void CIniFile::SelectSection(const QByteArray &name)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (m_sections.at(i).name == name) {
            m_current = i;
            return;
        }
    m_sections.append(Section{name, {}});
    m_current = m_sections.size() - 1;
}

bool CIniFile::HasKey(const QByteArray &key) const
{
    if (const Section *section = current())
        for (const auto &pair : section->pairs)
            if (pair.first == key)
                return true;
    return false;
}

QByteArray CIniFile::Value(const QByteArray &key) const
{
    if (const Section *section = current())
        for (const auto &pair : section->pairs)
            if (pair.first == key)
                return pair.second;
    return {};
}

bool CIniFile::Flag(const QByteArray &key) const
{
    return Value(key) == "true";
}

QList<QByteArray> CIniFile::SectionNames() const
{
    QList<QByteArray> names;
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}
