// CXmlCursor on pugixml. Names are compared as UTF-8 against pugixml's own
// strings, so walking a large catalogue creates no QString except for the
// values a caller asks for.
#include "base/XmlCursor.h"

#include "base/DataFolder.h"

#include <QFile>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// Whitespace-only text that is an element's only child is the element's
// value (an empty skin name written as spaces must read back as written);
// whitespace between elements is layout and dropped.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

pugi::xml_node nodeOf(pugi::xml_node_struct *n)
{
    return pugi::xml_node(n);
}

// A name as terminated UTF-8 in a small inline buffer, the form pugixml's
// own lookups take. Copying a short name costs less than walking nodes
// through pugixml's public calls one by one.
class Utf8Name final
{
public:
    Q_DISABLE_COPY_MOVE(Utf8Name)
    explicit Utf8Name(QAnyStringView name)
    {
        name.visit([this](auto view) {
            using View = std::decay_t<decltype(view)>;
            if constexpr (std::is_same_v<View, QStringView>) {
                encodeUtf16(view);
            } else if constexpr (std::is_same_v<View, QLatin1StringView>) {
                for (char c : view)
                    appendCodePoint(static_cast<unsigned char>(c));
            } else {
                m_buffer.append(reinterpret_cast<const char *>(view.data()), view.size());
            }
        });
        m_size = m_buffer.size();
        // A name with a NUL in it matches nothing, rather than its prefix.
        // Names are a few bytes: a plain loop beats a call to memchr.
        for (qsizetype i = 0; i < m_size; ++i)
            m_usable = m_usable && m_buffer[i] != '\0';
        m_buffer.append('\0');
    }

    const char *data() const { return m_buffer.constData(); }
    qsizetype size() const { return m_size; }
    bool usable() const { return m_usable; }

    // An XML name, loosely: no empty name and nothing that would break the
    // markup when written. Any non-ASCII character is let through.
    bool isValidXmlName() const
    {
        if (m_size == 0 || !m_usable)
            return false;
        for (qsizetype i = 0; i < m_size; ++i) {
            const unsigned char c = static_cast<unsigned char>(m_buffer[i]);
            const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
            const bool inner = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
            if (!(i == 0 ? start : inner))
                return false;
        }
        return true;
    }

private:
    void encodeUtf16(QStringView view)
    {
        const qsizetype n = view.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t cp = view[i].unicode();
            if (QChar::isHighSurrogate(cp) && i + 1 < n && view[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(char16_t(cp), view[i + 1].unicode());
                ++i;
            } else if (QChar::isSurrogate(cp)) {
                cp = 0xFFFD;
            }
            appendCodePoint(cp);
        }
    }

    void appendCodePoint(char32_t cp)
    {
        if (cp < 0x80) {
            m_buffer.append(char(cp));
        } else if (cp < 0x800) {
            m_buffer.append(char(0xC0 | (cp >> 6)));
            m_buffer.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            m_buffer.append(char(0xE0 | (cp >> 12)));
            m_buffer.append(char(0x80 | ((cp >> 6) & 0x3F)));
            m_buffer.append(char(0x80 | (cp & 0x3F)));
        } else {
            m_buffer.append(char(0xF0 | (cp >> 18)));
            m_buffer.append(char(0x80 | ((cp >> 12) & 0x3F)));
            m_buffer.append(char(0x80 | ((cp >> 6) & 0x3F)));
            m_buffer.append(char(0x80 | (cp & 0x3F)));
        }
    }

    QVarLengthArray<char, 64> m_buffer;
    qsizetype m_size = 0;
    bool m_usable = true;
};

bool isTextNode(pugi::xml_node n)
{
    const pugi::xml_node_type t = n.type();
    return t == pugi::node_pcdata || t == pugi::node_cdata;
}

// The text of a node: its own value for a text node, else the text of all
// descendants in document order. Most elements hold one text child, which is
// returned in place; only mixed content is copied into `scratch`.
std::string_view nodeText(pugi::xml_node node, std::string &scratch)
{
    if (isTextNode(node))
        return node.value();
    pugi::xml_node first = node.first_child();
    if (!first)
        return {};
    if (isTextNode(first) && !first.next_sibling())
        return first.value();

    // Iterative walk: a deeply nested document must not exhaust the stack.
    scratch.clear();
    pugi::xml_node cur = first;
    while (cur) {
        if (isTextNode(cur))
            scratch += cur.value();
        if (pugi::xml_node child = cur.first_child()) {
            cur = child;
            continue;
        }
        while (cur != node && !cur.next_sibling())
            cur = cur.parent();
        if (cur == node)
            break;
        cur = cur.next_sibling();
    }
    return scratch;
}

