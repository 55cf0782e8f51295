/*
 * Shows the properties of one chosen entry, the form or a single object, in a two-column grid and
 * turns edits there into changes of the menu model. Picking an entry rebuilds the row list and the
 * grid cells, and one delegate per editor kind opens the in-place editors. A committed text raises
 * itemChanged, which applies captions, choices and links at once; numbers and typed file names
 * wait until the cell is left. Updating is raised around the program's own cell writes so that
 * they are not taken for edits, and editedRow_ remembers which row still has to be validated. Rows
 * count from 1 throughout, while the table widget counts from 0.
 */
#include "launchdeck/designer/objectmanager.h"

#include "launchdeck/designer/browse.h"
#include "launchdeck/designer/colourpicker.h"
#include "launchdeck/designer/editform.h"
#include "launchdeck/designer/designerhost.h"
#include "launchdeck/player/autorunform.h"
#include "launchdeck/player/objectcontrols.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kva::launchdeck {

namespace {

// Labels and patterns alternate, separated by bars, and the patterns inside one entry are
// separated by semicolons. The first entry joins the patterns of those after it, so a new picture
// type has to be added in both places.
const QString kPictureFilter = QStringLiteral(
    "All (*.gif,*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|JPEG Image File(*.jpg)|*.jpg|"
    "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|"
    "Metafiles (*.wmf)|*.wmf|GIF Files(*.gif)|*.gif");
const QString kButtonPictureFilter = QStringLiteral("Bitmaps (*.bmp)|*.bmp");
const QString kMediaFilter = QStringLiteral("All Files (*.*)|*.*");

// The media player is the one caller's kind that reaches the default and gets the all-files
// filter.
QString fileFilter(quint8 kind) {
    switch (kind) {
    case kAvi: return QStringLiteral("AVI Files (*.avi)|*.avi");
    case kHtml: return QStringLiteral("HTML files (*.html,*.htm)|*.html;*.htm");
    case kRtf: return QStringLiteral("RTF Files (*.rtf)|*.rtf|Text files (*.txt)|*.txt");
    default: return kMediaFilter;
    }
}

// Draws the small mark beside a property name: a triangle for 2, a square for 3, a circle
// otherwise. n indexes the colour table directly, so it must be 0 to 3; RefreshObjectRows skips
// negative values, which mean no icon.
QIcon rowIcon(int n) {
    static const QColor colours[] = {QColor(0, 96, 160), QColor(0, 128, 0), QColor(200, 120, 0), QColor(128, 0, 128)};
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setBrush(colours[n]);
    g.setPen(Qt::NoPen);
    if (n == 2) g.drawPolygon(QPolygon({QPoint(3, 2), QPoint(13, 8), QPoint(3, 14)}));
    else if (n == 3) g.drawRect(3, 3, 10, 10);
    else g.drawEllipse(3, 3, 10, 10);
    return QIcon(p);
}

// 0 is the form and an object passes 1 + Kind, so marks[] has to keep the order of the kind
// values. The clamp gives a number past the end the last mark instead of reading outside the
// table.
QPixmap entryIcon(int n) {
    static const char* const marks[] = {"F", "Aa", "B", "I", "V", "H", "R", "M", "S"};
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(40, 40, 40));
    g.drawRect(0, 1, 15, 13);
    QFont f = g.font();
    f.setPixelSize(8);
    g.setFont(f);
    g.drawText(QRect(0, 1, 16, 14), Qt::AlignCenter, QString::fromLatin1(marks[std::clamp(n, 0, 8)]));
    return p;
}

// The entry list draws its icon, word and the grey bracketed detail.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        g->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        g->drawPixmap(option.rect.topLeft(), index.data(Qt::DecorationRole).value<QPixmap>());
        const QString word = index.data(Qt::DisplayRole).toString();
        g->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        g->drawText(option.rect.adjusted(18, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, word);
        // The word starts at 18 and the detail at 30 plus the word's width, which leaves 12 pixels
        // between them. Words narrower than 31 count as 31, so short ones line up: a width of 20
        // puts the detail at 61, a width of 50 puts it at 80.
        const int w = option.fontMetrics.horizontalAdvance(word);
        // On a selected line the detail keeps the highlighted text colour, since the pen set for
        // the word stays in force.
        if (!selected) g->setPen(QColor(128, 128, 128));
        const QString detail = index.data(Qt::UserRole).toString();
        if (!detail.isEmpty())
            g->drawText(option.rect.adjusted(30 + std::max(w, 31), 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        QLatin1Char('[') + detail + QLatin1Char(']'));
    }
    // The height is fixed at 16 to match the 16 pixel icons; the width still comes from the base
    // class.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 16);
    }
};

