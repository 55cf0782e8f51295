/*
 * Turns a menu model into rows for a property list and turns edited text back into model values.
 * FormRows and ObjectRows fix the row order, and FirstLinkRow and FirstBoundsRow repeat the
 * resulting positions as constants, so the four must change together. ReadNumber, ApplyTypedFile
 * and ApplyLinkRow interpret edited text, while the Load and Store pairs copy whole groups of
 * fields between the model and dialog structures. The rest creates objects from wizard rows, draws
 * the colour palette and maps between its pixels and colour values. Entry numbers mean the same
 * throughout: 0 is the form, 1 upwards an object, -1 a multiple selection.
 */
#include "launchdeck/designer/objectrules.h"

#include "launchdeck/designer/maker.h"
#include "platform/msgbox.h"

#include <QPainter>
#include <QPolygon>

namespace kva::launchdeck {

namespace {

const QStringList kBool = {QStringLiteral("False"), QStringLiteral("True")};

// These two words must match the choices in kBool, and ApplyLinkRow compares the edited text with
// "True" exactly, so a change of wording has to be made in all three places.
QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
QString num(qint32 v) { return QString::number(v); }

// The name is read as Latin-1, so row names must stay within that character set. Callers adjust
// the icon or used flag through rows.back() straight after pushing the row.
PropertyRow row(const char* name, const QString& value, RowEditor editor, QStringList choices = {}) {
    PropertyRow r;
    r.name = QString::fromLatin1(name);
    r.value = value;
    r.editor = editor;
    r.choices = std::move(choices);
    return r;
}

// Adds four rows in the order Left, Top, Width, Height. FirstBoundsRow gives the position of the
// Left row, and the other three follow directly after it.
void addBounds(std::vector<PropertyRow>& rows, qint32 l, qint32 t, qint32 w, qint32 h) {
    rows.push_back(row("Left", num(l), RowEditor::Text));
    rows.back().icon = 3;
    rows.push_back(row("Top", num(t), RowEditor::Text));
    rows.push_back(row("Width", num(w), RowEditor::Text));
    rows.push_back(row("Height", num(h), RowEditor::Text));
}

// Adds the action row and its four detail rows, then narrows the detail rows to what the current
// action uses. Because the result depends on link.Action, the rows have to be built again after
// the action changes.
void addLinkRows(std::vector<PropertyRow>& rows, const TCommand& link, bool form) {
    // Row numbers are 1-based here, as in FirstLinkRow, so the first link row is the current size
    // plus one. For a label, 11 rows are already present and a becomes 12.
    const int a = int(rows.size()) + 1;
    rows.push_back(row(form ? "Start Action" : "Click Action", ActionKeyword(link.Action), RowEditor::List, ActionKeywords()));
    rows.back().icon = 2;
    rows.push_back(row("File, URL or Email", link.Target, RowEditor::Text));
    rows.push_back(row("Parameter(s)", link.Parameters, RowEditor::Text));
    rows.push_back(row("StartDirectory", link.StartFolder, RowEditor::Text));
    rows.push_back(row("Close", boolText(IsCloseFlagSet(link)), RowEditor::List, kBool));
    // The top bit of Action is masked off, so 0x81 is handled as action 1. The same mask is used
    // in LinkRowUsed and ActionKeyword.
    const int action = link.Action & 0x7F;
    for (int r = a + 1; r <= a + 4; ++r) {
        PropertyRow& p = rows[size_t(r - 1)];
        // A row the action does not use stays in the list but becomes fixed and loses its choices.
        // Removing it instead would shift the rows after it and break the offsets that
        // ApplyLinkRow expects.
        if (!LinkRowUsed(a, r, link)) {
            p.used = false;
            p.editor = RowEditor::Fixed;
            p.choices.clear();
        } else if (r == a + 1 && (action == 1 || action == 4 || action == 5 || action == 8)) {
            p.editor = RowEditor::TextDialog;
        }
    }
}

void showRefused(const QString& text) {
    MsgBox(QStringLiteral("\"") + text + QStringLiteral("\" is not a valid value."), vbOKOnly | vbInformation,
           QStringLiteral("Information"));
}

} // namespace

// Builds ten rows for the form: one for general settings, four for the bounds and five for the
// start action. The bounds come from the rectangle passed in, not from the model, and Left and Top
// are shown as fixed, unused rows.
std::vector<PropertyRow> FormRows(const MenuModel& model, QRect w) {
    std::vector<PropertyRow> rows;
    rows.push_back(row("General Settings", QStringLiteral("Properties"), RowEditor::Dialog));
    rows.back().icon = 0;
    rows.push_back(row("Left", num(w.left()), RowEditor::Fixed));
    rows.back().used = false;
    rows.back().icon = 3;
    rows.push_back(row("Top", num(w.top()), RowEditor::Fixed));
    rows.back().used = false;
    rows.push_back(row("Width", num(w.width()), RowEditor::Text));
    rows.push_back(row("Height", num(w.height()), RowEditor::Text));
    addLinkRows(rows, model.MenuData.StartLink, true);
    return rows;
}

// Builds the rows for one object according to its Kind. The number of rows pushed before addBounds
// and addLinkRows determines the constants in FirstBoundsRow and FirstLinkRow: a label has seven
// rows first, so its bounds start at row 8 and its link at row 12.
std::vector<PropertyRow> ObjectRows(const AutoObjectType& o) {
    std::vector<PropertyRow> rows;
    switch (o.Kind) {
    case kLabel:
        rows.push_back(row("Caption", o.Caption, RowEditor::Text));
        // The stored numbers do not follow the order of the choices: 1 is Right and 2 is Center,
        // while the list shows Left, Center, Right. A list index therefore cannot be stored
        // directly as the alignment.
        rows.push_back(row("Alignment", o.Alignment == 1 ? "Right" : o.Alignment == 2 ? "Center" : "Left", RowEditor::List,
                           {"Left", "Center", "Right"}));
        rows.push_back(row("Layout", o.Layout == 1 ? "Center" : o.Layout == 2 ? "Bottom" : "Top", RowEditor::List,
                           {"Top", "Center", "Bottom"}));
        rows.push_back(row("BackColor", ColorName(o.Color), RowEditor::Dialog));
        rows.push_back(row("Font", o.ControlFont.name, RowEditor::Dialog));
        rows.push_back(row("HotTrackFont", o.HoverFont.name, RowEditor::Dialog));
        rows.push_back(row("Transparent", boolText(o.Transparent), RowEditor::List, kBool));
        addBounds(rows, o.Left, o.Top, o.Width, o.Height);
        addLinkRows(rows, o.Link, false);
        break;
    case kButton: {
        static const char* const layouts[] = {"ImageLeft", "ImageRight", "ImageTop", "ImageBottom"};
        rows.push_back(row("Caption", o.Caption, RowEditor::Text));
        // The bound check keeps a stored layout of 4 or more from reading past the four-entry
        // table; such a value shows as an empty cell.
        rows.push_back(row("Layout", o.Layout < 4 ? QString::fromLatin1(layouts[o.Layout]) : QString(), RowEditor::List,
                           {"ImageLeft", "ImageRight", "ImageTop", "ImageBottom"}));
        rows.push_back(row("Font", o.ControlFont.name, RowEditor::Dialog));
        rows.push_back(row("HotTrackFont", o.HoverFont.name, RowEditor::Dialog));
        rows.push_back(row("Bitmap", o.GlyphFile, RowEditor::TextDialog));
        rows.push_back(row("HotTrackBitmap", o.HoverGlyphFile, RowEditor::TextDialog));
        rows.push_back(row("Margin", num(o.Margin), RowEditor::Text));
        rows.push_back(row("Spacing", num(o.Spacing), RowEditor::Text));
        rows.push_back(row("Flat", boolText(o.Flat), RowEditor::List, kBool));
        rows.push_back(row("Transparent", boolText(o.Transparent), RowEditor::List, kBool));
        addBounds(rows, o.Left, o.Top, o.Width, o.Height);
        addLinkRows(rows, o.Link, false);
        break;
    }
    case kImage:
        // The flags are tested in the order Center, Stretch, AutoSize, so if more than one is set
        // the first wins. ImageDisplayIndex uses the same order, and both must agree.
        rows.push_back(row("DisplayStyle",
                           o.Center ? "Center" : o.Stretch ? "Stretch" : o.AutoSize ? "AutoSize" : "Normal",
                           RowEditor::List, {"Normal", "Center", "Stretch", "AutoSize"}));
        rows.push_back(row("Image", o.FileName, RowEditor::TextDialog));
        rows.push_back(row("HotTrackImage", o.HoverFileName, RowEditor::TextDialog));
        rows.push_back(row("Transparent", boolText(o.Transparent), RowEditor::List, kBool));
        addBounds(rows, o.Left, o.Top, o.Width, o.Height);
        addLinkRows(rows, o.Link, false);
        break;
    case kAvi:
    case kHtml:
    case kRtf:
        rows.push_back(row(o.Kind == kAvi ? "AVI File" : o.Kind == kHtml ? "HTML File" : "RTF File", o.FileName,
                           RowEditor::TextDialog));
        addBounds(rows, o.Left, o.Top, o.Width, o.Height);
        break;
    case kMediaPlayer:
        rows.push_back(row("FileName", o.FileName, RowEditor::TextDialog));
        rows.push_back(row("Play", boolText(o.AutoPlay), RowEditor::List, kBool));
        rows.push_back(row("Repeat", boolText(o.Repeat), RowEditor::List, kBool));
        rows.push_back(row("Control Bar", boolText(o.ControlBar), RowEditor::List, kBool));
        addBounds(rows, o.Left, o.Top, o.Width, o.Height);
        break;
    case kSlideShow:
        rows.push_back(row("Folder", o.FileName, RowEditor::TextDialog));
        rows.push_back(row("DisplayStyle",
                           o.DisplayStyle == 0 ? "Normal" : o.DisplayStyle == 1 ? "Center" : o.DisplayStyle == 2 ? "Stretch" : "",
                           RowEditor::List, {"Normal", "Center", "Stretch"}));
        // The stored interval is divided by 1000 for display and the remainder is dropped, so 5500
        // shows as 5.
        rows.push_back(row("Interval", num(o.Interval / 1000), RowEditor::Text));
        rows.push_back(row("Slide Show", boolText(o.AutoStart), RowEditor::List, kBool));
        rows.push_back(row("Repeat", boolText(o.Repeat), RowEditor::List, kBool));
        rows.push_back(row("Control Bar", boolText(o.ControlBar), RowEditor::List, kBool));
        addBounds(rows, o.Left, o.Top, o.Width, o.Height);
        break;
    // An unknown kind returns here with no rows, because front() below must not be called on an
    // empty vector.
    default: return rows;
    }
    rows.front().icon = 1;
    return rows;
}

// Returns the 1-based number of the action row, or 0 when the entry has no link rows or does not
// exist. For an image, four rows of its own and four bounds rows come first, which gives 9.
int FirstLinkRow(int entry, const MenuModel& model) {
    if (entry == 0) return 6;
    if (entry < 1 || entry > int(model.MenuData.Objects.size())) return 0;
    switch (model.MenuData.Objects[size_t(entry - 1)]->Kind) {
    case kLabel: return 12;
    case kButton: return 15;
    case kImage: return 9;
    default: return 0;
    }
}

// Returns the 1-based number of the Left row, or 0 for an entry outside the object list. The
// default of 2 fits the AVI, HTML and RTF kinds, which have a single file row before their bounds.
int FirstBoundsRow(int entry, const MenuModel& model) {
    if (entry == 0) return 2;
    if (entry < 1 || entry > int(model.MenuData.Objects.size())) return 0;
    switch (model.MenuData.Objects[size_t(entry - 1)]->Kind) {
    case kLabel: return 8;
    case kButton: return 11;
    case kImage: case kMediaPlayer: return 5;
    case kSlideShow: return 7;
    default: return 2;
    }
}

QString ObjectManagerStatus(int entry, int count) {
    if (entry == 0) return QStringLiteral("Form, Splash Screen and Start Action");
    if (entry < 0) return QStringLiteral("Multi- Selected");
    return QStringLiteral("Object %1 / %2").arg(entry).arg(count);
}

// Returns an empty string when StoredSize is not set, so the caller can treat empty as nothing to
// report. The opened size is worked out again with BoundedWindowSize, so limit must be the one the
// window was opened with for the text to be accurate.
QString WindowBoundNote(const WindowBlock& w, QSize limit) {
    if (!w.StoredSize) return QString();
    const QSize stored = *w.StoredSize;
    const QSize opened = BoundedWindowSize(stored.width(), stored.height(), limit);
    return QStringLiteral("The menu file's window is %1 x %2, which cannot be shown here; it was opened at %3 x %4, "
                          "and a save stores the size shown.")
        .arg(stored.width())
        .arg(stored.height())
        .arg(opened.width())
        .arg(opened.height());
}

// Maps the selection to an entry number. With nothing selected it gives 0 for the form; with one
// object selected it gives the index plus one, so index 2 becomes entry 3; with two or more it
// gives -1.
int EntryForSelection(const ObjectList& objects) {
    int n = 0, last = -1;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->Selected) ++n, last = int(i);
    return n == 0 ? 0 : n == 1 ? last + 1 : -1;
}