// A terminated name for lookups, or null for a name that matches nothing.
const char *lookupKey(const Utf8Name &name)
{
    return name.usable() ? name.data() : nullptr;
}

// Only elements carry names in the documents we hold (declarations and
// processing instructions are not kept), so pugixml's name lookup finds
// exactly the first child element of that name.
pugi::xml_node findChildElement(pugi::xml_node parent, const char *name)
{
    return name ? parent.child(name) : pugi::xml_node();
}

pugi::xml_attribute findAttribute(pugi::xml_node node, const char *name)
{
    return name ? node.attribute(name) : pugi::xml_attribute();
}

bool equalNoCaseSlow(const char *a, const char *b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// ASCII folds byte by byte; a difference involving a non-ASCII byte goes to
// Unicode case folding, which is rare in element names.
bool sameNameNoCase(const char *a, const char *b)
{
    for (const char *p = a, *q = b;; ++p, ++q) {
        const unsigned char ca = static_cast<unsigned char>(*p);
        const unsigned char cb = static_cast<unsigned char>(*q);
        if (ca == cb) {
            if (ca == 0)
                return true;
            continue;
        }
        if ((ca | cb) & 0x80)
            return equalNoCaseSlow(a, b);
        const unsigned char la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb)
            return false;
    }
}

template <typename Char>
int leadingInt(const Char *p, const Char *end)
{
    auto isSpace = [](Char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (p != end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Accumulate towards the limit of the sign in hand and stop there, so an
    // over-long number clamps instead of overflowing.
    const long long limit = negative ? -(long long)INT_MIN : INT_MAX;
    long long value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value >= limit) {
            value = limit;
            break;
        }
    }
    return negative ? int(-value) : int(value);
}

// The encoding named by an XML declaration at the very start, if any.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype close = bytes.indexOf("?>");
    if (close < 0 || close > 512)
        return {};
    const QByteArray decl = bytes.left(close);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    at += 8;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '=' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n'))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\''))
        return {};
    const qsizetype end = decl.indexOf(decl[at], at + 1);
    if (end < 0)
        return {};
    return decl.mid(at + 1, end - at - 1).trimmed().toLower();
}

// Everything reaches pugixml as UTF-8, so the checks below see one form.
// A byte-order mark or the UTF-16/32 pattern of a leading '<' decides
// first; then an encoding named in the declaration (GBK from an older
// portal, say) when Qt's converters know it; else the bytes are UTF-8.
void decodeToUtf8(QByteArray &bytes)
{
    if (const auto detected = QStringConverter::encodingForData(bytes, u'<')) {
        if (*detected == QStringConverter::Utf8) {
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            return;
        }
        QStringDecoder decoder(*detected);
        bytes = QString(decoder.decode(bytes)).toUtf8();
        return;
    }
    const QByteArray enc = declaredEncoding(bytes);
    if (enc.isEmpty() || enc == "utf-8" || enc == "utf8" || enc == "us-ascii" || enc == "ascii")
        return;
    QStringDecoder decoder(enc.constData());
    if (!decoder.isValid())
        return;
    bytes = QString(decoder.decode(bytes)).toUtf8();
}

// A character reference to U+0000 (or to a number past Unicode, which
// pugixml's arithmetic could wrap to zero) is not XML, and pugixml would
// cut the text short at it. Such documents are refused. References inside
// CDATA are caught as well; none of our sources writes one there.
bool hasNullCharReference(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while ((p = static_cast<const char *>(std::memchr(p, '&', size_t(end - p))))) {
        ++p;
        if (p == end || *p != '#')
            continue;
        ++p;
        const bool hex = p != end && *p == 'x';
        if (hex)
            ++p;
        quint64 value = 0;
        int digits = 0;
        for (; p != end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                d = (c | 0x20) - 'a' + 10;
            else
                break;
            ++digits;
            value = std::min<quint64>(value * (hex ? 16 : 10) + quint64(d), 0x110000);
        }
        if (digits > 0 && p != end && *p == ';' && (value == 0 || value > 0x10FFFF))
            return true;
    }
    return false;
}

class ByteArrayWriter final : public pugi::xml_writer
{
public:
    explicit ByteArrayWriter(QByteArray &out) : m_out(out) {}
    void write(const void *data, size_t size) override
    {
        // pugixml writes a carriage return in text verbatim, and reading
        // turns it into a line feed; escaping keeps the value as set. No
        // other CR reaches the output: parsed text has had line ends
        // normalised, and names and layout never hold one.
        const char *p = static_cast<const char *>(data);
        const char *end = p + size;
        while (p != end) {
            const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
            if (!cr) {
                m_out.append(p, end - p);
                break;
            }
            m_out.append(p, cr - p);
            m_out.append("&#13;");
            p = cr + 1;
        }
    }

private:
    QByteArray &m_out;
};