// A cell editor with an ellipsis button.
class EllipsisEditor : public QWidget {
public:
    EllipsisEditor(QWidget* parent, bool typed) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        edit = new QLineEdit(this);
        edit->setFrame(false);
        // Without typed, the text can be changed by the program or through the button but not from
        // the keyboard.
        edit->setReadOnly(!typed);
        button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        button->setObjectName(QStringLiteral("EllipsisButton"));
        row->addWidget(edit, 1);
        row->addWidget(button);
        // The view gives focus to the editor widget as a whole; the proxy passes it on to the line
        // edit so that typing starts there.
        setFocusProxy(edit);
    }
    QLineEdit* edit;
    QToolButton* button;
};

} // namespace

// The form is the parent and so deletes the delegate. This matters because a table view does not
// take ownership of its row delegates.
RowDelegate::RowDelegate(TPropertyForm& form, RowEditor editor) : QStyledItemDelegate(&form), form_(form), editor_(editor) {}

// Opens the editor for a value cell. The editor's own signals emit commitData while it is still
// open, so the view calls setModelData on each user change and not just on closing. Column 0 and
// rows beyond the form's list get no editor.
QWidget* RowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int r = index.row() + 1;
    if (index.column() != 1 || r > form_.rowCount()) return nullptr;
    // Qt declares createEditor const, but emitting commitData needs a non-const delegate.
    auto* self = const_cast<RowDelegate*>(this);
    switch (editor_) {
    case RowEditor::Fixed: return nullptr;
    case RowEditor::Text: {
        auto* e = new QLineEdit(parent);
        e->setFrame(false);
        // Every keystroke is a change of the cell's value.
        connect(e, &QLineEdit::textEdited, self, [self, e] { emit self->commitData(e); });
        return e;
    }
    case RowEditor::List: {
        auto* c = new QComboBox(parent);
        c->addItems(form_.rowInfo(r).choices);
        // activated is raised by a user's pick and not by setCurrentIndex, so filling the list in
        // setEditorData commits nothing.
        connect(c, &QComboBox::activated, self, [self, c] { emit self->commitData(c); });
        return c;
    }
    case RowEditor::Dialog:
    case RowEditor::TextDialog: {
        auto* e = new EllipsisEditor(parent, editor_ == RowEditor::TextDialog);
        connect(e->edit, &QLineEdit::textEdited, self, [self, e] { emit self->commitData(e); });
        // The click comes after this call has returned, so the lambda keeps a form pointer and the
        // row number rather than the index, which is just a reference parameter.
        TPropertyForm* form = &form_;
        connect(e->button, &QToolButton::clicked, self, [form, r] { form->ValueEditEditButtonClick(r); });
        return e;
    }
    }
    return nullptr;
}

// Fills an open editor from the cell. A text missing from a list gives index -1, so the combo box
// shows no choice. EllipsisEditor has no Q_OBJECT macro, hence dynamic_cast where the Qt classes
// use qobject_cast.
void RowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data().toString();
    if (auto* c = qobject_cast<QComboBox*>(editor)) c->setCurrentIndex(c->findText(text));
    else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        // The view calls this again after each committed keystroke. Setting an equal text would
        // throw the cursor to the end while the user types in the middle of a word.
        if (e->text() != text) e->setText(text);
    } else if (auto* d = dynamic_cast<EllipsisEditor*>(editor)) {
        if (d->edit->text() != text) d->edit->setText(text);
    }
}

// Carries the editor's text to the cell, where setData raises itemChanged and so
// ValueEditStringsChange. Qt commits once more when an editor loses focus; the comparison at the
// end keeps that second commit silent after the keystrokes have already been applied.
void RowDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QString text;
    if (auto* c = qobject_cast<QComboBox*>(editor)) text = c->currentText();
    else if (auto* e = qobject_cast<QLineEdit*>(editor)) text = e->text();
    else if (auto* d = dynamic_cast<EllipsisEditor*>(editor)) text = d->edit->text();
    else return;
    // An unchanged value raises no change.
    if (index.data().toString() != text) model->setData(index, text);
}

void RowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