// The position in the table is the stored action number, so the words cannot be reordered without
// changing the meaning of saved links. Masked values above 8 read as "None".
QString ActionKeyword(quint8 action) {
    static const char* const words[] = {"None", "OpenFile", "OpenURL", "SendEmail", "PlaySound",
                                        "PrintFile", "BrowseCD", "Exit", "Speech"};
    const int a = action & 0x7F;
    return QString::fromLatin1(a <= 8 ? words[a] : words[0]);
}

// Searches through ActionKeyword, so the two directions cannot drift apart. The comparison is
// case-sensitive, and a word that matches nothing gives 0, the same as "None".
quint8 ActionFromKeyword(const QString& keyword) {
    for (quint8 a = 0; a <= 8; ++a)
        if (ActionKeyword(a) == keyword) return a;
    return 0;
}

QStringList ActionKeywords() {
    QStringList l;
    // The list stops at 7, so "Speech" (8) is not offered as a choice, although ActionKeyword
    // still displays it for a link that already holds it.
    for (quint8 a = 0; a <= 7; ++a) l << ActionKeyword(a);
    return l;
}

// Tells whether the row at distance r - a from the action row applies to the link's action.
// Distances 1 to 4 are target, parameters, start folder and close flag, in the order addLinkRows
// pushes them. For action 2, OpenURL, only the target and close rows are used.
bool LinkRowUsed(int a, int r, const TCommand& link) {
    const int action = link.Action & 0x7F;
    switch (r - a) {
    case 1: return action == 1 || action == 2 || action == 3 || action == 4 || action == 5 || action == 8;
    case 2:
    case 3: return action == 1;
    // The close flag applies to neither None, PlaySound, Exit nor Speech.
    case 4: return action != 0 && action != 4 && action != 7 && action != 8;
    default: return true;
    }
}

