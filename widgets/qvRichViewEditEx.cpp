#include "qvRichViewEditEx.h"

#include "qvRvForceHyperText.h"

TRichViewEditEx::TRichViewEditEx(QWidget* parent, std::shared_ptr<TRichStyleSheet> styles) : QTextEdit(parent)
{
    // Parented to the editor, which keeps a document it did not make.
    setDocument(new TRichDoc(std::move(styles), this));
    RVForceHyperText(this);
}

TRichViewEditEx::~TRichViewEditEx() = default;

TRichDoc* TRichViewEditEx::Document() const { return TRichDoc::of(document()); }

void TRichViewEditEx::Clear()
{
    // TRichDoc::clear also forgets the pictures' images; a plain document
    // is emptied the same way.
    document()->clear();
    if (OnClear)
        OnClear(this);
}

TRtfReadReport TRichViewEditEx::LoadRTF(const QByteArray& rtf, const TRtfReadOptions& options)
{
    TRichDoc* doc = Document();
    if (!doc)
        return {};
    // What was there before ends at or before the last position; whatever
    // the reader appends lies at or after it.
    const int from = doc->root().lastPosition();
    const TRtfReadReport report = TRtfReader(options).read(rtf, *doc);
    if (OnReadHyperlink) {
        QList<TRichItem> links;
        doc->root().walk([&](const TRichItem& item) {
            if (item.isLink() && item.position() >= from)
                links.append(item);
            return true;
        });
        // Handlers change formats only, so the positions of the items
        // taken above stay right.
        for (const TRichItem& link : links)
            OnReadHyperlink(*doc, link, link.tag(), TRVLoadFormat::RTF);
    }
    return report;
}
