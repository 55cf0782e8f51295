#pragma once
// A small INI file of our own for AutoRun.ext and Launchdeck.ini: QSettings
// would escape and quote values the other readers of these files take as
// they stand. Sections and keys match in any case and the first one counts;
// a value is everything after the first "="; a save changes keys in place,
// appends missing keys and sections, keeps every other line byte for byte
// and ends lines with CR LF. The 8-bit texts are CP950.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kva::launchdeck {

class IniFile {
public:
    // Reads `path`; a missing file is an empty one. False when it exists but
    // cannot be read.
    bool load(const QString& path);
    void parse(const QByteArray& bytes);

    std::optional<QString> value(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& def) const;
    qint32 readInteger(const QString& section, const QString& key, qint32 def) const;

    // False, with *error, when CP950 cannot hold the text or it holds a line
    // break (a line break would end the line there and make the rest
    // another key or section); the file is then unchanged.
    bool setValue(const QString& section, const QString& key, const QString& value, QString* error = nullptr);
    // Drops the key's lines from the section that counts; the rest stays.
    void remove(const QString& section, const QString& key);
    void setInteger(const QString& section, const QString& key, qint32 value);

    QByteArray bytes() const;
    // The whole file or nothing.
    bool save(const QString& path) const;

private:
    // Index of the section's header line, or -1.
    int findSection(const QString& section) const;
    // Index of the key's line inside the section starting at `header`, or -1.
    int findKey(int header, const QString& key) const;

    QList<QByteArray> lines_; // without their line ends
};

// The integer value of a text (decimal, or hexadecimal after "$" or "0x");
// false when it does not parse or leaves 32 bits.
bool TryParseInt(const QString& text, qint32* value);

} // namespace kva::launchdeck
