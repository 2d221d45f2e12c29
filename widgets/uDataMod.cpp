/*
 * Builds the shared picture lists, the flag icons, the empty default style sheets and two dialogs
 * that exist only once asked for. The constructor creates the lists as named child objects, looks
 * the flag list up again by name and queues one picture function per language row. A flag is drawn
 * when its icon is first requested: row to code, code to flag file, file to scaled picture, with a
 * drawn badge if a step yields nothing. Rows of gc_LangCodes and indexes of the flag list must
 * stay in step, because callers address flags by row.
 */
#include "uDataMod.h"

#include "bsPolyglotUn.h"
#include "qvGlobals.h"
#include "qvLangCodes.h"
#include "qvRichDoc.h"
#include "qvWineTools.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

// The constructor does not set this; the code that makes the module assigns it, and the destructor
// clears it.
TdataMod* dataMod = nullptr;

// ---- picture lists ----

namespace {

// A stand-in for a theme icon the desktop lacks: a rounded square with the
// first letter of the icon's name, legible at 16 pixels.
QIcon SmallFallbackIcon(const QString& name, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline inside the picture and, at half-pixel positions, on whole
    // pixels: at 16 pixels the square runs from 1.5 to 14.5.
    const QRectF r = QRectF(pm.rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.drawRoundedRect(r, 2, 2);
    const QString letter = name.isEmpty() ? QString() : name.left(1).toUpper();
    QFont f = p.font();
    // Five eighths of the height, but at least 6 pixels: 16 gives 10, while 8 would give 5 and is
    // lifted to 6.
    f.setPixelSize(std::max(6, size.height() * 5 / 8));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawText(r, Qt::AlignCenter, letter);
    return QIcon(pm);
}

}  // namespace

TImageList::TImageList(const QString& name, QSize size, QObject* parent) : QObject(parent), FSize(size)
{
    setObjectName(name);
}

QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    const Item& item = FItems[size_t(index)];
    // A function still present means the picture has not been made. It must not add to this same
    // list, because item refers into the vector, which may move when it grows.
    if (item.make) {
        item.icon = item.make();
        // Dropping the function makes the first result final, even a null icon, and frees what it
        // captured.
        item.make = nullptr;
    }
    return item.icon;
}

QString TImageList::Name(int index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)].name : QString();
}

// Compares names exactly, case included; with duplicates the lowest index wins.
int TImageList::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].name == name)
            return int(i);
    return -1;
}

// Pictures are only appended, so an index once returned stays valid. Duplicate names are accepted.
int TImageList::Add(const QString& name, const QIcon& icon)
{
    FItems.push_back({name, icon, nullptr});
    return Count() - 1;
}

int TImageList::AddLazy(const QString& name, std::function<QIcon()> make)
{
    FItems.push_back({name, QIcon(), std::move(make)});
    return Count() - 1;
}

int TImageList::AddThemeIcon(const QString& themeName)
{
    // Copied so that the function, which may run much later, does not reach back into the list.
    const QSize size = FSize;
    return AddLazy(themeName, [themeName, size] {
        return QIcon::fromTheme(themeName, SmallFallbackIcon(themeName, size));
    });
}

// ---- flags ----

