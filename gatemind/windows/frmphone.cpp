/*
 * Shows one address list in a grid and lets the user add, change and delete its rows through a
 * small edit panel. The free functions in addressbook check and write the data; the window only
 * collects input and reports errors. Grid, model and handlers all read the caller's record set
 * through rs_, and tag_ picks the address column and the checks. Add and Edit store a mode in
 * txtip's "Tag" property and a row mark in opened_, which OK hands to addressbook::save. After
 * each write the set is read again, so the model has to be reset before the grid is right.
 */
#include "gatemind/windows/frmphone.h"

#include "common/recordset.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "platform/msgbox.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace gm {

namespace addressbook {

// The trimmed text must consist wholly of digits after the optional plus: " +8862 " passes, while
// "", "+" and "02-33" fail.
bool isPhoneNumber(const QString& text) {
    static const QRegularExpression re("^\\+?[0-9]+$");
    return re.match(text.trimmed()).hasMatch();
}

// An unknown tag also gets "IPAddress", so code that writes has to check the tag first, as save
// does.
QString addressColumn(const QString& tag) { return tag == "Phone" ? "PhoneNo" : "IPAddress"; }

int addressHeadingWord(const QString& tag) {
    if (tag == "Phone") return 107;
    if (tag == "IP") return 251;
    return 0;
}

// An empty address is refused for "Phone", because the pattern needs at least one digit. An
// unknown tag is accepted here, and save then writes nothing for it.
int refusalWord(const QString& tag, const QString& address) {
    const QString a = address.trimmed();
    if (tag == "Phone") return isPhoneNumber(a) ? 0 : 420;
    if (tag == "IP") return Module1::IsIPAddress(a) ? 0 : 243;
    return 0;
}

bool save(kva::Recordset& rs, const QString& tag, const QString& mode, const kva::Recordset::Mark& opened,
          const QString& address, const QString& description, QString* error) {
    // Reports success without touching the set, so the window closes its panel as after a real
    // save.
    if (tag != "Phone" && tag != "IP") return true;
    // Shared way out of every failure below: the error text is copied before CancelUpdate runs, so
    // the cancel cannot change what the caller reads.
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        rs.CancelUpdate();
        return false;
    };
    if (!rs.isOpen() && !rs.Open()) return fail(rs.lastError());
    // Any mode but "add" counts as an edit, even an empty one, and an edit needs a mark. This
    // keeps a save without an opened row from landing on whatever row happens to be current.
    if (mode == "add") {
        if (!rs.AddNew()) return fail(rs.lastError());
    } else if (opened.isNull()) {
        return fail(QStringLiteral("no current row"));
    } else if (!rs.seat(opened)) {
        return fail(rs.lastError());
    }
    // The chain stops at the first refusal: if the description is rejected, Update is not reached
    // and fail cancels the address already set.
    if (!rs.setValue(addressColumn(tag), address.trimmed()) || !rs.setValue("Description", description.trimmed()) ||
        !rs.Update())
        return fail(rs.lastError());
    rs.Requery();
    return true;
}

bool remove(kva::Recordset& rs, int row, QString* error) {
    // Delete takes no row number, so the position must be set first; the short circuit keeps
    // Delete from running on another row when the move fails.
    if (!rs.isOpen() || !rs.setAbsolutePosition(row) || !rs.Delete()) {
        if (error) *error = rs.lastError();
        return false;
    }
    rs.Requery();
    return true;
}

} // namespace addressbook

// The grid's view of the record set: its rows in the set's order, the
// address and the description.
class frmPhone::Model : public QAbstractTableModel {
public:
    // The owner is both Qt parent and data source. The model holds no copy of the rows and asks
    // owner_->rs_ each time, so a changed set shows properly only after reset().
    explicit Model(frmPhone* owner) : QAbstractTableModel(owner), owner_(owner) {}
    int rowCount(const QModelIndex& p = {}) const override {
        return p.isValid() || !owner_->rs_ ? 0 : owner_->rs_->RecordCount();
    }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole || !i.isValid() || !owner_->rs_) return {};
        const kva::Recordset& rs = *owner_->rs_;
        // The column is looked up by name on each call, so a tag set after construction takes
        // effect without rebuilding the model.
        const int f = rs.fieldIndex(i.column() == 0 ? addressbook::addressColumn(owner_->tag_) : "Description");
        if (f < 0) return {};
        const QVariant v = rs.valueAt(i.row(), f);
        return v.isNull() ? QString() : v.toString();
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
        if (s == 0) return heading0;
        return Module1::GetWord(182);
    }
    // A reset makes the view forget its current row, which is why refreshGrid puts it back.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    QString heading0;

