/*
 * Copies a rich-text document in two stages, so that the costly one can run away from the
 * document's thread. The taking stage refuses content the build could not reproduce, then records
 * raw text, formats by index, and paragraphs and runs as positions into that text. The building
 * stage makes a new document, gives it the settings and replays the content through a cursor:
 * paragraphs with their runs first, lists after. Replaying is separate from the settings, so
 * content can also go into an empty document that has its own.
 */
#include "qvRichSnapshot.h"

#include "qvRichDoc.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>

#include <algorithm>

namespace {

// The settings of the document and the resources of its pictures.
void TakeSettings(const TRichDoc& doc, TRichSnapshot& s)
{
    s.styles = std::make_shared<TRichStyleSheet>(doc.styles());
    s.defaultFont = doc.defaultFont();
    s.defaultTextOption = doc.defaultTextOption();
    s.documentMargin = doc.documentMargin();
    s.indentWidth = doc.indentWidth();
    s.defaultStyleSheet = doc.defaultStyleSheet();
    s.title = doc.metaInformation(QTextDocument::DocumentTitle);
    s.url = doc.metaInformation(QTextDocument::DocumentUrl);
    s.rootFrameFormat = doc.rootFrame()->frameFormat();
    // One picture shown at two sizes gives two image formats with the same name, so names already
    // taken are skipped. A picture whose resource is not found is left out and keeps just its name
    // in the format.
    const QList<QTextFormat> formats = doc.allFormats();
    for (const QTextFormat& f : formats) {
        if (!f.isImageFormat())
            continue;
        const QString name = f.toImageFormat().name();
        if (std::any_of(s.images.cbegin(), s.images.cend(), [&](const auto& i) { return i.first == name; }))
            continue;
        const QVariant image = doc.resource(QTextDocument::ImageResource, QUrl(name));
        if (!image.isNull())
            s.images.append({name, image});
    }
}

}  // namespace

std::optional<TRichSnapshot> TakeRichSnapshot(const TRichDoc& doc)
{
    // Tables are frames too, so this one test refuses both.
    if (!doc.rootFrame()->childFrames().isEmpty())
        return std::nullopt;
    TRichSnapshot s;
    s.text = doc.toRawText();
    // The build inserts each run as text, which would make a paragraph of a
    // line feed or a carriage return: a document holding one inside a
    // paragraph is copied by other means.
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0xfdd0), QChar(0xfdd1)})
        if (s.text.contains(c))
            return std::nullopt;
    TakeSettings(doc, s);
    s.formats = doc.allFormats();
    // Lists are objects of the document, named by index in their
    // paragraphs' formats; the build makes them anew in the same order.
    QList<int> listObjects;
    s.blocks.reserve(size_t(doc.blockCount()));
    s.runs.reserve(size_t(doc.blockCount()) * 2);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        TRichSnapshot::TBlock block{b.position(), b.length(), b.blockFormatIndex(), b.charFormatIndex(), -1};
        // Until the loop is done, block.list holds the document's object index; a paragraph in no
        // group has -1 there.
        if (const int object = s.formats.value(block.blockFormat).objectIndex(); object >= 0) {
            if (!listObjects.contains(object)) {
                if (!qobject_cast<QTextList*>(doc.object(object)))
                    return std::nullopt;
                listObjects.append(object);
            }
            block.list = object;
        }
        s.blocks.push_back(block);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            s.runs.push_back({f.position(), f.length(), f.charFormatIndex()});
        }
    }
    // Lists are met in paragraph order but kept in object order. Paragraphs with objects 7, 3, 7
    // collect {7, 3}, sorted to {3, 7}, and their list fields become 1, 0, 1.
    std::sort(listObjects.begin(), listObjects.end());
    for (const int object : listObjects)
        s.lists.append(doc.object(object)->format().toListFormat());
    for (TRichSnapshot::TBlock& block : s.blocks)
        if (block.list >= 0)
            block.list = int(listObjects.indexOf(block.list));
    return s;
}


