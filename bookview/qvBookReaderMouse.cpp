// The reader's mouse beyond links: grab mode, which scrolls the page by
// dragging it; the preparation of the reader's context menu (verse actions
// for a reference, the picture menu, the spelling suggestions of a user
// module's misspelt word); live spelling; and three editing commands:
// undo an automatic verse link, remove the user's formatting of a
// published topic, and detect all verse references.
//
// Spelling runs only on a user module's editable topic, and only through
// the spelling engine the program binds (qvBookViewServices.h); the live
// marks are an overlay of the reader's layout and never enter the
// document, so they are neither saved nor undone.

#include "qvBookView.h"

#include "qvBookEditing.h"
#include "qvBookViewServices.h"
#include "qvDebug.h"
#include "qvDetectVerseRefs.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvReaderLinks.h"
#include "qvRichViewEditEx.h"
#include "qvTopicContent.h"
#include "qvURLs.h"
#include "qvVerseParsers.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

const QString kSuggestionPrefix = u"_live_spelling_suggestion_"_s;

// Whether the word the engine answers for is misspelt as the reader sees
// it: the program's switches (links, capitals, digits) pass some words.
bool IsMisspeltHere(IBookSpelling& engine, const QString& word, bool inLink, const TMemIniFile* ini)
{
    return !ReaderSpellingAccepts(
        word, inLink, ini, [&engine] { return engine.Ready(); },
        [&engine](const QString& w) { return !engine.IsMisspelt(w); });
}

// Whether any character of [start, end) of the document is link text.
bool InLink(const QTextBlock& block, int start, int end)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.position() < end && f.position() + f.length() > start && f.charFormat().isAnchor())
            return true;
    }
    return false;
}

// Live spelling stops short of topics longer than this.
constexpr int kLiveSpellMaxChars = 300 * 1000;

// Underlines the words the engine does not know, in the layout only.
class TLiveSpellHighlighter final : public QSyntaxHighlighter {
public:
    TLiveSpellHighlighter(QObject* owner, std::shared_ptr<IBookSpelling> engine, const QColor& color,
                          const TMemIniFile* ini)
        : QSyntaxHighlighter(owner), FEngine(std::move(engine)), FIni(ini)
    {
        FFormat.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        FFormat.setUnderlineColor(color);
    }

protected:
    void highlightBlock(const QString& text) override
    {
        static const QRegularExpression word(u"\\b\\w[\\w']*\\b"_s, QRegularExpression::UseUnicodePropertiesOption);
        const QTextBlock block = currentBlock();
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int start = block.position() + int(m.capturedStart());
            if (IsMisspeltHere(*FEngine, m.captured(), InLink(block, start, start + int(m.capturedLength())), FIni))
                setFormat(int(m.capturedStart()), int(m.capturedLength()), FFormat);
        }
    }

private:
    std::shared_ptr<IBookSpelling> FEngine;
    const TMemIniFile* FIni;
    QTextCharFormat FFormat;
};

// The item under a point of the reader's viewport (exactly): its document
// position, the run's tag and text, and what it is.
struct TItemHit {
    int pos = -1;
    int end = -1;
    QString tag, text;
    bool link = false;
    bool picture = false;
};

TItemHit ItemAt(TRichViewEditEx* reader, QPoint viewportPos)
{
    TItemHit hit;
    QTextDocument* doc = reader->document();
    const QPointF docPos = viewportPos + QPointF(reader->horizontalScrollBar()->value(),
                                                 reader->verticalScrollBar()->value());
    const int pos = doc->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (pos < 0)
        return hit;
    const QTextBlock block = doc->findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (pos < f.position() || pos >= f.position() + f.length())
            continue;
        const QTextCharFormat cf = f.charFormat();
        hit.picture = cf.isImageFormat();
        hit.pos = hit.picture ? pos : f.position();
        hit.end = f.position() + f.length();
        hit.tag = cf.anchorHref();
        hit.text = f.text();
        hit.link = cf.isAnchor();
        break;
    }
    return hit;
}

