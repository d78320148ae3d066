// Fuzzes CXmlCursor: parses the input, then replays the input's bytes as a
// program of cursor moves, reads and writes whose names come from the input.
// Whatever the cursor holds afterwards must serialise into text that parses
// again and serialises the same way.
#include "base/XmlCursor.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void fail(const char *what, const QString &xml)
{
    std::fprintf(stderr, "fuzz_xml_cursor: %s\n%s\n", what, xml.toUtf8().constData());
    std::abort();
}

// Runs of name characters found in the input, so the walk asks for names
// the document may really hold.
QList<QByteArray> namesIn(const QByteArray &bytes)
{
    QList<QByteArray> names;
    QByteArray current;
    auto flush = [&] {
        if (!current.isEmpty() && names.size() < 32 && !names.contains(current))
            names.append(current);
        current.clear();
    };
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.' || c == ':' || c >= 0x80;
        if (nameChar && current.size() < 40)
            current.append(ch);
        else
            flush();
    }
    flush();
    if (names.isEmpty())
        names.append("a");
    return names;
}

// Layout between tags: blank runs with a tag on either side.
QString withoutLayout(const QString &xml)
{
    QString out;
    out.reserve(xml.size());
    qsizetype i = 0;
    while (i < xml.size()) {
        if (xml[i] == u'>') {
            qsizetype j = i + 1;
            while (j < xml.size() && (xml[j] == u' ' || xml[j] == u'\t' || xml[j] == u'\n'))
                ++j;
            out += u'>';
            if (j < xml.size() && xml[j] == u'<') {
                i = j;
                continue;
            }
            out += QStringView(xml).mid(i + 1, j - i - 1);
            i = j;
            continue;
        }
        out += xml[i++];
    }
    return out;
}

// The document must survive a trip through its own text. The first trip
// may lose a blank text node that sits beside an element, as any reading
// does, and nothing else; from then on the text is stable.
void checkRoundTrip(const CXmlCursor &xml)
{
    if (!xml.HasDocument())
        return;
    const QString first = xml.GetXml();
    CXmlCursor again;
    if (!again.Parse(first))
        fail("serialised document does not parse", first);
    const QString second = again.GetXml();
    if (withoutLayout(first) != withoutLayout(second))
        fail("a trip through text changed the document", first + QStringLiteral("\n") + second);
    CXmlCursor third;
    if (!third.Parse(second) || third.GetXml() != second)
        fail("serialisation is not stable", second);
}

QString scratchFile()
{
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz_xml_cursor.%1.xml").arg(static_cast<qint64>(::getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    CXmlCursor xml;
    if (!xml.Parse(bytes)) {
        // The same bytes as text already decoded.
        if (!xml.Parse(QString::fromUtf8(bytes)))
            return 0;
    }
    checkRoundTrip(xml);

    const QList<QByteArray> names = namesIn(bytes);
    QString text;
    int number = 0;
    const qsizetype steps = qMin<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i + 1 < steps; i += 2) {
        const unsigned op = static_cast<unsigned char>(bytes[i]);
        const QByteArray &name = names[static_cast<unsigned char>(bytes[i + 1]) % names.size()];
        const QAnyStringView asUtf8(name);
        switch (op % 12) {
        case 0: xml.Descend(name.constData()); break; // the literal-name path
        case 1: xml.NextSibling(); break;
        case 2: xml.Ascend(); break;
        case 3: xml.GetValue(asUtf8, text); break;
        case 4: xml.GetValue(text); break;
        case 5: xml.GetInt(name.constData(), number); break;
        case 6: xml.GetInt(number); break;
        case 7: xml.Descend(QString::fromUtf8(name)); break; // the UTF-16 name path
        case 8: xml.AddChild(asUtf8, QString::fromUtf8(bytes.mid(i, op % 7)), op & 0x10); break;
        case 9: xml.SetAttr(QString::fromUtf8(name), text); break;
        case 10: xml.AddChildInt(asUtf8, number, op & 0x10); break;
        case 11: text = xml.NodeName(); break;
        }
    }
    checkRoundTrip(xml);

    // Now and then the file path too: save, open, compare.
    unsigned sum = 0;
    for (char c : bytes)
        sum = sum * 31 + static_cast<unsigned char>(c);
    if (sum % 16 == 0 && xml.HasDocument()) {
        const QString path = scratchFile();
        if (!xml.Save(path))
            fail("save failed", xml.GetXml());
        CXmlCursor back;
        if (!back.Open(path))
            fail("saved file does not open", xml.GetXml());
        CXmlCursor reparsed;
        reparsed.Parse(xml.GetXml());
        if (back.GetXml() != reparsed.GetXml())
            fail("saved file reads back differently", xml.GetXml());
        std::remove(QFile::encodeName(path).constData());
    }
    return 0;
}
