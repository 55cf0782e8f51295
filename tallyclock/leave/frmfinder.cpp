/*
 * Looks up employees as the operator types and passes the picked one to whichever screen is
 * active. A key press in txtID reaches eventFilter, which may call search; search reads the column
 * off the option buttons, fills FinderRs, and bind copies that set into DgFinder row for row.
 * Table row and record position therefore stay equal, and pick relies on this to find the record
 * behind a row. What pick does next depends on the shell's ActiveScreen, and it works on record
 * sets shared with the other windows.
 */
#include "tallyclock/leave/frmfinder.h"

#include "platform/msgbox.h"
#include "tallyclock/leave/leavework.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

namespace tc {

namespace {
// Sizes here are given in twips, 15 to a pixel at 96 dpi, and divided down: 1500 makes a column
// 100 pixels wide.
constexpr int kTwips = 15;
}

frmFinder::frmFinder(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QString::fromLatin1(kFinderWindow));
    setWindowTitle(GetWord(109));
    // A child widget lets its parent's background show through unless this is set, so the palette
    // colour below depends on it.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    setPalette(p);
    auto* grid = new QGridLayout(this);
    auto* frame = new QGroupBox(GetWord(110), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* opts = new QHBoxLayout(frame);
    OptID = new QRadioButton(GetWord(112), frame);
    OptID->setObjectName(QStringLiteral("OptID"));
    OptClerkNumber = new QRadioButton(GetWord(111), frame);
    OptClerkNumber->setObjectName(QStringLiteral("OptClerkNumber"));
    optName = new QRadioButton(GetWord(175), frame);
    optName->setObjectName(QStringLiteral("optName"));
    opts->addWidget(OptID);
    opts->addWidget(OptClerkNumber);
    opts->addWidget(optName);
    grid->addWidget(frame, 0, 0, 1, 2);
    lblNumber = new QLabel(this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    txtID = new QLineEdit(this);
    txtID->setObjectName(QStringLiteral("txtID"));
    QFont bold = txtID->font();
    bold.setBold(true);
    bold.setPointSizeF(9.75);
    txtID->setFont(bold);
    QPalette blue = txtID->palette();
    blue.setColor(QPalette::Text, Qt::blue);
    txtID->setPalette(blue);
    grid->addWidget(lblNumber, 1, 0);
    grid->addWidget(txtID, 1, 1);
    DgFinder = new QTableWidget(this);
    DgFinder->setObjectName(QStringLiteral("DgFinder"));
    DgFinder->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DgFinder->setSelectionBehavior(QAbstractItemView::SelectRows);
    DgFinder->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(DgFinder, 2, 0, 1, 2);
    // Tabbing goes from the second option to the search box and the list, and reaches optName last
    // although it stands beside the other two options.
    setTabOrder(OptID, OptClerkNumber);
    setTabOrder(OptClerkNumber, txtID);
    setTabOrder(txtID, DgFinder);
    setTabOrder(DgFinder, optName);

    connect(OptID, &QRadioButton::clicked, this, [this] { optionChosen(155); });
    connect(OptClerkNumber, &QRadioButton::clicked, this, [this] { optionChosen(172); });
    connect(optName, &QRadioButton::clicked, this, [this] { optionChosen(162); });
    // A keyboard move picks at once; a click picks on its release, once.
    connect(DgFinder, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!binding_ && QApplication::mouseButtons() == Qt::NoButton) pick(row);
    });
    connect(DgFinder, &QTableWidget::cellClicked, this, [this](int row) { pick(row); });
    // Key presses in txtID pass through eventFilter from here on.
    txtID->installEventFilter(this);

    // The card-number option is in force from the start, so a search always
    // has a column.
    OptID->setChecked(true);
    // setChecked does not emit clicked, so optionChosen has not run and the label is set by hand.
    lblNumber->setText(GetWord(155));
    // Fills the list at opening. It has to follow the setChecked call, because search takes its
    // column from the checked button.
    search(QString());
    resize(5475 / kTwips, 4485 / kTwips);
}

// Runs no search: the rows on show stay as they are, and the new column counts from the next
// search on. Selecting the old text lets the next typed character replace it.
void frmFinder::optionChosen(int word) {
    txtID->setFocus();
    txtID->selectAll();
    lblNumber->setText(GetWord(word));
}

