#pragma once
// What the book modules ask of the rest of the program.
//
// The book modules sit below the renderer, which owns the grammar of the
// program's "qv://" links, yet their topics keep a verse-link text (the
// verses their links point at) for the search tables; and they show the
// topics of reading plans, whose views the study tools above them draw.
// What they ask of the layers above them is one set of services, bound once by the start-up code
// (app/qvStartupOrder.cpp) and by tests with fakes (TScopedBookServices). A
// member left unbound keeps the answer given with it below.
//
// The bound set is replaced as a whole and read as a snapshot: a caller
// holds the set it got for the length of its call, so binding while an
// index builder runs on another thread neither tears a set nor frees one in
// use.

#include "qvServiceSlot.h"
#include "qvVersification.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TReadingPlan;
class TRichDoc;
class TRichPart;

struct TBookServices {
    // The main range of a "qv://" Bible link; std::nullopt for an invalid
    // link or a link to a book module. Runs on the index builders' threads
    // too. Unbound: no target counts as a Bible link.
    std::function<std::optional<TBCVR>(const QString& link)> BibleLinkRange;

    // The Strong's numbers ("H430", "G3056") that the original-language
    // word database of the language (hebrew: Hebrew/Aramaic, else Greek)
    // gives for a lemma, when that database is loaded and ready; empty
    // otherwise. User-interface thread. Unbound: no database is loaded.
    std::function<QStringList(const QString& lemma, bool hebrew)> StrongsOfLemma;

    // ---- Reading plans (RvBookUtil::RenderTopic); unbound: a plan topic
    //      draws nothing ----
    // Draws a plan topic into part: the calendar view, or the list view
    // with asList (the topic, after following its alias, is the list topic
    // 2).
    std::function<void(TRichDoc& doc, const TRichPart& part, TReadingPlan& plan, int topicID, bool asList)>
        ReadingPlanTopicRenderer;
    // Draws the plan's properties (topic 3).
    std::function<void(TRichDoc& doc, TReadingPlan& plan)> ReadingPlanPropertiesRenderer;
};

// The services bound now; never null (an empty set when nothing is bound).
// Safe from any thread.
std::shared_ptr<const TBookServices> BookServices();
// Binds the program's services (the start-up code, once).
void BindBookServices(TBookServices services);

// Binds services for as long as it lives; the set bound before comes back
// when it ends. Binders end in the reverse order of their start.
class TScopedBookServices : public TScopedServices<TBookServices> {
public:
    explicit TScopedBookServices(TBookServices services);
};