private:
    frmPhone* owner_;
};

frmPhone::frmPhone(QWidget* parent) : QDialog(parent) {
    setObjectName("frmPhone");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* menuBar = new QMenuBar(this);
    mnuD = menuBar->addMenu(QString());
    mnuD->setObjectName("mnuD");
    mnuAddNew = mnuD->addAction(QString(), this, &frmPhone::mnuAddNew_Click);
    mnuAddNew->setObjectName("mnuAddNew");
    mnuEdit = mnuD->addAction(QString(), this, &frmPhone::mnuEdit_Click);
    mnuEdit->setObjectName("mnuEdit");
    mnuDelete = mnuD->addAction(QString(), this, &frmPhone::mnuDelete_Click);
    mnuDelete->setObjectName("mnuDelete");

    Toolbar1 = new QToolBar(this); // kept for its name; it has no action
    Toolbar1->setObjectName("Toolbar1");
    Toolbar1->hide();

    DataGrid1 = new QTableView(this);
    DataGrid1->setObjectName("DataGrid1");
    model_ = new Model(this);
    DataGrid1->setModel(model_);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    // Without tracking, move events arrive only while a button is held, and eventFilter could not
    // close the panel on a plain move. The filter sits on the viewport because that is the widget
    // that receives the grid's mouse events.
    DataGrid1->viewport()->setMouseTracking(true);
    DataGrid1->viewport()->installEventFilter(this);
    // Keeps the record set on the highlighted row. This has to follow setModel, which gives the
    // view a new selection model; a connection made earlier would hang on the old one.
    connect(DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                if (rs_ && cur.isValid()) rs_->setAbsolutePosition(cur.row());
            });

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    Label1 = new QLabel(Frame1);
    Label1->setObjectName("Label1");
    txtip = new QLineEdit(Frame1);
    txtip->setObjectName("txtip");
    Label2 = new QLabel(Frame1);
    Label2->setObjectName("Label2");
    txtPlace = new QLineEdit(Frame1);
    txtPlace->setObjectName("txtPlace");
    cmdOK = new QPushButton(Frame1);
    cmdOK->setObjectName("cmdOK");
    cmdCancel = new QPushButton(Frame1);
    cmdCancel->setObjectName("cmdCancel");
    connect(cmdOK, &QPushButton::clicked, this, &frmPhone::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPhone::cmdCancel_Click);

    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtip, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(txtPlace, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataGrid1, 1);
    layout->addWidget(Frame1);
    resize(420, 300);
    ShowEditPanel(false);
}

frmPhone::~frmPhone() {
    // The grid and its model are children, deleted by the base class after
    // this object's members are gone; whatever they ask on the way out must
    // find nothing to read (the record set may already be gone too).
    DataGrid1->viewport()->removeEventFilter(this);
    rs_ = nullptr;
    // The view goes before the model it points to. Deleting both here also takes them off the
    // child list, so the base class does not delete them again.
    delete DataGrid1;
    DataGrid1 = nullptr;
    delete model_;
    model_ = nullptr;
}

// The set stays the caller's: the window keeps the bare pointer and never deletes it, so it must
// stay valid while the window uses it.
void frmPhone::setDataSource(kva::Recordset* rs) {
    rs_ = rs;
    refreshGrid();
}

// The position is read before the reset and restored only if it still exists: with position 2 and
// two rows left, 2 < 2 fails and no row is highlighted.
void frmPhone::refreshGrid() {
    const int keep = rs_ ? rs_->AbsolutePosition() : -1;
    model_->reset();
    if (rs_ && keep >= 0 && keep < rs_->RecordCount()) setCurrentRow(keep);
}