bool IsUserModule(TModule* md)
{
    return md && md->GetIsUserModule();
}

}  // namespace

void TFmBookView::CreateReaderMouseActions()
{
    cmdGrabMode = new QAction(u"Grab"_s, this);
    cmdGrabMode->setObjectName(u"cmdGrabMode"_s);
    cmdGrabMode->setToolTip(u"Grab mode"_s);
    cmdGrabMode->setCheckable(true);
    tlbxMain->addAction(cmdGrabMode);
    connect(cmdGrabMode, &QAction::toggled, this, &TFmBookView::SetGrabMode);

    popupReader = new QMenu(this);
    popupReader->setObjectName(u"popupReader"_s);
    cmdIgnoreAll = popupReader->addAction(u"Ignore all"_s);
    cmdIgnoreAll->setObjectName(u"cmdIgnoreAll"_s);
    cmdAddToDictionary = popupReader->addAction(u"Add to dictionary"_s);
    cmdAddToDictionary->setObjectName(u"cmdAddToDictionary"_s);
    popupReader->addSeparator();
    actUndoVREF = popupReader->addAction(u"Undo automatic verse recognition"_s);
    actUndoVREF->setObjectName(u"actUndoVREF"_s);
    cmdVerseLinkActions = popupReader->addMenu(u"Actions for [%s]"_s);
    cmdVerseLinkActions->setObjectName(u"cmdVerseLinkActions"_s);
    cmdVerseLinkActions->setProperty("caption", cmdVerseLinkActions->title());
    cmdImage = popupReader->addMenu(u"Image"_s);
    cmdImage->setObjectName(u"cmdImage"_s);
    cmdImage->addActions({cmdImageView, cmdImageOriginalSize, cmdImageFitToPage, cmdAutosizeImage->menuAction()});
    connect(cmdImage, &QMenu::aboutToShow, this, &TFmBookView::cmdImagePopup);
    cmdAutoDetectVREFs = popupReader->addAction(u"Auto-detect all verse references and Strong's/lemmas"_s);
    cmdAutoDetectVREFs->setObjectName(u"cmdAutoDetectVREFs"_s);
    actRemoveUserFormatting = popupReader->addAction(u"Remove user formatting..."_s);
    actRemoveUserFormatting->setObjectName(u"actRemoveUserFormatting"_s);
    cmdLiveSpelling = popupReader->addAction(u"Live Spelling"_s);
    cmdLiveSpelling->setObjectName(u"cmdLiveSpelling"_s);
    cmdLiveSpelling->setCheckable(true);
    popupReader->addSeparator();
    popupReader->addAction(actClose);

    connect(actUndoVREF, &QAction::triggered, this, &TFmBookView::actUndoVREFExecute);
    connect(actRemoveUserFormatting, &QAction::triggered, this, &TFmBookView::actRemoveUserFormattingExecute);
    connect(cmdAutoDetectVREFs, &QAction::triggered, this,
            [this] { cmdAutoDetectVREFsClick(QApplication::keyboardModifiers()); });
    connect(cmdLiveSpelling, &QAction::triggered, this, [this](bool on) {
        if (Ini())
            Ini()->WriteBool(u"general"_s, u"spell.live"_s, on);
        DoLiveSpelling();
    });
    connect(cmdAddToDictionary, &QAction::triggered, this, [this] {
        const auto spelling = BookViewServices()->Spelling;
        QTextCursor c = reader->textCursor();
        c.select(QTextCursor::WordUnderCursor);
        if (spelling && !c.selectedText().isEmpty()) {
            spelling->AddToUserDictionary(c.selectedText());
            if (FLiveSpell)
                FLiveSpell->rehighlight();
        }
    });
    connect(cmdIgnoreAll, &QAction::triggered, this, [this] {
        const auto spelling = BookViewServices()->Spelling;
        QTextCursor c = reader->textCursor();
        if (!c.hasSelection())
            c.select(QTextCursor::WordUnderCursor);
        if (spelling && !c.selectedText().isEmpty()) {
            spelling->IgnoreAll(c.selectedText());
            if (FLiveSpell)
                FLiveSpell->rehighlight();
        }
    });
}

