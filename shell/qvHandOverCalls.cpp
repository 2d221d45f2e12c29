#include "qvHandOverCalls.h"

#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvModuleFormat.h"
#include "qvVersification.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

using namespace Qt::StringLiterals;

std::optional<THandOverCall> DecodeHandOverCall(const THandOverRequest& request)
{
    THandOverCall call;
    switch (request.op) {
    case COPYDATA_INSTALL_DWDATA:
        call.kind = THandOverCall::Install;
        call.path = InstallPathFromRequest(request);
        if (call.path.isEmpty())
            return std::nullopt;
        return call;
    case COPYDATA_OP_GOTOVERSE: {
        // One packed location: span, verse, chapter, book (little endian).
        if (request.payload.size() < 4)
            return std::nullopt;
        TBCV bcv(qFromLittleEndian<quint32>(request.payload.constData()));
        if (!_BCVValid(bcv))
            return std::nullopt;
        if (bcv.vi() == 0)
            bcv.setVi(1);  // a whole chapter: its first verse
        call.kind = THandOverCall::GotoVerse;
        call.vindex = _VerseFromBCV(bcv);
        if (call.vindex < 1)
            return std::nullopt;
        return call;
    }
    case COPYDATA_OP_DCTWORDLOOKUP: {
        // UTF-16 code units, as many as came (never more than 255); the
        // phrase ends at the first zero.
        const QByteArray& p = request.payload;
        if (p.size() % 2 != 0 || p.size() > DCTWORDLOOKUP_MAX_BYTES)
            return std::nullopt;
        QString phrase(p.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < phrase.size(); ++i)
            phrase[i] = QChar(qFromLittleEndian<quint16>(p.constData() + 2 * i));
        if (const qsizetype zero = phrase.indexOf(QChar(0)); zero >= 0)
            phrase.truncate(zero);
        call.kind = THandOverCall::WordLookup;
        call.phrase = phrase;
        return call;
    }
    default:
        return std::nullopt;
    }
}

QByteArray GotoVersePayload(int book, int chapter, int verse)
{
    QByteArray out(4, '\0');
    out[0] = 0;
    out[1] = char(verse & 0xFF);
    out[2] = char(chapter & 0xFF);
    out[3] = char(book & 0xFF);
    return out;
}

QByteArray WordLookupPayload(const QString& phrase)
{
    QByteArray out;
    const QString p = phrase.left(DCTWORDLOOKUP_MAX_BYTES / 2 - 1);
    for (QChar c : p) {
        const quint16 u = c.unicode();
        out.append(char(u & 0xFF)).append(char(u >> 8));
    }
    out.append(2, '\0');
    return out;
}

QString ModuleInstallTarget(const QString& file, const QString& installDir)
{
    const QString name = QFileInfo(file).fileName();
    const QString dir = installDir.endsWith(u'/') ? installDir : installDir + u'/';
    // A known copy is replaced where it lies.
    const QString known = TFileManager::GetFilePath(name);
    if (!known.isEmpty() && QFileInfo(QFileInfo(known).absolutePath()).isWritable())
        return known;
    const QString ext = u'.' + QFileInfo(name).suffix();
    if (TFileManager::IsBibleModExt(ext))
        return dir + u"Bibles/"_s + name;
    if (TFileManager::IsSknFileExt(ext) || TFileManager::IsHueloomeryFile(name))
        return dir + u"Skins/"_s + name;
    if (TFileManager::IsSpellFileExt(ext))
        return dir + u"Spelling/"_s + name;
    if (TFileManager::IsImgFileExt(ext))
        return dir + u"Backgrounds/"_s + name;
    if (TFileManager::IsBiblicalDBFileExt(ext))
        return dir + u"BiblicalLngDatabases/"_s + name;
    if (ext.compare(u".qvm"_s, Qt::CaseInsensitive) != 0)
        return dir + name;
    TModuleKind kind = TModuleKind::None;
    try {
        kind = CheckModuleFile(file);
    } catch (const EQvException& e) {
        // A book module that cannot be read goes with the books.
        debug(u"Install: "_s + e.Message());
    }
    if (kind == TModuleKind::Commentary && QFileInfo(dir + u"Commentaries"_s).isDir())
        return dir + u"Commentaries/"_s + name;
    if (kind == TModuleKind::ReadingPlan && QFileInfo(dir + u"Reading Plans"_s).isDir())
        return dir + u"Reading Plans/"_s + name;
    return dir + u"Books/"_s + name;
}

bool QueueInstallReplacement(const QString& target, const QString& source)
{
    QFile list(GetAppCacheFolder() + u"install.modules.list"_s);
    const bool fresh = !list.exists() || list.size() == 0;
    if (!list.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray line;
    if (fresh)
        line = "\xEF\xBB\xBF";
    line += (target + u'=' + source).toUtf8() + "\r\n";
    return list.write(line) == line.size();
}