// The table is built on the first call and kept for the life of the program, so the returned
// reference stays valid. The casts to qint32 are there because the system colour values have the
// top bit set and do not fit a signed literal.
const std::vector<NamedColour>& NamedColours() {
    static const std::vector<NamedColour> list = {
        // Standard colours (0x00BBGGRR).
        {0x000000, "Black"}, {0x000080, "Maroon"}, {0x008000, "Green"}, {0x008080, "Olive"},
        {0x800000, "Navy"}, {0x800080, "Purple"}, {0x808000, "Teal"}, {0x808080, "Gray"},
        {0xC0C0C0, "Silver"}, {0x0000FF, "Red"}, {0x00FF00, "Lime"}, {0x00FFFF, "Yellow"},
        {0xFF0000, "Blue"}, {0xFF00FF, "Fuchsia"}, {0xFFFF00, "Aqua"}, {0xFFFFFF, "White"},
        // Extended colours.
        {0xC0DCC0, "Money Green"}, {0xF0CAA6, "Sky Blue"}, {0xF0FBFF, "Cream"}, {0xA4A0A0, "Medium Gray"},
        // System colours (top byte 0xFF): the desktop's palette decides how they look.
        {qint32(0xFF000000), "Scroll Bar"}, {qint32(0xFF000001), "Desktop"}, {qint32(0xFF000002), "Active Title"},
        {qint32(0xFF000003), "Inactive Title"}, {qint32(0xFF000004), "Menu"}, {qint32(0xFF000005), "Window"},
        {qint32(0xFF000006), "Window Frame"}, {qint32(0xFF000007), "Menu Text"}, {qint32(0xFF000008), "Window Text"},
        {qint32(0xFF000009), "Title Text"}, {qint32(0xFF00000A), "Active Border"}, {qint32(0xFF00000B), "Inactive Border"},
        {qint32(0xFF00000C), "Workspace"}, {qint32(0xFF00000D), "Highlight"}, {qint32(0xFF00000E), "Highlight Text"},
        {qint32(0xFF00000F), "Button Face"}, {qint32(0xFF000010), "Button Shadow"}, {qint32(0xFF000011), "Grey Text"},
        {qint32(0xFF000012), "Button Text"}, {qint32(0xFF000013), "Inactive Title Text"},
        {qint32(0xFF000014), "Button Highlight"}, {qint32(0xFF000015), "Dark Shadow"}, {qint32(0xFF000016), "Light Edge"},
        {qint32(0xFF000017), "Tip Text"}, {qint32(0xFF000018), "Tip Background"},
    };
    return list;
}

