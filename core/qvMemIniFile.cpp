/*
 * Keeps an INI file in memory as ordered sections of ordered lines, with case-folded indexes for
 * lookup, and turns it into bytes and back. Loading runs from the file's bytes through decoding
 * and line splitting to SetStrings; saving runs from GetStrings through ToBytes to WriteFileBytes.
 * The indexes hold positions, so whatever removes sections or lines must rebuild them. Public
 * methods lock FLock and call one another while holding it, so it has to be a recursive lock. A
 * reader variant at the end loads in the same way but ignores writes.
 */
#include "qvMemIniFile.h"

#include "qvExceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

#include <unistd.h>

namespace {

// A file without a byte-order mark in which many of the first characters are
// ASCII with a zero byte beside them, always on the same side, was written as
// UTF-16 by some other tool. UTF-8 text never holds zero bytes.
TIniEncoding SniffUtf16(const QByteArray& d)
{
    // Looks at no more than 64 bytes and rounds an odd size down, so that the loop can read in
    // pairs: 7 bytes give 6.
    const qsizetype n = std::min<qsizetype>(d.size() & ~qsizetype(1), 64);
    if (n < 4)
        return TIniEncoding::UTF8;
    int le = 0, be = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        const uchar a = uchar(d[i]), b = uchar(d[i + 1]);
        // In little-endian text an ASCII character has its zero byte second, in big-endian text
        // first. Pairs of two zeros or of other characters count for neither side.
        if (b == 0 && a != 0 && a < 0x80)
            ++le;
        else if (a == 0 && b != 0 && b < 0x80)
            ++be;
    }
    const qsizetype pairs = n / 2;
    // At least half the pairs must look ASCII and none may point the other way. With 64 bytes that
    // means 16 of 32 pairs; "[a" in little-endian scores 2 of 2.
    if (le * 2 >= pairs && be == 0)
        return TIniEncoding::UTF16LE;
    if (be * 2 >= pairs && le == 0)
        return TIniEncoding::UTF16BE;
    return TIniEncoding::UTF8;
}

}  // namespace

// A missing file gives an empty store, but one that exists and cannot be opened makes the
// constructor throw EFOpenError.
TMemIniFile::TMemIniFile(const QString& fileName) : FFileName(fileName)
{
    LoadValues();
}

TMemIniFile::~TMemIniFile() = default;

QString TMemIniFile::FileName() const
{
    QMutexLocker lock(&FLock);
    return FFileName;
}

TIniEncoding TMemIniFile::Encoding() const
{
    QMutexLocker lock(&FLock);
    return FEncoding;
}

void TMemIniFile::SetEncoding(TIniEncoding encoding)
{
    QMutexLocker lock(&FLock);
    // Changing the encoding alters the bytes of the next save though no line changes, so it counts
    // as a change; setting the same one again does not.
    if (FEncoding != encoding)
        Touch();
    FEncoding = encoding;
}

// Both the filling of the indexes and the searches must go through this one function, otherwise
// names that differ in case would miss each other.
QString TMemIniFile::Fold(const QString& s)
{
    return s.toCaseFolded();
}

// Takes no lock itself, like the other index helpers; the caller must hold FLock for as long as it
// uses the position.
int TMemIniFile::FindSection(const QString& section) const
{
    return FIndex.value(Fold(section), -1);
}

int TMemIniFile::FindKey(const Section& sec, const QString& key) const
{
    return sec.keys.value(Fold(key), -1);
}

void TMemIniFile::Section::Append(const QString& key, const QString& value, bool bare)
{
    // A key named twice: reads and writes keep going to the first line.
    const QString folded = Fold(key);
    if (!keys.contains(folded))
        keys.insert(folded, int(lines.size()));
    // A duplicate is still stored as a line, so it survives the next save even though lookups by
    // key do not reach it.
    lines.push_back(Line{key, value, bare});
}

// Needed after lines are removed, as the positions behind them shift. The first line of a repeated
// key is indexed again, matching Append.
void TMemIniFile::Section::Reindex()
{
    keys.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString folded = Fold(lines[i].key);
        if (!keys.contains(folded))
            keys.insert(folded, int(i));
    }
}

// The reference points into FData and must not be kept across a later change to the sections.
TMemIniFile::Section& TMemIniFile::EnsureSection(const QString& section)
{
    const int i = FindSection(section);
    if (i >= 0)
        return FData[size_t(i)];
    FData.push_back(Section{section, {}, {}});
    FIndex.insert(Fold(section), int(FData.size() - 1));
    return FData.back();
}

