#pragma once
// What the renderer asks of the rest of the program.
//
// The renderer sits below the parts that own the reader's own data sets, the
// original-language word databases, the skins and the reading-plan pictures,
// so it cannot call them; and its tests want to stand in for the module
// manager without building one. Everything it asks of them is one set of
// services, bound once by the start-up code (app/qvStartupOrder.cpp) and by
// tests with fakes (TScopedRenderServices), which also watch through them
// what the renderer stores for footnote popups. A member left unbound keeps the
// renderer's own answer, given with each member below; a program in which
// nothing binds a member behaves exactly as that answer says.
//
// The bound set is replaced as a whole and read as a snapshot: a caller
// holds the set it got for the length of its call, so binding while another
// thread converts verses (the markup converter asks for glosses and
// highlight colours) neither tears a set nor frees one in use.

#include "qvColors.h"
#include "qvModule.h"
#include "qvServiceSlot.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class TBHeadings;
class TBParas;
class TBXrefs;
class TFootnoteDictionary;
class ILinkModules;

enum class TOrigLng { Hebrew, Greek };

// The dictionary of a gloss look-up: by word, by lemma, by Strong's number.
enum class TGlossDic { Words = 0, Lemmas = 1, Strongs = 2 };

struct TRenderServices {
    // ---- The module manager; unbound: gModules (nothing without one) ----
    // The loaded module of that id and kind (mtNone: any).
    std::function<TModule*(const QString& id, TModType kind)> GetModule;
    // The modules synchronised with Bible verses.
    std::function<TModules()> GetModulesWithVerseSync;
    // The default Hebrew and Greek Strong's dictionaries of a settings
    // section.
    std::function<TModule*(const QString& section)> GetAStrongsHModule;
    std::function<TModule*(const QString& section)> GetAStrongsGModule;
    // What a "qv://" link asks while it is parsed (qvURLs.h): more than the
    // above, since links look among hidden modules too and follow every kind
    // of dictionary choice. Unbound: gModules while it exists, and no module
    // at all (not even a link's own "[self]") while it does not.
    std::shared_ptr<const ILinkModules> LinkModules;

    // ---- The user-data manager; unbound: none of its own ----
    // The reader's own headings, paragraph and cross-reference sets by id
    // (headings and paragraphs are then looked for among the Bibles'
    // through g_volMgr).
    std::function<TBHeadings*(const QString& id)> HeadingsFromID;
    std::function<TBParas*(const QString& id)> ParasFromID;
    std::function<TBXrefs*(const QString& id)> XRefsFromID;

    // ---- The original-language word databases; unbound: none loaded ----
    // Loaded; ready (word index built and not busy); in low-memory mode.
    std::function<bool(TOrigLng)> WordDbLoaded;
    std::function<bool(TOrigLng)> WordDbReady;
    std::function<bool(TOrigLng)> WordDbLowMemory;
    // Sets the dictionary module its glosses come from.
    std::function<void(TOrigLng, const QString& moduleId)> WordDbSetDctModuleID;
    // The glosses of the key joined by "; " (only the first with firstOnly);
    // normalised, re-oriented, punctuation removed, not fuzzy, without the
    // key; "-" when nothing is found; empty when the database is busy.
    // Unbound, or with WordDbReady unbound, the original word (or the
    // Strong's number) is shown as its own gloss.
    std::function<QString(TOrigLng, const QString& key, TGlossDic dic, bool firstOnly)> WordDbGloss;

    // ---- The skin; unbound: the default palettes ----
    // The search-hit highlight colour of a palette index (1..15) for a light
    // or a dark background.
    std::function<TColor(int index, bool darkBackground)> HighlightColor;

    // ---- Reading plans; unbound (or a null picture): a small drawn pair ----
    // The pictures of the reading-plan markers (start: 0, stop: 1).
    std::function<QImage(int index)> ReadingPlanImage;

    // ---- Footnote popups; unbound (or a null dictionary): a private
    //      in-memory dictionary of the module manager ----
    // A new dictionary for the popup texts of one parsing state
    // (TParsingHelper, qvParsingHelper.h); asked once per state, when it
    // first stores a note.
    std::function<std::unique_ptr<TFootnoteDictionary>()> NewFootnoteDictionary;
};

// The services bound now; never null (an empty set when nothing is bound).
// Safe from any thread.
std::shared_ptr<const TRenderServices> RenderServices();
// Binds the program's services (the start-up code, once).
void BindRenderServices(TRenderServices services);

// Binds services for as long as it lives; the set bound before comes back
// when it ends. Binders end in the reverse order of their start.
class TScopedRenderServices : public TScopedServices<TRenderServices> {
public:
    explicit TScopedRenderServices(TRenderServices services);
};