QByteArray serialise(const pugi::xml_document &doc, bool indent)
{
    QByteArray out;
    ByteArrayWriter writer(out);
    const unsigned flags = (indent ? pugi::format_indent : pugi::format_raw) | pugi::format_no_declaration;
    doc.save(writer, "\t", flags, pugi::encoding_utf8);
    return out;
}

} // namespace

CXmlCursor::CXmlCursor() = default;
CXmlCursor::~CXmlCursor()
{
    reset();
}
CXmlCursor::CXmlCursor(CXmlCursor &&other) noexcept
    : m_doc(std::move(other.m_doc))
    , m_buffer(std::move(other.m_buffer))
    , m_node(std::exchange(other.m_node, nullptr))
{
}
CXmlCursor &CXmlCursor::operator=(CXmlCursor &&other) noexcept
{
    if (this != &other) {
        reset();
        m_doc = std::move(other.m_doc);
        m_buffer = std::move(other.m_buffer);
        m_node = std::exchange(other.m_node, nullptr);
    }
    return *this;
}

void CXmlCursor::reset()
{
    m_node = nullptr;
    m_doc.reset();
    m_buffer.clear();
}

bool CXmlCursor::loadOwned(QByteArray bytes, bool alreadyUtf8)
{
    reset();
    if (bytes.size() > MaxDocumentBytes)
        return false;
    if (!alreadyUtf8) {
        decodeToUtf8(bytes);
        if (bytes.size() > MaxDocumentBytes)
            return false;
    }
    if (hasNullCharReference(bytes))
        return false;

    auto doc = std::make_unique<pugi::xml_document>();
    // Parsing in place saves a copy of the whole file; the buffer is kept
    // beside the document because the nodes point into it.
    m_buffer = std::move(bytes);
    m_buffer.detach();
    const pugi::xml_parse_result result =
        doc->load_buffer_inplace(m_buffer.data(), size_t(m_buffer.size()), ParseOptions, pugi::encoding_utf8);
    if (!result) {
        m_buffer.clear();
        return false;
    }
    // pugixml tolerates several top-level elements; a document has one.
    pugi::xml_node root;
    for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (root) {
            m_buffer.clear();
            return false;
        }
        root = n;
    }
    if (!root) {
        m_buffer.clear();
        return false;
    }
    m_doc = std::move(doc);
    m_node = root.internal_object();
    return true;
}

bool CXmlCursor::Open(const QString &path)
{
    reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes;
    if (file.isSequential()) {
        // A pipe or device has no size to check up front.
        char chunk[65536];
        for (;;) {
            const qint64 n = file.read(chunk, sizeof chunk);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            bytes.append(chunk, n);
            if (bytes.size() > MaxDocumentBytes)
                return false;
        }
    } else {
        if (file.size() > MaxDocumentBytes)
            return false;
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
    }
    return loadOwned(std::move(bytes), false);
}

bool CXmlCursor::Parse(const QString &text)
{
    // A cheap refusal before converting; the UTF-8 size is checked again.
    if (text.size() > MaxDocumentBytes) {
        reset();
        return false;
    }
    // The text is already decoded; a declaration naming another encoding
    // must not send it through a converter a second time.
    return loadOwned(text.toUtf8(), true);
}

bool CXmlCursor::Parse(const QByteArray &bytes)
{
    return loadOwned(bytes, false);
}

bool CXmlCursor::Create(QAnyStringView rootName)
{
    reset();
    Utf8Name name(rootName);
    if (!name.isValidXmlName())
        return false;
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node root = doc->append_child(name.data());
    if (!root)
        return false;
    m_doc = std::move(doc);
    m_node = root.internal_object();
    return true;
}

QString CXmlCursor::NodeName() const
{
    if (!m_node)
        return {};
    return QString::fromUtf8(nodeOf(m_node).name());
}

bool CXmlCursor::Descend(QAnyStringView name)
{
    const Utf8Name key(name);
    return Descend(lookupKey(key));
}

bool CXmlCursor::Descend(const char *name)
{
    if (!m_node)
        return false;
    const pugi::xml_node child = findChildElement(nodeOf(m_node), name);
    if (!child)
        return false;
    m_node = child.internal_object();
    return true;
}

bool CXmlCursor::NextSibling()
{
    if (!m_node)
        return false;
    const pugi::xml_node self = nodeOf(m_node);
    const char *own = self.name();
    for (pugi::xml_node s = self.next_sibling(); s; s = s.next_sibling()) {
        if (s.type() == pugi::node_element && sameNameNoCase(own, s.name())) {
            m_node = s.internal_object();
            return true;
        }
    }
    return false;
}