void TMemIniFile::Reindex()
{
    FIndex.clear();
    // Overwriting cannot hide a section here, because EnsureSection never adds a second one whose
    // folded name is the same.
    for (size_t i = 0; i < FData.size(); ++i)
        FIndex.insert(Fold(FData[i].name), int(i));
}

QString TMemIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    QMutexLocker lock(&FLock);
    const int s = FindSection(section);
    if (s < 0)
        return def;
    const Section& sec = FData[size_t(s)];
    const int k = FindKey(sec, key);
    // The default stands for a missing key only; a key that is there with nothing after "="
    // returns an empty string.
    return k < 0 ? def : sec.lines[size_t(k)].value;
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    QMutexLocker lock(&FLock);
    Section& sec = EnsureSection(section);
    const int k = FindKey(sec, key);
    if (k < 0) {
        sec.Append(key, value);
        Touch();
    } else {
        Line& line = sec.lines[size_t(k)];
        // Rewriting the same value is no change, except on a bare line: it had no "=" and gains
        // one, so the saved text differs.
        if (line.value != value || line.bare)
            Touch();
        sec.lines[size_t(k)].value = value;
        sec.lines[size_t(k)].bare = false;
    }
}

// Accepts decimal and two hexadecimal forms, "$1F" and "0x1F", both 31. Empty, malformed or
// overflowing text gives the default.
int TMemIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    QString v = ReadString(section, key, QString()).trimmed();
    if (v.isEmpty())
        return def;
    bool ok = false;
    int r;
    if (v.startsWith(QLatin1Char('$')))
        r = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        r = v.mid(2).toInt(&ok, 16);
    else
        r = v.toInt(&ok, 10);
    return ok ? r : def;
}

void TMemIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    const QString v = ReadString(section, key, QString()).trimmed();
    if (v.isEmpty())
        return def;
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || v.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
        return false;
    // Other text is read as a number, so "2" is true. Text that is no number brings back the 1 or
    // 0 made from def, and so def itself.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TMemIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    const QString v = ReadString(section, key, QString()).trimmed();
    bool ok = false;
    const double r = v.toDouble(&ok);
    return ok ? r : def;
}

void TMemIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    // Fifteen significant digits keep 0.1 as "0.1"; a value that needs more digits comes back
    // slightly rounded.
    WriteString(section, key, QString::number(value, 'g', 15));
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    QMutexLocker lock(&FLock);
    return FindSection(section) >= 0;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const
{
    QMutexLocker lock(&FLock);
    const int s = FindSection(section);
    return s >= 0 && FindKey(FData[size_t(s)], key) >= 0;
}

// Lists lines, not distinct keys: duplicates appear again, and a bare line shows up with its whole
// text as the key.
QStringList TMemIniFile::ReadSection(const QString& section) const
{
    QMutexLocker lock(&FLock);
    QStringList r;
    const int s = FindSection(section);
    if (s >= 0)
        for (const Line& l : FData[size_t(s)].lines)
            r << l.key;
    return r;
}

QStringList TMemIniFile::ReadSections() const
{
    QMutexLocker lock(&FLock);
    QStringList r;
    for (const Section& s : FData)
        r << s.name;
    return r;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
    QMutexLocker lock(&FLock);
    QStringList r;
    const int s = FindSection(section);
    if (s >= 0)
        for (const Line& l : FData[size_t(s)].lines)
            r << (l.bare ? l.key : l.key + QLatin1Char('=') + l.value);
    return r;
}

void TMemIniFile::EraseSection(const QString& section)
{
    QMutexLocker lock(&FLock);
    const int s = FindSection(section);
    if (s < 0)
        return;
    FData.erase(FData.begin() + s);
    // Sections behind the erased one have moved down by one, so the index is rebuilt from the
    // start.
    Reindex();
    Touch();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key)
{
    QMutexLocker lock(&FLock);
    const int s = FindSection(section);
    if (s < 0)
        return;
    Section& sec = FData[size_t(s)];
    const int k = FindKey(sec, key);
    if (k >= 0) {
        // Removes the first line of the key only. With "a=1" and "a=2" in the section, deleting
        // "a" leaves "a=2", which Reindex then makes the line that reads find.
        sec.lines.erase(sec.lines.begin() + k);
        sec.Reindex();
        Touch();
    }
}