namespace {

// The country whose flag stands for a language of gc_LangCodes, as a file
// of the flag set ("_wales" and the like are the set's regional flags).
// Languages spoken across many countries take the country most readers
// would expect; languages without a country of their own (Esperanto,
// Tibetan, Hmong) get the badge.
struct TFlagOf {
    const char16_t* code;
    // Empty means that the language has no flag file and gets the badge.
    const char16_t* file;
};
// Found by code, so the order of entries does not matter, and several languages may share a file:
// tgl and ceb both give ph.
constexpr TFlagOf kFlags[] = {
    {u"afr", u"za"},  {u"sqi", u"al"},         {u"amh", u"et"},        {u"ara", u"sa"},  {u"hye", u"am"},
    {u"eus", u"_basque"}, {u"bul", u"bg"},     {u"chi", u"cn"},        {u"scr", u"hr"},  {u"ces", u"cz"},
    {u"dan", u"dk"},  {u"nld", u"nl"},         {u"eng", u"gb"},        {u"epo", u""},    {u"est", u"ee"},
    {u"fin", u"fi"},  {u"fre", u"fr"},         {u"kat", u"ge"},        {u"deu", u"de"},  {u"gre", u"gr"},
    {u"hat", u"ht"},  {u"heb", u"il"},         {u"hun", u"hu"},        {u"isl", u"is"},  {u"ind", u"id"},
    {u"mga", u"ie"},  {u"ita", u"it"},         {u"jpn", u"jp"},        {u"kor", u"kr"},  {u"lat", u"va"},
    {u"lav", u"lv"},  {u"lit", u"lt"},         {u"msa", u"my"},        {u"mri", u"nz"},  {u"nor", u"no"},
    {u"fas", u"ir"},  {u"pol", u"pl"},         {u"por", u"pt"},        {u"rum", u"ro"},  {u"rus", u"ru"},
    {u"srp", u"rs"},  {u"slo", u"sk"},         {u"som", u"so"},        {u"spa", u"es"},  {u"swe", u"se"},
    {u"tgl", u"ph"},  {u"tha", u"th"},         {u"tur", u"tr"},        {u"ukr", u"ua"},  {u"vie", u"vn"},
    {u"cym", u"_wales"}, {u"tam", u"in"},      {u"sco", u"_scotland"}, {u"bel", u"by"},  {u"ben", u"bd"},
    {u"tib", u""},    {u"mya", u"mm"},         {u"ceb", u"ph"},        {u"fij", u"fj"},  {u"gla", u"_scotland"},
    {u"hin", u"in"},  {u"hmn", u""},           {u"khm", u"kh"},        {u"lao", u"la"},  {u"ltz", u"lu"},
    {u"mkd", u"mk"},  {u"mon", u"mn"},         {u"nep", u"np"},        {u"sin", u"lk"},  {u"slv", u"si"},
    {u"swa", u"tz"},  {u"tel", u"in"},         {u"uzb", u"uz"},        {u"urd", u"pk"},  {u"br", u"br"},
    {u"mlg", u"mg"},  {u"cat", u"_catalonia"},
};
// Checks the number of entries only, not their codes. A code that differs from gc_LangCodes
// compiles and shows up as a badge.
static_assert(std::size(kFlags) == std::tuple_size_v<decltype(gc_LangCodes)>, "one flag per language row");

// The flag in side x side: 4:3, centred vertically, with a hairline frame
// so that white flags stay visible on white menus. Null when it cannot be
// read.
QPixmap ReadFlag(const QString& path, int side)
{
    QImageReader reader(path);
    // 16 pixels wide gives a flag 12 high, 32 gives 24; the minimum of 1 keeps the size valid for
    // tiny sides.
    const int h = std::max(1, side * 3 / 4);
    // Set before reading, so that an SVG is rendered at the final size instead of being scaled
    // afterwards.
    reader.setScaledSize(QSize(side, h));
    const QImage flag = reader.read();
    if (flag.isNull())
        return {};
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // For side 16 the flag is 12 high and starts at row 2, leaving two clear rows above and below.
    const int top = (side - h) / 2;
    p.drawImage(QPoint(0, top), flag);
    p.setPen(QColor(0, 0, 0, 0x50));
    // A one-pixel outline covers one pixel more than the rectangle's width and height, hence the
    // minus 1; without it the right edge would fall outside the picture.
    p.drawRect(QRect(0, top, side - 1, h - 1));
    return pm;
}

}  // namespace

QString DefaultFlagsFolder()
{
    return QStringLiteral("/usr/share/iso-flags-svg/country-4x3");
}

// An unknown code and a language listed without a flag both give an empty string; the caller draws
// a badge for either.
QString FlagFileOfLanguage(QStringView code)
{
    for (const TFlagOf& f : kFlags)
        if (code == QStringView(f.code))
            return QString::fromUtf16(f.file);
    return {};
}

