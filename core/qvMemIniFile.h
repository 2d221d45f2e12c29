#pragma once
// An INI file held in memory.
//
// This is the program's own INI class (the settings format of config.ini,
// language files, skins and welcome files). The whole file is read once, kept
// as sections of "key=value" lines, changed in memory and rewritten as a whole
// by UpdateFile.
//
// Rules, chosen to match what the files written by earlier versions rely on:
//  - section and key names compare without regard to letter case;
//  - blank lines and lines starting with ';' are skipped on reading; a line
//    "[name]" opens a section; other lines belong to the current section and
//    are split at the first '=' with blanks trimmed around key and value;
//    lines before the first section are dropped;
//  - a section named twice is read as one: the later lines are appended to the
//    first section of that name; a key named twice keeps both lines, reads see
//    the first;
//  - the encoding is chosen by the byte-order mark (UTF-8, UTF-16 LE/BE); a
//    file without one is UTF-8, unless its first bytes are plainly UTF-16
//    (ASCII with every other byte zero), which is then read as such;
//  - nothing in a damaged file (binary data, a truncated line, NUL characters)
//    stops the reading: what can be read is kept.
//
// Every operation takes the object's lock, so a background task may write a
// key while the user-interface thread uses the store.

#include <QByteArray>
#include <QHash>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

enum class TIniEncoding { UTF8, UTF16LE, UTF16BE };

// What a file's bytes hold beside settings, judged by the rules of a file
// that holds nothing but settings (config.ini): every non-blank line is a
// comment, a section header or "key=value" inside a section, and the text
// ends with a line end (the store writes its files so). The reader above
// keeps what it can of any file; a store that must tell a damaged file from
// a sound one asks this.
struct TIniTextCheck {
    // Nothing but blanks (no bytes, a byte-order mark only, blank lines).
    bool empty = false;
    // Bytes that are no text in the file's encoding (binary junk, a
    // character cut in two).
    bool undecodable = false;
    // The text ends inside a line: the file was cut short. That line is not
    // among the readable ones (its value may be cut too).
    bool cutOff = false;
    // Lines that hold no setting: outside every section, without '=', with
    // an empty key, or with a NUL (or, in undecodable text, a character that
    // stands for undecodable bytes).
    qsizetype strayLines = 0;
    // The text's lines less the stray ones and the cut-off one.
    QStringList readable;

    bool Damaged() const { return undecodable || cutOff || strayLines > 0; }
};

class TMemIniFile {
public:
    // Reads the file; a missing file gives an empty store, a file that exists
    // but cannot be read raises EFOpenError.
    explicit TMemIniFile(const QString& fileName);
    virtual ~TMemIniFile();
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    QString FileName() const;
    TIniEncoding Encoding() const;
    void SetEncoding(TIniEncoding encoding);

    virtual QString ReadString(const QString& section, const QString& key, const QString& def) const;
    virtual void WriteString(const QString& section, const QString& key, const QString& value);
    int ReadInteger(const QString& section, const QString& key, int def) const;
    void WriteInteger(const QString& section, const QString& key, int value);
    // "1"/"0" are written; on reading any integer (non-zero = true) and the
    // words true/false/yes/no are understood.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    void WriteBool(const QString& section, const QString& key, bool value);
    double ReadFloat(const QString& section, const QString& key, double def) const;
    void WriteFloat(const QString& section, const QString& key, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Key names of a section, in order.
    QStringList ReadSection(const QString& section) const;
    // Section names, in order.
    QStringList ReadSections() const;
    // Lines "key=value" of a section, in order; a line written without '='
    // comes back as it was.
    QStringList ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    // Removes, in every section, the lines for which drop(key, value, bare)
    // is true, in one pass per section; returns how many went. (DeleteKey
    // per line would index the section again for every line.)
    qsizetype RemoveLinesIf(const std::function<bool(const QString& key, const QString& value, bool bare)>& drop);
    void Clear();

    // The whole file as lines, and its replacement from lines.
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);
    // The whole file as the bytes UpdateFile writes.
    QByteArray ToBytes() const;

    // Counts the changes made to the store: any change (a new value, a key
    // or section removed, a reload) raises it; writing the value a key
    // already holds does not. A saver compares it with the count its last
    // copy was taken at to know whether there is anything to write.
    quint64 Generation() const { return FGeneration.load(); }

    // Writes the whole store to FileName(); raises EFCreateError on failure.
    virtual void UpdateFile();
    // Points the store at another file; with reload the store is read again
    // from that file (a missing file gives an empty store; an unreadable one
    // raises EFOpenError).
    void Rename(const QString& fileName, bool reload);

    // Decoding of file bytes as this class reads them (exposed for tests and
    // for readers of other INI-shaped files).
    static QString DecodeBytes(const QByteArray& data, TIniEncoding* detected = nullptr, bool* undecodable = nullptr);
    // Judges bytes as the text of a file of settings only (TIniTextCheck).
    static TIniTextCheck CheckBytes(const QByteArray& data);

protected:
    // Writes the bytes to the path, replacing the file; raises EFCreateError.
    // Tests override it to make a write fail part-way.
    virtual void WriteFileBytes(const QString& path, const QByteArray& bytes);
    // Reads the file; a missing file gives an empty array; raises EFOpenError
    // when the file exists but cannot be read.
    virtual QByteArray ReadFileBytes(const QString& path);
    void LoadValues();
    void Touch() { FGeneration.fetch_add(1); }

    mutable QRecursiveMutex FLock;

private:
    struct Line {
        QString key;
        QString value;
        bool bare = false;  // written without '=' (a whole-line entry)
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
        QHash<QString, int> keys;  // folded key -> first line with it
        void Append(const QString& key, const QString& value, bool bare = false);
        void Reindex();
    };
    static QString Fold(const QString& s);
    int FindSection(const QString& section) const;
    int FindKey(const Section& sec, const QString& key) const;
    Section& EnsureSection(const QString& section);
    void Reindex();

    QString FFileName;
    TIniEncoding FEncoding = TIniEncoding::UTF8;
    std::vector<Section> FData;
    QHash<QString, int> FIndex;  // folded section name -> position in FData
    std::atomic<quint64> FGeneration{0};
};

// An INI file opened only to be read: a file someone else wrote and named to
// the program (the custom welcome file of "-welcome", "welcome.ini"). Opening
// reads that one file and nothing else: no backup beside it is restored, no
// file is renamed, removed or made, whatever its name. A file that cannot be
// read gives an empty store rather than an error. Writes are ignored and
// UpdateFile writes nothing, so the file stays as its author left it.
class TIniFileReader : public TMemIniFile {
public:
    explicit TIniFileReader(const QString& fileName);

    void WriteString(const QString& section, const QString& key, const QString& value) override;
    void UpdateFile() override;

protected:
    void WriteFileBytes(const QString& path, const QByteArray& bytes) override;
};