// The test runs under the lock while lines are being moved, so it must not change this store
// itself; a recursive lock would not stop it on the same thread.
qsizetype TMemIniFile::RemoveLinesIf(const std::function<bool(const QString& key, const QString& value, bool bare)>& drop)
{
    QMutexLocker lock(&FLock);
    qsizetype removed = 0;
    for (Section& sec : FData) {
        // remove_if keeps the remaining lines in order and moves them to the front; the erase
        // below then cuts off the tail.
        const auto kept = std::remove_if(sec.lines.begin(), sec.lines.end(),
                                         [&](const Line& l) { return drop(l.key, l.value, l.bare); });
        const qsizetype n = sec.lines.end() - kept;
        if (n == 0)
            continue;
        sec.lines.erase(kept, sec.lines.end());
        sec.Reindex();
        removed += n;
    }
    if (removed > 0)
        Touch();
    return removed;
}

void TMemIniFile::Clear()
{
    QMutexLocker lock(&FLock);
    FData.clear();
    FIndex.clear();
    Touch();
}

QStringList TMemIniFile::GetStrings() const
{
    QMutexLocker lock(&FLock);
    QStringList r;
    for (const Section& s : FData) {
        r << QLatin1Char('[') + s.name + QLatin1Char(']');
        for (const Line& l : s.lines)
            r << (l.bare ? l.key : l.key + QLatin1Char('=') + l.value);
        // The blank line closes each section and, once joined, makes the text end with a line end:
        // "[a]", "x=1", "" become "[a]\nx=1\n". CheckBytes takes a missing final line end as a
        // sign of a cut-off file.
        r << QString();
    }
    return r;
}

// Replaces the whole content. Blank lines, ";" comments and lines before the first header are
// dropped, so a later save does not contain them.
void TMemIniFile::SetStrings(const QStringList& lines)
{
    QMutexLocker lock(&FLock);
    Clear();
    Section* cur = nullptr;
    for (const QString& raw : lines) {
        const QString s = raw.trimmed();
        if (s.isEmpty() || s.startsWith(QLatin1Char(';')))
            continue;
        if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) {
            // A header that comes again continues the earlier section instead of starting a second
            // one. The pointer is renewed at each header, so growth of FData cannot leave it
            // stale.
            cur = &EnsureSection(s.mid(1, s.size() - 2).trimmed());
            continue;
        }
        if (!cur)
            continue;
        // The first "=" divides the line: "a=b=c" has the key "a" and the value "b=c".
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (eq >= 0)
            cur->Append(s.left(eq).trimmed(), s.mid(eq + 1).trimmed());
        else
            cur->Append(s, QString(), true);
    }
}

// A byte-order mark decides the encoding and is skipped; without one the zero-byte pattern does.
// Both output pointers may be null.
QString TMemIniFile::DecodeBytes(const QByteArray& data, TIniEncoding* detected, bool* undecodable)
{
    TIniEncoding enc;
    qsizetype skip = 0;
    if (data.startsWith("\xEF\xBB\xBF")) {
        enc = TIniEncoding::UTF8;
        skip = 3;
    } else if (data.startsWith("\xFF\xFE")) {
        enc = TIniEncoding::UTF16LE;
        skip = 2;
    } else if (data.startsWith("\xFE\xFF")) {
        enc = TIniEncoding::UTF16BE;
        skip = 2;
    } else {
        enc = SniffUtf16(data);
    }
    if (detected)
        *detected = enc;
    const QByteArrayView body(data.constData() + skip, data.size() - skip);
    // Stateless, since the text comes in one call: an incomplete sequence at the end is then
    // reported as an error instead of being held back for more input.
    QStringDecoder dec(enc == TIniEncoding::UTF8      ? QStringConverter::Utf8
                       : enc == TIniEncoding::UTF16LE ? QStringConverter::Utf16LE
                                                      : QStringConverter::Utf16BE,
                       QStringConverter::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError tells nothing before this
    // line.
    const QString text = dec(body);
    // The decoder takes the odd last byte of UTF-16 for a character of its
    // own without flagging an error.
    if (undecodable)
        *undecodable = dec.hasError() || (enc != TIniEncoding::UTF8 && body.size() % 2 != 0);
    return text;
}

namespace {
// Lines split at every kind of line end (CR LF, LF, CR), so CR-only files
// read too; the text after the last line end is the last line.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}
}  // namespace

// Judges bytes without loading them: usable lines go to readable, the others are counted. It is
// stricter than SetStrings, since lines without "=" count as stray.
TIniTextCheck TMemIniFile::CheckBytes(const QByteArray& data)
{
    TIniTextCheck r;
    const QString text = DecodeBytes(data, nullptr, &r.undecodable);
    // Blank text that decoded properly is reported as empty, not as damaged; undecodable bytes go
    // on to the line check.
    if (!r.undecodable && text.trimmed().isEmpty()) {
        r.empty = true;
        return r;
    }
    r.cutOff = !text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r'));
    QStringList lines = SplitLines(text);
    // The unfinished last line may hold half a value, so it is left out: "[a]\nx=1\ny=2" keeps the
    // header and "x=1" and neither keeps nor counts "y=2".
    if (r.cutOff)
        lines.removeLast();
    // Text that did not decode holds U+FFFD where the bytes were; a line
    // with one is junk, not a setting with an odd character.
    auto junk = [&](const QString& s) {
        return s.contains(QChar(0)) || (r.undecodable && s.contains(QChar::ReplacementCharacter));
    };
    bool inSection = false;
    for (const QString& raw : std::as_const(lines)) {
        const QString s = raw.trimmed();
        if (s.isEmpty() || s.startsWith(QLatin1Char(';')))
            continue;
        if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) {
            // A junk header takes its lines with it: kept, they would land
            // in the section before.
            inSection = !junk(s);
            if (inSection)
                r.readable << raw;
            else
                ++r.strayLines;
            continue;
        }
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0 || s.left(eq).trimmed().isEmpty() || junk(s))
            ++r.strayLines;
        else
            r.readable << raw;
    }
    return r;
}