// The hue is a hash of the code modulo 360, so two codes can share a colour; saturation and
// brightness are fixed.
QPixmap LanguageBadgePixmap(const QString& code, int side)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A dark colour the code picks, so neighbouring badges differ and white
    // text stays legible.
    const QColor back = QColor::fromHsv(int(qHash(code, 0x51) % 360), 150, 140);
    const int h = std::max(1, side * 3 / 4);
    // Half-pixel offsets put the one-pixel outline on whole pixels: side 16 gives a box at 0.5,
    // 2.5 that is 15 wide and 11 high.
    const QRectF r(0.5, (side - h) / 2.0 + 0.5, side - 1.0, h - 1.0);
    p.setPen(back.darker(130));
    p.setBrush(back);
    p.drawRoundedRect(r, side / 8.0, side / 8.0);
    QFont f = p.font();
    // Three fifths of the badge height, at least 5 pixels: a height of 12 gives 7, and 24 gives
    // 14.
    f.setPixelSize(std::max(5, h * 3 / 5));
    f.setBold(true);
    // Three letters need a narrower face to fit the width; a two-letter code such as br keeps the
    // normal one.
    f.setStretch(code.size() > 2 ? QFont::Condensed : QFont::Unstretched);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, code.toUpper());
    return pm;
}

// A row outside gc_LangCodes gives a null pixmap. For a valid row, a missing file and a file that
// cannot be decoded both fall through to the badge.
QPixmap LanguageFlagPixmap(int row, const QString& flagsFolder, int side)
{
    if (row < 0 || row >= int(gc_LangCodes.size()))
        return {};
    const QString code = gc_LangCodes[size_t(row)].code.toString();
    const QString file = FlagFileOfLanguage(code);
    if (!file.isEmpty()) {
        const QString path = flagsFolder + u'/' + file + QStringLiteral(".svg");
        if (QFileInfo::exists(path))
            if (QPixmap pm = ReadFlag(path, side); !pm.isNull())
                return pm;
    }
    return LanguageBadgePixmap(code, side);
}

// ---- the data module ----

namespace {

// The picture lists by name and the size their name gives (16 otherwise).
struct TListOf {
    const char* name;
    int width, height;
};
// Each name becomes the object name that ImageList searches for, so it must be unique here, and a
// name absent from the table yields nullptr there.
constexpr TListOf kLists[] = {
    {"imgList", 16, 16},
    {"imgListPNG16X16", 16, 16},
    {"imgListPNGSearch", 16, 16},
    {"imgListPNGFlags", 16, 16},
    {"imgListPNGFormatting", 16, 16},
    {"imgLstViewsIcons", 16, 16},
    {"imgLstBorderIcons", 16, 16},
    {"imgList10x10", 10, 10},
    {"imgListRP25x25", 25, 25},
    {"imgListPNG16X16BKV", 16, 16},
    {"imgLstPNGTopicArrows", 16, 16},
    {"imgListTabs8x16", 8, 16},
    {"imgLstTable", 16, 16},
    {"imgSnippets", 16, 16},
    {"imgLstBCV", 16, 16},
    {"imgLstDots", 16, 16},
    {"imgList1Pixel", 1, 1},
    {"imgListFlagHyper", 16, 16},
    {"imgListPNG16X16BV", 16, 16},
    {"imgListPNGColorsIcons", 16, 16},
    {"imgListPNGColors", 16, 16},
    {"imgList16X16BV", 16, 16},
    {"imgList1PixelBV", 1, 1},
    {"imgListPNGBibleFormat", 16, 16},
    {"m", 16, 16},
    {"imgListPNGBtree", 16, 16},
    {"imgListPNG10X10", 10, 10},
    {"pngBibleTreeBooks", 16, 16},
    {"imgListCopyVerses", 16, 16},
    {"imgListPNG16X16SB", 16, 16},
    {"imgListPNG18X18", 18, 18},
    {"imgListContextPopup", 16, 16},
    {"imgListPNGVerses", 16, 16},
    {"imgListPNG16X16BT", 16, 16},
    {"imgListTip", 16, 16},
    {"imgListPNG16X16PS", 16, 16},
    {"imgFilterControl", 16, 16},
    {"imgLstPNGPrint", 16, 16},
    {"imgLstMap", 16, 16},
    {"imgListCloseWelcome", 16, 16},
    {"imgLst16x16DailyReading", 16, 16},
    {"imgLst36x36DM", 36, 36},
    {"imgLst16x16DM", 16, 16},
    {"imgLst32x32DM", 32, 32},
    {"imgLstFilterControlDM", 16, 16},
    {"imgLst1DM", 1, 1},
};

}  // namespace

