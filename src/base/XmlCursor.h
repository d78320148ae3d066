// One XML document with a cursor standing on one of its nodes. Every XML file
// and every XML answer of the portal is read and written through this class.
#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <memory>

namespace pugi {
class xml_document;
struct xml_node_struct;
}

class CXmlCursor final
{
public:
    // Larger inputs are refused rather than risking the process's memory: the
    // biggest real file, the catalogue cache, stays far below this.
    static constexpr qint64 MaxDocumentBytes = 128 * 1024 * 1024;

    CXmlCursor();
    ~CXmlCursor();
    CXmlCursor(CXmlCursor &&other) noexcept;
    CXmlCursor &operator=(CXmlCursor &&other) noexcept;
    Q_DISABLE_COPY(CXmlCursor)

    // Loading replaces the document; on success the cursor stands on the root
    // element, on failure the cursor holds no document at all. Byte input
    // honours a byte-order mark, UTF-16/32 without one, and an encoding named
    // in the XML declaration; anything else is read as UTF-8. A QString is
    // taken as already decoded, whatever its declaration says.
    bool Open(const QString &path);
    bool Parse(const QString &text);
    bool Parse(const QByteArray &bytes);
    bool Create(QAnyStringView rootName);

    bool HasDocument() const { return m_doc != nullptr; }
    // Name of the node under the cursor; empty on the document node.
    QString NodeName() const;

    // Names are plain element or attribute names. A literal (UTF-8) name
    // takes the const char * overloads, which hand it to pugixml as it is;
    // parsers call these hundreds of thousands of times.
    //
    // Descend: first child element with exactly this name (case-sensitive).
    // NextSibling: next sibling element with the cursor's own name, compared
    // without regard to case. Ascend: to the parent, up to the document node.
    // Each leaves the cursor where it was when it returns false.
    bool Descend(QAnyStringView name);
    bool Descend(const char *name);
    bool NextSibling();
    bool Ascend();

    // A named field is a child element of that name or, failing that, an
    // attribute of that name; the child wins. Unnamed: the text of the node
    // under the cursor, i.e. all its text and CDATA, descendants included.
    // Never moves the cursor; `out` is left alone on failure.
    bool GetValue(QAnyStringView name, QString &out) const;
    bool GetValue(const char *name, QString &out) const;
    bool GetValue(QString &out) const;
    // GetValue, then the leading decimal integer: white space, optional sign,
    // digits; no digits reads as 0. Values beyond int are clamped.
    bool GetInt(QAnyStringView name, int &out) const;
    bool GetInt(const char *name, int &out) const;
    bool GetInt(int &out) const;

    // Text is optional: an empty one adds no text node. XML cannot hold
    // U+0000, so it is left out of texts and attribute values.
    bool AddChild(QAnyStringView name, const QString &text = QString(), bool descend = false);
    bool AddChildInt(QAnyStringView name, int value, bool descend = false);
    bool SetAttr(QAnyStringView name, const QString &value);
    bool SetAttrInt(QAnyStringView name, int value);

    // Saves as UTF-8 without an XML declaration, replacing the file only once
    // the new content is complete on disk: a failure keeps the old file.
    // `permissions`, when given, are the new file's from its first byte.
    bool Save(const QString &path, QFileDevice::Permissions permissions = {}) const;
    // The whole document in compact form; empty without a document.
    QString GetXml() const;

    // The leading-integer rule of GetInt, for text already in hand.
    static int ToInt(QStringView text);

private:
    bool loadOwned(QByteArray bytes, bool alreadyUtf8);
    void reset();

    std::unique_ptr<pugi::xml_document> m_doc;
    QByteArray m_buffer; // parsed in place, so it lives as long as m_doc
    pugi::xml_node_struct *m_node = nullptr;
};