// ---- Grab mode ----

void TFmBookView::SetGrabMode(bool on)
{
    if (cmdGrabMode->isChecked() != on)
        cmdGrabMode->setChecked(on);
    if (on) {
        QTextCursor c = reader->textCursor();
        c.setPosition(c.selectionStart());
        reader->setTextCursor(c);
        reader->viewport()->setCursor(Qt::OpenHandCursor);
    } else {
        reader->viewport()->setCursor(Qt::IBeamCursor);
    }
}

void TFmBookView::ReaderPressAt(QPoint pos, Qt::MouseButton button)
{
    FContextPos = ItemAt(reader, pos).pos;
    if (button != Qt::LeftButton || !cmdGrabMode->isChecked())
        return;
    FMouseDownPointV = QPoint(reader->verticalScrollBar()->value(), pos.y());
    FMouseDownPointH = QPoint(pos.x(), reader->horizontalScrollBar()->value());
    reader->viewport()->setCursor(Qt::ClosedHandCursor);
}

void TFmBookView::ReaderDragTo(QPoint pos)
{
    if (!cmdGrabMode->isChecked() || FMouseDownPointV.x() < 0)
        return;
    // The page follows the mouse: the scroll positions are pixels here.
    QScrollBar* v = reader->verticalScrollBar();
    const int vv = std::clamp(FMouseDownPointV.x() - (pos.y() - FMouseDownPointV.y()), 0, v->maximum());
    if (vv != v->value())
        v->setValue(vv);
    QScrollBar* h = reader->horizontalScrollBar();
    const int hv = std::clamp(FMouseDownPointH.y() - (pos.x() - FMouseDownPointH.x()), 0, h->maximum());
    if (hv != h->value())
        h->setValue(hv);
}

// ---- Context menu ----