bool TdataMod::UsesPlainTextOutput(bool noUniscribe, bool uniscribeForceOn, bool underWine)
{
    // The force switch overrides both reasons: with noUniscribe and uniscribeForceOn both set the
    // result is false.
    return (noUniscribe || underWine) && !uniscribeForceOn;
}

TdataMod::TdataMod(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dataMod"));
    // No pointer is kept: the module owns the lists as their parent and deletes them with itself.
    for (const TListOf& l : kLists)
        new TImageList(QString::fromLatin1(l.name), QSize(l.width, l.height), this);

    // Must come after the loop that creates the lists, and before the flags are added through this
    // pointer.
    imgListPNGFlags = ImageList(QStringLiteral("imgListPNGFlags"));
    Q_ASSERT(imgListPNGFlags);
    const QString folder = DefaultFlagsFolder();
    // Adding in row order to a still empty list makes the picture index equal the row. No flag
    // file is touched here; row and folder are copied into each function for later.
    for (size_t row = 0; row < gc_LangCodes.size(); ++row)
        imgListPNGFlags->AddLazy(gc_LangCodes[row].code.toString(), [row, folder] {
            // Two sizes in one icon, so that larger requests or dense screens need not enlarge the
            // 16-pixel picture.
            QIcon icon(LanguageFlagPixmap(int(row), folder, 16));
            icon.addPixmap(LanguageFlagPixmap(int(row), folder, 32));
            return icon;
        });

    // Created empty so that these pointers are valid as soon as the module exists.
    rvsBibleDef = std::make_shared<TRichStyleSheet>();
    rvsBookDef = std::make_shared<TRichStyleSheet>();
    rvsVerseList = std::make_shared<TRichStyleSheet>();
    rvsReadingPlan = std::make_shared<TRichStyleSheet>();

    polTr = new TbsPolyglotTranslator(this);
    polTr->SetManager(g_polMgr);
    polTr->Translate();

    // Decided once at construction; a later change of either key has no effect on this module.
    FPlainTextOutput = UsesPlainTextOutput(_confBool(QStringLiteral("no.uniscribe"), QString(), false),
                                           _confBool(QStringLiteral("uniscribe.force.on"), QString(), false),
                                           GlobalWine::IsRunningUnderWine());
}

TdataMod::~TdataMod()
{
    // The dialogs have no parent, so nothing else here frees them. Deleting them in the body also
    // ends the print dialog before FPrinter, which it points to, is destroyed with the members.
    delete FPrintDialog;
    delete FOpenDialog;
    // Clears the global only if it refers to this object, so destroying a second module leaves it
    // intact.
    if (dataMod == this)
        dataMod = nullptr;
}

TImageList* TdataMod::ImageList(const QString& name) const
{
    return findChild<TImageList*>(name, Qt::FindDirectChildrenOnly);
}

QPrintDialog* TdataMod::printDialog()
{
    // The pointer turns null if the dialog is destroyed elsewhere; the next call then makes a new
    // one on the same printer, which keeps its settings.
    if (!FPrintDialog) {
        if (!FPrinter)
            FPrinter = std::make_unique<QPrinter>();
        // The dialog only borrows the printer, so FPrinter must outlive it.
        FPrintDialog = new QPrintDialog(FPrinter.get());
        FPrintDialog->setObjectName(QStringLiteral("printDialog"));
    }
    return FPrintDialog;
}

QFileDialog* TdataMod::dlgOpen()
{
    // These modes are set only on creation. Whatever a caller changes on the dialog, such as a
    // filter or folder, is still there for the next one, so set what you depend on before each
    // use.
    if (!FOpenDialog) {
        FOpenDialog = new QFileDialog();
        FOpenDialog->setObjectName(QStringLiteral("dlgOpen"));
        FOpenDialog->setFileMode(QFileDialog::ExistingFile);
        FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    }
    return FOpenDialog;
}