QString ColorName(qint32 colour) {
    // The menu files keep system colours in their older form, top bit only.
    const quint32 v = quint32(colour);
    // Rewrites the older form to the one used in the table, keeping the low byte: 0x80000005
    // becomes 0xFF000005 and is then found as "Window". Without this step such colours would be
    // named "Custom".
    if ((v & 0xFFFFFF00u) == 0x80000000u) colour = qint32(0xFF000000u | (v & 0xFF));
    for (const NamedColour& c : NamedColours())
        if (c.value == colour) return QString::fromLatin1(c.name);
    return QStringLiteral("Custom");
}

// Reads an optional sign and then decimal digits, or hexadecimal digits after $, x or 0x. Leading
// spaces are skipped, but a trailing space or any other stray character makes the whole text
// invalid, as does a prefix with no digits after it.
std::optional<qint32> ReadNumber(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) base = 16, ++i;
    else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X')))
        base = 16, i += 2;
    else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) base = 16, ++i;
    if (i >= n) return std::nullopt;
    quint64 value = 0;
    for (; i < n; ++i) {
        const int d = text[i].isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
                      : base == 16 && QStringLiteral("abcdefABCDEF").contains(text[i])
                          ? text[i].toLower().unicode() - 'a' + 10
                          : -1;
        if (d < 0) return std::nullopt;
        value = value * quint64(base) + quint64(d);
        // The limit is tested after each digit, so the 64-bit accumulator cannot overflow however
        // long the text is.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (base == 10) {
        // The negative limit is one larger than the positive one, so -2147483648 is accepted while
        // 2147483648 is not. The negation is done in 64 bits because that lowest value has no
        // positive counterpart in 32.
        if (value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
        return negative ? qint32(-qint64(value)) : qint32(value);
    }
    // Hexadecimal fills the 32 bits as written.
    const qint32 v = qint32(quint32(value));
    // The hexadecimal digits are taken as a bit pattern first and the sign is applied afterwards:
    // $FFFFFFFF gives -1, and -$FFFFFFFF gives 1.
    return negative ? qint32(-qint64(v)) : v;
}

// Text that is not a number shows a message and returns nothing, while a number out of range is
// clamped silently: 40000 becomes 32000.
std::optional<qint32> ParseCoordinate(const QString& text) {
    const auto v = ReadNumber(text);
    if (!v) {
        showRefused(text);
        return std::nullopt;
    }
    return std::clamp(*v, -32000, 32000);
}

std::optional<qint32> ParseSize(const QString& text) {
    const auto v = ReadNumber(text);
    // Zero is accepted as a size. A negative number is refused with the message rather than
    // clamped, unlike in ParseCoordinate.
    if (!v || *v < 0) {
        showRefused(text);
        return std::nullopt;
    }
    return std::min(*v, 32000);
}

// Cuts the target after the last backslash or colon; a forward slash does not count as a
// separator. With neither present the result is empty.
QString FolderPartOfTarget(const QString& t) {
    int p = -1;
    for (int i = int(t.size()) - 1; i >= 0; --i)
        if (t[i] == QLatin1Char('\\') || t[i] == QLatin1Char(':')) {
            p = i;
            break;
        }
    if (p < 0) return QString();
    // The separator itself is dropped unless it belongs to a root. "\docs\a.txt" gives "\docs",
    // but "C:\a.txt" gives "C:\" and "\a.txt" gives "\", since those would mean something else
    // without it.
    if (t[p] == QLatin1Char('\\') && p > 0 && t[p - 1] != QLatin1Char('\\') && t[p - 1] != QLatin1Char(':'))
        return t.left(p);
    return t.left(p + 1);
}

bool ApplyTypedFile(QString& field, const QString& text) {
    if (text == field) return false;
    field = text;
    // An empty text stays empty, so clearing the field does not leave a lone backslash. Spaces
    // around the text are kept here, whereas WithLeadingBackslash trims them.
    if (!field.isEmpty() && !field.startsWith(QLatin1Char('\\'))) field.prepend(QLatin1Char('\\'));
    return true;
}