// Draws the value cells that need more than text, testing from the most general case down: an
// unused row, the label's colour row, the font rows, then the default drawing. The colour and font
// cases read the object itself and not the cell's text, so the fields must be set before the cell
// is repainted.
void RowDelegate::paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int r = index.row() + 1;
    if (index.column() != 1 || form_.entry() < 0 || r > form_.rowCount()) {
        QStyledItemDelegate::paint(g, option, index);
        return;
    }
    const PropertyRow& row = form_.rowInfo(r);
    const QRect rc = option.rect;
    // An unused row hides its value behind the word, whatever the cell holds, so this test has to
    // come before the ones that depend on the object.
    if (!row.used) {
        g->fillRect(rc, form_.DisabledColor);
        QFont f = option.font;
        f.setBold(true);
        g->setFont(f);
        g->setPen(Qt::white);
        g->drawText(rc.adjusted(0, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Disabled"));
        return;
    }
    const AutoObjectType* o = form_.entryObject();
    if (o && o->Kind == kLabel && r == 4) {
        g->fillRect(rc, option.palette.base());
        g->setPen(option.palette.text().color());
        g->drawText(rc.adjusted(18, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, ColorName(o->Color));
        // QRect built from two points includes both corners. With the cell's left edge at 100 the
        // box covers 102 to 116, and the colour's name starts at 118.
        const QRect box(QPoint(rc.left() + 2, rc.top() + 2), QPoint(rc.left() + 16, rc.bottom() - 2));
        g->fillRect(box, colorFromValue(o->Color));
        g->setPen(option.palette.mid().color());
        g->drawRect(box);
        return;
    }
    // The font rows sit at different places: 5 and 6 for a label, 3 and 4 for a button. The first
    // of each pair is ControlFont and the second HoverFont, which is how the choice below can look
    // at r alone.
    const bool labelFont = o && o->Kind == kLabel && (r == 5 || r == 6);
    const bool buttonFont = o && o->Kind == kButton && (r == 3 || r == 4);
    if (labelFont || buttonFont) {
        const FontValue& fv = (r == 5 || r == 3) ? o->ControlFont : o->HoverFont;
        g->fillRect(rc, option.palette.base());
        QFont f = fontFromValue(fv);
        // The grid's size, whichever way it is given.
        if (option.font.pixelSize() > 0) f.setPixelSize(option.font.pixelSize());
        else f.setPointSizeF(option.font.pointSizeF());
        g->setFont(f);
        QRect textRect = rc.adjusted(2, 2, 0, 0);
        if (fv.color == 0x00FFFFFF) {
            // White writing shows on a silver box.
            textRect = rc.adjusted(2, 2, -2, -2);
            g->fillRect(textRect, QColor(192, 192, 192));
        }
        g->setPen(colorFromValue(fv.color));
        g->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, fv.name);
        return;
    }
    QStyledItemDelegate::paint(g, option, index);
}

// Builds the controls and connects the grid's signals but loads nothing. The entry list is empty
// and entry() is -1 until ReloadObjectManager runs. The main window, model and edit window are
// kept as references and must outlive this form.
TPropertyForm::TPropertyForm(DesignerHost& main, MenuModel& model, TEditForm& edit, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), main_(main), model_(model), edit_(edit) {
    setObjectName(QStringLiteral("TPropertyForm"));
    setWindowTitle(QStringLiteral("物件管理員"));
    resize(207, 454);
    QFont f(QStringLiteral("新細明體"));
    f.setPixelSize(12);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(24);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setItemDelegate(new EntryDelegate(ComboBox1));
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    layout->addWidget(Panel1);

    // The grid lies inside this label and covers its text. When RefreshObjectRows hides the grid
    // because no single entry is current, the text shows through as the message.
    Panel2 = new QLabel(QStringLiteral("多重 - 選取"), this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setAutoFillBackground(true);
    Panel2->setFrameShape(QFrame::Box);
    QPalette white = Panel2->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel2->setPalette(white);
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    ValueEdit = new QTableWidget(0, 2, Panel2);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    ValueEdit->setHorizontalHeaderLabels({QStringLiteral("名稱"), QStringLiteral("數值")});
    ValueEdit->verticalHeader()->hide();
    ValueEdit->setColumnWidth(0, 92);
    ValueEdit->horizontalHeader()->setStretchLastSection(true);
    ValueEdit->setFrameShape(QFrame::NoFrame);
    ValueEdit->setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens the editor as soon as a cell becomes current. DoubleClicked is left out
    // of the set because a double click has its own handling in doubleClick.
    ValueEdit->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    ValueEdit->verticalHeader()->setDefaultSectionSize(18);
    panelLayout->addWidget(ValueEdit);
    layout->addWidget(Panel2, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);

    // The enum value is the slot number, here and in setUpRow, so the five RowEditor values must
    // stay within 0 to 4. A new kind needs a larger array and a place in this list.
    for (RowEditor e : {RowEditor::Text, RowEditor::List, RowEditor::Dialog, RowEditor::TextDialog, RowEditor::Fixed})
        delegates_[int(e)] = new RowDelegate(*this, e);
    // Raised for program writes as well as for typing, which is why Updating is asked first. The
    // row is noted before the change is handled so that leaving it later runs its validation;
    // writeCell passes through here too and notes its row in the same way.
    connect(ValueEdit, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != 1 || Updating) return;
        editedRow_ = item->row() + 1;
        ValueEditStringsChange(item->row() + 1);
    });
    // Closing an editor ends the editing of its row even if the current cell stays where it is,
    // for example after Enter. The handler for a changed current cell covers moving away.
    // Whichever comes first clears editedRow_ in leave, so the other does not validate again.
    for (RowDelegate* d : delegates_)
        connect(d, &QAbstractItemDelegate::closeEditor, this, [this] {
            const int r = ValueEdit->currentRow() + 1;
            if (r > 0 && editedRow_ == r) leave(r);
        });
    connect(ValueEdit, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (previousRow >= 0 && editedRow_ == previousRow + 1) leave(previousRow + 1);
        editedRow_ = 0;
        (void)row;
    });
    connect(ValueEdit, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 1) doubleClick(row + 1);
    });

    pickColour = [this](qint32& c) { return PickColour(c, this); };
    move(0, 100);
}

