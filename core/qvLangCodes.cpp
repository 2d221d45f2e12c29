/*
 * Turns language codes and English names into rows of a fixed language table, whose row numbers
 * also pick the flag pictures. A code is first compared with the rows themselves; failing that,
 * the pair table leads a three-letter code to its two-letter form and from there to a three-letter
 * code that has a row. The public helpers wrap this one search and return its number or the row's
 * name. The tables are constant, so the lookups share no changing state and need no order of
 * calls.
 */
#include "qvLangCodes.h"

// The rows and pairs are the program's own tables, kept exactly in their
// order (see the header).

// clang-format off
const std::array<TLangCodeRec, 77> gc_LangCodes = {{
    {u"afr", u"Afrikaans", 0},
    {u"sqi", u"Albanian", 1},
    {u"amh", u"Amharic", 2},
    {u"ara", u"Arabic", 3},
    {u"hye", u"Armenian", 4},
    {u"eus", u"Basque", 5},
    {u"bul", u"Bulgarian", 6},
    {u"chi", u"Chinese", 7},
    {u"scr", u"Croatian", 8},
    {u"ces", u"Czech", 9},
    {u"dan", u"Danish", 10},
    {u"nld", u"Dutch", 11},
    {u"eng", u"English", 12},
    {u"epo", u"Esperanto", 13},
    {u"est", u"Estonian", 14},
    {u"fin", u"Finnish", 15},
    {u"fre", u"French", 16},
    {u"kat", u"Georgian", 17},
    {u"deu", u"German", 18},
    {u"gre", u"Greek", 19},
    {u"hat", u"Haitian", 20},
    {u"heb", u"Hebrew", 21},
    {u"hun", u"Hungarian", 22},
    {u"isl", u"Icelandic", 23},
    {u"ind", u"Indonesian", 24},
    {u"mga", u"Irish", 25},
    {u"ita", u"Italian", 26},
    {u"jpn", u"Japanese", 27},
    {u"kor", u"Korean", 28},
    {u"lat", u"Latin", 29},
    {u"lav", u"Latvian", 30},
    {u"lit", u"Lithuanian", 31},
    {u"msa", u"Malay", 32},
    {u"mri", u"Maori", 33},
    {u"nor", u"Norwegian", 34},
    {u"fas", u"Persian", 35},
    {u"pol", u"Polish", 36},
    {u"por", u"Portuguese", 37},
    {u"rum", u"Romanian", 38},
    {u"rus", u"Russian", 39},
    {u"srp", u"Serbian", 40},
    {u"slo", u"Slovak", 41},
    {u"som", u"Somali", 42},
    {u"spa", u"Spanish", 43},
    {u"swe", u"Swedish", 44},
    {u"tgl", u"Tagalog", 45},
    {u"tha", u"Thai", 46},
    {u"tur", u"Turkish", 47},
    {u"ukr", u"Ukrainian", 48},
    {u"vie", u"Vietnamese", 49},
    {u"cym", u"Welsh", 50},
    {u"tam", u"Tamil", 51},
    {u"sco", u"Scots", 52},
    {u"bel", u"Belarusian", 53},
    {u"ben", u"Bengali", 54},
    {u"tib", u"Tibetan", 55},
    {u"mya", u"Burmese", 56},
    {u"ceb", u"Cebuano", 57},
    {u"fij", u"Fijian", 58},
    {u"gla", u"Gaelic", 59},
    {u"hin", u"Hindi", 60},
    {u"hmn", u"Hmong", 61},
    {u"khm", u"Khmer", 62},
    {u"lao", u"Lao", 63},
    {u"ltz", u"Luxembourgish", 64},
    {u"mkd", u"Macedonian", 65},
    {u"mon", u"Mongolian", 66},
    {u"nep", u"Nepali", 67},
    {u"sin", u"Sinhala", 68},
    {u"slv", u"Slovenian", 69},
    {u"swa", u"Swahili", 70},
    {u"tel", u"Telugu", 71},
    {u"uzb", u"Uzbek", 72},
    {u"urd", u"Urdu", 73},
    {u"br", u"Brazilian Portuguese", 74},
    {u"mlg", u"Malagasy", 75},
    {u"cat", u"Catalan", 76},
}};