// Applies one edited link row, where offset counts from the action row: 0 action, 1 target, 2
// parameters, 3 start folder, 4 close. The returned effect tells the caller what else changed; an
// unknown offset changes nothing and returns the effect as constructed.
LinkRowEffect ApplyLinkRow(TCommand& link, bool startLink, int offset, const QString& text) {
    LinkRowEffect e;
    switch (offset) {
    case 0:
        // Choosing an action resets the other link fields, even if the same action is chosen
        // again, because a target for one action makes no sense for another. The caller learns of
        // this through actionChanged.
        link.Action = ActionFromKeyword(text);
        link.StartFolder.clear();
        link.Target.clear();
        link.Parameters.clear();
        SetCloseFlag(link.CloseFlag, false);
        e.marked = e.actionChanged = true;
        break;
    case 1:
        // Applies to the form's start link and ignores case. On refusal the link is left untouched
        // and marked is not set.
        if (startLink && (text.compare(QStringLiteral("AutoRun.exe"), Qt::CaseInsensitive) == 0 ||
                          text.compare(QStringLiteral("\\AutoRun.exe"), Qt::CaseInsensitive) == 0)) {
            MsgBox(QStringLiteral("The value can not be \"AutoRun.exe\""), vbOKOnly | vbInformation,
                   QStringLiteral("Information"));
            e.refused = true;
            break;
        }
        link.Target = text;
        // For OpenFile the start folder follows the target, replacing a folder entered earlier.
        // The new text is also returned in folderCell so that the displayed row can be brought up
        // to date.
        if ((link.Action & 0x7F) == 1) {
            link.StartFolder = FolderPartOfTarget(text);
            e.folderCell = link.StartFolder;
        }
        e.marked = true;
        break;
    case 2: link.Parameters = text, e.marked = true; break;
    case 3: link.StartFolder = text, e.marked = true; break;
    case 4: SetCloseFlag(link.CloseFlag, text == QStringLiteral("True")), e.marked = true; break;
    default: break;
    }
    return e;
}

QString WithLeadingBackslash(const QString& text) {
    QString t = text.trimmed();
    if (!t.isEmpty() && !t.startsWith(QLatin1Char('\\'))) t.prepend(QLatin1Char('\\'));
    return t;
}

QString EscapeAmpersands(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

// Reverses EscapeAmpersands: each pair becomes one ampersand, and a single one is kept. "a&&b"
// gives "a&b", and a run of three gives two.
QString UnescapeAmpersands(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == QLatin1Char('&') && i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) ++i;
    }
    return out;
}

int ImageDisplayIndex(const AutoObjectType& o) { return o.Center ? 1 : o.Stretch ? 2 : o.AutoSize ? 3 : 0; }

// Sets one flag and clears the other two, so the three are exclusive afterwards. Index 0, or one
// outside 1 to 3, clears them all, which ImageDisplayIndex reads back as 0.
void SetImageDisplayIndex(AutoObjectType& o, int index) {
    o.Center = index == 1;
    o.Stretch = index == 2;
    o.AutoSize = index == 3;
}

LinkFields LoadLinkFields(const TCommand& link) {
    LinkFields f;
    // An action above 7 loads as -1. The value is compared without masking the top bit, so 0x81
    // also gives -1.
    f.action = link.Action <= 7 ? link.Action : -1;
    f.target = link.Target;
    f.parameters = link.Parameters;
    f.startFolder = link.StartFolder;
    f.close = IsCloseFlagSet(link);
    return f;
}

void StoreLinkFields(const LinkFields& f, TCommand& link) {
    link.Action = quint8(f.action);
    link.Target = f.target.trimmed();
    link.Parameters = f.parameters.trimmed();
    link.StartFolder = f.startFolder.trimmed();
    SetCloseFlag(link.CloseFlag, f.close);
    // OpenFile, PlaySound and PrintFile name files, so their target and start folder get a leading
    // backslash. Web and mail targets must not have one and are only trimmed.
    if (f.action == 1 || f.action == 4 || f.action == 5) {
        link.Target = WithLeadingBackslash(link.Target);
        link.StartFolder = WithLeadingBackslash(link.StartFolder);
    }
}

// Actions other than 1 to 5, including the -1 that LoadLinkFields can return, disable all five
// fields.
std::array<bool, 5> LinkFieldsEnabled(int a) {
    switch (a) {
    case 1: return {true, true, true, true, true};
    case 2:
    case 3: return {true, false, false, false, true};
    case 4: return {true, false, false, true, false};
    case 5: return {true, false, false, true, true};
    default: return {false, false, false, false, false};
    }
}

GeneralFields LoadGeneralFields(const MenuModel& model) {
    const AutoFormType& m = model.MenuData;
    GeneralFields f;
    f.caption = m.Window.Caption;
    f.icon = m.IconFile;
    f.music = m.StartMusic;
    f.backColor = m.BackColor;
    f.gradientStyle = m.GradientStyle;
    f.gradientColor = m.GradientColor;
    f.borderStyle = m.Window.BorderStyle;
    f.location = model.MenuSettings.FormLocation;
    f.transparent = m.Window.TransparentColor;
    f.transparentColor = m.Window.TransparentColorValue;
    f.panel = m.Panel;
    // The stored position is reduced to two choices: 0 becomes placement 1, and other positions
    // become placement 0.
    f.placement = m.Window.Position == 0 ? 1 : 0;
    f.splashImage = m.SplashImage;
    f.splashStyle = m.SplashStyle;
    f.splashTime = m.SplashTime;
    f.splashSound = m.SplashSound;
    f.splashSoundStyle = m.SplashSoundStyle;
    f.splashSoundDelay = m.SplashSoundDelay;
    f.splashClickStop = m.SplashClickStop;
    f.fullScreen = model.MenuSettings.FullScreen;
    f.agreement = model.MenuSettings.Agreement;
    f.security = model.MenuSettings.Security;
    return f;
}

namespace {

// A list that shows no item for a stored value (-1) keeps that value.
template <typename T>
T listValue(int index, T old) {
    return index < 0 ? old : T(index);
}

} // namespace

