#pragma once
// The verses a drag carries between views (a Bible tree, a reader, a search
// result, a verse list): each item a global verse index, the number of
// further verses of its passage and the Bible it comes from.
//
// Inside the program a drag's QMimeData holds them under the program's own
// type VerseDragMimeType, as a versioned binary record: the Bible travels by
// its key, unique per file (TVolumeManager::VolumeKey; the pointer means
// nothing once the payload has left this object), looked up again when the
// drop is read; a payload of the older version names it by title. A payload is outside
// input: anything that does not read back whole - another version, a
// truncated record, a verse index outside 1..31102, more items than a list
// could ever take - is no verse payload at all, and the drop is refused.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QMimeData;
class TVolume;

struct TDraggedVerse {
    int vindex = 0;         // global verse index 1..31102
    int count = 0;          // further verses of the passage; 0 or less: one verse
    TVolume* vol = nullptr; // where it comes from; may be none
};

struct TDraggedVerses {
    QList<TDraggedVerse> items;
};

inline constexpr char VerseDragMimeType[] = "application/x-quorvel-dragged-verses";
// No drag carries more items than this (a whole Bible is 31102 verses).
inline constexpr int MaxDraggedVerses = 100000;

QByteArray EncodeDraggedVerses(const TDraggedVerses& verses);
// False (and verses emptied) for anything that is not a whole payload.
// volumeOf finds the Bible of a key (or, older payloads, of a title) for the
// item's verse vindex; unbound or not found: no Bible.
bool DecodeDraggedVerses(const QByteArray& bytes, TDraggedVerses& verses,
                         const std::function<TVolume*(const QString& name, int vindex)>& volumeOf = {});

// A new QMimeData holding the payload (owned by the caller, usually a QDrag).
QMimeData* NewDraggedVersesMimeData(const TDraggedVerses& verses);
bool HasDraggedVerses(const QMimeData* data);
// Reads a drop; Bibles are looked up in the volume manager.
bool DraggedVersesFromMimeData(const QMimeData* data, TDraggedVerses& verses);
