/*
 * Turns a list of dragged verses into a byte block for drag-and-drop MIME data and back again. The
 * encoder writes a header of magic, version and item count, then an index, a count and a volume
 * key for each verse. The decoder checks the block before handing over a list, and a callback
 * turns each stored name back into a volume pointer, so no pointer travels in the data.
 */
#include "qvDraggedVerses.h"

#include "qvVersification.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace {

constexpr quint32 kMagic = 0x51564456;  // "QVDV"
// Version 1 named each Bible by title; version 2 by its key
// (TVolumeManager::VolumeKey), since two texts may share a title. Both read.
constexpr quint16 kVersionTitle = 1;
constexpr quint16 kVersion = 2;

}  // namespace

QByteArray EncodeDraggedVerses(const TDraggedVerses& verses)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins the stream encoding so that blocks stay readable across Qt releases; the decoder must
    // set the same version.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << qint32(verses.items.size());
    for (const TDraggedVerse& v : verses.items)
        out << qint32(v.vindex) << qint32(v.count) << TVolumeManager::VolumeKey(v.vol);
    return bytes;
}

bool DecodeDraggedVerses(const QByteArray& bytes, TDraggedVerses& verses,
                         const std::function<TVolume*(const QString& name, int vindex)>& volumeOf)
{
    verses.items.clear();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 n = -1;
    in >> magic >> version >> n;
    // The bound on n is tested before reserve, so a corrupt count cannot cause a huge allocation.
    if (in.status() != QDataStream::Ok || magic != kMagic || (version != kVersion && version != kVersionTitle) || n < 0
        || n > MaxDraggedVerses)
        return false;
    QList<TDraggedVerse> items;
    items.reserve(n);
    for (qint32 i = 0; i < n; ++i) {
        qint32 vi = 0, count = 0;
        QString name;  // the key, or the title in version 1
        in >> vi >> count >> name;
        if (in.status() != QDataStream::Ok || vi < 1 || vi > VERSE_COUNT || count > VERSE_COUNT)
            return false;
        TDraggedVerse v;
        v.vindex = vi;
        v.count = count;
        // An unresolved name leaves vol null but keeps the verse, so callers must handle null.
        v.vol = volumeOf && !name.isEmpty() ? volumeOf(name, vi) : nullptr;
        items << v;
    }
    // Trailing bytes mean the layout was misread, so the whole block is refused.
    if (!in.atEnd())
        return false;
    // Published only after every item has passed; on failure the caller's list stays empty, never
    // half filled.
    verses.items = std::move(items);
    return true;
}

QMimeData* NewDraggedVersesMimeData(const TDraggedVerses& verses)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(VerseDragMimeType), EncodeDraggedVerses(verses));
    return data;
}

bool HasDraggedVerses(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(VerseDragMimeType));
}

bool DraggedVersesFromMimeData(const QMimeData* data, TDraggedVerses& verses)
{
    verses.items.clear();
    if (!HasDraggedVerses(data))
        return false;
    return DecodeDraggedVerses(data->data(QString::fromLatin1(VerseDragMimeType)), verses,
                               [](const QString& name, int vindex) {
                                   return g_volMgr ? g_volMgr->VolumeFromKey(name, vindex) : nullptr;
                               });
}