// Works on a copy of the fields in two stages: first, selections of -1 are replaced by the model's
// present values, then everything is written. The replacements have to come first, since they read
// the values that the second stage overwrites.
void StoreGeneralFields(const GeneralFields& in, MenuModel& model) {
    AutoFormType& m = model.MenuData;
    GeneralFields f = in;
    f.gradientStyle = listValue(f.gradientStyle, int(m.GradientStyle));
    f.borderStyle = listValue(f.borderStyle, int(m.Window.BorderStyle));
    f.location.Location = listValue(f.location.Location, model.MenuSettings.FormLocation.Location);
    // A -1 kept in an unsigned byte reads back as 255. The cast to qint8 turns it into -1 again so
    // that listValue recognises it; without it, 255 would be stored as the style.
    f.panel.BorderStyle = listValue(int(qint8(f.panel.BorderStyle)), m.Panel.BorderStyle);
    f.panel.BevelInner = listValue(int(qint8(f.panel.BevelInner)), m.Panel.BevelInner);
    f.panel.BevelOuter = listValue(int(qint8(f.panel.BevelOuter)), m.Panel.BevelOuter);
    f.splashStyle = listValue(f.splashStyle, m.SplashStyle);
    f.splashSoundStyle = listValue(f.splashSoundStyle, m.SplashSoundStyle);
    const LaunchdeckExtType& old = model.MenuSettings;
    f.fullScreen.GradientStyle = listValue(int(qint8(f.fullScreen.GradientStyle)), old.FullScreen.GradientStyle);
    f.fullScreen.LogoImageStyle = listValue(f.fullScreen.LogoImageStyle, old.FullScreen.LogoImageStyle);
    f.agreement.ViewStyle = listValue(f.agreement.ViewStyle, old.Agreement.ViewStyle);
    f.agreement.DefaultOption = listValue(f.agreement.DefaultOption, old.Agreement.DefaultOption);
    f.agreement.When = listValue(f.agreement.When, old.Agreement.When);
    f.security.LoginType = listValue(f.security.LoginType, old.Security.LoginType);
    f.security.When = listValue(f.security.When, old.Security.When);
    if (f.placement < 0) f.placement = m.Window.Position == 0 ? 1 : 0;
    m.Window.Caption = f.caption;
    m.IconFile = WithLeadingBackslash(f.icon);
    m.StartMusic = WithLeadingBackslash(f.music);
    m.BackColor = f.backColor;
    m.GradientStyle = quint8(f.gradientStyle);
    m.GradientColor = f.gradientColor;
    m.Window.BorderStyle = quint8(f.borderStyle);
    model.MenuSettings.FormLocation = f.location;
    m.Window.TransparentColor = f.transparent;
    m.Window.TransparentColorValue = f.transparentColor;
    m.Panel = f.panel;
    // Only "as designed" survives; every other placement becomes screen centre.
    m.Window.Position = f.placement == 1 ? 0 : 4;
    // The splash screen has no switch of its own among these fields: it is enabled exactly when
    // the trimmed image name is not empty.
    m.SplashEnabled = !f.splashImage.trimmed().isEmpty();
    m.SplashImage = f.splashImage.trimmed();
    m.SplashStyle = f.splashStyle;
    m.SplashTime = f.splashTime;
    m.SplashSound = f.splashSound.trimmed();
    m.SplashSoundStyle = f.splashSoundStyle;
    m.SplashSoundDelay = f.splashSoundDelay;
    m.SplashClickStop = f.splashClickStop;
    // The two logo transparency values are not the dialog's: they keep what they hold.
    FullScreenType fs = f.fullScreen;
    fs.LogoImageTransparent = model.MenuSettings.FullScreen.LogoImageTransparent;
    fs.LogoImageTransparentColor = model.MenuSettings.FullScreen.LogoImageTransparentColor;
    model.MenuSettings.FullScreen = fs;
    model.MenuSettings.Agreement = f.agreement;
    model.MenuSettings.Security = f.security;
}

// Fills three columns: kind, action and main content. Columns with nothing to show stay empty, as
// the action does for a number outside 0 to 8.
std::array<QString, 3> DescribeObjectItem(const AutoObjectType& o) {
    std::array<QString, 3> out;
    out[0] = KindDisplayName(o.Kind);
    const int a = o.Link.Action;
    if (a == 0) out[1] = QStringLiteral("None");
    else if ((a >= 1 && a <= 5) || a == 8) out[1] = ActionDisplayName(quint8(a)) + QStringLiteral(": ") + o.Link.Target;
    else if (a == 6 || a == 7) out[1] = ActionDisplayName(quint8(a));
    switch (o.Kind) {
    case kLabel:
    case kButton: out[2] = QStringLiteral("Caption: ") + o.Caption; break;
    case kImage: out[2] = QStringLiteral("File: ") + o.FileName + QStringLiteral(" | ") + o.HoverFileName; break;
    case kAvi:
    case kHtml:
    case kRtf:
    case kMediaPlayer: out[2] = QStringLiteral("File: ") + o.FileName; break;
    case kSlideShow: out[2] = QStringLiteral("Folder: ") + o.FileName; break;
    default: break;
    }
    return out;
}

QString ObjectCountText(int count) { return QStringLiteral(" %1 Object(s)").arg(count); }

QString DiscRootName(const QString& discFolder) {
    QString f = discFolder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString last = f.mid(f.lastIndexOf(QLatin1Char('/')) + 1);
    // A path ending in a separator has no last part, so the input is returned unchanged: "D:\"
    // stays "D:\", while "D:\work\menu" gives "menu".
    return last.isEmpty() ? discFolder : last;
}