// A key for which finderSearchText gives no text starts no search. The event is passed on in
// either case, so typing and editing work as usual.
bool frmFinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtID && event->type() == QEvent::KeyPress) {
        // The search runs on the text before the key adds its character;
        // the key then goes on into the box.
        if (const auto text = finderSearchText(static_cast<QKeyEvent*>(event)->key(), txtID->text())) search(*text);
    }
    return QWidget::eventFilter(watched, event);
}

void frmFinder::search(const QString& text) {
    const FinderColumn col = optName->isChecked()          ? FinderColumn::Name
                             : OptClerkNumber->isChecked() ? FinderColumn::Staff
                                                           : FinderColumn::Card;
    // On failure the table is not rebound, so the rows of the previous search stay on show behind
    // the message.
    if (!finderSearch(FinderRs, col, text)) {
        ErrorBox(QStringLiteral("txtID_KeyDown"), QStringLiteral("Employee"), FinderRs.lastError());
        return;
    }
    bind();
}

void frmFinder::bind() {
    // Refilling the table and resetting its current cell can emit currentCellChanged; the flag
    // keeps that from being taken for a pick by the operator.
    binding_ = true;
    const int rows = FinderRs.RecordCount();
    // clear drops the header texts along with the cells, so the headings are set again on each
    // bind.
    DgFinder->clear();
    DgFinder->setColumnCount(3);
    DgFinder->setRowCount(rows);
    DgFinder->setHorizontalHeaderLabels({GetWord(155), GetWord(172), GetWord(162)});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c) DgFinder->setItem(r, c, new QTableWidgetItem(FinderRs.valueAt(r, c).toString()));
    for (int c = 0; c < 3; ++c) DgFinder->setColumnWidth(c, 1500 / kTwips);
    // Only the card-number column may be resized.
    DgFinder->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Must come after the header-wide call, which would set this column back to Fixed.
    DgFinder->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    // With no current cell, a later move onto the first row counts as a change and picks it. This
    // is done while binding_ is still set, so the reset itself picks nothing.
    DgFinder->setCurrentCell(-1, -1);
    binding_ = false;
}

// A row outside the set, such as -1 for no current cell, skips the hand-over but still reaches the
// reading of the leave list at the end.
void frmFinder::pick(int row) {
    Shell& s = main_.shell();
    Screen* leave = main_.openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = leave ? leave->leave() : nullptr;
    if (row >= 0 && row < FinderRs.RecordCount()) {
        FinderRs.setAbsolutePosition(row);
        const QString card = FinderRs.text(QStringLiteral("ID"));
        if (s.ActiveScreen == 1) {
            kva::Recordset& emp = s.EmployeeRs;
            // Find is started from the first record each time, so the position left by earlier use
            // of this shared set does not matter.
            emp.MoveFirst();
            if (!emp.Find(QStringLiteral("ID"), card)) {
                // Added since the set was read: read it again.
                emp.Requery();
                emp.MoveFirst();
                if (!emp.Find(QStringLiteral("ID"), card)) {
                    // The shared set is left on its first record, and the active screen is not
                    // reloaded for a card that could not be found.
                    emp.MoveFirst();
                    kva::MsgBox(GetWord(906), kva::vbCritical, GetWord(907), this);
                    return;
                }
            }
            main_.LoadData();
            main_.QryVdata();
            return;
        }
        if (s.ActiveScreen == 3 && lv) {
            lv->txtEmpName->show();
            lv->TxtNumber->setText(card);
            const QString name = FinderRs.text(QStringLiteral("Name"));
            // A name of blanks alone is shown as empty; other names are shown untrimmed.
            lv->txtEmpName->setText(name.trimmed().isEmpty() ? QString() : name);
            main_.QryPatchSlideData();
            leave->DBPatchSlideData_Click();
        }
    }
    // Whatever the screen, the leave list of the card on the leave tab is read again.
    if (lv && s.ActiveScreen != 1) {
        if (listLeave(s.VactionRs, lv->TxtNum->text())) leave->QryVdata();
        else ErrorBox(QStringLiteral("DgFinder_Click"), QStringLiteral("Keyin"), s.VactionRs.lastError());
    }
}

} // namespace tc
