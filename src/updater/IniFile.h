// update.ini as the Update program reads it: 8-bit text, ";" comments,
// backslash continuation lines, several comma-separated pairs on one line,
// repeated sections merged into the first of their name.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

class CIniFile final
{
public:
    bool Load(const QString &path);
    // The raw file content; replaces whatever was read before.
    void Parse(const QByteArray &content);

    // Exact, case-sensitive names. Selecting a missing section creates an
    // empty one, so lookups after it simply find nothing.
    void SelectSection(const QByteArray &name);
    bool HasKey(const QByteArray &key) const;
    QByteArray Value(const QByteArray &key) const;
    // True only for exactly "true".
    bool Flag(const QByteArray &key) const;

    QList<QByteArray> SectionNames() const;

    // The lines joined as the parser sees them (comments cut, continuations
    // joined, each other line ended with CR LF).
    static QByteArray JoinLines(const QByteArray &content);

private:
    struct Section
    {
        QByteArray name;
        QList<QPair<QByteArray, QByteArray>> pairs;
    };
    Section *find(const QByteArray &name);
    const Section *current() const;
    static void setPair(Section &section, const QByteArray &key, const QByteArray &value);

    QList<Section> m_sections;
    qsizetype m_current = -1;
};