// The captions are not ASCII, so they go through fromUtf8 and the source must stay UTF-8 encoded.
// Just the last two rows, browse (6) and exit (7), start ticked, and they carry no target.
std::array<WizardRow, 7> DefaultWizardRows() {
    const auto r = [](bool ticked, const char* caption, const QString& target, quint8 action, bool browse, bool hasTarget) {
        return WizardRow{ticked, QString::fromUtf8(caption), target, action, browse, hasTarget};
    };
    return {
        r(false, "優先閱讀文件", QStringLiteral("\\Readme.txt"), 1, true, true),
        r(false, "檢視授權文件", QStringLiteral("\\License.txt"), 1, true, true),
        r(false, "傳送請求支援郵件", QString::fromLatin1(maker::kSupportMail), 3, false, true),
        r(false, "連線到首頁", QString::fromLatin1(maker::kHomePage), 2, false, true),
        r(false, "安裝軟體", QStringLiteral("\\mysetup.exe"), 1, true, true),
        r(true, "瀏覽本片光碟", QString(), 6, false, false),
        r(true, "離開選單", QString(), 7, false, false),
    };
}

// Replaces the menu's objects with one label or button for each ticked row. The existing objects
// are cleared before anything is created, so a run with no row ticked leaves the menu empty.
void CreateWizardObjects(MenuModel& model, std::array<WizardRow, 7>& rows, bool buttons, const GridSettings& grid) {
    model.ClearObjects();
    model.Modified = true;
    const quint8 kind = buttons ? kButton : kLabel;
    // This edits the caller's rows, unticked ones included, so the added backslashes are still
    // there when the function returns. Mail and web rows have browse off and are left alone.
    for (WizardRow& r : rows)
        if (r.browse && !r.target.isEmpty() && !r.target.startsWith(QLatin1Char('\\'))) r.target.prepend(QLatin1Char('\\'));
    int y = 20;
    for (const WizardRow& r : rows) {
        // Unticked rows are skipped before y advances, so they leave no gap. With the default
        // ticks, the two objects are requested at y 20 and y 70, before NewObjectPosition applies
        // the grid settings.
        if (!r.ticked) continue;
        SelectAll(model.MenuData.Objects, false);
        auto o = NewObject(kind);
        const QPoint at = NewObjectPosition({20, y}, grid);
        o->Left = at.x();
        o->Top = at.y();
        o->Caption = r.caption;
        o->Link.Action = r.action;
        o->Link.Target = r.hasTarget ? r.target : QString();
        if (kind == kLabel) {
            o->ControlFont.color = 0x00FFFFFF; // white
            o->HoverFont.color = 0x0000FFFF;   // yellow
        }
        model.MenuData.Objects.push_back(std::move(o));
        y += 50;
    }
    // Numbering waits until the list is complete, so it runs once over the final order.
    model.NumberObjects();
}

// ---- The palette ----------------------------------------------------------------