// -1 when nothing is current, 0 for the form, and n for Objects[n - 1].
int TPropertyForm::entry() const { return ComboBox1->currentIndex(); }

// Entry 3 gives Objects[2]. The result is null for the form, for no entry and for an index beyond
// the objects; callers that have ruled out a negative entry read null as the form. The model keeps
// ownership, so the pointer must not be held across a change of the object list.
AutoObjectType* TPropertyForm::entryObject() const {
    const int e = entry();
    return e >= 1 && e <= int(model_.MenuData.Objects.size()) ? model_.MenuData.Objects[size_t(e - 1)].get() : nullptr;
}

int TPropertyForm::rowCount() const { return int(rows_.size()); }

QString TPropertyForm::cell(int r) const {
    const QTableWidgetItem* item = ValueEdit->item(r - 1, 1);
    return item ? item->text() : QString();
}

// Panel1 has no layout, so the list is stretched by hand; 24 is the panel's fixed height.
void TPropertyForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ComboBox1->setGeometry(0, 0, width(), 24);
}

// Refills the list after the set of objects has changed. The form goes in first and the objects
// follow in model order, which is what entryObject relies on. setCurrentIndex does not raise
// activated, so the change handler is called directly.
void TPropertyForm::ReloadObjectManager() {
    ComboBox1->clear();
    ComboBox1->addItem(entryIcon(0), QStringLiteral("Form"));
    for (const auto& o : model_.MenuData.Objects) ComboBox1->addItem(entryIcon(1 + o->Kind), KindDisplayName(o->Kind));
    const int e = EntryForSelection(model_.MenuData.Objects);
    ComboBox1->setCurrentIndex(e);
    ComboBox1Change();
}

// Drives the surface from the list: the object at the chosen entry becomes the one selected. With
// the form or no entry current the comparison holds for no object, and the whole selection is
// cleared.
void TPropertyForm::ComboBox1Change() {
    const int e = entry();
    for (size_t i = 0; i < model_.MenuData.Objects.size(); ++i) model_.MenuData.Objects[i]->Selected = int(i) + 1 == e;
    RefreshObjectRows();
    edit_.RedrawSurface();
}

// The opposite direction to ComboBox1Change: the objects' Selected flags are read and left alone.
// Calling ComboBox1Change here instead would clear a multiple selection on the surface.
void TPropertyForm::FollowSurfaceSelection() {
    ComboBox1->setCurrentIndex(EntryForSelection(model_.MenuData.Objects));
    RefreshObjectRows();
}

// Rebuilds rows_ and the grid for the current entry. Updating is saved and put back rather than
// simply cleared, so that a nested call does not end its caller's protection.
void TPropertyForm::RefreshObjectRows() {
    const bool was = Updating;
    Updating = true;
    // Taking the current cell away can make the grid report that the old row was left. By now the
    // list may already stand on another entry, so validating would apply the old text to the wrong
    // object; with Updating set, ValueEditValidate returns at once.
    ValueEdit->setCurrentCell(-1, -1);
    editedRow_ = 0;
    const int e = entry();
    rows_.clear();
    if (e == 0) rows_ = FormRows(model_, edit_.geometry());
    else if (AutoObjectType* o = entryObject()) rows_ = ObjectRows(*o);
    // Going through zero rows drops the old items and any open editor, so nothing from the
    // previous entry survives in a row that both share.
    ValueEdit->setRowCount(0);
    ValueEdit->setRowCount(int(rows_.size()));
    for (int r = 1; r <= int(rows_.size()); ++r) {
        auto* name = new QTableWidgetItem(rows_[size_t(r - 1)].name);
        name->setFlags(Qt::ItemIsEnabled);
        if (rows_[size_t(r - 1)].icon >= 0) name->setIcon(rowIcon(rows_[size_t(r - 1)].icon));
        ValueEdit->setItem(r - 1, 0, name);
        ValueEdit->setItem(r - 1, 1, new QTableWidgetItem(rows_[size_t(r - 1)].value));
        setUpRow(r);
    }
    ValueEdit->setVisible(e >= 0);
    showStatus();
    refreshList();
    Updating = was;
}

