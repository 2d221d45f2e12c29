/*
 * Turns the reader's choices into the target and text of a link, and an existing target back into
 * choices. Init fills the lists and either parses the given target or clears the fields. After
 * that a chosen verse is held in BCVR and a chosen topic in FMod and TopicID, and FixBibleURL and
 * FixModuleURL rebuild the target box from them, proposing a link text as well. FLock is a nesting
 * counter: while it is above zero, the handlers of the options, lists and check box ignore changes
 * the code makes itself, so each ++FLock needs its --FLock.
 */
#include "uFrmHyperlink.h"

#include "bsPolyglotUn.h"
#include "qvBookTopics.h"
#include "qvColorButton.h"
#include "qvDocVocabulary.h"
#include "qvFrameUtils.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvPopupForm.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRvBookUtil.h"
#include "qvSubjectIndex.h"
#include "qvTextFormats.h"
#include "qvDebug.h"
#include "qvURLs.h"
#include "qvVerseKeys.h"
#include "qvVerseSelectEdit.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The destructor resets this pointer, but only when it points to the dialog being destroyed.
TfrmHyperlink* frmHyperlink = nullptr;
// Set once cmdOKClick has warned about a module without an id. As a global it outlives the dialog,
// so the next dialog does not repeat the warning.
bool DisplayedWarnDlg = false;

// ---------------------------------------------------------------------------
// Link texts

namespace HyperlinkURL {

QString EncodeName(const QString& name)
{
    // The first "?" of a link parts the module from the topic, so one inside a name must not stay
    // as it is.
    return GlobalUtils::EncodeUrlValW_QV(name).replace(u'?', u"%3F"_s);
}

QString PopupPart(int popupMode)
{
    // Mode 1 is the default and is left out of the link; 0 gives "&popup=0" and 2 gives
    // "&popup=2".
    return popupMode == 1 ? QString() : u"&popup="_s + QString::number(popupMode);
}

QString BibleURL(const QString& bibleTitle, const TBCVR& range, int popupMode)
{
    // "*" stands for whichever Bible is the default when the link is followed, so the link is not
    // tied to one title.
    const QString bible = bibleTitle.isEmpty() ? u"*"_s : EncodeName(bibleTitle);
    return u"qv://bible."_s + bible + u"?id="_s + _BCVR2Str(range) + PopupPart(popupMode);
}

QString KindPrefix(TModType kind)
{
    switch (kind) {
    case mtBook:
        return u"bk."_s;
    case mtDct:
        return u"dct."_s;
    case mtCmt:
        return u"cmt."_s;
    case mtMedia:
        return u"map."_s;
    default:
        return QString();
    }
}

namespace {

// A bookmark name for the anchor of a link: letters, digits and "_" as they
// are, anything else ("=", "&", "#", "%", but also "-" and ":", which part
// the anchor, and blanks or dots, which end it) as "%" and the hexadecimal
// value of each UTF-8 byte. The link parser decodes it.
QString HyperlinkAnchorName(const QString& name)
{
    // For example "a-b c" becomes "a%2Db%20c", while an accented letter stays as it is because it
    // counts as a letter.
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isLetterOrNumber() || c.isMark() || c == u'_') {
            out += c;
            continue;
        }
        // A surrogate pair is one character of two code units.
        const qsizetype n = c.isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        // One character can give several bytes: the euro sign is E2 82 AC in UTF-8 and becomes
        // "%E2%82%AC". The cast to uchar below keeps bytes above 7F from being read as negative
        // numbers, and the padding makes a byte such as 0A two digits long.
        const QByteArray bytes = name.mid(i, n).toUtf8();
        for (const char b : bytes)
            out += u'%' + QString::number(uchar(b), 16).toUpper().rightJustified(2, u'0');
        // The loop's own ++i covers one code unit, so only the second half of a pair is skipped
        // here.
        i += n - 1;
    }
    return out;
}

}  // namespace

QString TopicURL(const TTopicLink& link)
{
    // A link into the module it stands in names neither kind nor id, only "[self]", and so does
    // not depend on that module's id.
    const QString prefix = link.self ? QString() : KindPrefix(link.kind);
    const QString module = link.self ? u"[self]"_s : EncodeName(link.moduleId);
    QString topic;
    // The id wins over the other two forms. Without it a commentary topic is named by its verse
    // and any other topic by its subject.
    if (link.useTopicID)
        topic = u"tid="_s + QString::number(link.topicID);
    else if (link.kind == mtCmt)
        topic = u"t="_s + _BCVR2Str(link.entry);
    else
        topic = u"t="_s + GlobalUtils::EncodeUrlValW_QV(link.subject);
    QString bookmark;
    if (!link.anchor.isEmpty()) {
        // A trailing "-" alone means "up to the next bookmark", as in "#a-", while "#a-b" names
        // the end. This is unambiguous because HyperlinkAnchorName writes a "-" within a name as
        // "%2D".
        bookmark = u'#' + HyperlinkAnchorName(link.anchor);
        if (link.anchor2 == DocVocab::NEXT_ANCHOR)
            bookmark += u'-';
        else if (!link.anchor2.isEmpty())
            bookmark += u'-' + HyperlinkAnchorName(link.anchor2);
    }
    return u"qv://"_s + prefix + module + u'?' + topic + PopupPart(link.popupMode) + bookmark;
}

QString FormatPattern(const QString& pattern, const QStringList& args)
{
    // Works through the pattern once from left to right, so a "%s" that occurs inside an argument,
    // such as a title, is not replaced in turn. With "%s: %s" and the arguments "A" and "b" the
    // result is "A: b".
    QString out;
    qsizetype next = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = pattern.indexOf(u"%s"_s, from);
        if (at < 0)
            break;
        out += QStringView(pattern).mid(from, at - from);
        // value() gives an empty string past the end of the list, so a pattern with more "%s" than
        // arguments loses the surplus ones instead of failing.
        out += args.value(next++);
        from = at + 2;
    }
    out += QStringView(pattern).mid(from);
    return out;
}

}  // namespace HyperlinkURL

// ---------------------------------------------------------------------------
// The dialog

namespace {

const QString kGeneral = u"general"_s;
// Height of the topic tree in pixels as long as the settings hold none.
constexpr int kPopupDefaultHeight = 230;

// The display reference of a range in the given book-name form; empty when
// it names no book.
QString HyperlinkRefText(const TBCVR& range, int alias)
{
    // The alias picks the form of the book name: the dialog passes 1 for the verse box and the
    // recognized reference, and 3 for the proposed link text.
    try {
        return GlobalUtils::VerseTextRefFromBCV(range, uint8_t(alias));
    } catch (const std::exception&) {
        // A range outside the books reads as nothing; the box stays empty.
        return QString();
    }
}

QString AbbrevOf(const TModule* md)
{
    return md->Abbrev().isEmpty() ? md->Title() : md->Abbrev();
}

// Books and the kinds that descend from them go to the book/map list.
bool IsBookFamily(TModType kind)
{
    // FillModules puts these kinds into cmbBk. A kind that is neither here nor mtCmt ends up in
    // the dictionary list.
    return kind == mtBook || kind == mtMedia || kind == mtVirtual || kind == mtPlan;
}

// Keeps a line edit's text from counting as the reader's while the dialog
// writes it.
void SetBoxText(QLineEdit* box, const QString& text)
{
    // Equal text is not written again, because setText moves the cursor to the end and drops the
    // undo history.
    if (box->text() != text)
        box->setText(text);
}

}  // namespace

