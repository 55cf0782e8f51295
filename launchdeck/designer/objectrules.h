#pragma once
// The rules behind the object manager, the designer's dialogs, the colour
// picker, the object list and the wizard, as plain functions over the model,
// so they are tested without a screen. The windows only show and route.
#include "launchdeck/designer/surface.h"
#include "launchdeck/model/menu.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace kva::launchdeck {

// ---- The object manager's rows ------------------------------------------

enum class RowEditor { Text, List, Dialog, TextDialog, Fixed };

struct PropertyRow {
    QString name;
    QString value;
    RowEditor editor = RowEditor::Fixed;
    QStringList choices; // the list of a list row, in table order
    bool used = true;    // false: drawn "Disabled"
    int icon = -1;       // row icon 0-3, or none
};

// Entry 0 is the form; entry i is object i-1.
std::vector<PropertyRow> FormRows(const MenuModel& model, QRect designWindow);
std::vector<PropertyRow> ObjectRows(const AutoObjectType& object);
// The first link row (form 6, label 12, button 15, image 9), 0 for none.
int FirstLinkRow(int entry, const MenuModel& model);
// The first bounds row (form 2).
int FirstBoundsRow(int entry, const MenuModel& model);
// "Form, Splash Screen and Start Action", "Multi- Selected" or "Object i / n".
QString ObjectManagerStatus(int entry, int objectCount);
// What the Form entry adds to that when a read bounded the window's size
// (WindowBlock::StoredSize); empty otherwise.
QString WindowBoundNote(const WindowBlock& window, QSize limit);
// The entry for the objects' selection: 0 for none, the one's entry, -1 for several.
int EntryForSelection(const ObjectList& objects);

QString ActionKeyword(quint8 action);
quint8 ActionFromKeyword(const QString& keyword);
// The keywords the action list offers (actions 0 to 7).
QStringList ActionKeywords();
bool LinkRowUsed(int firstLinkRow, int row, const TCommand& link);

// The plain name of a colour value, "Custom" for one without a name.
QString ColorName(qint32 colour);
struct NamedColour {
    qint32 value;
    const char* name;
};
// The standard, extended and system colours in list order.
const std::vector<NamedColour>& NamedColours();

// ---- Editing rows -----------------------------------------------------------

// A number as the cells read it: optional leading blanks and sign, decimal
// or hexadecimal after "$", "x" or "0x"; nothing after it; 32 bits.
std::optional<qint32> ReadNumber(const QString& text);
// Both show "\"<text>\" is not a valid value." when they refuse.
std::optional<qint32> ParseCoordinate(const QString& text);
std::optional<qint32> ParseSize(const QString& text);
// The folder part of a link target: \setup\setup.exe gives \setup.
QString FolderPartOfTarget(const QString& target);
// Leaving a typed file row: false when the text equals the field.
bool ApplyTypedFile(QString& field, const QString& text);

// One value-changed notification of link row `offset` (0 action to 4 close).
struct LinkRowEffect {
    bool marked = false;          // the menu changed
    bool actionChanged = false;   // rows 1-4 were cleared ("", "", "", "False")
    bool refused = false;         // the start link's AutoRun.exe: the cell shows Target again
    std::optional<QString> folderCell; // row 3 takes this text
};
LinkRowEffect ApplyLinkRow(TCommand& link, bool startLink, int offset, const QString& text);

// ---- Dialog rules -------------------------------------------------------------

// A dialog writes back only when it was confirmed and something changed.
inline bool DialogWrites(bool confirmed, bool changed) { return confirmed && changed; }
// Trimmed, with a "\" in front of a non-empty text that lacks one.
QString WithLeadingBackslash(const QString& text);

QString EscapeAmpersands(const QString& text);
QString UnescapeAmpersands(const QString& text);

// The image dialog's display type: 0 normal, 1 centred, 2 stretched, 3 sized to the picture.
int ImageDisplayIndex(const AutoObjectType& o);
void SetImageDisplayIndex(AutoObjectType& o, int index);

// The link editor's fields.
struct LinkFields {
    int action = 0; // -1: no item (a stored action without one)
    QString target, parameters, startFolder;
    bool close = false;
};
LinkFields LoadLinkFields(const TCommand& link);
void StoreLinkFields(const LinkFields& f, TCommand& link);
// Which fields the list's item enables: target, parameters, start folder, browse, close.
std::array<bool, 5> LinkFieldsEnabled(int action);

// The general settings dialog's fields.
struct GeneralFields {
    QString caption, icon, music;
    qint32 backColor = 0, gradientColor = 0;
    int gradientStyle = 0, borderStyle = 0, placement = 0;
    FormLocationType location;
    bool transparent = false;
    qint32 transparentColor = 0;
    PanelBlock panel;
    QString splashImage, splashSound;
    int splashStyle = 0, splashTime = 5, splashSoundStyle = 0, splashSoundDelay = 0;
    bool splashClickStop = true;
    FullScreenType fullScreen;
    AgreementType agreement;
    SecurityType security;
};
GeneralFields LoadGeneralFields(const MenuModel& model);
void StoreGeneralFields(const GeneralFields& f, MenuModel& model);

// ---- Object list ----------------------------------------------------------------

// Kind, link and properties columns of one object's row.
std::array<QString, 3> DescribeObjectItem(const AutoObjectType& object);
QString ObjectCountText(int count);
// The root node's name: the disc folder's last part, or the whole path.
QString DiscRootName(const QString& discFolder);

// ---- Wizard ------------------------------------------------------------------------

struct WizardRow {
    bool ticked = false;
    QString caption;
    QString target;
    quint8 action = 0;
    bool browse = false;
    bool hasTarget = true;
};
std::array<WizardRow, 7> DefaultWizardRows();
// Deletes every object and makes one of the kind (label or button) per ticked row.
void CreateWizardObjects(MenuModel& model, std::array<WizardRow, 7>& rows, bool buttons, const GridSettings& grid);

// ---- Colour picker palette -------------------------------------------------------------

QImage PaletteImage();
struct PaletteSpot {
    enum Kind { White, Black, Point } kind = Point;
    QPoint at;
};
std::optional<PaletteSpot> FindColourInPalette(const QImage& palette, qint32 colour);
// The colour a press at p picks, or none.
std::optional<qint32> PaletteClickColour(const QImage& palette, QPoint p);
// A colour value as the picker shows it: eight upper-case hexadecimal digits.
QString ColourHex(qint32 colour);

} // namespace kva::launchdeck