// Stores each entry's detail under Qt::UserRole, where EntryDelegate looks for it. List entries
// without a matching object get an empty detail, which draws no brackets.
void TPropertyForm::refreshList() {
    for (int i = 0; i < ComboBox1->count(); ++i) {
        QString detail;
        if (i == 0) detail = model_.MenuData.Window.Caption;
        else if (i <= int(model_.MenuData.Objects.size())) {
            const AutoObjectType& o = *model_.MenuData.Objects[size_t(i - 1)];
            // The comparison depends on the order of the kind values: kinds up to kButton show
            // their caption and later ones their file, so a new kind's number decides which it
            // shows.
            detail = o.Kind <= kButton ? o.Caption : o.FileName;
        }
        ComboBox1->setItemData(i, detail, Qt::UserRole);
    }
    ComboBox1->update();
}

// Applies a row's editor kind to its value cell without touching the text. applyLink calls it
// again when another action gives the link rows different editors. A Fixed row can still be
// selected but not edited.
void TPropertyForm::setUpRow(int r) {
    QTableWidgetItem* item = ValueEdit->item(r - 1, 1);
    if (!item) return;
    const PropertyRow& row = rows_[size_t(r - 1)];
    // A change of flags is reported as a change of the item.
    const bool was = Updating;
    Updating = true;
    item->setFlags(row.editor == RowEditor::Fixed ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                  : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    ValueEdit->setItemDelegateForRow(r - 1, delegates_[int(row.editor)]);
    Updating = was;
}

void TPropertyForm::showStatus() {
    const int e = entry();
    QString status = ObjectManagerStatus(e, int(model_.MenuData.Objects.size()));
    // The Form entry says when the file's window was larger than can be shown.
    if (const QString note = WindowBoundNote(model_.MenuData.Window, model_.WindowLimit); e == 0 && !note.isEmpty())
        status += QStringLiteral(" - ") + note;
    StatusBar1->showMessage(status);
}

// Updates the four bounds cells in place after the edit window has moved or changed size. A full
// rebuild would close an open editor and lose the current cell. setCell keeps these writes from
// being handled as edits of the window.
void TPropertyForm::RefreshFormBoundsRows() {
    if (entry() != 0 || rows_.size() < 5) return;
    showStatus();
    const QRect g = edit_.geometry();
    setCell(2, QString::number(g.left()));
    setCell(3, QString::number(g.top()));
    setCell(4, QString::number(g.width()));
    setCell(5, QString::number(g.height()));
}

void TPropertyForm::setCell(int r, const QString& text) {
    const bool was = Updating;
    Updating = true;
    if (QTableWidgetItem* item = ValueEdit->item(r - 1, 1)) item->setText(text);
    Updating = was;
}

// itemChanged is raised during setText, so the row's change handling is finished when this
// returns. Writing the text a cell already has raises nothing.
void TPropertyForm::writeCell(int r, const QString& text) {
    if (QTableWidgetItem* item = ValueEdit->item(r - 1, 1)) item->setText(text);
}

void TPropertyForm::typeInto(int r, const QString& text) { writeCell(r, text); }

// The row is cleared before validation so that a further notification for it does nothing.
// Corrections written by setCell run under Updating and do not mark the row as edited again.
void TPropertyForm::leave(int r) {
    editedRow_ = 0;
    ValueEditValidate(r);
}

void TPropertyForm::doubleClick(int r) {
    if (r < 1 || r > rowCount()) return;
    const PropertyRow& row = rowInfo(r);
    if (row.editor == RowEditor::List && !row.choices.isEmpty()) {
        // Steps to the next choice and wraps round: with three choices, index 2 leads to 3 % 3 =
        // 0. A text that is not among the choices gives -1, and the step starts with the first
        // one.
        const int i = int(row.choices.indexOf(cell(r)));
        writeCell(r, row.choices[(i + 1) % row.choices.size()]);
    } else if (row.editor == RowEditor::Dialog || row.editor == RowEditor::TextDialog) {
        ValueEditEditButtonClick(r);
    }
}

void TPropertyForm::mark() { model_.Modified = true; }

// The cast yields null when the object has no view or its view is no ObjectControl; the mirroring
// is then skipped, and the surface is redrawn in either case.
void TPropertyForm::redraw(AutoObjectType* o) {
    if (o)
        if (auto* c = dynamic_cast<ObjectControl*>(main_.menuForm()->viewOf(*o))) c->mirror(*o);
    edit_.RedrawSurface();
}

void TPropertyForm::files(AutoObjectType& o) { model_.ApplyObjectFiles(o); }

bool TPropertyForm::pickFont(FontValue& font) { return designerDialogs().chooseFont(font); }

// Applies one of four consecutive rows starting at b: left, top, width, height. For the form b is
// 2, so row 4 gives which = 2, the width. Text that does not parse is replaced by the current
// value, and an unchanged value does not mark the menu as modified.
void TPropertyForm::applyBounds(int b, int r) {
    AutoObjectType* o = entryObject();
    QRect g = edit_.geometry();
    const int which = r - b;
    const qint32 current = o ? (which == 0 ? o->Left : which == 1 ? o->Top : which == 2 ? o->Width : o->Height)
                             : (which == 0 ? g.left() : which == 1 ? g.top() : which == 2 ? g.width() : g.height());
    const auto v = which < 2 ? ParseCoordinate(cell(r)) : ParseSize(cell(r));
    if (!v) {
        setCell(r, QString::number(current));
        return;
    }
    if (*v == current) return;
    // The four fields have the same type, so the conditional names the field itself and can be
    // assigned to.
    if (o) {
        (which == 0 ? o->Left : which == 1 ? o->Top : which == 2 ? o->Width : o->Height) = *v;
        setCell(r, QString::number(*v));
        mark();
        redraw(o);
        return;
    }
    // The window is never larger than its limit: the cell shows what is applied.
    const QSize limit = model_.WindowLimit;
    // With a limit of 1024 a typed width of 2000 becomes 1024. The cell is corrected before the
    // comparison with the current value, so it shows 1024 even when the window already has that
    // width.
    const qint32 value = which < 2 ? *v : std::min(*v, which == 2 ? limit.width() : limit.height());
    setCell(r, QString::number(value));
    if (value == current) return;
    if (which == 0) g.moveLeft(value);
    else if (which == 1) g.moveTop(value);
    else if (which == 2) g.setWidth(value);
    else g.setHeight(value);
    // The edit window's own resize handling mirrors it onto the menu window;
    // the menu's size is no change to be saved.
    const bool modified = model_.Modified;
    edit_.setGeometry(g);
    // Qt holds back the resize event of a hidden window until it is shown, so the handling is run
    // by hand. Modified is put back afterwards in case that handling has set it.
    if (!edit_.isVisible()) edit_.FormResize();
    model_.Modified = modified;
}

// Handles the five link rows, with the action in row a and its details in a + 1 to a + 4; other
// rows are ignored, so callers can pass whatever they do not handle themselves. a is 6 for the
// form, 9 for an image, 12 for a label and 15 for a button. For a label, row 14 reaches
// ApplyLinkRow as offset 2.
void TPropertyForm::applyLink(int a, int r) {
    if (r < a || r > a + 4) return;
    AutoObjectType* o = entryObject();
    TCommand& link = o ? o->Link : model_.MenuData.StartLink;
    const LinkRowEffect e = ApplyLinkRow(link, !o, r - a, cell(r));
    if (e.refused) {
        setCell(r, link.Target);
        return;
    }
    if (e.marked) mark();
    // A new action can change the editors, choices and use of the four rows below it. Just these
    // are replaced, so the action row and its open list stay as they are. setUpRow does not write
    // text, hence the cells are reset separately, and the viewport is repainted because a changed
    // used flag raises no signal.
    if (e.actionChanged) {
        const std::vector<PropertyRow> fresh = o ? ObjectRows(*o) : FormRows(model_, edit_.geometry());
        for (int k = a + 1; k <= a + 4; ++k) {
            rows_[size_t(k - 1)] = fresh[size_t(k - 1)];
            setUpRow(k);
        }
        setCell(a + 1, QString());
        setCell(a + 2, QString());
        setCell(a + 3, QString());
        setCell(a + 4, QStringLiteral("False"));
        ValueEdit->viewport()->update();
    }
    if (e.folderCell) setCell(a + 3, *e.folderCell);
}

// Applies what can take effect while the user is still typing or choosing. Numbers and file names
// are not handled here, since a half-typed one would be refused or looked for too early; they wait
// for ValueEditValidate. The row numbers must match the order that ObjectRows produces.
void TPropertyForm::ValueEditStringsChange(int r) {
    if (Updating || r < 1 || r > rowCount()) return;
    const int e = entry();
    if (e < 0) return;
    const QString text = cell(r);
    // Meaningful for the True/False rows alone; other texts simply give false.
    const bool b = text == QStringLiteral("True");
    AutoObjectType* o = entryObject();
    if (!o) {
        applyLink(6, r);
        return;
    }
    const auto done = [&](bool list = false) {
        mark();
        redraw(o);
        if (list) refreshList();
    };
    switch (o->Kind) {
    case kLabel:
        // The comma keeps the assignment and done in one branch without braces. The word Center is
        // stored differently in the two rows: Alignment uses 1 for Right and 2 for Center, while
        // Layout uses 1 for Center and 2 for Bottom. Other texts give 0 in both.
        if (r == 1) o->Caption = text, done(true);
        else if (r == 2) o->Alignment = text == QStringLiteral("Right") ? 1 : text == QStringLiteral("Center") ? 2 : 0, done();
        else if (r == 3) o->Layout = text == QStringLiteral("Center") ? 1 : text == QStringLiteral("Bottom") ? 2 : 0, done();
        else if (r == 7) o->Transparent = b, done();
        else applyLink(12, r);
        break;
    case kButton:
        if (r == 1) o->Caption = text, done(true);
        else if (r == 2) {
            // The position in this list is the stored value, so ImageTop gives 2. The order must
            // not change, and an unknown text leaves the field as it was.
            const int i = int(QStringList({"ImageLeft", "ImageRight", "ImageTop", "ImageBottom"}).indexOf(text));
            if (i >= 0) o->Layout = quint8(i);
            done();
        } else if (r == 9) o->Flat = b, done();
        else if (r == 10) o->Transparent = b, done();
        else applyLink(15, r);
        break;
    case kImage:
        if (r == 1) {
            const int i = int(QStringList({"Normal", "Center", "Stretch", "AutoSize"}).indexOf(text));
            if (i >= 0) SetImageDisplayIndex(*o, i);
            done();
        } else if (r == 4) o->Transparent = b, done();
        else applyLink(9, r);
        break;
    case kMediaPlayer:
        if (r == 2) o->AutoPlay = b, done();
        else if (r == 3) o->Repeat = b, done();
        else if (r == 4) o->ControlBar = b, done();
        break;
    case kSlideShow:
        if (r == 2) {
            const int i = int(QStringList({"Normal", "Center", "Stretch"}).indexOf(text));
            if (i >= 0) o->DisplayStyle = quint8(i);
            done();
        } else if (r == 4) o->AutoStart = b, done();
        else if (r == 5) o->Repeat = b, done();
        else if (r == 6) o->ControlBar = b, done();
        break;
    default: break;
    }
}

// Applies the values that make sense only when complete: bounds, typed file names, a button's
// margin and spacing, and the slide interval. It reads the cell again rather than relying on
// anything kept from the keystrokes.
void TPropertyForm::ValueEditValidate(int r) {
    if (Updating || r < 1 || r > rowCount()) return;
    const int e = entry();
    if (e < 0) return;
    AutoObjectType* o = entryObject();
    if (!o) {
        if (r >= 2 && r <= 5) applyBounds(2, r);
        return;
    }
    // The cell is rewritten from the field, so it shows what was accepted rather than what was
    // typed. The files are applied before the redraw, which then works from the updated object.
    const auto typedFile = [&](QString& field, bool list) {
        if (!ApplyTypedFile(field, cell(r))) return;
        setCell(r, field);
        mark();
        files(*o);
        redraw(o);
        if (list) refreshList();
    };
    // Where the bounds rows start depends on the entry, so they are recognised before the fixed
    // row numbers of each kind are looked at.
    const int b = FirstBoundsRow(e, model_);
    if (r >= b && r <= b + 3) {
        applyBounds(b, r);
        return;
    }
    switch (o->Kind) {
    case kButton:
        if (r == 5) typedFile(o->GlyphFile, false);
        else if (r == 6) typedFile(o->HoverGlyphFile, false);
        else if (r == 7 || r == 8) {
            // One reference serves both rows; text that does not parse puts the stored number back
            // in the cell.
            qint32& field = r == 7 ? o->Margin : o->Spacing;
            const auto v = ParseCoordinate(cell(r));
            if (!v) setCell(r, QString::number(field));
            else if (*v != field) field = *v, setCell(r, QString::number(*v)), mark(), redraw(o);
        }
        break;
    case kImage:
        if (r == 2) typedFile(o->FileName, true);
        else if (r == 3) typedFile(o->HoverFileName, false);
        break;
    case kAvi:
    case kHtml:
    case kRtf:
    case kMediaPlayer:
        if (r == 1) typedFile(o->FileName, true);
        break;
    case kSlideShow:
        if (r == 1) typedFile(o->FileName, true);
        else if (r == 3) {
            const auto v = ParseSize(cell(r));
            // The interval is stored in thousandths of the number shown. A typed 5 is stored as
            // 5000 and 1500 is cut to 999, stored as 999000. A stored 3500 shows as 3, and leaving
            // that 3 unchanged keeps the 3500.
            const qint32 seconds = o->Interval / 1000;
            if (!v) setCell(r, QString::number(seconds));
            else if (*v != seconds) {
                const qint32 s = std::min(*v, 999);
                o->Interval = s * 1000;
                setCell(r, QString::number(s));
                mark();
                redraw(o);
            }
        }
        break;
    default: break;
    }
}

// Runs the dialog behind a row's ellipsis button, or behind a double click on it. A cancelled
// dialog returns before any field, cell or modified flag is touched.
void TPropertyForm::ValueEditEditButtonClick(int r) {
    const int e = entry();
    if (e < 0 || r < 1 || r > rowCount()) return;
    AutoObjectType* o = entryObject();
    const QString& disc = model_.DiscFolder;
    const auto pickTarget = [&](int a) {
        if (r != a + 1) return;
        QString t = cell(r);
        // The dialog's result goes through the row's own change handling.
        if (BrowseInDiscFolder(disc, t, QString())) writeCell(r, t);
    };
    if (!o) {
        if (r == 1) main_.Configuration1Click();
        else pickTarget(6);
        return;
    }
    // The dialog works on a copy, so cancelling leaves the field alone. The new name is stored and
    // its files applied before the cell is written and the object redrawn.
    const auto pickInto = [&](QString& field, const QString& filter, bool list) {
        QString t = field;
        if (!BrowseInDiscFolder(disc, t, filter)) return;
        field = t;
        files(*o);
        mark();
        writeCell(r, field);
        redraw(o);
        if (list) refreshList();
    };
    // For the control font the choice is also copied to Font; a hover font is not. The cell holds
    // just the font's name, so a change of size or colour alone raises no itemChanged, and marking
    // and redrawing have to be done here.
    const auto font = [&](FontValue& f, bool control) {
        if (!pickFont(f)) return;
        if (control) o->Font = f;
        mark();
        writeCell(r, f.name);
        redraw(o);
    };
    switch (o->Kind) {
    case kLabel:
        if (r == 4) {
            qint32 c = o->Color;
            if (!pickColour(c)) return;
            o->Color = c;
            mark();
            writeCell(r, ColorName(c));
            redraw(o);
        } else if (r == 5) font(o->ControlFont, true);
        else if (r == 6) font(o->HoverFont, false);
        else pickTarget(12);
        break;
    case kButton:
        if (r == 3) font(o->ControlFont, true);
        else if (r == 4) font(o->HoverFont, false);
        else if (r == 5) pickInto(o->GlyphFile, kButtonPictureFilter, false);
        else if (r == 6) pickInto(o->HoverGlyphFile, kButtonPictureFilter, false);
        else pickTarget(15);
        break;
    case kImage:
        if (r == 2) pickInto(o->FileName, kPictureFilter, true);
        else if (r == 3) pickInto(o->HoverFileName, kPictureFilter, false);
        else pickTarget(9);
        break;
    case kAvi:
    case kHtml:
    case kRtf:
    case kMediaPlayer:
        if (r == 1) pickInto(o->FileName, fileFilter(o->Kind), true);
        break;
    case kSlideShow:
        // The slide show has its own browse call, which takes no filter, so the steps of pickInto
        // are repeated here in the same order.
        if (r == 1) {
            QString t = o->FileName;
            if (!BrowseSlideFolder(disc, t)) return;
            o->FileName = t;
            files(*o);
            mark();
            writeCell(r, t);
            redraw(o);
            refreshList();
        }
        break;
    default: break;
    }
}

// While the main window's command holds the shortcut, the Delete key could trigger it instead of
// deleting text in a cell. The shortcut is kept in savedDelete_ for FormDeactivate.
void TPropertyForm::FormActivate() {
    if (QAction* del = main_.action(QStringLiteral("Delete1"))) {
        savedDelete_ = del->shortcut();
        del->setShortcut(QKeySequence());
    }
}

void TPropertyForm::FormDeactivate() {
    // An empty savedDelete_ means there is nothing to give back, so a deactivation with no
    // activation before it leaves the command's shortcut alone.
    if (QAction* del = main_.action(QStringLiteral("Delete1")); del && !savedDelete_.isEmpty()) {
        del->setShortcut(savedDelete_);
        savedDelete_ = QKeySequence();
    }
    // The current value cell is validated without asking editedRow_. For a number that was not
    // changed this ends in the comparison with the stored value and alters nothing.
    const int r = ValueEdit->currentRow() + 1;
    if (r > 0 && ValueEdit->currentColumn() == 1) leave(r);
}

// Qt sends ActivationChange both when the window gains and when it loses activation, so
// isActiveWindow tells the two apart.
void TPropertyForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) FormActivate();
    else FormDeactivate();
}

} // namespace kva::launchdeck