// The lists of Bibles and modules stay empty here, since Init fills them. A null ini is allowed:
// Ini() then falls back on the global store.
TfrmHyperlink::TfrmHyperlink(QWidget* parent, TMemIniFile* ini) : QDialog(parent), FIni(ini)
{
    setObjectName(u"frmHyperlink"_s);
    setWindowTitle(u"Insert/edit hyperlink"_s);

    auto* box = new QVBoxLayout(this);
    auto* kinds = new QGridLayout;
    kinds->setColumnStretch(1, 1);
    box->addLayout(kinds);
    auto* group = new QButtonGroup(this);
    // Adds one radio button per row. With a list the button takes the first column and the list
    // the second; without one the button spans both.
    const auto option = [&](QRadioButton*& opt, const char* name, const QString& caption, QComboBox** list) {
        opt = new QRadioButton(caption, this);
        opt->setObjectName(QString::fromLatin1(name));
        group->addButton(opt);
        const int row = kinds->rowCount();
        if (list) {
            kinds->addWidget(opt, row, 0);
            *list = new QComboBox(this);
            (*list)->setMinimumContentsLength(24);
            (*list)->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            kinds->addWidget(*list, row, 1);
        } else {
            kinds->addWidget(opt, row, 0, 1, 2);
        }
        // A change of option raises toggled twice, once for the button going off and once for the
        // one going on; only the latter arranges the dialog.
        connect(opt, &QRadioButton::toggled, this, [this](bool on) {
            if (on && FLock == 0)
                optModClick();
        });
    };
    option(optModBible, "optModBible", u"a verse from th&is Bible module:"_s, &cmbBible);
    option(optModCur, "optModCur", u"a topic from the current modu&le"_s, nullptr);
    option(optModCmt, "optModCmt", u"a topic of this &commentary:"_s, &cmbCmt);
    option(optModDct, "optModDct", u"a topic of this &dictionary:"_s, &cmbDct);
    option(optModBk, "optModBk", u"a topic of this &book/map:"_s, &cmbBk);
    option(optModMan, "optModMan", u"&manually enter the target of the link (advanced mode)"_s, nullptr);
    cmbBible->setObjectName(u"cmbBible"_s);
    cmbCmt->setObjectName(u"cmbCmt"_s);
    cmbDct->setObjectName(u"cmbDct"_s);
    cmbBk->setObjectName(u"cmbBk"_s);

    auto* target = new QGridLayout;
    target->setColumnStretch(1, 1);
    box->addLayout(target);
    lblTargetRef = new QLabel(u"Target verse/&topic:"_s, this);
    lblTargetRef->setObjectName(u"lblTargetRef"_s);
    txtRef = new TVerseSelectEdit(this);
    txtRef->setObjectName(u"txtRef"_s);
    edtTopics = new TVerseSelectEdit(this);
    edtTopics->setObjectName(u"edtTopics"_s);
    auto* refs = new QHBoxLayout;
    refs->addWidget(txtRef, 1);
    refs->addWidget(edtTopics, 1);
    target->addWidget(lblTargetRef, 0, 0);
    target->addLayout(refs, 0, 1);
    lblRef = new QLabel(u"[recognized verse reference]"_s, this);
    lblRef->setObjectName(u"lblRef"_s);
    target->addWidget(lblRef, 1, 1);

    lblBkms = new QLabel(u"Boo&kmark:"_s, this);
    lblBkms->setObjectName(u"lblBkms"_s);
    cmbBkms = new QComboBox(this);
    cmbBkms->setObjectName(u"cmbBkms"_s);
    lblBkms->setBuddy(cmbBkms);
    lblBkms2 = new QLabel(u"Until (passa&ge):"_s, this);
    lblBkms2->setObjectName(u"lblBkms2"_s);
    cmbBkms2 = new QComboBox(this);
    cmbBkms2->setObjectName(u"cmbBkms2"_s);
    lblBkms2->setBuddy(cmbBkms2);
    target->addWidget(lblBkms, 2, 0);
    target->addWidget(cmbBkms, 2, 1);
    target->addWidget(lblBkms2, 3, 0);
    target->addWidget(cmbBkms2, 3, 1);

    lblPopup = new QLabel(u"Show content in &popup:"_s, this);
    lblPopup->setObjectName(u"lblPopup"_s);
    cmbPopup = new QComboBox(this);
    cmbPopup->setObjectName(u"cmbPopup"_s);
    // The index of an entry is the popup mode written into the link (0, 1 or 2), so the order of
    // these texts must not change.
    cmbPopup->addItems({u"never"_s, u"when the mouse moves over the link"_s,
                        u"when the mouse moves over the link and CTRL is pressed"_s});
    lblPopup->setBuddy(cmbPopup);
    target->addWidget(lblPopup, 4, 0);
    target->addWidget(cmbPopup, 4, 1);

    chkUseTopicID = new QCheckBox(
        u"Use t&he 'topic id' instead of the topic in the \"Target\" (always select this option for hidden topics)"_s,
        this);
    chkUseTopicID->setObjectName(u"chkUseTopicID"_s);
    chkUseTopicID->setChecked(true);
    target->addWidget(chkUseTopicID, 5, 0, 1, 2);

    auto* lblText = new QLabel(u"T&ext:"_s, this);
    lblText->setObjectName(u"lblText"_s);
    txtText = new QLineEdit(this);
    txtText->setObjectName(u"txtText"_s);
    lblText->setBuddy(txtText);
    cmdDefaultText = new QPushButton(u"<- de&fault"_s, this);
    cmdDefaultText->setObjectName(u"cmdDefaultText"_s);
    cmdDefaultText->setAutoDefault(false);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(txtText, 1);
    textRow->addWidget(cmdDefaultText);
    target->addWidget(lblText, 6, 0);
    target->addLayout(textRow, 6, 1);
    auto* lblTarget = new QLabel(u"T&arget:"_s, this);
    lblTarget->setObjectName(u"lblTarget"_s);
    txtTarget = new QLineEdit(this);
    txtTarget->setObjectName(u"txtTarget"_s);
    lblTarget->setBuddy(txtTarget);
    target->addWidget(lblTarget, 7, 0);
    target->addWidget(txtTarget, 7, 1);

    auto* colors = new QGroupBox(u" Link colors "_s, this);
    colors->setObjectName(u"grpColors"_s);
    auto* grid = new QGridLayout(colors);
    // A default of clNone is captioned as transparent, which applies to the two backgrounds. Each
    // button starts at clNone and gets a stored color, if there is one, in Init.
    const auto colorButton = [&](const char* name, const char* labelName, const QString& label, TColor def, int row,
                                 int col) {
        auto* b = new TQvColorButton(colors);
        b->setObjectName(QString::fromLatin1(name));
        b->SetCaptionDefault(def == clNone ? u"Transparent"_s : u"Default"_s);
        b->SetCaptionOther(u"Other..."_s);
        b->SetColorDefault(def);
        b->SetColor(clNone);
        auto* l = new QLabel(label, colors);
        l->setObjectName(QString::fromLatin1(labelName));
        grid->addWidget(l, row, col);
        grid->addWidget(b, row, col + 1, Qt::AlignLeft);
        return b;
    };
    clrText = colorButton("clrText", "lblClrText", u"Text:"_s, RGB(0, 0, 255), 0, 0);
    clrTextBack = colorButton("clrTextBack", "lblClrTextBack", u"Background:"_s, clNone, 0, 2);
    clrHover = colorButton("clrHover", "lblClrHover", u"Active text:"_s, RGB(128, 0, 0), 1, 0);
    clrHoverBack = colorButton("clrHoverBack", "lblClrHoverBack", u"Active background:"_s, clNone, 1, 2);
    chkUnderline = new QCheckBox(u"&Underline links"_s, colors);
    chkUnderline->setObjectName(u"chkUnderline"_s);
    chkUnderline->setChecked(true);
    cmdSetAsDefault = new QPushButton(u"&Set these options as default"_s, colors);
    cmdSetAsDefault->setObjectName(u"cmdSetAsDefault"_s);
    cmdSetAsDefault->setAutoDefault(false);
    grid->addWidget(chkUnderline, 2, 0, 1, 2);
    grid->addWidget(cmdSetAsDefault, 2, 2, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    box->addWidget(colors);
    box->addStretch(1);
    // The rows a kind hides keep their place, so the dialog has one size
    // for every kind and opens the same each time; the verse and topic
    // boxes share their row, which keeps a box's height without them.
    for (QWidget* w : {static_cast<QWidget*>(lblTargetRef), static_cast<QWidget*>(lblRef),
                       static_cast<QWidget*>(lblBkms), static_cast<QWidget*>(cmbBkms),
                       static_cast<QWidget*>(lblBkms2), static_cast<QWidget*>(cmbBkms2)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    target->setRowMinimumHeight(0, txtRef->sizeHint().height());

    auto* buttons = new QHBoxLayout;
    cmdDelete = new QPushButton(u"Delete hyperli&nk"_s, this);
    cmdDelete->setObjectName(u"cmdDelete"_s);
    cmdDelete->setAutoDefault(false);
    cmdOK = new QPushButton(u"&OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(u"Cancel"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdDelete);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);

    // The topic box's button opens the topic tree instead of a verse menu.
    QObject::disconnect(edtTopics->Button(), &QToolButton::clicked, edtTopics, nullptr);
    edtTopics->Button()->setArrowType(Qt::DownArrow);
    // Whether the click opens or closes the tree is settled when the button goes down. A tree that
    // is already closing counts as closed.
    connect(edtTopics->Button(), &QToolButton::pressed, this,
            [this] { FTopicPopupVisible = popupTopics->isVisible() && !popupTopics->IsClosing(); });
    connect(edtTopics->Button(), &QToolButton::clicked, this, [this] {
        if (FTopicPopupVisible)
            popupTopics->ClosePopup();
        else
            popupTopicsPopup();
    });
    // The tree takes the keys while it is open: Up and Down move in it,
    // Enter chooses, Esc closes it.
    popupTopics = new TPopupForm(this, true);
    popupTopics->setObjectName(u"popupTopics"_s);
    // The tree is closed explicitly instead: by its button, by a choice, Enter or Esc in
    // eventFilter, by typing in the topic box, and by done.
    popupTopics->CloseOnLostFocus = false;
    auto* pbox = new QVBoxLayout(popupTopics);
    pbox->setContentsMargins(1, 1, 1, 1);
    FFrmBookTopics = new TfmBookTopics(popupTopics);
    FFrmBookTopics->setObjectName(u"FFrmBookTopics"_s);
    FFrmBookTopics->ShowPopups = 0;
    pbox->addWidget(FFrmBookTopics);
    popupTopics->OnClose = [this](TPopupForm*) { popupTopicsClose(); };
    // A node is chosen by a click on its label or by Enter; moving through
    // the tree with the keys only moves.
    FFrmBookTopics->vt->viewport()->installEventFilter(this);
    FFrmBookTopics->vt->installEventFilter(this);
    edtTopics->installEventFilter(this);  // Alt+Down and F4 open the tree

    txtRef->OnPopulate = [this](TVerseSelectEdit*, const QString& text, TRefPickLines& items) {
        txtRefPopulate(text, items);
    };
    txtRef->OnSelectedItem = [this](TVerseSelectEdit*, const TRefPickLines& items, int index) {
        txtRefSelectedItem(items, index);
    };
    // A verse picked from the menu does not pass through txtRefSelectedItem, so the same steps are
    // done here: chapter 0 is raised to 1, the range is stored and shown, and the link is rebuilt.
    // The end of the range stays zero, which makes it a single place.
    txtRef->SetOnVerseClick([this](TBibleMenu*, int b, int c, int v) {
        TBCVR range{};
        range.fBCV = _BCV(uint8_t(b), uint8_t(std::max(c, 1)), uint8_t(v));
        BCVR = range;
        txtRef->SetTextEx(HyperlinkRefText(range, 1));
        lblRef->setText(_rcw(u"rc_hyper_recognized"_s).replace(u"%s"_s, HyperlinkRefText(range, 1)));
        FixBibleURL(range);
    });
    edtTopics->OnPopulate = [this](TVerseSelectEdit*, const QString& text, TRefPickLines& items) {
        edtTopicsPopulate(text, items);
    };
    edtTopics->OnSelectedItem = [this](TVerseSelectEdit*, const TRefPickLines& items, int index) {
        edtTopicsSelectedItem(items, index);
    };
    for (QLineEdit* e : {static_cast<QLineEdit*>(txtRef), static_cast<QLineEdit*>(edtTopics), txtTarget})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    // Another Bible keeps the chosen verse and only changes the name in the link; without a verse
    // there is nothing to rebuild.
    connect(cmbBible, &QComboBox::currentIndexChanged, this, [this] {
        if (FLock == 0 && BCVR.fBCV.isZero() == false)
            FixBibleURL(BCVR);
    });
    for (QComboBox* list : {cmbCmt, cmbDct, cmbBk})
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            if (FLock == 0)
                cmbModuleChange();
        });
    connect(cmbBkms, &QComboBox::currentIndexChanged, this, [this] {
        if (FLock == 0)
            cmbBkmsChange();
    });
    // Shared by the second bookmark list and the topic id box: both change only the form of the
    // link, not the topic, so building the target again is enough.
    const auto rebuild = [this] {
        if (FLock == 0)
            FixModuleURL(TopicID);
    };
    connect(cmbBkms2, &QComboBox::currentIndexChanged, this, rebuild);
    connect(chkUseTopicID, &QCheckBox::toggled, this, rebuild);
    connect(cmbPopup, &QComboBox::currentIndexChanged, this, [this] {
        if (FLock != 0)
            return;
        if (optModBible->isChecked() && !BCVR.fBCV.isZero())
            FixBibleURL(BCVR);
        else
            FixModuleURL(TopicID);
    });
    // textEdited is raised by typing and not by setText, so texts proposed by the dialog do not
    // count as the reader's.
    connect(txtText, &QLineEdit::textEdited, this, [this] { FUserEnteredText = true; });
    connect(cmdDefaultText, &QPushButton::clicked, this, &TfrmHyperlink::cmdDefaultTextClick);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmHyperlink::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdDelete, &QPushButton::clicked, this, &TfrmHyperlink::cmdDeleteClick);
    connect(cmdSetAsDefault, &QPushButton::clicked, this, &TfrmHyperlink::cmdSetAsDefaultClick);

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    // Read back after the translation, because these are the captions in the reader's language.
    // Init appends the module's abbreviation to the first, and the second returns whenever the
    // recognized verse is cleared.
    FOptModCurCaption = optModCur->text();
    FLblRefCaption = lblRef->text();

    // Locked so that the toggled handler does not arrange the dialog as well; the call below does
    // it once.
    ++FLock;
    optModBible->setChecked(true);
    --FLock;
    optModClick();
}

TfrmHyperlink::~TfrmHyperlink()
{
    if (frmHyperlink == this)
        frmHyperlink = nullptr;
}

TMemIniFile* TfrmHyperlink::Ini() const
{
    // A store given to the constructor goes before the global one. The result can still be null,
    // which the callers test for.
    return FIni ? FIni : iniFile.get();
}

QRadioButton* TfrmHyperlink::CheckedOption() const
{
    for (QRadioButton* o : {optModBible, optModCur, optModCmt, optModDct, optModBk, optModMan})
        if (o->isChecked())
            return o;
    // No option at all is possible: ParseBack unchecks them for links to kinds that have none.
    return nullptr;
}

bool TfrmHyperlink::TopicKind() const
{
    return optModCur->isChecked() || optModCmt->isChecked() || optModDct->isChecked() || optModBk->isChecked();
}

void TfrmHyperlink::SetTextReadOnlyLook(QLineEdit* box, bool readOnly)
{
    box->setReadOnly(readOnly);
    QPalette pal = box->palette();
    // The colors are taken from the application's palette and not from the box, so switching back
    // and forth returns to the normal look.
    pal.setColor(QPalette::Base, readOnly ? QApplication::palette().color(QPalette::Inactive, QPalette::Window)
                                          : QApplication::palette().color(QPalette::Base));
    box->setPalette(pal);
}

void TfrmHyperlink::UpdateOK()
{
    // An empty target cannot be confirmed with OK. cmdDeleteClick accepts with an empty target on
    // purpose and does not go through this button.
    cmdOK->setEnabled(!txtTarget->text().isEmpty());
}

void TfrmHyperlink::ClearBookmarks()
{
    // clear() changes the current index. Unlocked, that would refill the second list and rebuild
    // the link from half-cleared bookmarks.
    ++FLock;
    cmbBkms->clear();
    cmbBkms2->clear();
    --FLock;
    for (QWidget* w : {static_cast<QWidget*>(cmbBkms), static_cast<QWidget*>(lblBkms),
                       static_cast<QWidget*>(cmbBkms2), static_cast<QWidget*>(lblBkms2)})
        w->setEnabled(false);
}

void TfrmHyperlink::ClearTopicChoice()
{
    edtTopics->SetTextEx(QString());
    ClearBookmarks();
    // Zero stands for "no topic": FixModuleURL and PopulateBookmarks return at once for it.
    TopicID = 0;
}

// ---- Lists ----

TVolume* TfrmHyperlink::ChosenBible() const
{
    // The default Bible's item offers every book: the link shows in
    // whichever Bible is the default when it is followed, so the books of
    // today's default (an Old Testament alone, say) do not bound it.
    const QString title = cmbBible->currentData().toString();
    if (title.isEmpty())
        return nullptr;
    // A ListBibles function, when set, replaces the volume manager; with neither of them the list
    // is empty.
    const QList<TVolume*> bibles = ListBibles ? ListBibles() : (g_volMgr ? g_volMgr->volumes() : QList<TVolume*>());
    for (TVolume* v : bibles)
        if (v->Title == title)
            return v;
    return nullptr;
}

void TfrmHyperlink::FillBibles()
{
    ++FLock;
    const QString shown = cmbBible->currentData().toString();
    // The default Bible's item carries an empty title, and so does a list with no current item.
    // This flag tells the two apart.
    const bool hadItem = cmbBible->currentIndex() >= 0;
    cmbBible->clear();
    cmbBible->addItem(_rcw(u"rc_hyper_defbible"_s), QString());
    const QList<TVolume*> bibles = ListBibles ? ListBibles() : (g_volMgr ? g_volMgr->volumes() : QList<TVolume*>());
    for (TVolume* v : bibles)
        cmbBible->addItem(v->Description + u" ("_s + v->Title + u')', v->Title);
    // The Bible shown before is chosen again by its title. If it is gone, findData gives -1 and
    // the line below falls back on item 0, the default Bible.
    const int at = hadItem ? cmbBible->findData(shown) : 0;
    cmbBible->setCurrentIndex(std::max(at, 0));
    Utils::CalcDropDownWidth(cmbBible);
    --FLock;
}

void TfrmHyperlink::FillModules()
{
    ++FLock;
    // The pointers are kept because ModuleOf later looks a list's id up in this same set.
    FModules = ListModules ? ListModules() : (gModules ? gModules->Modules() : TModules());
    for (QComboBox* list : {cmbCmt, cmbBk, cmbDct}) {
        const QString shown = list->currentData().toString();
        list->clear();
        for (int i = 0; i < FModules.size(); ++i) {
            TModule* md = FModules[i];
            const TModType kind = md->GetModType();
            // Each module belongs to exactly one of the three lists, and every pass adds only
            // those at home in the list being filled.
            QComboBox* home = kind == mtCmt ? cmbCmt : IsBookFamily(kind) ? cmbBk : cmbDct;
            if (home == list)
                list->addItem(md->GetFriendlyTitle(), md->ModuleID());
        }
        // Keeps the module shown before, if it is still there. Otherwise max(-1, 0) picks the
        // first entry, and in an empty list max(-1, -1) leaves none chosen.
        list->setCurrentIndex(std::max(list->findData(shown), list->count() > 0 ? 0 : -1));
        Utils::CalcDropDownWidth(list);
    }
    --FLock;
}

TModule* TfrmHyperlink::ModuleOf(const QComboBox* list) const
{
    const QString id = list->currentData().toString();
    if (list->currentIndex() < 0)
        return nullptr;
    for (TModule* md : FModules)
        if (md->ModuleID() == id)
            return md;
    return nullptr;
}

void TfrmHyperlink::SelectModule(QComboBox* list, TModule* md)
{
    ++FLock;
    // A module that is not listed leaves the choice as it was. The lock matters: cmbModuleChange
    // would otherwise clear the target and topic that ParseBack is just setting.
    const int at = list->findData(md->ModuleID());
    if (at >= 0)
        list->setCurrentIndex(at);
    --FLock;
}

bool TfrmHyperlink::ModuleListed(TModule* md) const
{
    const TModules all = ListModules ? ListModules() : (gModules ? gModules->Modules() : TModules());
    // Compares pointers only and never looks into md, so it can be asked about a module that may
    // already be deleted.
    return md && all.contains(md);
}

// ---- Init ----

void TfrmHyperlink::Init(const QString& target, TModule* curMod, int curTopicID)
{
    ++FLock;
    // A module kept from an earlier showing may have been deleted since.
    if (FMod && !ModuleListed(FMod)) {
        // The id goes with the pointer: otherwise GetMod would ask for the topics of a module that
        // is gone to be unloaded.
        FMod = nullptr;
        FModID.clear();
    }
    FCurMod = curMod;
    FCurTopicID = curTopicID;
    // Always built from the bare caption, so that abbreviations do not pile up over several
    // showings.
    optModCur->setText(curMod ? FOptModCurCaption + u" ("_s + AbbrevOf(curMod) + u')' : FOptModCurCaption);
    optModCur->setEnabled(curMod != nullptr);
    // The option for the current module cannot stay chosen without one, so the choice moves to the
    // Bible.
    if (!curMod && optModCur->isChecked())
        optModBible->setChecked(true);
    if (FirstTime) {
        optModBible->setChecked(true);
        // With no current item FillBibles starts on the default Bible.
        cmbBible->setCurrentIndex(-1);
    }
    FillBibles();
    FillModules();
    --FLock;

    if (!target.isEmpty()) {
        ParseBack(target);
    } else {
        // A new link starts without verse, topic or target, with the popup on mouse move. The
        // option and the modules chosen at the last showing stay.
        ++FLock;
        txtRef->SetTextEx(QString());
        lblRef->setText(FLblRefCaption);
        edtTopics->SetTextEx(QString());
        cmbPopup->setCurrentIndex(1);
        TopicID = 0;
        txtTarget->clear();
        BCVR = BCVR0;
        --FLock;
        ClearBookmarks();
    }
    // Text already in the box counts as the reader's, so ProposeText will not replace it; an empty
    // box may be filled.
    FUserEnteredText = !txtText->text().isEmpty();
    GetMod();
    // Only a new link on the current module's option is given a topic
    // unasked; an existing link, even one that does not parse, keeps its
    // target, and another kind's list proposes nothing on its own.
    ArrangeKind(target.isEmpty() && optModCur->isChecked());
    QWidget* had = focusWidget();
    // isVisibleTo answers for the time the dialog is shown. Before that, isVisible would be false
    // for every widget in it, and the focus would always be moved.
    if (!had || !had->isVisibleTo(this) || !had->isEnabled()) {
        QWidget* focus = CheckedOption();
        (focus ? focus : static_cast<QWidget*>(cmdCancel))->setFocus();
    }
    TMemIniFile* ini = Ini();
    if (ini) {
        const std::pair<TQvColorButton*, const char*> keys[] = {{clrText, "bookview.link.color"},
                                                                 {clrTextBack, "bookview.link.backcolor"},
                                                                 {clrHover, "bookview.link.hovercolor"},
                                                                 {clrHoverBack, "bookview.link.hoverbackcolor"}};
        // A key missing from the store leaves its button as it is, since the store may hold only
        // some of the colors.
        for (const auto& [button, key] : keys)
            if (ini->ValueExists(kGeneral, QString::fromLatin1(key)))
                button->SetColor(ini->ReadInteger(kGeneral, QString::fromLatin1(key), button->Color()));
        if (ini->ValueExists(kGeneral, u"bookview.link.underline"_s))
            chkUnderline->setChecked(ini->ReadBool(kGeneral, u"bookview.link.underline"_s, chkUnderline->isChecked()));
    }
    FirstTime = false;
    UpdateOK();
}

void TfrmHyperlink::ParseBack(const QString& target)
{
    if (!target.contains(u"qv://"_s, Qt::CaseInsensitive)) {
        // A web or mail address: the reader edits it by hand.
        ++FLock;
        optModMan->setChecked(true);
        --FLock;
        return;
    }
    const IURLData link = ParseQvUrl(target, FCurMod);
    if (!link->GetValid())
        return;  // left for the reader to mend in the target box
    ++FLock;
    // Set under the lock, as everything here: the handlers would rebuild the target box from
    // half-parsed choices.
    cmbPopup->setCurrentIndex(int(link->GetPopupValue()));
    if (link->GetIsTextLink()) {
        optModMan->setChecked(true);
    } else if (link->GetIsBookLink() && link->GetTopicID() != 0 && link->GetModule()) {
        TModule* md = link->GetModule();
        TopicID = link->GetTopicID();
        const QString subject = md->GetTopicSubject(TopicID);
        // Commentary subjects are trimmed wherever they go into the topic box; those of other
        // kinds are shown unchanged.
        edtTopics->SetTextEx(md->GetModType() == mtCmt ? subject.trimmed() : subject);
        --FLock;
        PopulateBookmarks(md, TopicID);
        ++FLock;
        // The first bookmark has to be set before the second list is filled, because that list
        // offers only the bookmarks that follow it.
        cmbBkms->setCurrentIndex(GetBookmarkIndex(cmbBkms, link->GetAnchor()));
        RefillBkms2();
        // Entry 1 of the second list is "up to the next bookmark". An empty or unknown end gives
        // index 0, no passage.
        if (link->GetAnchor2() == DocVocab::NEXT_ANCHOR)
            cmbBkms2->setCurrentIndex(cmbBkms2->count() > 1 ? 1 : 0);
        else
            cmbBkms2->setCurrentIndex(GetBookmarkIndex(cmbBkms2, link->GetAnchor2()));
        const TModType kind = md->GetModType();
        // Tested before the kinds: a link into the current module chooses that option whether the
        // module is a dictionary, a commentary or a book.
        if (link->GetIsSelf()) {
            optModCur->setChecked(true);
        } else if (kind == mtDct) {
            optModDct->setChecked(true);
            SelectModule(cmbDct, md);
        } else if (kind == mtCmt) {
            optModCmt->setChecked(true);
            SelectModule(cmbCmt, md);
        } else if (kind == mtBook || kind == mtMedia) {
            optModBk->setChecked(true);
            SelectModule(cmbBk, md);
        } else if (QRadioButton* o = CheckedOption()) {
            // Links to other kinds choose no option.
            QButtonGroup* g = o->group();
            // An exclusive group does not let its checked button be unchecked, so the rule is
            // lifted for this one step.
            g->setExclusive(false);
            o->setChecked(false);
            g->setExclusive(true);
        }
        // The box follows the form the link already has, so a later change of, say, the popup does
        // not silently turn a subject into an id or the reverse.
        chkUseTopicID->setChecked(target.contains(u"tid="_s, Qt::CaseInsensitive));
    } else {
        optModBible->setChecked(true);
        // Without a volume manager (or for a Bible not loaded) the title
        // the link names is looked for among the listed ones.
        const int at =
            cmbBible->findData(link->GetVolume() ? link->GetVolume()->Title : link->GetModuleTestID());
        // A Bible that is not listed falls back on the default one in the list; the target box
        // still holds the link as it was.
        cmbBible->setCurrentIndex(std::max(at, 0));
        BCVR = link->GetBCVR();
        const QString ref = HyperlinkRefText(BCVR, 1);
        txtRef->SetTextEx(ref);
        lblRef->setText(_rcw(u"rc_hyper_recognized"_s).replace(u"%s"_s, ref));
    }
    --FLock;
}

// ---- Choosing a kind ----

void TfrmHyperlink::optModClick()
{
    ArrangeKind(true);
}

// Brings the widgets in line with the checked option. proposeTopic allows it to fill in the topic
// the reader has open when the topic box is empty.
void TfrmHyperlink::ArrangeKind(bool proposeTopic)
{
    const bool bible = optModBible->isChecked();
    const bool topic = TopicKind();
    const bool manual = optModMan->isChecked();
    cmbBible->setEnabled(bible);
    cmbCmt->setEnabled(optModCmt->isChecked());
    cmbDct->setEnabled(optModDct->isChecked());
    cmbBk->setEnabled(optModBk->isChecked());
    lblTargetRef->setVisible(bible || topic);
    txtRef->setVisible(bible);
    lblRef->setVisible(bible);
    edtTopics->setVisible(topic);
    for (QWidget* w : {static_cast<QWidget*>(lblBkms), static_cast<QWidget*>(cmbBkms),
                       static_cast<QWidget*>(lblBkms2), static_cast<QWidget*>(cmbBkms2)})
        w->setVisible(topic);
    // Applies to a dialog already on screen, where the reader has changed the kind and the old
    // choice no longer fits. When Init calls this before the dialog shows, the parsed target
    // survives. Manual entry keeps the target as a starting point.
    if (isVisible() && !manual && FLock == 0) {
        ++FLock;
        txtRef->SetTextEx(QString());
        lblRef->setText(FLblRefCaption);
        BCVR = BCVR0;
        txtTarget->clear();
        --FLock;
        ClearTopicChoice();
    }
    chkUseTopicID->setEnabled(topic);
    SetTextReadOnlyLook(txtTarget, !manual);
    // Comes after the clearing and before the proposal, which needs FMod with its topics loaded.
    GetMod();
    UpdateOK();
    // The clearing above has emptied the topic box, so a proposal can also follow a change of
    // option. The id is checked against the chosen module, which need not be the current one.
    if (proposeTopic && topic && edtTopics->text().isEmpty() && FMod && FCurTopicID != 0 && FLock == 0 &&
        FMod->TopicIdExists(FCurTopicID)) {
        ++FLock;
        TopicID = FCurTopicID;
        const QString subject = FMod->GetTopicSubject(TopicID);
        edtTopics->SetTextEx(FMod->GetModType() == mtCmt ? subject.trimmed() : subject);
        --FLock;
        PopulateBookmarks(FMod, TopicID);
        FixModuleURL(TopicID);
    }
    // The label's shortcut must lead to the box that is visible in the shared row.
    lblTargetRef->setBuddy(bible ? static_cast<QWidget*>(txtRef) : static_cast<QWidget*>(edtTopics));
}

// Does more than return the module of the checked option. On a change it hands the old module's id
// to OnUnloadModuleTopics, detaches the tree and updates FMod and FModID; then it loads the topics
// if they are not loaded. The result is null for the Bible and manual options and for an empty
// list.
TModule* TfrmHyperlink::GetMod()
{
    TModule* md = nullptr;
    if (optModCur->isChecked())
        md = FCurMod;
    else if (optModCmt->isChecked())
        md = ModuleOf(cmbCmt);
    else if (optModDct->isChecked())
        md = ModuleOf(cmbDct);
    else if (optModBk->isChecked())
        md = ModuleOf(cmbBk);
    if (md != FMod) {
        // Needs the old id, so it runs before FMod and FModID are overwritten below.
        if (!FModID.isEmpty() && OnUnloadModuleTopics)
            OnUnloadModuleTopics(FModID);
        // The tree must not keep reading topics that are unloaded now.
        if (FFrmBookTopics->Module() && FFrmBookTopics->Module() != md)
            FFrmBookTopics->SetModule(nullptr);
        FMod = md;
        FModID = md ? md->ModuleID() : QString();
    }
    // Loaded on every use, not only on a change: an unload handed over
    // before (the reader went to another module and back) runs later, from
    // the queue, and may have taken the topics since.
    if (md && !md->GetTopicLoaded()) {
        // The arrangement of the topics is kept per module, in a section named after its id; 0
        // applies when nothing is stored.
        const int style = Ini() ? Ini()->ReadInteger(u"module:"_s + md->ModuleID(), u"alpha"_s, 0) : 0;
        try {
            md->LoadTopics(true, TAlphaTreeStyle(style));
        } catch (const std::exception& e) {
            debug(u"Hyperlink dialog: topics of \"%1\" in style %2 failed: %3"_s.arg(md->ModuleID()).arg(style).arg(
                QString::fromUtf8(e.what())));
            // When loading in the stored style fails, the topics are tried once more with atsNone.
            // If that fails too, the module is still returned, only without topics.
            try {
                md->LoadTopics(true, atsNone);
            } catch (const std::exception& e2) {
                // No topics to offer: the boxes stay empty and OK stays off.
                debug(u"Hyperlink dialog: no topics of \"%1\": %2"_s.arg(md->ModuleID(), QString::fromUtf8(e2.what())));
            }
        }
    }
    return FMod;
}

void TfrmHyperlink::cmbModuleChange()
{
    // A topic id means something only within its own module, so the old topic, bookmarks and
    // target are dropped once the new module is in place.
    GetMod();
    ++FLock;
    txtTarget->clear();
    --FLock;
    ClearTopicChoice();
    UpdateOK();
}

// ---- Verses ----

void TfrmHyperlink::txtRefPopulate(const QString& text, TRefPickLines& items)
{
    items.clear();
    TBCVR range{};
    int vs = 0, ch = 0;
    // Only the candidate lines are wanted while the reader types; range, chapter and verse are
    // thrown away, and the chosen line is read again in txtRefSelectedItem.
    VolumeRefs::ParseVerseStringRangeW_BookNames(text, ChosenBible(), range, false, vs, ch, items);
}

void TfrmHyperlink::txtRefSelectedItem(const TRefPickLines& items, int index)
{
    TBCVR range{};
    // A line that yields no reference changes nothing: the earlier verse and target stay.
    if (!VolumeRefs::ParseVerseStringRangeW_BookNames_GET(items, index, range, false, ChosenBible()))
        return;
    // A range that ends where it begins is a single verse, so its end is emptied and the link does
    // not name the place twice.
    if (range.tBCV == range.fBCV)
        range.tBCV = TBCV();
    // A reference without a chapter goes to chapter 1 of its book, the verse being kept.
    if (range.fBCV.ci() == 0)
        range.fBCV = _BCV(range.fBCV.bi(), 1, range.fBCV.vi());
    BCVR = range;
    lblRef->setText(_rcw(u"rc_hyper_recognized"_s).replace(u"%s"_s, HyperlinkRefText(range, 1)));
    FixBibleURL(range);
}

void TfrmHyperlink::ProposeText(const QString& text)
{
    if (txtText->isReadOnly())
        return;
    // A proposal replaces an empty text or an earlier proposal. What the reader typed stays until
    // it is emptied or the default button resets FUserEnteredText.
    if (txtText->text().isEmpty() || !FUserEnteredText)
        SetBoxText(txtText, text);
}

void TfrmHyperlink::FixBibleURL(const TBCVR& range)
{
    if (cmbBible->currentIndex() < 0)
        return;
    if (cmbPopup->currentIndex() < 0) {
        // A missing popup choice becomes mode 1. The lock keeps the list's handler from calling
        // this method again in the middle of its work.
        ++FLock;
        cmbPopup->setCurrentIndex(1);
        --FLock;
    }
    txtTarget->setText(HyperlinkURL::BibleURL(cmbBible->currentData().toString(), range, cmbPopup->currentIndex()));
    ProposeText(HyperlinkRefText(range, 3));
    UpdateOK();
}

// ---- Topics ----

void TfrmHyperlink::edtTopicsPopulate(const QString& text, TRefPickLines& items)
{
    items.clear();
    TModule* md = GetMod();
    if (!md || text.isEmpty())
        return;
    // Typing replaces the tree by the list of candidates, so the two are not open together.
    popupTopics->ClosePopup();
    QList<TTopicMatch> found;
    if (md->GetModType() == mtCmt) {
        int vs = 0, ch = 0;
        QList<int> refs;
        // In a commentary the text is read as a verse reference. It can fit several books; each of
        // them is searched with the same chapter and verse, and all matches go into one list.
        VolumeRefs::ParseVerseStringW(text, ChosenBible(), vs, ch, refs);
        auto* cmt = static_cast<TCommentary*>(md);
        for (int vi : std::as_const(refs))
            cmt->FilterTopics(found, _BCV(_BCV(vi).bi(), uint8_t(ch), uint8_t(vs)));
    } else {
        LoadTopics_Match(*md, text, found);
    }
    // The topic's id travels with its line, and edtTopicsSelectedItem takes it from there, so
    // topics with equal subjects stay distinct.
    for (const TTopicMatch& m : std::as_const(found))
        items.append({md->GetModType() == mtCmt ? m.subject.trimmed() : m.subject, m.id});
}

void TfrmHyperlink::edtTopicsSelectedItem(const TRefPickLines& items, int index)
{
    if (index < 0 || index >= items.size())
        return;
    const int tid = items.at(index).object;
    // A line without a topic id withdraws the choice instead of making one.
    if (tid == 0) {
        ClearTopicChoice();
        return;
    }
    TopicID = tid;
    PopulateBookmarks(FMod, tid);
    FixModuleURL(tid);
}

void TfrmHyperlink::TopicTreeChosen(int tid)
{
    if (!FMod || tid == 0)
        return;
    const QString subject = FMod->GetTopicSubject(tid);
    edtTopics->SetTextEx(FMod->GetModType() == mtCmt ? subject.trimmed() : subject);
    edtTopics->setFocus();
    edtTopics->SelectAllText();
    TopicID = tid;
    // Has to come before FixModuleURL, which reads the bookmark lists; otherwise the link would
    // carry a bookmark of the previous topic.
    PopulateBookmarks(FMod, tid);
    FixModuleURL(tid);
}

void TfrmHyperlink::popupTopicsPopup()
{
    TModule* md = GetMod();
    edtTopics->ClosePopup();
    TMemIniFile* ini = Ini();
    int w = edtTopics->width();
    int h = kPopupDefaultHeight;
    if (ini) {
        w = ini->ReadInteger(kGeneral, u"hyperlink.popup.width"_s, w);
        h = ini->ReadInteger(kGeneral, u"hyperlink.popup.height"_s, h);
    }
    // The tree is never narrower than the topic box nor lower than 60 pixels: a stored width of
    // 200 under a box of 320 gives 320.
    w = std::max(w, edtTopics->width());
    h = std::max(h, 60);
    // Set afresh: the module's topics may have been unloaded and loaded
    // again since the tree last read them.
    FFrmBookTopics->SetModule(md);
    if (md && TopicID != 0)
        FFrmBookTopics->SetTopicID(TopicID);
    const QPoint at = edtTopics->mapToGlobal(QPoint(0, edtTopics->height()));
    popupTopics->Popup(this, at.x(), at.y(), w, h);
    // The keys go to the tree from here on, where eventFilter handles Enter and Esc.
    FFrmBookTopics->vt->setFocus(Qt::PopupFocusReason);
}

void TfrmHyperlink::popupTopicsClose()
{
    if (TMemIniFile* ini = Ini()) {
        // The size the reader has given the tree is stored at every closing and read again by
        // popupTopicsPopup.
        ini->WriteInteger(kGeneral, u"hyperlink.popup.width"_s, popupTopics->width());
        ini->WriteInteger(kGeneral, u"hyperlink.popup.height"_s, popupTopics->height());
    }
}

void TfrmHyperlink::PopulateBookmarks(TModule* md, int tid)
{
    // Without a module or topic the lists are left untouched; clearing them is the work of
    // ClearTopicChoice.
    if (!md || tid == 0)
        return;
    QList<TRvBookmark> marks;
    try {
        // A document stands in for the hidden editor: only its
        // checkpoints are read.
        TRichDoc doc(RvBookUtil::NewBookStyleSheet());
        TRenderTopicOptions options;
        options.Normalize = true;
        if (RvBookUtil::RenderTopic(doc, doc.root(), tid, md, options))
            marks = RVEnumerateAllBookmarks(doc.root());
    } catch (const std::exception& e) {
        // A topic that cannot be drawn offers no bookmarks; the link itself
        // can still be made.
        debug(u"Hyperlink dialog: bookmarks of topic %1 not read: %2"_s.arg(tid).arg(QString::fromUtf8(e.what())));
    }
    ClearBookmarks();
    ++FLock;
    cmbBkms->addItem(_rcw(u"rc_hyper_bookmarks_none"_s), -1);
    // The entry shows "name - subject", and its data holds the length of the name. The separator
    // cannot be searched for, as a name may contain it: "a - b" with subject "c" shows as "a - b -
    // c" and has the length 5. The first entry's -1 marks it as no bookmark.
    for (const TRvBookmark& m : std::as_const(marks))
        cmbBkms->addItem(m.name + u" - "_s + m.subject, int(m.name.size()));
    cmbBkms->setCurrentIndex(0);
    --FLock;
    // With nothing but the "none" entry there is no choice to make. The second list stays disabled
    // until RefillBkms2 fills it.
    cmbBkms->setEnabled(cmbBkms->count() > 1);
    lblBkms->setEnabled(cmbBkms->isEnabled());
}

int TfrmHyperlink::GetBookmarkIndex(const QComboBox* list, const QString& anchor)
{
    // Entry 0 is "none" and also the answer for an anchor that is empty or not found.
    for (int i = 1; i < list->count(); ++i) {
        const int len = list->itemData(i).toInt();
        // The test for a negative length skips the "next" entry of the second list: left(-1) would
        // return its whole text.
        if (len >= 0 && list->itemText(i).left(len) == anchor)
            return i;
    }
    return 0;
}

void TfrmHyperlink::cmbBkmsChange()
{
    // The second list depends on the first and FixModuleURL reads both, so it is refilled before
    // the link is built.
    RefillBkms2();
    FixModuleURL(TopicID);
}

void TfrmHyperlink::RefillBkms2()
{
    ++FLock;
    cmbBkms2->clear();
    cmbBkms2->addItem(_rcw(u"rc_hyper_bookmarks_none"_s), -1);
    cmbBkms2->addItem(_rcw(u"rc_hyper_bookmarks_next"_s), -1);
    // A passage can end only after its start. With entry 2 of 5 chosen, entries 3 and 4 are
    // offered; with "none" chosen all bookmarks are, but FixModuleURL ignores the end as long as
    // there is no start.
    for (int i = std::max(cmbBkms->currentIndex(), 0) + 1; i < cmbBkms->count(); ++i)
        cmbBkms2->addItem(cmbBkms->itemText(i), cmbBkms->itemData(i));
    // A newly chosen start means by default the passage up to the next bookmark.
    cmbBkms2->setCurrentIndex(1);
    --FLock;
    cmbBkms2->setEnabled(cmbBkms2->count() > 1);
    lblBkms2->setEnabled(cmbBkms2->isEnabled());
}

void TfrmHyperlink::FixModuleURL(int tid)
{
    // With the Bible option the work is done here: TopicKind is false then, so the test below ends
    // the method.
    if (optModBible->isChecked() && !BCVR.fBCV.isZero())
        FixBibleURL(BCVR);
    TModule* md = FMod;
    if (!md || tid == 0 || !TopicKind())
        return;
    HyperlinkURL::TTopicLink link;
    link.kind = md->GetModType();
    link.moduleId = md->ModuleID();
    // The current module can also be picked from one of the lists; the link is written as "[self]"
    // in that case too.
    link.self = optModCur->isChecked() || md == FCurMod;
    link.useTopicID = chkUseTopicID->isChecked();
    link.topicID = tid;
    link.popupMode = std::max(cmbPopup->currentIndex(), 0);
    // Only the part TopicURL can use for this kind is looked up: the verse for a commentary, the
    // subject for the rest. The id is set in both cases.
    if (link.kind == mtCmt)
        link.entry = TVerseKeys(*md).GetBCV(tid);
    else
        link.subject = md->GetTopicSubject(tid);
    if (cmbBkms->currentIndex() > 0) {
        // The entry's data is the length of the bookmark's name, so this cuts off the subject
        // shown behind it.
        link.anchor = cmbBkms->currentText().left(cmbBkms->currentData().toInt());
        if (cmbBkms2->currentIndex() == 1)
            link.anchor2 = DocVocab::NEXT_ANCHOR.toString();
        else if (cmbBkms2->currentIndex() > 1)
            link.anchor2 = cmbBkms2->currentText().left(cmbBkms2->currentData().toInt());
    }
    txtTarget->setText(HyperlinkURL::TopicURL(link));
    TMemIniFile* ini = Ini();
    if (link.kind == mtCmt) {
        const QString pattern = ini ? ini->ReadString(kGeneral, u"hyperlink.cmt.def"_s, u"%s: %s"_s) : u"%s: %s"_s;
        // The first "%s" takes the module's abbreviation and the second the verse, so "%s: %s"
        // with "Abc" and "John 3:16" gives "Abc: John 3:16".
        ProposeText(HyperlinkURL::FormatPattern(pattern, {AbbrevOf(md), HyperlinkRefText(link.entry, 3)}));
    } else {
        const QString pattern = ini ? ini->ReadString(kGeneral, u"hyperlink.dct.def"_s, u"%s: %s"_s) : u"%s: %s"_s;
        ProposeText(HyperlinkURL::FormatPattern(pattern, {AbbrevOf(md), link.subject}));
    }
    UpdateOK();
}

// ---- Buttons ----

void TfrmHyperlink::cmdDefaultTextClick()
{
    // With the box empty and the flag reset, ProposeText writes again when the link is rebuilt
    // below. Without a verse or topic the box stays empty.
    txtText->clear();
    FUserEnteredText = false;
    if (optModBible->isChecked() && !BCVR.fBCV.isZero())
        FixBibleURL(BCVR);
    else if (TopicID != 0)
        FixModuleURL(TopicID);
}

void TfrmHyperlink::cmdOKClick()
{
    // A read-only text box is exempt, since the reader could not fill it.
    if (!txtText->isReadOnly() && txtText->text().isEmpty()) {
        ShowMessageW(_rcw(u"rc_hyper_notextwarn"_s), MB_OK | MB_ICONWARNING, this);
        txtText->setFocus();
        return;
    }
    // Concerns links that have to name their module by an id it does not have. Links into the
    // current module do without one, and Bible links name no topic module. The warning does not
    // stop the link from being made.
    if (!DisplayedWarnDlg && FMod && FMod != FCurMod && !FMod->GetHasModuleID() && TopicKind()) {
        DisplayedWarnDlg = true;
        ShowMessageW(_rcw(u"rc_hyper_noidwarn"_s), MB_OK | MB_ICONWARNING, this);
    }
    accept();
}

void TfrmHyperlink::cmdDeleteClick()
{
    // An accepted dialog with an empty target stands for removing the link, which OK cannot
    // produce because UpdateOK disables it for an empty target.
    txtTarget->clear();
    accept();
}

void TfrmHyperlink::cmdSetAsDefaultClick()
{
    TMemIniFile* ini = Ini();
    if (!ini)
        return;
    // These are the keys Init reads, so the options return at the next showing.
    ini->WriteInteger(kGeneral, u"bookview.link.color"_s, clrText->Color());
    ini->WriteInteger(kGeneral, u"bookview.link.backcolor"_s, clrTextBack->Color());
    ini->WriteInteger(kGeneral, u"bookview.link.hovercolor"_s, clrHover->Color());
    ini->WriteInteger(kGeneral, u"bookview.link.hoverbackcolor"_s, clrHoverBack->Color());
    ini->WriteBool(kGeneral, u"bookview.link.underline"_s, chkUnderline->isChecked());
}

bool TfrmHyperlink::eventFilter(QObject* watched, QEvent* e)
{
    // Serves three watched objects: the topic box for the keys that open the tree, the tree for
    // its keys, and the tree's viewport for the mouse, because a scrolling view gets its mouse
    // events there.
    QTreeView* vt = FFrmBookTopics->vt;
    QModelIndex chosen;
    if (watched == edtTopics && e->type() == QEvent::KeyPress) {
        // The tree's button is no stop of the Tab key: the keys of a
        // drop-down box open the tree from the topic box itself.
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool dropKey = (k->key() == Qt::Key_F4 && k->modifiers() == Qt::NoModifier) ||
                             (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier));
        // Without a module there is no tree to show, and the key goes on to the box as usual.
        if (dropKey && !edtTopics->GetPopupVisible() && GetMod()) {
            popupTopicsPopup();
            return true;
        }
    }
    if (watched == vt->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The position is relative to the viewport, as indexAt and visualRect expect it.
        const QPoint at = me->position().toPoint();
        const QModelIndex index = vt->indexAt(at);
        // Only a click on the label: the expand button lies left of it.
        if (me->button() == Qt::LeftButton && index.isValid() && vt->visualRect(index).contains(at))
            chosen = index;
    } else if (watched == vt && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex current = vt->currentIndex();
            popupTopics->ClosePopup();
            if (current.isValid())
                TopicTreeChosen(FFrmBookTopics->Model()->TopicId(current));
            // Swallowed even when no node is current; passed on, Enter could reach the dialog and
            // press its default button.
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Esc ends here as well, so that it closes the tree and not the whole dialog.
            popupTopics->ClosePopup();
            return true;
        }
    }
    if (chosen.isValid()) {
        // Closed before the choice is taken over, since TopicTreeChosen gives the focus back to
        // the topic box.
        popupTopics->ClosePopup();
        TopicTreeChosen(FFrmBookTopics->Model()->TopicId(chosen));
    }
    return QDialog::eventFilter(watched, e);
}

// Both accept and reject end in done, so the tests here cover OK, Cancel, Esc and the closing of
// the window alike. Returning without the base class's done keeps the dialog open.
void TfrmHyperlink::done(int r)
{
    // An open candidate list takes Enter and Esc itself.
    if (txtRef->GetPopupVisible() || edtTopics->GetPopupVisible())
        return;
    // So does the topic tree: a key that reaches the dialog while it is
    // open closes only the tree.
    if (popupTopics->isVisible() && !popupTopics->IsClosing()) {
        popupTopics->ClosePopup();
        return;
    }
    QDialog::done(r);
}
