/*
 * Keeps the factories by which windows are opened by name, and fills and reads combo boxes whose
 * items show a label but carry a stored name. Registration and lookup share maps that live for the
 * whole run. The list functions go by the item data, since a label may differ from the name it
 * stands for.
 */
#include "tallyclock/windows/screens.h"

#include "platform/db.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"

#include <QComboBox>
#include <QMap>
#include <QSignalBlocker>

namespace tc {

namespace {

// A function-local static is built on first use, so a registration finds a ready map however early
// it comes.
QMap<QString, ScreenFactory>& screenFactories() {
    static QMap<QString, ScreenFactory> map;
    return map;
}

QMap<QString, WindowFactory>& windowFactories() {
    static QMap<QString, WindowFactory> map;
    return map;
}

SummaryTabFactory& summaryTab() {
    static SummaryTabFactory f;
    return f;
}

} // namespace

void registerSummaryTab(SummaryTabFactory factory) { summaryTab() = std::move(factory); }

SummaryTabFactory summaryTabFactory() { return summaryTab(); }

void registerScreen(const QString& window, ScreenFactory factory) {
    // An empty factory is never stored, so a name found in the map has a callable one.
    if (factory) screenFactories().insert(window, std::move(factory));
    else screenFactories().remove(window);
}

void registerWindow(const QString& window, WindowFactory factory) {
    if (factory) windowFactories().insert(window, std::move(factory));
    else windowFactories().remove(window);
}

// An unknown name yields an empty function and adds nothing to the map; test the result before
// calling it.
ScreenFactory screenFactory(const QString& window) { return screenFactories().value(window); }

WindowFactory windowFactory(const QString& window) { return windowFactories().value(window); }

bool isWindowRegistered(const QString& window) {
    return screenFactories().contains(window) || windowFactories().contains(window);
}

bool fillCalendarList(QComboBox* list, const QString& select, QString* error) {
    QStringList ids;
    QString err;
    const bool read = calendarIds(kva::db::connection(), &ids, &err);
    // Labels are worked out over all the names read, before blank ones and the default calendar
    // are dropped.
    const StoredNames names(ids);
    QStringList shown;
    for (const QString& id : ids)
        if (!shownName(id).isEmpty() && !isDefaultCalendar(id)) shown << id;
    // Labels equal but for case fall back to the stored name, which keeps the order definite.
    std::sort(shown.begin(), shown.end(), [&](const QString& a, const QString& b) {
        const QString la = names.label(a), lb = names.label(b);
        return la.compare(lb, Qt::CaseInsensitive) != 0 ? la.compare(lb, Qt::CaseInsensitive) < 0 : a < b;
    });
    // Blocked until return, so the list's change handlers do not run and the caller must load the
    // chosen calendar itself.
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItem(GetWord(168), GetWord(168));
    for (const QString& id : shown) list->addItem(names.label(id), id);
    int at = 0;
    // Item 0 stays chosen when select is null or matches nothing.
    for (int i = 1; i < list->count() && !select.isNull(); ++i)
        if (sameStored(list->itemData(i).toString(), select)) at = i;
    list->setCurrentIndex(at);
    if (!read && error) *error = err;
    return read;
}

QString chosenCalendar(const QComboBox* list) {
    if (!list || list->currentIndex() < 0) return QString();
    // An item without data counts its text as the stored name.
    const QVariant stored = list->currentData();
    return stored.isValid() ? stored.toString() : list->currentText();
}

QString chosenKind(const QComboBox* list) { return chosenCalendar(list); }

int kindIndex(const QComboBox* list, const QString& name) {
    if (!list) return -1;
    QStringList stored;
    for (int i = 0; i < list->count(); ++i) {
        const QVariant d = list->itemData(i);
        stored << (d.isValid() ? d.toString() : list->itemText(i));
    }
    const QString kind = StoredNames(stored).resolve(name);
    if (kind.isNull()) return -1;
    for (int i = 0; i < stored.size(); ++i)
        if (stored[i] == kind) return i;
    return -1;
}

} // namespace tc