// Scanned from the top, and a pair whose other code has no row is passed over, so repeated pairs
// do no harm but moving one may change the result. The count in the type, here and in the header,
// has to follow the number of entries: too many fail to compile, too few leave blank records at
// the end.
const std::array<TAltLangCodeRec, 267> gc_AltLangCodes = {{
    {u"aar", u"aa"}, {u"abk", u"ab"}, {u"afr", u"af"}, {u"aka", u"ak"}, {u"alb", u"sq"}, {u"sqi", u"sq"},
    {u"amh", u"am"}, {u"ara", u"ar"}, {u"arg", u"an"}, {u"arm", u"hy"}, {u"hye", u"hy"}, {u"asm", u"as"},
    {u"ava", u"av"}, {u"ave", u"ae"}, {u"aym", u"ay"}, {u"aze", u"az"}, {u"bak", u"ba"}, {u"bam", u"bm"},
    {u"baq", u"eu"}, {u"eus", u"eu"}, {u"bel", u"be"}, {u"ben", u"bn"}, {u"bih", u"bh"}, {u"bis", u"bi"},
    {u"bod", u"bo"}, {u"bos", u"bs"}, {u"bre", u"br"}, {u"bul", u"bg"}, {u"enm", u"en"}, {u"ang", u"en"},
    {u"bur", u"my"}, {u"cat", u"ca"}, {u"ces", u"cs"}, {u"cze", u"cs"}, {u"cha", u"ch"}, {u"che", u"ce"},
    {u"chi", u"zh"}, {u"zho", u"zh"}, {u"chu", u"cu"}, {u"chv", u"cv"}, {u"cor", u"kw"}, {u"cos", u"co"},
    {u"cre", u"cr"}, {u"cym", u"cy"}, {u"wel", u"cy"}, {u"cze", u"cs"}, {u"ces", u"cs"}, {u"dan", u"da"},
    {u"deu", u"de"}, {u"ger", u"de"}, {u"gmh", u"de"}, {u"goh", u"de"}, {u"gem", u"de"}, {u"div", u"dv"},
    {u"dut", u"nl"}, {u"nla", u"nl"}, {u"dum", u"nl"}, {u"nld", u"nl"}, {u"dzo", u"dz"}, {u"ell", u"gr"},
    {u"el", u"gr"}, {u"gre", u"gr"}, {u"grc", u"gr"}, {u"eng", u"en"}, {u"epo", u"eo"}, {u"est", u"et"},
    {u"eus", u"eu"}, {u"baq", u"eu"}, {u"ewe", u"ee"}, {u"fao", u"fo"}, {u"fas", u"fa"}, {u"per", u"fa"},
    {u"fij", u"fj"}, {u"fin", u"fi"}, {u"fra", u"fr"}, {u"fre", u"fr"}, {u"fre", u"fr"}, {u"fra", u"fr"},
    {u"fre", u"fr"}, {u"fry", u"fy"}, {u"ful", u"ff"}, {u"geo", u"ka"}, {u"gai", u"ga"}, {u"iri", u"ga"},
    {u"sga", u"ga"}, {u"mga", u"ga"}, {u"kat", u"ka"}, {u"ger", u"de"}, {u"deu", u"de"}, {u"gla", u"gd"},
    {u"gle", u"ga"}, {u"mga", u"ga"}, {u"glg", u"gl"}, {u"glv", u"gv"}, {u"gre", u"el"}, {u"ell", u"el"},
    {u"grn", u"gn"}, {u"guj", u"gu"}, {u"hat", u"ht"}, {u"hau", u"ha"}, {u"heb", u"he"}, {u"her", u"hz"},
    {u"hin", u"hi"}, {u"hmo", u"ho"}, {u"hrv", u"hr"}, {u"scr", u"hr"}, {u"hun", u"hu"}, {u"hye", u"hy"},
    {u"arm", u"hy"}, {u"ibo", u"ig"}, {u"ice", u"is"}, {u"isl", u"is"}, {u"ido", u"io"}, {u"iii", u"ii"},
    {u"iku", u"iu"}, {u"ile", u"ie"}, {u"ina", u"ia"}, {u"ind", u"id"}, {u"ipk", u"ik"}, {u"isl", u"is"},
    {u"ice", u"is"}, {u"ita", u"it"}, {u"jav", u"jv"}, {u"jpn", u"ja"}, {u"kal", u"kl"}, {u"kan", u"kn"},
    {u"kas", u"ks"}, {u"kat", u"ka"}, {u"geo", u"ka"}, {u"kau", u"kr"}, {u"kaz", u"kk"}, {u"khm", u"km"},
    {u"kik", u"ki"}, {u"kin", u"rw"}, {u"kir", u"ky"}, {u"kom", u"kv"}, {u"kon", u"kg"}, {u"kor", u"ko"},
    {u"kua", u"kj"}, {u"kur", u"ku"}, {u"lao", u"lo"}, {u"lat", u"la"}, {u"lav", u"lv"}, {u"lim", u"li"},
    {u"lin", u"ln"}, {u"lit", u"lt"}, {u"ltz", u"lb"}, {u"lub", u"lu"}, {u"lug", u"lg"}, {u"mac", u"mk"},
    {u"mkd", u"mk"}, {u"mah", u"mh"}, {u"mal", u"ml"}, {u"mao", u"mi"}, {u"mri", u"mi"}, {u"mar", u"mr"},
    {u"may", u"ms"}, {u"msa", u"ms"}, {u"mkd", u"mk"}, {u"mac", u"mk"}, {u"mlg", u"mg"}, {u"mlt", u"mt"},
    {u"mol", u"mo"}, {u"mon", u"mn"}, {u"mri", u"mi"}, {u"mao", u"mi"}, {u"msa", u"ms"}, {u"may", u"ms"},
    {u"mya", u"my"}, {u"bur", u"my"}, {u"nau", u"na"}, {u"nav", u"nv"}, {u"nbl", u"nr"}, {u"nde", u"nd"},
    {u"ndo", u"ng"}, {u"nep", u"ne"}, {u"nld", u"nl"}, {u"dut", u"nl"}, {u"nno", u"nn"}, {u"nob", u"nb"},
    {u"nor", u"no"}, {u"nya", u"ny"}, {u"oci", u"oc"}, {u"oji", u"oj"}, {u"ori", u"or"}, {u"orm", u"om"},
    {u"oss", u"os"}, {u"pan", u"pa"}, {u"per", u"fa"}, {u"fas", u"fa"}, {u"pli", u"pi"}, {u"pol", u"pl"},
    {u"por", u"pt"}, {u"pus", u"ps"}, {u"que", u"qu"}, {u"roh", u"rm"}, {u"ron", u"ro"}, {u"rum", u"ro"},
    {u"rum", u"ro"}, {u"ron", u"ro"}, {u"run", u"rn"}, {u"rus", u"ru"}, {u"sag", u"sg"}, {u"san", u"sa"},
    {u"scc", u"sr"}, {u"srp", u"sr"}, {u"scr", u"hr"}, {u"hrv", u"hr"}, {u"sin", u"si"}, {u"slk", u"sk"},
    {u"slo", u"sk"}, {u"slo", u"sk"}, {u"slk", u"sk"}, {u"slv", u"sl"}, {u"sme", u"se"}, {u"smo", u"sm"},
    {u"sna", u"sn"}, {u"snd", u"sd"}, {u"som", u"so"}, {u"sot", u"st"}, {u"spa", u"es"}, {u"esl", u"es"},
    {u"sqi", u"sq"}, {u"alb", u"sq"}, {u"srd", u"sc"}, {u"srp", u"sr"}, {u"scc", u"sr"}, {u"ssw", u"ss"},
    {u"sun", u"su"}, {u"swa", u"sw"}, {u"swe", u"sv"}, {u"sve", u"sv"}, {u"tah", u"ty"}, {u"tam", u"ta"},
    {u"tat", u"tt"}, {u"tel", u"te"}, {u"tgk", u"tg"}, {u"tgl", u"tl"}, {u"tha", u"th"}, {u"tib", u"bo"},
    {u"bod", u"bo"}, {u"tir", u"ti"}, {u"ton", u"to"}, {u"tsn", u"tn"}, {u"tso", u"ts"}, {u"tuk", u"tk"},
    {u"tur", u"tr"}, {u"ota", u"tr"}, {u"twi", u"tw"}, {u"uig", u"ug"}, {u"ukr", u"uk"}, {u"urd", u"ur"},
    {u"uzb", u"uz"}, {u"ven", u"ve"}, {u"vie", u"vi"}, {u"vol", u"vo"}, {u"wel", u"cy"}, {u"cym", u"cy"},
    {u"wln", u"wa"}, {u"wol", u"wo"}, {u"xho", u"xh"}, {u"yid", u"yi"}, {u"yor", u"yo"}, {u"zha", u"za"},
    {u"zho", u"zh"}, {u"chi", u"zh"}, {u"zul", u"zu"},
}};
// clang-format on