void TFmBookView::PrepareReaderPopup(QPoint pos)
{
    const TItemHit hit = ItemAt(reader, pos);
    FContextPos = hit.pos;

    // The verse range of a link: from an internal verse link itself, else
    // from the item's text read as a reference.
    TBCVR range{};
    if (hit.link) {
        const QString tag = DecodeCheckpointName(hit.tag);
        if (TURLData::IsQvURL(tag))
            if (const IURLData ud = ParseQvUrl(tag, FCurModule); ud && ud->GetValid() && !ud->GetIsBookLink() &&
                                                                 ud->GetCommand().isEmpty())
                range = ud->GetBCVR();
        if (range.fBCV.isZero()) {
            int16_t from = 0, to = 0;
            if (Utils::parseVerseReference(hit.text, from, to) && from > 0)
                range = _BCVR(from, to > 0 ? to : 0);
        }
    }
    // The word (or reference) of the click, with the caret moved to it
    // unless it lies in the selection.
    PrepareFindLookup(pos, hit.pos, hit.link ? hit.tag : QString(), range);

    // Whatever changes the document waits for a reader that takes writing:
    // a read-only one is damaged, gone, or held by another view whose words
    // a store of this one would write over.
    const bool editable = !reader->isReadOnly();
    actUndoVREF->setVisible(editable && hit.link && hit.tag.contains(u"_AUTODETECT_"_s));
    actUndoVREF->setData(hit.end);

    cmdVerseLinkActions->menuAction()->setVisible(false);
    if (hit.link) {
        const auto prepare = BookViewServices()->PrepareVersePopup;
        if (!range.fBCV.isZero()) {
            QString caption = cmdVerseLinkActions->property("caption").toString();
            caption.replace(u"%s"_s, GlobalUtils::VerseTextRefFromBCV(range, 1));
            cmdVerseLinkActions->setTitle(caption);
            _BCVRExpandChapter(range);
            cmdVerseLinkActions->clear();
            if (prepare) {
                prepare({range}, cmdVerseLinkActions);
                cmdVerseLinkActions->menuAction()->setVisible(true);
                FVerseLinkPasteToEditor = true;  // verses pasted from it go after the link
            }
        }
    }

    cmdImage->menuAction()->setVisible(hit.picture);
    if (hit.picture)
        FImagePos = hit.pos;

    bool changed = reader->document()->isModified();
    if (FCurModule && !IsUserModule(FCurModule) && FCurTopicID && !changed) {
        try {
            changed = TTopicContent(*FCurModule).IsContentChanged(FCurTopicID);
        } catch (const std::exception& e) {
            debug(u"Book view: saved copy look-up failed: "_s + QString::fromUtf8(e.what()));
        }
    }
    actRemoveUserFormatting->setVisible(FCurModule && !IsUserModule(FCurModule) && changed);
    cmdAutoDetectVREFs->setVisible(editable && FCurModule && IsUserModule(FCurModule));
    cmdAutoDetectVREFs->setText(_rcw(reader->textCursor().hasSelection() ? u"rc_bookview_detectvrefsel"_s
                                                                         : u"rc_bookview_detectvrefall"_s));

    if (const auto tip = ReaderLinkServices()->TipWindow)
        tip->HideMe(0);

    for (QAction* a : popupReader->actions())
        if (a->objectName().startsWith(kSuggestionPrefix)) {
            popupReader->removeAction(a);
            a->deleteLater();
        }
    const auto spelling = BookViewServices()->Spelling;
    // Asked only of the reader's own module: the ask starts the
    // dictionaries loading.
    const bool spellable = IsUserModule(FCurModule) && spelling && spelling->Ready();
    bool misspelt = false;
    if (spellable && editable) {
        QTextCursor word = reader->textCursor();
        word.select(QTextCursor::WordUnderCursor);
        const QString w = word.selectedText();
        misspelt = !w.isEmpty() && IsMisspeltHere(*spelling, w,
                                                  InLink(word.block(), word.selectionStart(), word.selectionEnd()),
                                                  Ini());
        if (misspelt) {
            QAction* first = popupReader->actions().value(0);
            auto* sep = new QAction(popupReader);
            sep->setSeparator(true);
            sep->setObjectName(kSuggestionPrefix + u"separator_1"_s);
            popupReader->insertAction(first, sep);
            const QStringList suggestions = spelling->Suggest(w);
            for (qsizetype i = 0; i < suggestions.size(); ++i) {
                auto* a = new QAction(suggestions.at(i), popupReader);
                a->setObjectName(kSuggestionPrefix + QString::number(i));
                QFont f = a->font();
                f.setBold(true);
                a->setFont(f);
                a->setData(word.selectionStart());
                connect(a, &QAction::triggered, this, [this, a] {
                    if (reader->isReadOnly())
                        return;
                    QTextCursor c = reader->textCursor();
                    c.setPosition(a->data().toInt());
                    c.select(QTextCursor::WordUnderCursor);
                    const auto engine = BookViewServices()->Spelling;
                    if (engine && !c.selectedText().isEmpty() && engine->IsMisspelt(c.selectedText())) {
                        c.insertText(a->text());
                        reader->setTextCursor(c);
                    }
                });
                popupReader->insertAction(sep, a);
            }
            if (suggestions.isEmpty()) {
                auto* none = new QAction(u"(No Spelling Suggestions)"_s, popupReader);
                none->setObjectName(kSuggestionPrefix + u"none"_s);
                none->setEnabled(false);
                popupReader->insertAction(sep, none);
            }
        }
    }
    cmdIgnoreAll->setVisible(misspelt);
    cmdAddToDictionary->setVisible(misspelt);
    cmdLiveSpelling->setVisible(spellable && !reader->isReadOnly());
    cmdLiveSpelling->setChecked(!Ini() || Ini()->ReadBool(u"general"_s, u"spell.live"_s, true));
}

