/*
 * Edits the door modes of single cards as a list of card, door and mode entries held in modes_.
 * The constructor loads modes_, fills the combo boxes and shows the entries; choosing a row copies
 * it back into the boxes, so that Add can change its mode. Add and Delete alter modes_ and then
 * rebuild the tree with fillList, and only cmdOK_Click writes to the database. The hashes names_
 * and doors_, filled by fillChoices, supply the texts for the tree and tell chosenCard which cards
 * exist.
 */
#include "gatemind/rights/frmperson.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/rights/rightswords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gm::rights {

using Module1::GetWord;
using kit::named;

frmPerson::frmPerson(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmPerson"));
    setModal(true);
    lblEmployee = named<QLabel>(this, "lblEmployee");
    lblDoor = named<QLabel>(this, "lblDoor");
    lblMode = named<QLabel>(this, "lblMode");
    cboEmployee = named<QComboBox>(this, "cboEmployee");
    cboEmployee->setEditable(true);
    // The box is editable for searching only; without NoInsert, Enter would add the typed text as
    // a new entry with no card behind it.
    cboEmployee->setInsertPolicy(QComboBox::NoInsert);
    // Matching anywhere in the text lets a name be typed although each entry begins with the card
    // number.
    cboEmployee->completer()->setFilterMode(Qt::MatchContains);
    cboEmployee->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cboDoor = named<QComboBox>(this, "cboDoor");
    cmbMode = named<QComboBox>(this, "cmbMode");
    // An entry's position is its mode index: fillList, rowChosen and cmdAdd_Click all convert
    // between position and code, so the order here must agree with personModeCode and
    // personModeIndex.
    for (int i = 0; i < 4; ++i) cmbMode->addItem(GetWord(604 + i), personModeCode(i));
    lblEmployee->setBuddy(cboEmployee);
    lblDoor->setBuddy(cboDoor);
    lblMode->setBuddy(cmbMode);
    lsvPerson = named<QTreeWidget>(this, "lsvPerson");
    lsvPerson->setColumnCount(4);
    lsvPerson->setRootIsDecorated(false);
    lsvPerson->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cmdAdd = named<QPushButton>(this, "cmdAdd");
    cmdDelete = named<QPushButton>(this, "cmdDelete");
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    cmdOK->setDefault(false);
    // Enter adds an entry rather than closing the dialog.
    cmdAdd->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(lblEmployee, 0, 0);
    grid->addWidget(cboEmployee, 0, 1);
    grid->addWidget(lblDoor, 1, 0);
    grid->addWidget(cboDoor, 1, 1);
    grid->addWidget(lblMode, 2, 0);
    grid->addWidget(cmbMode, 2, 1);
    grid->addWidget(cmdAdd, 2, 2);
    grid->setColumnStretch(1, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch();
    listButtons->addWidget(cmdDelete);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(lsvPerson, 1);
    lay->addLayout(listButtons);
    lay->addLayout(row.layout);

    setWindowTitle(GetWord(603));
    lblEmployee->setText(GetWord(144));
    lblDoor->setText(GetWord(1571));
    lblMode->setText(GetWord(572));
    lsvPerson->setHeaderLabels({GetWord(144), GetWord(141), GetWord(150), GetWord(572)});
    cmdAdd->setText(GetWord(122));
    cmdDelete->setText(GetWord(123));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(lsvPerson, &QTreeWidget::currentItemChanged, this, [this] { rowChosen(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    resize(620, 460);
    Module1::InitForm(this);

    QString err;
    modes_ = personModes(kva::db::connection(), &err);
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmPerson.Load"));
    // The choices must come first, because fillList looks up names and doors in the hashes filled
    // here and takes the mode texts from cmbMode.
    fillChoices();
    fillList();
}

void frmPerson::showModal(QWidget* parent) {
    frmPerson dlg(parent);
    dlg.exec();
}

void frmPerson::fillChoices() {
    const QSqlDatabase db = kva::db::connection();
    QSqlQuery q(db);
    QString err;
    if (kva::db::exec(q, QStringLiteral("SELECT ID, Name FROM Employee ORDER BY ID"), {}, &err)) {
        while (q.next()) {
            const QString id = q.value(0).toString(), name = q.value(1).toString();
            names_.insert(id, name);
            cboEmployee->addItem(id + QStringLiteral("  ") + name, id);
        }
    } else {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmPerson.fillChoices"));
    }
    // Releases the first result so that the same query object can run the door statement. A
    // failure of either statement is reported and leaves just its own box without entries.
    q.finish();
    if (kva::db::exec(q, QStringLiteral("SELECT DoorNo, Description FROM Door ORDER BY DoorNo"), {}, &err)) {
        while (q.next()) {
            const QString no = q.value(0).toString(), description = q.value(1).toString();
            doors_.insert(no, description);
            cboDoor->addItem(no + QStringLiteral("  ") + description, no);
        }
    } else {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmPerson.fillChoices"));
    }
    // A combo box selects its first entry as soon as one is added. Clearing both boxes forces a
    // deliberate choice, while the mode starts at its first entry.
    cboEmployee->setCurrentIndex(-1);
    cboDoor->setCurrentIndex(-1);
    cmbMode->setCurrentIndex(0);
}

void frmPerson::fillList() {
    lsvPerson->clear();
    for (const PersonMode& m : modes_) {
        const int index = personModeIndex(m.mode);
        // A stored mode the list does not offer is shown as it is and kept.
        const QString mode = index >= 0 ? cmbMode->itemText(index) : m.mode;
        const QString door = doors_.contains(m.doorNo) ? m.doorNo + QStringLiteral("  ") + doors_.value(m.doorNo)
                                                       : m.doorNo;
        // A card missing from names_ gets an empty name, and an unknown door shows its bare
        // number, so such entries remain visible and can be deleted.
        auto* it = new QTreeWidgetItem(lsvPerson, {m.id, names_.value(m.id), door, mode});
        // The door column may also contain the description, so the plain number is stored as data
        // for rowChosen and cmdDelete_Click to compare.
        it->setData(0, Qt::UserRole, m.doorNo);
    }
}

void frmPerson::rowChosen() {
    const QTreeWidgetItem* it = lsvPerson->currentItem();
    // There is no current item when the tree becomes empty, as during the clear in fillList; the
    // boxes then keep their contents.
    if (!it) return;
    cboEmployee->setCurrentIndex(cboEmployee->findData(it->text(0)));
    // A card that is not in the employee list is still shown as text, but chosenCard will not
    // accept it, so Add refuses it.
    if (cboEmployee->currentIndex() < 0) cboEmployee->setEditText(it->text(0));
    cboDoor->setCurrentIndex(cboDoor->findData(it->data(0, Qt::UserRole)));
    // The mode is looked up in modes_ by card and door, because the tree shows only its text. A
    // mode the box does not offer leaves the box at its previous choice.
    for (const PersonMode& m : modes_)
        if (m.id == it->text(0) && m.doorNo == it->data(0, Qt::UserRole).toString() && personModeIndex(m.mode) >= 0)
            cmbMode->setCurrentIndex(personModeIndex(m.mode));
}

QString frmPerson::chosenCard() const {
    // A typed text counts when it names a card of the list (or starts with one).
    const QString typed = cboEmployee->currentText().trimmed();
    // The whole text is compared first, ignoring case, as it stands after picking an entry from
    // the list.
    const int at = cboEmployee->findText(typed, Qt::MatchFixedString);
    if (at >= 0) return cboEmployee->itemData(at).toString();
    // Otherwise the part before the first space must be a known card: with card 1001 on file,
    // "1001" and "1001 abc" both give 1001, while "100" gives an empty result.
    const QString first = typed.section(QLatin1Char(' '), 0, 0);
    return names_.contains(first) ? first : QString();
}

bool frmPerson::cmdAdd_Click() {
    const QString id = chosenCard();
    if (id.isEmpty()) {
        kva::MsgBox(rightsWord(kWordNoEmployee), kva::vbExclamation, windowTitle(), this);
        cboEmployee->setFocus();
        return false;
    }
    // The door box cannot be typed into, so a missing choice always shows as a negative index.
    if (cboDoor->currentIndex() < 0) {
        kva::MsgBox(rightsWord(kWordNoDoor), kva::vbExclamation, windowTitle(), this);
        cboDoor->setFocus();
        return false;
    }
    // The card and door together identify the entry, so adding a pair that is already listed
    // changes its mode instead of making a second row.
    setPersonMode(modes_, {id, cboDoor->currentData().toString(), personModeCode(cmbMode->currentIndex())});
    fillList();
    return true;
}

void frmPerson::cmdDelete_Click() {
    for (QTreeWidgetItem* it : lsvPerson->selectedItems()) {
        const QString id = it->text(0), door = it->data(0, Qt::UserRole).toString();
        // Both keys must match, or the card's entries at other doors would go too. The tree rows
        // stay alive until fillList runs after the loop, which keeps the selected items valid.
        modes_.removeIf([&](const PersonMode& m) { return m.id == id && m.doorNo == door; });
    }
    fillList();
}

bool frmPerson::cmdOK_Click() {
    QString err;
    // The complete list is passed, not just the changes. If storing fails, modes_ is kept and the
    // dialog stays open for another try.
    if (!storePersonModes(kva::db::connection(), modes_, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmPerson.cmdOK_Click"));
        kva::MsgBox(windowWord(kWordNotSaved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return false;
    }
    accept();
    return true;
}

} // namespace gm::rights