int LangCodesArrayIndexFromLANGID(const QString& code, bool recurse)
{
    // The tables are in lower case, so folding the input once makes "ENG" find row 12. An empty
    // code equals no row, fits neither length below and ends as -1.
    const QString id = code.toLower();
    // Any row's code, the two-letter "br" included, answers at once.
    for (const TLangCodeRec& row : gc_LangCodes)
        if (row.code == id)
            return row.imageIndex;
    // Without recurse this is a plain row test. The two-letter branch asks it that way about a
    // pair's three-letter code, which keeps the search from going round between "ger" and "de" for
    // ever.
    if (!recurse)
        return -1;
    // The length decides which side of the pairs is compared. "ger" has no row, so the
    // three-letter branch finds the pair with "de" and searches again with recurse on; that call
    // takes the two-letter branch, reaches "deu" and gives 18. Codes of other lengths, such as
    // "en-us", skip both branches.
    if (id.size() == 2) {
        // A match on the two-letter side is not enough, since its partner may have no row. For
        // "en" the pairs with "enm" and "ang" come first and give -1, and the loop goes on to
        // "eng", row 12. For "gr" it passes "ell" and "el" before "gre" gives 19.
        for (const TAltLangCodeRec& pair : gc_AltLangCodes)
            if (pair.code2 == id)
                if (const int row = LangCodesArrayIndexFromLANGID(pair.code3.toString(), false); row >= 0)
                    return row;
    } else if (id.size() == 3) {
        // The two-letter look-up recurses no further, so this ends.
        for (const TAltLangCodeRec& pair : gc_AltLangCodes)
            if (pair.code3 == id)
                if (const int row = LangCodesArrayIndexFromLANGID(pair.code2.toString(), true); row >= 0)
                    return row;
    }
    // Reached also when pairs matched but led nowhere: "aar" goes to "aa", whose one partner is
    // "aar" again, without a row.
    return -1;
}