bool CXmlCursor::Ascend()
{
    if (!m_node)
        return false;
    const pugi::xml_node parent = nodeOf(m_node).parent();
    if (!parent)
        return false;
    m_node = parent.internal_object();
    return true;
}

namespace {

// The raw text of a field, child element first, attribute second.
bool fieldText(pugi::xml_node node, const char *name, std::string &scratch, std::string_view &out)
{
    if (const pugi::xml_node child = findChildElement(node, name)) {
        out = nodeText(child, scratch);
        return true;
    }
    if (const pugi::xml_attribute a = findAttribute(node, name)) {
        out = a.value();
        return true;
    }
    return false;
}

// XML cannot carry U+0000, and pugixml would end the value there; leaving
// it out keeps the rest of the value and what is read back equal to it.
QByteArray valueBytes(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    utf8.removeIf([](char c) { return c == '\0'; });
    return utf8;
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

bool CXmlCursor::GetValue(QAnyStringView name, QString &out) const
{
    const Utf8Name key(name);
    return GetValue(lookupKey(key), out);
}

bool CXmlCursor::GetValue(const char *name, QString &out) const
{
    if (!m_node)
        return false;
    std::string scratch;
    std::string_view text;
    if (!fieldText(nodeOf(m_node), name, scratch, text))
        return false;
    out = toQString(text);
    return true;
}

bool CXmlCursor::GetValue(QString &out) const
{
    if (!m_node)
        return false;
    std::string scratch;
    out = toQString(nodeText(nodeOf(m_node), scratch));
    return true;
}

bool CXmlCursor::GetInt(QAnyStringView name, int &out) const
{
    const Utf8Name key(name);
    return GetInt(lookupKey(key), out);
}

bool CXmlCursor::GetInt(const char *name, int &out) const
{
    if (!m_node)
        return false;
    std::string scratch;
    std::string_view text;
    if (!fieldText(nodeOf(m_node), name, scratch, text))
        return false;
    out = leadingInt(text.data(), text.data() + text.size());
    return true;
}

bool CXmlCursor::GetInt(int &out) const
{
    if (!m_node)
        return false;
    std::string scratch;
    const std::string_view text = nodeText(nodeOf(m_node), scratch);
    out = leadingInt(text.data(), text.data() + text.size());
    return true;
}

int CXmlCursor::ToInt(QStringView text)
{
    return leadingInt(text.utf16(), text.utf16() + text.size());
}

bool CXmlCursor::AddChild(QAnyStringView name, const QString &text, bool descend)
{
    if (!m_node)
        return false;
    Utf8Name key(name);
    if (!key.isValidXmlName())
        return false;
    pugi::xml_node parent = nodeOf(m_node);
    if (parent.type() == pugi::node_document) {
        // The document node already holds the root; a second one would not
        // read back.
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element)
                return false;
    } else if (parent.type() != pugi::node_element) {
        return false;
    }
    pugi::xml_node child = parent.append_child(key.data());
    if (!child)
        return false;
    const QByteArray utf8 = valueBytes(text);
    if (!utf8.isEmpty()) {
        pugi::xml_node pcdata = child.append_child(pugi::node_pcdata);
        if (!pcdata || !pcdata.set_value(utf8.constData(), size_t(utf8.size()))) {
            parent.remove_child(child);
            return false;
        }
    }
    if (descend)
        m_node = child.internal_object();
    return true;
}

bool CXmlCursor::AddChildInt(QAnyStringView name, int value, bool descend)
{
    return AddChild(name, QString::number(value), descend);
}

bool CXmlCursor::SetAttr(QAnyStringView name, const QString &value)
{
    if (!m_node)
        return false;
    pugi::xml_node node = nodeOf(m_node);
    if (node.type() != pugi::node_element)
        return false;
    Utf8Name key(name);
    if (!key.isValidXmlName())
        return false;
    pugi::xml_attribute attr = findAttribute(node, key.data());
    if (!attr)
        attr = node.append_attribute(key.data());
    const QByteArray utf8 = valueBytes(value);
    return attr && attr.set_value(utf8.constData(), size_t(utf8.size()));
}

bool CXmlCursor::SetAttrInt(QAnyStringView name, int value)
{
    return SetAttr(name, QString::number(value));
}

bool CXmlCursor::Save(const QString &path, QFileDevice::Permissions permissions) const
{
    if (!m_doc)
        return false;
    return SaveFileAtomically(path, serialise(*m_doc, true), permissions);
}

QString CXmlCursor::GetXml() const
{
    if (!m_doc)
        return {};
    return QString::fromUtf8(serialise(*m_doc, false));
}