QByteArray TMemIniFile::ReadFileBytes(const QString& path)
{
    QFile f(path);
    // A file that does not exist is no error and reads as empty; only one that exists but will not
    // open throws.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    return f.readAll();
}

void TMemIniFile::LoadValues()
{
    QMutexLocker lock(&FLock);
    // Reading comes before any change, so a file that cannot be opened leaves the present content
    // in place.
    const QByteArray data = ReadFileBytes(FFileName);
    TIniEncoding enc = TIniEncoding::UTF8;
    const QString text = DecodeBytes(data, &enc);
    // No bytes tell nothing about the encoding, so a missing or empty file keeps the one already
    // set.
    if (!data.isEmpty())
        FEncoding = enc;
    // A NUL in a damaged file is kept as a character, never treated as the
    // end.
    SetStrings(SplitLines(text));
}

QByteArray TMemIniFile::ToBytes() const
{
    QMutexLocker lock(&FLock);
    const QString text = GetStrings().join(QLatin1Char('\n'));
    QByteArray out;
    switch (FEncoding) {
    case TIniEncoding::UTF8:
        // toUtf8 writes no byte-order mark, so it is put in front by hand; the UTF-16 encoders
        // below are asked to write theirs.
        out = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case TIniEncoding::UTF16LE: {
        QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        out = enc(text);
        break;
    }
    case TIniEncoding::UTF16BE: {
        QStringEncoder enc(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        out = enc(text);
        break;
    }
    }
    return out;
}

void TMemIniFile::WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate empties the old file at once, so any failure from here on leaves it incomplete and
    // the caller needs its backup.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    // flush hands QFile's own buffer to the system and has to come before fsync, which reaches
    // only what the system already has.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
    // The caller removes its backup once this returns: the bytes must be on
    // the disk by then, not only in the page cache.
    if (::fsync(f.handle()) != 0)
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". The data could not be flushed to disk.").arg(path));
    f.close();
    if (f.error() != QFileDevice::NoError)
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}

void TMemIniFile::UpdateFile()
{
    QMutexLocker lock(&FLock);
    WriteFileBytes(FFileName, ToBytes());
}

// Without reload the present content stays and goes to the new name at the next UpdateFile. With
// reload a failing read throws after the name has changed, while the old content is still there.
void TMemIniFile::Rename(const QString& fileName, bool reload)
{
    QMutexLocker lock(&FLock);
    FFileName = fileName;
    if (reload)
        LoadValues();
}

// ---- TIniFileReader ----

TIniFileReader::TIniFileReader(const QString& fileName) : TMemIniFile(QString())
{
    // Constructed empty, then pointed at the file: a file that exists but
    // cannot be read leaves the store empty.
    try {
        Rename(fileName, true);
    } catch (const EFOpenError&) {
        // Leaves a defined empty store, so reads on it return their defaults.
        Clear();
    }
}

// Loading fills the lines through SetStrings and not through this method, so the empty body blocks
// callers' writes without hindering the load.
void TIniFileReader::WriteString(const QString&, const QString&, const QString&) {}

void TIniFileReader::UpdateFile() {}

void TIniFileReader::WriteFileBytes(const QString&, const QByteArray&) {}
