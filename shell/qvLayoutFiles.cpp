/*
 * Turns a layout's text into the bytes of an exported file and back, and decides whether a file
 * may be imported. ReadLayoutFile goes through its checks from the outside in: kind of file, size,
 * opening, reading, header line and finally the content. The first check that fails sets the
 * fault, which ImportFailureText puts into words for the reader. The remaining functions propose
 * names and paths and reckon the progress of saving.
 */
#include "qvLayoutFiles.h"

#include "qvConst.h"

#include "qvLang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace LayoutFiles {

namespace {
const QRegularExpression& LineBreaks()
{
    // The pair has to stand first in the pattern: otherwise "\r\n" would match as two breaks and
    // put an empty line after each line.
    static const QRegularExpression re(u"\r\n|\n|\r"_s);
    return re;
}

// Seconds of a span rounded as the progress rule counts them.
qint64 RoundedSeconds(qint64 ms) { return qint64(std::nearbyint(double(ms) / 1000.0)); }
}  // namespace

// Whatever breaks the text uses, the file gets "\r\n" throughout, after a UTF-8 byte order mark
// and the header line. LayoutText undoes this, apart from the breaks, which stay "\r\n".
QByteArray FileBytes(const QString& layoutText)
{
    const QString text = QString::fromLatin1(kHeader) + u"\r\n"_s + layoutText.split(LineBreaks()).join(u"\r\n"_s);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

std::optional<QString> LayoutText(const QByteArray& bytes)
{
    if (bytes.size() > MaxLayoutFileBytes)
        return std::nullopt;
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringList lines = QString::fromUtf8(body).split(LineBreaks());
    // The first line must equal the header exactly; a different case or a trailing blank is enough
    // to refuse the file. The byte order mark is optional, but has to be gone before this
    // comparison.
    if (lines.isEmpty() || lines.first() != QLatin1String(kHeader))
        return std::nullopt;
    lines.removeFirst();
    return lines.join(u"\r\n"_s);
}

TLayoutFileRead ReadLayoutFile(const QString& path)
{
    TLayoutFileRead read;
    // Links are followed: one to a device is no regular file either.
    // A missing file is left to the opening below to name.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        read.fault = TLayoutFileFault::NotAFile;
        return read;
    }
    // Refuses an oversized file before it is opened; the reading below applies the limit again to
    // what really arrives.
    if (info.size() > MaxLayoutFileBytes) {
        read.fault = TLayoutFileFault::TooLarge;
        return read;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        read.fault = TLayoutFileFault::Unreadable;
        read.error = f.errorString();
        return read;
    }
    // The file may have grown since it was looked at.
    const QByteArray bytes = f.read(MaxLayoutFileBytes + 1);
    // One byte more than allowed was requested, so a file of exactly the limit passes while a
    // longer one shows itself without being read to its end.
    if (bytes.size() > MaxLayoutFileBytes) {
        read.fault = TLayoutFileFault::TooLarge;
        return read;
    }
    if (bytes.isEmpty()) {
        // An empty result can mean an empty file or a failed read; only the file's error state
        // tells them apart.
        read.fault = f.error() == QFileDevice::NoError ? TLayoutFileFault::Empty : TLayoutFileFault::Unreadable;
        read.error = f.errorString();
        return read;
    }
    const std::optional<QString> text = LayoutText(bytes);
    if (!text) {
        read.fault = TLayoutFileFault::NoHeader;
        return read;
    }
    if (!IsUsableLayout(*text)) {
        read.fault = TLayoutFileFault::NotUsable;
        return read;
    }
    // The text is handed over only here, after all checks, so a result with a fault carries none.
    read.text = *text;
    return read;
}

// Looks for signs of a cut or damaged file in one pass over the lines, which gathers the section
// names and checks the geometry numbers, and then compares the sections with each other. Unknown
// keys and sections do no harm.
bool IsUsableLayout(const QString& text)
{
    static const QRegularExpression viewSection(u"^tlbx\\._(bible|search|book|book_search)_view_(\\d+)$"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    static const QStringList geometryKeys{
        u"Left"_s,         u"Top"_s,           u"Width"_s,       u"Height"_s,
        u"ClientWidth"_s,  u"ClientHeight"_s,  u"FloatLeft"_s,   u"FloatTop"_s,
        u"FloatingClientWidth"_s, u"FloatingClientHeight"_s, u"MultiDockWidth"_s, u"MultiDockHeight"_s,
        u"SplitterRestorePos"_s, u"DockPos"_s, u"DockRow"_s, u"x"_s, u"y"_s};
    QSet<QString> sections;
    for (const QString& raw : text.split(LineBreaks())) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Names are kept in lower case, so the literal names looked up below match however the
            // file spells them.
            sections.insert(line.mid(1, line.size() - 2).trimmed().toLower());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Only the part after the last dot counts: "Panel.Left" is checked as "Left". Without a
        // dot lastIndexOf gives -1, so the whole key is taken.
        const QString name = key.mid(key.lastIndexOf(u'.') + 1);
        if (!geometryKeys.contains(name, Qt::CaseInsensitive))
            continue;
        bool number = false;
        const qlonglong value = line.mid(eq + 1).trimmed().toLongLong(&number);
        if (number && (value > MaxLayoutCoordinate || value < -MaxLayoutCoordinate))
            return false;
    }
    if (!sections.contains(u"general"_s))
        return false;
    bool panel = sections.contains(u"tlbx._dck_panel_bible_tree"_s);
    for (const QString& section : std::as_const(sections)) {
        const QRegularExpressionMatch m = viewSection.match(section);
        // Each view needs the dock panel of the same kind and number: [tlbx._bible_view_2] without
        // [tlbx._bible_view_dock_2] makes the layout unusable.
        if (m.hasMatch() && !sections.contains(u"tlbx._"_s + m.captured(1) + u"_view_dock_"_s + m.captured(2)))
            return false;
        panel = panel || section.contains(u"_view_dock_"_s);
    }
    // A layout with neither the Bible tree panel nor any view's dock panel would leave nothing to
    // show.
    return panel;
}

