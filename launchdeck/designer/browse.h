#pragma once
// The designer's two browse steps inside the disc folder: a file (every
// dialog's "選取..." button and the object manager's file rows) and a slide
// show's picture folder. A choice outside the disc folder is refused with
// the step's own message and changes nothing. The platform dialogs sit
// behind replaceable functions, so tests answer them.
#include <QString>
#include <functional>

class QFont;
class QWidget;

namespace kva::launchdeck {

struct FontValue;

struct DesignerDialogs {
    // A file to open (empty when cancelled); `preset` is a proposed file, `folder` the start.
    std::function<QString(const QString& preset, const QString& folder, const QString& filter)> openFile;
    // A folder (empty when cancelled).
    std::function<QString(const QString& title, const QString& start)> chooseFolder;
    // A font (false when cancelled).
    std::function<bool(FontValue& font)> chooseFont;
    // The platform's colour dialog (false when cancelled).
    std::function<bool(qint32& colour)> chooseColour;
};
// The one set the designer uses; tests replace its members.
DesignerDialogs& designerDialogs();

// "All (*.a;*.b)|*.a;*.b|..." as a Qt name filter.
QString QtFilter(const QString& pairs);

// How a refused file is reported.
enum class BrowseMessage {
    Plain,       // the settings dialogs and the object manager
    Information, // the link editor
};
// Lets the user pick a file for a field holding a path relative to the disc
// folder. True when `text` took the chosen file's relative path.
bool BrowseInDiscFolder(const QString& discFolder, QString& text, const QString& filter,
                        BrowseMessage message = BrowseMessage::Plain);
// The slide show's picture folder: a sub-folder of the disc folder.
bool BrowseSlideFolder(const QString& discFolder, QString& text);

} // namespace kva::launchdeck
