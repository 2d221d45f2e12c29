/*
 * Translates between raw hand-over payloads and calls of the window, in both directions. Decoding
 * returns a call only when its operation's checks have passed, so the caller gets a complete call
 * or none. The two builders write the byte order that the decoder reads.
 */
#include "qvHandOverCalls.h"

#include "qvVersification.h"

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
        // John 3:16 arrives as the bytes 0, 16, 3, 43, which read as 0x2B031000.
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
        // Two bytes make one unit, so an odd size cannot be a phrase; the limit of 510 bytes
        // equals 255 units.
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

// Each number gets one byte and only its low eight bits are kept, so callers must stay within 0 to
// 255.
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
    // One unit is held back for the closing zero: 254 characters and the zero fill the 510 bytes
    // exactly.
    const QString p = phrase.left(DCTWORDLOOKUP_MAX_BYTES / 2 - 1);
    for (QChar c : p) {
        const quint16 u = c.unicode();
        out.append(char(u & 0xFF)).append(char(u >> 8));
    }
    out.append(2, '\0');
    return out;
}