std::unique_ptr<TRichDoc> BuildRichDoc(const TRichSnapshot& s)
{
    auto doc = std::make_unique<TRichDoc>(s.styles);
    doc->setDefaultFont(s.defaultFont);
    doc->setDefaultTextOption(s.defaultTextOption);
    doc->setDocumentMargin(s.documentMargin);
    doc->setIndentWidth(s.indentWidth);
    doc->setDefaultStyleSheet(s.defaultStyleSheet);
    doc->setMetaInformation(QTextDocument::DocumentTitle, s.title);
    doc->setMetaInformation(QTextDocument::DocumentUrl, s.url);
    doc->rootFrame()->setFrameFormat(s.rootFrameFormat);
    InsertRichSnapshot(*doc, s);
    // Filling the document marks it as modified; a fresh copy should start unmodified.
    doc->setModified(false);
    return doc;
}

void InsertRichSnapshot(TRichDoc& doc, const TRichSnapshot& s)
{
    for (const auto& [name, image] : s.images)
        doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextCursor c(&doc);
    // One edit block joins all the insertions into a single change, instead of one for each run.
    c.beginEditBlock();
    size_t run = 0;
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        const TRichSnapshot::TBlock& block = s.blocks[i];
        QTextBlockFormat bf = s.formats.value(block.blockFormat).toBlockFormat();
        // The index names an object of the source document and would mean nothing, or another
        // object, in this one.
        bf.clearProperty(QTextFormat::ObjectIndex);  // the list joins below
        const QTextCharFormat cf = s.formats.value(block.charFormat).toCharFormat();
        // An empty document already has one paragraph. It is formatted in place, as inserting here
        // would leave a blank one at the top.
        if (i == 0) {
            c.setBlockFormat(bf);
            c.setBlockCharFormat(cf);
        } else {
            c.insertBlock(bf, cf);
        }
        // A block at 10 of length 6 has text at 10 to 14 and its end at 15, so runs starting
        // before 15 are its own. An empty paragraph has length 1 and takes none. The run counter
        // carries on from block to block, which needs the runs in document order.
        const int end = block.position + block.length - 1;  // the paragraph's end is not a run
        for (; run < s.runs.size() && s.runs[run].position < end; ++run) {
            const TRichSnapshot::TRun& r = s.runs[run];
            c.insertText(s.text.mid(r.position, r.length), s.formats.value(r.format).toCharFormat());
        }
    }
    c.endEditBlock();
    if (!s.lists.isEmpty()) {
        // Each list is made at its first paragraph, in the order of the
        // document's own, and takes its further paragraphs in turn.
        std::vector<QTextBlock> first(size_t(s.lists.size()));
        std::vector<QTextBlock> blocks;
        blocks.reserve(s.blocks.size());
        // Walks the new paragraphs in step with the snapshot's, which match one to one because doc
        // was empty.
        QTextBlock b = doc.begin();
        for (const TRichSnapshot::TBlock& block : s.blocks) {
            if (block.list >= 0 && !first[size_t(block.list)].isValid())
                first[size_t(block.list)] = b;
            blocks.push_back(b);
            b = b.next();
        }
        std::vector<QTextList*> made(first.size(), nullptr);
        // With list fields 1, 0, 1, list 0 is made at the second paragraph before list 1 at the
        // first.
        for (size_t l = 0; l < first.size(); ++l)
            if (first[l].isValid())
                made[l] = QTextCursor(first[l]).createList(s.lists[qsizetype(l)]);
        for (size_t i = 0; i < s.blocks.size(); ++i) {
            const int l = s.blocks[i].list;
            // The first paragraph is passed over because createList has already put it in its
            // list.
            if (l >= 0 && blocks[i] != first[size_t(l)])
                made[size_t(l)]->add(blocks[i]);
        }
    }
}
