#pragma once
// What the main window tells of its open views to those that list them
// (the About window's views information, the verse popup menu's targets):
// a list per kind, in the order of the window's view lists. A caller that
// needs a number counts the list; nothing is written into a buffer the
// caller sized.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class TModule;

// The kinds asked for (their numbers are those of the views-information
// request).
enum class TViewInfoType { vitBibleViews = 0, vitBookViews = 1, vitBookViewsWithEditor = 2 };

// One view: the view and its panel's caption.
struct TViewInfo {
    QPointer<QWidget> view;
    QString caption;
};

class IViewsInfo {
public:
    virtual ~IViewsInfo() = default;
    virtual QList<TViewInfo> ViewsInfo(TViewInfoType type) const = 0;
    int ViewsCount(TViewInfoType type) const { return int(ViewsInfo(type).size()); }
    // A book view has an editor when it shows a user module and a topic.
    static bool BookViewHasEditor(const TModule* md, int topicId);
};

// The collector's calls: the views of a kind as the main window lists them,
// for callers that know the main window only as this interface. No window
// (none made yet, or already gone): no views.
inline QList<TViewInfo> GetViewsInfo(const IViewsInfo* mainForm, TViewInfoType type)
{
    return mainForm ? mainForm->ViewsInfo(type) : QList<TViewInfo>();
}
inline QList<TViewInfo> GetBibleViewsInfo(const IViewsInfo* mainForm)
{
    return GetViewsInfo(mainForm, TViewInfoType::vitBibleViews);
}
inline QList<TViewInfo> GetBookViewsWithEditor(const IViewsInfo* mainForm)
{
    return GetViewsInfo(mainForm, TViewInfoType::vitBookViewsWithEditor);
}