// Gives two lines, the file concerned and the reason, or an empty text when there was no fault.
// The message templates come from the language file, with the English text passed along as the
// default.
QString ImportFailureText(const QString& path, const TLayoutFileRead& read)
{
    QString reason;
    switch (read.fault) {
    case TLayoutFileFault::None:
        return {};
    case TLayoutFileFault::NotAFile:
        reason = _rcw_key(u"Messages"_s, u"rc_lyt_import_notafile"_s, u"It is not a regular file."_s);
        break;
    case TLayoutFileFault::TooLarge:
        reason = _rcw_key(u"Messages"_s, u"rc_lyt_import_toolarge"_s,
                          u"It is larger than a layout file can be (1 MB)."_s);
        break;
    case TLayoutFileFault::Unreadable:
        reason = _rcw_key(u"Messages"_s, u"rc_lyt_import_unreadable"_s, u"It cannot be read: %s"_s);
        reason = GlobalUtils::FormatSafe(reason, {read.error});
        break;
    case TLayoutFileFault::Empty:
        reason = _rcw_key(u"Messages"_s, u"rc_lyt_import_empty"_s, u"It is empty."_s);
        break;
    case TLayoutFileFault::NoHeader:
        reason = _rcw_key(u"Messages"_s, u"rc_lyt_import_noheader"_s,
                          u"It is no layout file: its first line is not \"%s\"."_s);
        reason = GlobalUtils::FormatSafe(reason, {QString::fromLatin1(kHeader)});
        break;
    case TLayoutFileFault::NotUsable:
        reason = _rcw_key(u"Messages"_s, u"rc_lyt_import_notusable"_s,
                          u"It is not a usable layout: it is cut short or damaged."_s);
        break;
    }
    return GlobalUtils::FormatSafe(_rcw_key(u"Messages"_s, u"rc_lyt_import_failed"_s,
                                            u"The layout file \"%s\" was not imported."_s),
                                   {path}) +
           u"\n"_s + reason;
}

QString ExportPath(const QString& folder, const QString& fileName)
{
    // Removing the ending first keeps it from doubling: "Study" and "Study.lyt" both give
    // "Study.lyt".
    return QDir(folder).filePath(QString(fileName).remove(u".lyt"_s) + u".lyt"_s);
}

// Only the last ending is dropped, so "my.study.lyt" is imported as "my.study".
QString ImportName(const QString& path) { return QFileInfo(path).completeBaseName(); }

QString ProposedName(const QStringList& captions, const QString& format)
{
    // Among captions.size() + 1 numbers one is free, unless the format
    // ignores its number (a language file's mistake): its text is then
    // proposed as it is, names need not be unique.
    for (int k = 1; k <= captions.size(); ++k) {
        // With the captions "Layout 1" and "Layout 3" and the format "Layout %s", 1 is taken and
        // "Layout 2" is returned. If 1 to 3 were all taken, the line after the loop would give 4.
        const QString name = GlobalUtils::FormatSafe(format, {QString::number(k)});
        if (!captions.contains(name, Qt::CaseSensitive))
            return name;
    }
    return GlobalUtils::FormatSafe(format, {QString::number(captions.size() + 1)});
}

int SavePercent(int i, int n)
{
    Q_ASSERT(i >= 0 && i < n);
    // i counts from zero, so the step just finished is i + 1: the first of 4 gives 25 and the last
    // gives 100.
    return int(std::nearbyint(100.0 / (double(n) / double(i + 1))));
}

// More than one rounded second is needed, in total or for a single step: 1499 ms rounds to 1 and
// is not enough, 1500 ms rounds to 2 and is.
bool LytStatusDue(qint64 sumMs, qint64 stepMs) { return RoundedSeconds(sumMs) > 1 || RoundedSeconds(stepMs) > 1; }

}  // namespace LayoutFiles
