/*
 * Builds the picker's controls, refills the grid when the sort choice changes, and turns raw mouse
 * events on the grid into handler calls. Either sort option ends in the derived class's
 * LoadPerson. A press records where a drag starts, moves go to the derived class, and a release
 * ends the drag and then counts as a click. The constructor does not fill the grid, so the first
 * LoadPerson call has to come from elsewhere.
 */
#include "common/ui/frmtgpropertybase.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>

namespace kva {

namespace {

void paintButton(QPushButton* b, const QColor& c) {
    b->setAutoFillBackground(true);
    // name() gives #rrggbb, so 170, 225, 170 becomes #aae1aa.
    b->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

} // namespace

QColor frmTGPropertyBase::assignedColour() { return QColor(170, 225, 170); }
QColor frmTGPropertyBase::freeColour() { return QColor(240, 180, 180); }

frmTGPropertyBase::frmTGPropertyBase(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmTGProperty"));
    setModal(true);
    MSHFlexGrid2 = new QTableWidget(this);
    MSHFlexGrid2->setObjectName(QStringLiteral("MSHFlexGrid2"));
    MSHFlexGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSHFlexGrid2->setSelectionMode(QAbstractItemView::NoSelection);
    MSHFlexGrid2->verticalHeader()->setDefaultSectionSize(kBandPixels);
    MSHFlexGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // An item view receives its mouse events on the viewport, so a filter on the table itself
    // would miss them.
    MSHFlexGrid2->viewport()->installEventFilter(this);
    cmdAlready = new QPushButton(this);
    cmdAlready->setObjectName(QStringLiteral("cmdAlready"));
    paintButton(cmdAlready, assignedColour());
    cmdNotyet = new QPushButton(this);
    cmdNotyet->setObjectName(QStringLiteral("cmdNotyet"));
    paintButton(cmdNotyet, freeColour());
    OpbyID = new QRadioButton(this);
    OpbyID->setObjectName(QStringLiteral("OpbyID"));
    // Must stay ahead of the toggled connections below: the signal would otherwise call the pure
    // virtual LoadPerson during construction.
    OpbyID->setChecked(true);
    Opbyname = new QRadioButton(this);
    Opbyname->setObjectName(QStringLiteral("Opbyname"));
    CmbDep = new QComboBox(this);
    CmbDep->setObjectName(QStringLiteral("CmbDep"));
    CmbDep->hide();
    cmdDepartment = new QPushButton(this);
    cmdDepartment->setObjectName(QStringLiteral("cmdDepartment"));
    // The kva:: is needed, since the plain name would find the member departmentFilter(), which
    // takes no arguments.
    depTag_ = kva::departmentFilter({}, QString());

    connect(cmdAlready, &QPushButton::clicked, this, [this] { cmdAlready_Click(); });
    connect(cmdNotyet, &QPushButton::clicked, this, [this] { cmdNotyet_Click(); });
    // The options refill on the press itself, as their mouse-down handlers did;
    // the keyboard's choice (arrow keys, space) refills the same way.
    connect(OpbyID, &QRadioButton::pressed, this, [this] { OpbyID_MouseDown(); });
    connect(Opbyname, &QRadioButton::pressed, this, [this] { Opbyname_MouseDown(); });
    // A change of option toggles both buttons; reacting only to the one switched on gives one
    // refill instead of two.
    connect(OpbyID, &QRadioButton::toggled, this, [this](bool on) {
        if (on) OpbyID_MouseDown();
    });
    connect(Opbyname, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Opbyname_MouseDown();
    });
    connect(MSHFlexGrid2->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { MSHFlexGrid2_Scroll(); });
    connect(cmdDepartment, &QPushButton::clicked, this, [this] { openDepartments(); });
}

QString frmTGPropertyBase::orderColumn() const {
    return OpbyID->isChecked() ? QStringLiteral("ID") : QStringLiteral("Name");
}

void frmTGPropertyBase::cmdAlready_Click() { SelectMode = true; }

void frmTGPropertyBase::cmdNotyet_Click() { SelectMode = false; }

// Runs on every show and activation, so a column the user resized returns to 3000 / 15 = 200
// pixels.
void frmTGPropertyBase::Form_Activate() {
    for (int c = 0; c < MSHFlexGrid2->columnCount(); ++c) MSHFlexGrid2->setColumnWidth(c, kPickerColumnPixels);
}

void frmTGPropertyBase::MSHFlexGrid2_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int y) {
    DragActive = true;
    // The band counts from the top of the visible area, the row from the top of the table: y = 40
    // gives band 40 / 17 = 2, which is row 12 when ten rows are scrolled away.
    DragStartBand = y / kBandPixels;
    DragStartRow = MSHFlexGrid2->currentRow();
}

void frmTGPropertyBase::MSHFlexGrid2_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    DragActive = false;
}

// Scrolling moves other rows under the pointer, so the start band would no longer match the start
// row; the drag ends instead.
void frmTGPropertyBase::MSHFlexGrid2_Scroll() { DragActive = false; }

void frmTGPropertyBase::OpbyID_MouseDown() {
    {
        // Without the blocker, setChecked would emit toggled, which calls this handler again and
        // fills the grid twice. The other option is still unchecked.
        const QSignalBlocker quiet(OpbyID);
        OpbyID->setChecked(true);
    }
    LoadPerson(tag_, kva::departmentFilter({}, QString()));
}

void frmTGPropertyBase::Opbyname_MouseDown() {
    {
        const QSignalBlocker quiet(Opbyname);
        Opbyname->setChecked(true);
    }
    LoadPerson(tag_, kva::departmentFilter({}, QString()));
}

bool frmTGPropertyBase::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) Form_Activate();
    return QDialog::event(e);
}

bool frmTGPropertyBase::eventFilter(QObject* watched, QEvent* e) {
    if (watched == MSHFlexGrid2->viewport()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint at = m->position().toPoint();
            // The press makes the cell under the pointer current first, as
            // the grid did before its mouse-down handler ran.
            const int row = MSHFlexGrid2->rowAt(at.y());
            const int col = MSHFlexGrid2->columnAt(at.x());
            // Has to precede MSHFlexGrid2_MouseDown, which reads currentRow(). It may also scroll
            // the row into view, and a scroll clears DragActive. Right of the last column columnAt
            // gives -1, taken as column 0; below the last row the current cell stays.
            if (row >= 0) MSHFlexGrid2->setCurrentCell(row, qMax(0, col));
            MSHFlexGrid2_MouseDown(m->button(), m->modifiers(), at.x(), at.y());
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint at = m->position().toPoint();
            // Moves are passed on whether or not a drag is active, so the override has to test
            // DragActive itself.
            MSHFlexGrid2_MouseMove(m->buttons(), m->modifiers(), at.x(), at.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint at = m->position().toPoint();
            // DragActive is already false when the click handler runs. Dragged is not touched
            // here, so a derived class using it must set and clear it.
            MSHFlexGrid2_MouseUp(m->button(), m->modifiers(), at.x(), at.y());
            MSHFlexGrid2_Click();
            return true;
        }
        default: break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace kva