namespace {

constexpr QRgb kBackground = 0xFFD4D0C8; // red 212, green 208, blue 200

// Cells are written as RRGGBB, the reverse of the 0x00BBGGRR order in NamedColours. Rows grow from
// 7 cells to 13 and shrink again, and PaletteImage depends on those lengths to keep the shape
// centred.
const char* const kHoneycomb[13] = {
    "000080 160080 2D0080 440080 5A0080 6F0080 800080",
    "000080 0000C0 2A00C0 5500C0 8000C0 AA00C0 C000C0 800063",
    "002380 001DC0 1600FF 4E00FF 9200FF D200FF FF00FF C0009A 800050",
    "003980 0044C0 003EFF 5D57FF 9457FF D257FF FF57FF FF00C0 C00080 800039",
    "005080 0080C0 0080FF 5780FF A3A0FF D4A0FF FFA0FF FF57C0 FF0080 C00048 800025",
    "006780 009DC0 00C0FF 57C0FF A0C0FF E9E9FF FFE9FF FFA0C0 FF5780 FF0042 C00020 800010",
    "008080 00C0C0 00FFFF 57FFFF A0FFFF E9FFFF FFFFFF FFE9E9 FFA0A0 FF5757 FF0000 C00000 800000",
    "008067 00C09D 00FFC0 57FFC0 A0FFC0 E9FFE9 FFFFE9 FFC0A0 FF8057 FF4200 C02000 801000",
    "008050 00C080 00FF80 57FF80 A3FFA0 D4FFA0 FFFFA0 FFC057 FF8000 C04800 802500",
    "008039 00C044 00FF3E 5DFF57 94FF57 D2FF57 FFFF57 FFC000 C08000 803900",
    "008023 00C01D 16FF00 4EFF00 92FF00 D2FF00 FFFF00 C09A00 805000",
    "008000 00C000 2AC000 55C000 80C000 AAC000 C0C000 806300",
    "008000 168000 2D8000 448000 5A8000 6F8000 808000",
};
const char* const kGreys[2] = {"F0F0F0 D2D2D2 B4B4B4 969696 787878 5A5A5A 3C3C3C 1E1E1E",
                               "E1E1E1 C0C0C0 A5A5A5 878787 696969 4B4B4B 2D2D2D"};

QList<QRgb> cells(const char* row) {
    QList<QRgb> out;
    // The alpha byte is set to opaque so that these values compare equal to those from pixelOf.
    for (const QString& hex : QString::fromLatin1(row).split(QLatin1Char(' ')))
        out << (0xFF000000u | hex.toUInt(nullptr, 16));
    return out;
}

// A colour value (0x00BBGGRR) as a pixel.
QRgb pixelOf(qint32 c) {
    const quint32 v = quint32(c);
    return qRgb(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Gives a hexagon with points at the top and bottom; the vertical sides begin and end a quarter of
// the height from the edges.
QPolygon hexagon(QRect r) {
    const int cx = r.center().x(), q = r.height() / 4;
    return QPolygon({QPoint(cx, r.top()), QPoint(r.right(), r.top() + q), QPoint(r.right(), r.bottom() - q),
                     QPoint(cx, r.bottom()), QPoint(r.left(), r.bottom() - q), QPoint(r.left(), r.top() + q)});
}

} // namespace

// Draws the palette that the two functions below read back by pixel. The pixel at (0, 0) must
// remain background, since both take it as the background colour.
QImage PaletteImage() {
    QImage img(209, 187, QImage::Format_RGB32);
    img.fill(kBackground);
    // Honeycomb rows: 9 pixels high around their centre line, with a
    // two-pixel line of background between rows; 13 cells span 163 pixels.
    for (int i = 0; i < 13; ++i) {
        const QList<QRgb> colours = cells(kHoneycomb[i]);
        const int y = 6 + 11 * i;
        // Each row starts 6 pixels further left than the one above until the middle row, about
        // half a cell, then moves back. Row 0 starts at 61 and row 6 at 25.
        const int x0 = 61 - 6 * (i <= 6 ? i : 12 - i);
        for (int j = 0; j < colours.size(); ++j) {
            // Both edges come from the same scaled division, so neighbouring cells meet without
            // gaps or overlaps although 163 does not divide by 13. The first cell is 12 pixels
            // wide and the second 13.
            const int left = x0 + 163 * j / 13, right = x0 + 163 * (j + 1) / 13 - 1;
            for (int yy = y - 4; yy <= y + 4; ++yy)
                for (int xx = left; xx <= right; ++xx) img.setPixel(xx, yy, colours[j]);
        }
    }
    for (int g = 0; g < 2; ++g) {
        const QList<QRgb> colours = cells(kGreys[g]);
        const int y = g == 0 ? 163 : 176, x0 = g == 0 ? 40 : 48;
        for (int j = 0; j < colours.size(); ++j)
            for (int yy = y - 5; yy <= y + 5; ++yy)
                for (int xx = x0 + 16 * j; xx < x0 + 16 * (j + 1) - 1; ++xx) img.setPixel(xx, yy, colours[j]);
    }
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(hexagon(QRect(QPoint(0, 153), QPoint(32, 185))));
    p.setBrush(Qt::black);
    p.drawPolygon(hexagon(QRect(QPoint(175, 153), QPoint(207, 185))));
    return img;
}

// Finds where to mark a colour on the palette, or returns nothing if it is not there. The colour
// must match a cell exactly; no nearest match is tried.
std::optional<PaletteSpot> FindColourInPalette(const QImage& palette, qint32 colour) {
    if (palette.isNull()) return std::nullopt;
    const QRgb c = pixelOf(colour);
    if ((quint32(colour) & 0xFF000000u) != 0) return std::nullopt; // system colours are not on the palette
    // The background colour has to be ruled out before the scan, which would otherwise stop at the
    // first gap and report it as a cell.
    if (c == (palette.pixel(0, 0) | 0xFF000000u)) return std::nullopt;
    // White appears both in the honeycomb and as a hexagon, so it gets its own kind and a fixed
    // point. That point lies in the white cell of the middle row, which covers x 100 to 111 at y
    // 72.
    if (colour == 0x00FFFFFF) return PaletteSpot{PaletteSpot::White, QPoint(103, 72)};
    if (colour == 0) return PaletteSpot{PaletteSpot::Black, {}};
    std::vector<int> lines;
    // These are the centre lines used in PaletteImage, and the numbers must be kept the same in
    // both. One line per row is enough because a cell has the same colour over its full height.
    for (int i = 0; i < 13; ++i) lines.push_back(6 + 11 * i);
    lines.push_back(163);
    lines.push_back(176);
    for (int y : lines) {
        if (y >= palette.height()) continue;
        int start = -1;
        // The loop goes one step past the last column so that a run touching the right edge is
        // closed too. Navy, 0x800000, matches x 61 to 72 in the top row and gives the point (67,
        // 6). A colour found in several cells is reported at the topmost one.
        for (int x = 0; x <= palette.width(); ++x) {
            const bool same = x < palette.width() && (palette.pixel(x, y) | 0xFF000000u) == c;
            if (start < 0 && same) start = x;
            else if (start >= 0 && !same) return PaletteSpot{PaletteSpot::Point, QPoint((start + x) / 2, y)};
        }
    }
    return std::nullopt;
}

// Returns the colour under the click as 0x00BBGGRR, or nothing when the click is outside the image
// or on background.
std::optional<qint32> PaletteClickColour(const QImage& palette, QPoint p) {
    if (!palette.rect().contains(p)) return std::nullopt;
    const QRgb bg = palette.pixel(0, 0) | 0xFF000000u;
    // Points outside the image count as background, so the probes above and below a click on the
    // edge stay within bounds.
    const auto at = [&](int x, int y) { return palette.rect().contains(x, y) ? palette.pixel(x, y) | 0xFF000000u : bg; };
    QRgb c = at(p.x(), p.y());
    // The gap between honeycomb rows is two pixels high, so one step down or up reaches a cell. At
    // y 12 the pixel below belongs to the next row; at y 11 the pixel above belongs to the
    // previous one.
    if (c == bg) c = at(p.x(), p.y() + 1);
    if (c == bg) c = at(p.x(), p.y() - 1);
    if (c == bg) return std::nullopt;
    return qint32(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

// The cast to unsigned makes a system colour print as its bits, such as FF000005, instead of a
// negative number. Shorter values are padded with zeros to eight digits.
QString ColourHex(qint32 colour) { return QStringLiteral("%1").arg(quint32(colour), 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace kva::launchdeck