// ---- Spelling ----

bool TFmBookView::IsMisspeltAt(const QString& word, int start, int end) const
{
    const auto spelling = BookViewServices()->Spelling;
    return spelling && IsMisspeltHere(*spelling, word, InLink(reader->document()->findBlock(start), start, end), Ini());
}

bool TFmBookView::LiveSpellingOn() const
{
    return FLiveSpell && FLiveSpell->document() == reader->document();
}

void TFmBookView::DropLiveSpelling()
{
    // Deleting it takes its underlines off the document it was on, when
    // that still lives.
    delete FLiveSpell.data();
}

void TFmBookView::DoLiveSpelling()
{
    DropLiveSpelling();
    const auto spelling = BookViewServices()->Spelling;
    if (!spelling || !IsUserModule(FCurModule) || reader->isReadOnly() || !spelling->Ready())
        return;
    // The underlining goes over the whole text at once, on the window's
    // thread: a big topic would hold the reader for as long.
    if (reader->document()->characterCount() > kLiveSpellMaxChars)
        return;
    if (Ini() && !Ini()->ReadBool(u"general"_s, u"spell.live"_s, true))
        return;
    const int color = Ini() ? Ini()->ReadInteger(u"general"_s, u"spell.underline.color"_s, 255) : 255;
    FLiveSpell = new TLiveSpellHighlighter(this, spelling, ToQColor(TColor(color)), Ini());
    FLiveSpell->setDocument(reader->document());
}

// ---- Editing commands ----

void TFmBookView::actUndoVREFExecute()
{
    TRichDoc* doc = reader->Document();
    const int end = actUndoVREF->data().toInt();
    if (!doc || end <= 0 || reader->isReadOnly())
        return;
    const int v = reader->verticalScrollBar()->value();
    reader->setUpdatesEnabled(false);
    RevertHyperlinkStyle(*doc, end);
    reader->verticalScrollBar()->setValue(v);
    reader->setUpdatesEnabled(true);
}

void TFmBookView::actRemoveUserFormattingExecute()
{
    TModule* md = FCurModule;
    if (!md || !FCurTopicID)
        return;
    constexpr unsigned kAsk = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    if (ShowMessageW(_rcw(u"rc_bookview_removeuserformatting"_s), kAsk, this) == IDNO)
        return;
    const int v = reader->verticalScrollBar()->value();
    // The reader's changes go with the formatting, a copy of them on its way
    // to the store as well.
    DropBackgroundStore();
    try {
        TTopicContent content(*md);
        if (content.IsContentChanged(FCurTopicID))
            content.RestoreOriginalContent(FCurTopicID);
    } catch (const std::exception& e) {
        debug(u"Book view: the published content cannot be restored: "_s + QString::fromUtf8(e.what()));
    }
    DisplayTopic(FCurTopicID, md, true, true, true, true);
    reader->verticalScrollBar()->setValue(v);
}

void TFmBookView::cmdAutoDetectVREFsClick(Qt::KeyboardModifiers mods)
{
    if (reader->isReadOnly())
        return;
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int book = 0, chapter = 0;
    if ((mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier) && FCurModule &&
        FCurModule->GetModType() == mtCmt && FCurBCVR.fbi() != 0) {
        book = FCurBCVR.fbi();
        chapter = FCurBCVR.fci();
    }
    try {
        DetectAllVerseRefsInDocument(*reader, false, book, chapter, false);
    } catch (const std::exception& e) {
        debug(u"Book view: verse detection failed: "_s + QString::fromUtf8(e.what()));
    }
    QApplication::restoreOverrideCursor();
}