// The row number can serve directly as the picture number because each row's imageIndex equals its
// position. A row inserted in the middle would shift the pictures of those after it, so new
// languages belong at the end, with their picture.
int DataMod_ImageIndexFromLangID(const QString& code)
{
    // Recursion is on, so two-letter codes and the alternative three-letter ones are accepted as
    // well as the table's own.
    return LangCodesArrayIndexFromLANGID(code, true);
}

// Takes the same path as the flag lookup, so name and flag of a code cannot disagree: "ger" gives
// row 18 and with it "German".
QString DataMod_LangNameEnFromLangID(const QString& code)
{
    const int row = LangCodesArrayIndexFromLANGID(code, true);
    // The returned imageIndex is used as an array index, which holds only while it equals the
    // row's position and stays below the array's size. The sign must be tested first, as -1 would
    // index before the array. An unknown code comes back in the caller's own spelling, not in the
    // lower-case form used for the search.
    return row >= 0 ? gc_LangCodes[row].nameEn.toString() : code;
}

// Unlike the code lookups this compares exactly, case included, and does not consult the pairs:
// "German" gives 18, "german" gives -1.
int DataMod_ImageIndexFromLangName(const QString& name)
{
    for (const TLangCodeRec& row : gc_LangCodes)
        if (row.nameEn == name)
            return row.imageIndex;
    // Callers must test for this before using the result as a picture or row number.
    return -1;
}