int frmPhone::currentRow() const {
    const QModelIndex i = DataGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Also moves the record set, through the currentRowChanged connection. A row outside the model
// gives an invalid index, which clears the current row instead.
void frmPhone::setCurrentRow(int row) { DataGrid1->setCurrentIndex(model_->index(row, 0)); }

void frmPhone::SetCaptions() {
    mnuD->setTitle(Module1::GetWord(122));
    mnuAddNew->setText(Module1::GetWord(122));
    mnuEdit->setText(Module1::GetWord(124));
    mnuDelete->setText(Module1::GetWord(123));
    Label2->setText(Module1::GetWord(182));
    cmdOK->setText(Module1::GetWord(112));
    cmdCancel->setText(Module1::GetWord(113));
    if (const int w = addressbook::addressHeadingWord(tag_)) {
        Label1->setText(Module1::GetWord(w));
        model_->heading0 = Module1::GetWord(w);
    }
    // heading0 is a plain field, so the view learns of the new heading only through this signal.
    model_->headerDataChanged(Qt::Horizontal, 0, 1);
}

void frmPhone::ShowEditPanel(bool show) { Frame1->setVisible(show); }

// The captions wait until the window is shown because they depend on tag_, which the caller sets
// after construction.
void frmPhone::showEvent(QShowEvent* e) {
    SetCaptions();
    QDialog::showEvent(e);
}

void frmPhone::mnuAddNew_Click() {
    ShowEditPanel(true);
    // Drops the mark of an earlier Edit, so no old row stays attached to the new entry.
    opened_ = {};
    txtip->setProperty("Tag", "add");
    txtip->clear();
    txtPlace->clear();
}

void frmPhone::mnuEdit_Click() {
    ShowEditPanel(true);
    txtip->setProperty("Tag", "edit");
    // Cleared before the early returns below: if no row can be opened, OK meets a null mark and
    // save refuses with "no current row".
    opened_ = {};
    if (!rs_ || rs_->RecordCount() == 0) return; // the boxes keep what they held
    const int row = currentRow();
    if (row < 0 || !rs_->setAbsolutePosition(row)) {
        Module1::ReportError(QString(), rs_->lastError(), "frmPhone.mnuEdit");
        return;
    }
    // OK writes this row, whatever row the grid highlights meanwhile (the
    // arrow keys still move it while the panel is open).
    opened_ = rs_->mark();
    txtip->setText(rs_->text(addressbook::addressColumn(tag_)));
    txtPlace->setText(rs_->text("Description"));
}

void frmPhone::mnuDelete_Click() {
    QString error;
    if (!rs_ || !addressbook::remove(*rs_, currentRow(), &error)) {
        Module1::ReportError(QString(), error, "frmPhone.mnuDelete");
        return;
    }
    refreshGrid();
    SetCaptions();
}

// Checks, saves, refreshes, then hides the panel. The check has to come first because save does
// not examine the address itself. Without a record set nothing is written and the panel just
// closes.
void frmPhone::cmdOK_Click() {
    if (const int word = addressbook::refusalWord(tag_, txtip->text())) {
        kva::MsgBox(Module1::GetWord(word), kva::vbOKOnly, QString(), this);
        txtip->clear();
        txtip->setFocus();
        return;
    }
    if (rs_) {
        const QString mode = txtip->property("Tag").toString();
        QString error;
        if (!addressbook::save(*rs_, tag_, mode, opened_, txtip->text(), txtPlace->text(), &error)) {
            Module1::ReportError(QString(), error, "frmPhone.cmdOK");
            return; // the panel stays open
        }
        opened_ = {};
        refreshGrid();
    }
    ShowEditPanel(false);
    SetCaptions();
}

// Closes the whole window, not just the edit panel.
void frmPhone::cmdCancel_Click() { reject(); }

bool frmPhone::eventFilter(QObject* watched, QEvent* e) {
    if (watched == DataGrid1->viewport()) {
        if (e->type() == QEvent::MouseMove) {
            ShowEditPanel(false); // moving over the list leaves the panel unsaved
            // The comparison is exact: the menu pops up only while the right button alone is held.
            // The move is not swallowed, so the grid still gets it.
            if (static_cast<QMouseEvent*>(e)->buttons() == Qt::RightButton)
                mnuD->popup(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        } else if (e->type() == QEvent::ContextMenu) {
            mnuD->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace gm
