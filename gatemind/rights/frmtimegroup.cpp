/*
 * Lets an operator choose an access group in a tree, edit its description and its rights at each
 * door, and manage the cards that belong to it. Choosing a node goes through selectGroup, which
 * settles unsaved edits, to showGroup, which fills the grid and the member list; rights() reads
 * the grid back for mnuSave_Click. Two flags tie this together: dirty_ marks edits not yet stored,
 * and loading_ keeps the code's own filling from counting as edits or selections. Upload commands
 * that need a group, cards or a range set these up first and then call askControllersFor.
 */
#include "gatemind/rights/frmtimegroup.h"

#include "gatemind/core/datakva.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/rights/frmencode.h"
#include "gatemind/rights/frmtgproperty.h"
#include "gatemind/rights/rightswords.h"
#include "gatemind/windows/blockrange.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gm::rights {

namespace {

using Module1::GetWord;
using kit::named;

// The columns of lsvEmployee. The labels in SetCaptions and the strings given to each row in
// fillMembers follow the same order by position, so a change here has to be made in both.
enum MemberColumn { MId, MName, MEmpId, MDepartment, MPassword };
constexpr int kPasswordRole = Qt::UserRole + 1;
constexpr int kElevatorRole = Qt::UserRole;  // on a rights row's door cell: the door is for elevator

// The menus: name, caption word (negative: a word of our own), toolbar key.
struct Command {
    const char* name;
    int word;
    const char* toolKey;
};
// Each name must also be a key of the run map in buildMenus, and SetCaptions looks the action up
// by it. With a null toolKey no toolbar button is looked for.
const Command kGroupMenu[] = {{"mnuSave", 210, "save"}, {"mnuDelete", 123, nullptr}, {"mnuPrint", 268, "print"}};
const Command kMemberMenu[] = {{"mnuPickMembers", -kWordPickMembers, "members"},
                               {"mnuRemoveMembers", -kWordRemoveMembers, nullptr}};
const Command kUploadMenu[] = {{"mnuEncodeSelect", 1203, nullptr},
                               {"mnuEncode", 327, nullptr},
                               {"mnuEncodeAll", 1624, "upload"},
                               {"mnuUploadElevator", 1587, nullptr},
                               {"mnuBlockID", 1346, nullptr},
                               {"mnuReEncode", 1208, nullptr}};

// For example, -kWordRemoveMembers is turned positive again and looked up with rightsWord, while
// 210 goes to GetWord.
QString caption(int word) { return word < 0 ? rightsWord(-word) : GetWord(word); }

} // namespace

frmTimeGroup::frmTimeGroup(const WindowContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      ctx_(ctx) {
    setObjectName(QStringLiteral("frmTimeGroup"));
    setModal(true);
    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);

    lsvTgGroup = named<QTreeWidget>(this, "lsvTgGroup");
    lsvTgGroup->setColumnCount(2);
    lsvTgGroup->setRootIsDecorated(false);
    lsvTgGroup->setSortingEnabled(false);
    lsvTgGroup->setMinimumWidth(180);
    lblDescription = named<QLabel>(this, "lblDescription");
    txtDescription = named<QLineEdit>(this, "txtDescription");
    lblDescription->setBuddy(txtDescription);
    grdRights = named<QTableWidget>(this, "grdRights");
    grdRights->setColumnCount(kColFloorGroup + 1);
    grdRights->verticalHeader()->hide();
    grdRights->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRights->setSelectionMode(QAbstractItemView::SingleSelection);
    grdRights->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grdRights->horizontalHeader()->setStretchLastSection(false);
    lblMembers = named<QLabel>(this, "lblMembers");
    lsvEmployee = named<QTreeWidget>(this, "lsvEmployee");
    lsvEmployee->setColumnCount(5);
    lsvEmployee->setRootIsDecorated(false);
    lsvEmployee->setSortingEnabled(true);
    lsvEmployee->setSelectionMode(QAbstractItemView::SingleSelection);
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    // The menu bar and toolbar must exist before this call, and SetCaptions must come after it,
    // because it looks up the actions made here.
    buildMenus();

    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* desc = new QHBoxLayout;
    desc->addWidget(lblDescription);
    desc->addWidget(txtDescription, 1);
    rl->addLayout(desc);
    rl->addWidget(grdRights, 3);
    rl->addWidget(lblMembers);
    rl->addWidget(lsvEmployee, 2);
    auto* split = new QSplitter(this);
    split->addWidget(lsvTgGroup);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->setMenuBar(MenuBar1);
    lay->addWidget(Toolbar1);
    lay->addWidget(split, 1);
    lay->addLayout(row.layout);

    // Does nothing while the code itself moves the current node, nor when clearing the tree leaves
    // no node at all.
    connect(lsvTgGroup, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        if (loading_ || !now) return;
        if (!selectGroup(now->data(0, Qt::UserRole).toString()) && before) {
            // The operator kept the group shown: its node stays the current one.
            const QSignalBlocker block(lsvTgGroup);
            lsvTgGroup->setCurrentItem(before);
        }
    });
    // textEdited fires for typing but not for setText, so showGroup can fill the box without
    // setting dirty_.
    connect(txtDescription, &QLineEdit::textEdited, this, [this] { dirty_ = true; });
    // Unlike textEdited, itemChanged also fires for changes made by code, so loading_ has to be
    // checked here.
    connect(grdRights, &QTableWidget::itemChanged, this, [this] {
        if (!loading_) dirty_ = true;
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // With nothing to store the dialog closes at once; otherwise it closes only if the save
        // succeeds, so a failed save leaves the edits on screen.
        if (group_.isEmpty() || !dirty_ || mnuSave_Click()) accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    resize(860, 560);
    Module1::InitForm(this);
    SetCaptions();
    fillGroups();
    // The handler connected above reacts to this and shows the first group, so it has to follow
    // both the connection and fillGroups.
    if (lsvTgGroup->topLevelItemCount() > 0) lsvTgGroup->setCurrentItem(lsvTgGroup->topLevelItem(0));
}

void frmTimeGroup::showModal(const WindowContext& ctx, QWidget* parent) {
    frmTimeGroup w(ctx, parent);
    w.exec();
}

// Gives null for an unknown name, and the callers here use the result unchecked, so a name must be
// one that buildMenus has created.
QAction* frmTimeGroup::item(const QString& name) const { return findChild<QAction*>(name); }

void frmTimeGroup::buildMenus() {
    const QHash<QString, std::function<void()>> run = {
        {"mnuSave", [this] { mnuSave_Click(); }},
        {"mnuDelete", [this] { mnuDelete_Click(); }},
        {"mnuPrint", [this] { mnuPrint_Click(); }},
        {"mnuPickMembers", [this] { mnuPickMembers_Click(); }},
        {"mnuRemoveMembers", [this] { mnuRemoveMembers_Click(); }},
        {"mnuEncodeSelect", [this] { mnuEncodeSelect_Click(); }},
        {"mnuEncode", [this] { mnuEncode_Click(); }},
        {"mnuEncodeAll", [this] { mnuEncodeAll_Click(); }},
        {"mnuUploadElevator", [this] { mnuUploadElevator_Click(); }},
        {"mnuBlockID", [this] { mnuBlockID_Click(); }},
        {"mnuReEncode", [this] { mnuReEncode_Click(); }},
    };
    auto menu = [&](const char* name, const auto& commands) {
        kit::addCommandMenu(MenuBar1, Toolbar1, name, commands, run, this);
    };
    menu("mnuGroup", kGroupMenu);
    menu("mnuMember", kMemberMenu);
    menu("mnuUpload", kUploadMenu);
    item(QStringLiteral("mnuSave"))->setShortcut(QKeySequence::Save);
    item(QStringLiteral("mnuPrint"))->setShortcut(QKeySequence::Print);
}

void frmTimeGroup::SetCaptions() {
    setWindowTitle(GetWord(167));
    item(QStringLiteral("mnuGroup"))->setText(GetWord(167).trimmed());
    item(QStringLiteral("mnuMember"))->setText(rightsWord(kWordMembers));
    item(QStringLiteral("mnuUpload"))->setText(GetWord(1203));
    auto captions = [this](const auto& commands) {
        for (const Command& c : commands) {
            item(QString::fromLatin1(c.name))->setText(caption(c.word));
            // Button names are "tb_" plus the key, so "save" is found as "tb_save". A button that
            // is not there is skipped.
            if (c.toolKey)
                if (QAction* b = Toolbar1->findChild<QAction*>(QStringLiteral("tb_") + QLatin1String(c.toolKey)))
                    b->setText(caption(c.word));
        }
    };
    captions(kGroupMenu);
    captions(kMemberMenu);
    captions(kUploadMenu);
    lsvTgGroup->setHeaderLabels({GetWord(1401), GetWord(1402)});
    lblDescription->setText(GetWord(129));
    // Must follow the grid's column numbers: door number and description, kColLegal, kColLimits,
    // the zone slots from kColTime1 on, and kColFloorGroup last. Slots are numbered from 1 for the
    // operator, so heading 1 stands over times[0].
    QStringList heads{GetWord(1571), GetWord(150), rightsWord(kWordLegal), rightsWord(kWordLimits)};
    for (int i = 1; i <= kZoneSlots; ++i) heads << QString::number(i);
    heads << rightsWord(kWordFloorGroupColumn);
    grdRights->setHorizontalHeaderLabels(heads);
    lblMembers->setText(rightsWord(kWordMembers));
    lsvEmployee->setHeaderLabels({GetWord(144), GetWord(141), GetWord(142), GetWord(143), GetWord(145)});
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
}

void frmTimeGroup::fillGroups() {
    QString err;
    const QList<Group> all = groups(kva::db::connection(), &err);
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeGroup.fillGroups"));
    const bool was = loading_;
    loading_ = true;
    lsvTgGroup->clear();
    QTreeWidgetItem* current = nullptr;
    for (const Group& g : all) {
        auto* node = new QTreeWidgetItem(lsvTgGroup, {g.tgNo, g.description});
        node->setData(0, Qt::UserRole, g.tgNo);
        if (g.tgNo == group_) current = node;
    }
    // With loading_ set, this marks the group already shown without loading it again, so the grid
    // and the description box stay as they are. If that group is no longer in the list, no node is
    // current.
    if (current) lsvTgGroup->setCurrentItem(current);
    loading_ = was;
}

// Returns false when the operator stays with the group shown, by Cancel or by a Yes whose save
// failed. After No the edits are dropped, since showGroup fills the fields afresh. Asking for the
// group already shown returns at once and leaves its edits alone.
bool frmTimeGroup::selectGroup(const QString& tgNo) {
    if (tgNo == group_) return true;
    if (dirty_ && !group_.isEmpty()) {
        const int answer = kva::MsgBox(windowWord(kWordSaveChanges).arg(GetWord(1401).trimmed() + " " + group_),
                                       kva::vbYesNoCancel | kva::vbQuestion, windowTitle(), this);
        if (answer == kva::vbCancel || (answer == kva::vbYes && !mnuSave_Click())) return false;
    }
    showGroup(tgNo);
    // A save made from the question above rebuilds the tree and makes the old group current again;
    // this moves the selection on to the new one. A call that did not start from a click in the
    // tree needs it as well.
    if (QTreeWidgetItem* cur = lsvTgGroup->currentItem(); !cur || cur->data(0, Qt::UserRole).toString() != tgNo) {
        const bool was = loading_;
        loading_ = true;
        for (int i = 0; i < lsvTgGroup->topLevelItemCount(); ++i)
            if (lsvTgGroup->topLevelItem(i)->data(0, Qt::UserRole).toString() == tgNo)
                lsvTgGroup->setCurrentItem(lsvTgGroup->topLevelItem(i));
        loading_ = was;
    }
    return true;
}

// Replaces what is on screen without asking about unsaved edits; selectGroup has to do that first.
// loading_ stays set during the whole fill, and dirty_ is cleared at the end, so the group starts
// out as unedited.
void frmTimeGroup::showGroup(const QString& tgNo) {
    const bool was = loading_;
    loading_ = true;
    group_ = tgNo;
    Module1::setSelGroup(tgNo);
    QString description;
    // The description comes from the tree's second column and not from a query, so the tree must
    // be up to date before a group is shown. If no node matches, the box is emptied.
    for (int i = 0; i < lsvTgGroup->topLevelItemCount(); ++i)
        if (lsvTgGroup->topLevelItem(i)->data(0, Qt::UserRole).toString() == tgNo)
            description = lsvTgGroup->topLevelItem(i)->text(1);
    txtDescription->setText(description);
    QString err;
    const QList<DoorRight> all = groupRights(kva::db::connection(), tgNo, &err);
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeGroup.showGroup"));
    // An elevator door's row names one of the site's floor groups.
    const QList<FloorGroup> floors = floorGroups(kva::db::connection(), &err);
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeGroup.showGroup"));
    auto floorChoice = [&](const QString& stored) {
        auto* box = new QComboBox;
        box->setObjectName(QStringLiteral("cboFloorGroup"));
        box->addItem(rightsWord(kWordFloorGroupNone), QString());
        // The id is the entry's data, the name only part of its text. Id "3" with the name "Lobby"
        // reads "3 Lobby"; when the name is blank or repeats the id, the text is just "3".
        for (const FloorGroup& f : floors)
            box->addItem(f.name.trimmed().isEmpty() || f.name.trimmed() == f.id ? f.id : f.id + u' ' + f.name, f.id);
        int at = stored.isEmpty() ? 0 : box->findData(stored);
        if (at < 0) {
            // A group deleted since it was chosen stays what the row says
            // until the operator chooses another.
            box->addItem(rightsWord(kWordFloorGroupMissing).arg(stored), stored);
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
        // A combo box placed in a cell does not raise the table's itemChanged, so it needs its own
        // link to dirty_.
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!loading_) dirty_ = true;
        });
        return box;
    };
    grdRights->setRowCount(int(all.size()));
    for (int r = 0; r < all.size(); ++r) {
        const DoorRight& d = all[r];
        auto text = [](const QString& t) {
            auto* i = new QTableWidgetItem(t);
            i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            return i;
        };
        auto check = [](bool on) {
            auto* i = new QTableWidgetItem;
            i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            i->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            return i;
        };
        grdRights->setItem(r, 0, text(d.doorNo));
        // Whether the door is an elevator has no column of its own; it travels on the door number
        // cell so that rights() can give it back.
        grdRights->item(r, 0)->setData(kElevatorRole, d.elevator);
        grdRights->setItem(r, 1, text(d.description));
        grdRights->setItem(r, kColLegal, check(d.legal));
        grdRights->setItem(r, kColLimits, check(d.limits));
        for (int i = 0; i < kZoneSlots; ++i) grdRights->setItem(r, kColTime1 + i, check(d.times[i]));
        // Other doors offer no floor group: their cell stays empty and disabled.
        auto* floorCell = new QTableWidgetItem;
        floorCell->setFlags(d.elevator ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
        grdRights->setItem(r, kColFloorGroup, floorCell);
        // Rows are reused from one group to the next, so a row may still carry the combo box of an
        // elevator door shown there before. Without the removal, rights() would read that box for
        // a door that has no floor group.
        if (d.elevator) grdRights->setCellWidget(r, kColFloorGroup, floorChoice(d.floorGroup));
        else grdRights->removeCellWidget(r, kColFloorGroup);
    }
    fillMembers();
    dirty_ = false;
    loading_ = was;
}

void frmTimeGroup::fillMembers() {
    QString err;
    const QList<Member> members = groupMembers(kva::db::connection(), group_, &err);
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeGroup.fillMembers"));
    // Rebuilding the list loses the ticks, so code that needs the ticked cards has to read them
    // before calling this.
    lsvEmployee->clear();
    for (const Member& m : members) {
        auto* it = new QTreeWidgetItem(lsvEmployee, {m.id, m.name, m.empId, m.department,
                                                     m.password.isEmpty() ? QString() : QStringLiteral("****")});
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(MId, Qt::Unchecked);
        // The column shows only asterisks; the value itself is kept under a role of its own so
        // that tickedMembers can pass it to the upload.
        it->setData(MPassword, kPasswordRole, m.password);
        if (m.groups.twice()) {
            // Only one group counts for the card; it is named on the row.
            const QString why = cardrights::twoGroupsText(m.id, m.groups);
            for (int c = 0; c < lsvEmployee->columnCount(); ++c) {
                it->setForeground(c, QColor(0xB0, 0, 0));
                it->setToolTip(c, why);
            }
        }
    }
    // The numbers are compared as text, so card "10" comes before card "9". This also replaces an
    // order the operator chose by clicking a heading.
    lsvEmployee->sortByColumn(MId, Qt::AscendingOrder);
}

// The reverse of the filling in showGroup, and it must read the same columns. A row without a
// combo box gives an empty floorGroup. A row whose floor group was deleted gives the old id back,
// so saving does not quietly change it.
QList<DoorRight> frmTimeGroup::rights() const {
    QList<DoorRight> out;
    for (int r = 0; r < grdRights->rowCount(); ++r) {
        DoorRight d;
        d.doorNo = grdRights->item(r, 0)->text();
        d.description = grdRights->item(r, 1)->text();
        d.legal = grdRights->item(r, kColLegal)->checkState() == Qt::Checked;
        d.limits = grdRights->item(r, kColLimits)->checkState() == Qt::Checked;
        for (int i = 0; i < kZoneSlots; ++i) d.times[i] = grdRights->item(r, kColTime1 + i)->checkState() == Qt::Checked;
        d.elevator = grdRights->item(r, 0)->data(kElevatorRole).toBool();
        if (const auto* box = qobject_cast<const QComboBox*>(grdRights->cellWidget(r, kColFloorGroup)))
            d.floorGroup = box->currentData().toString();
        out << d;
    }
    return out;
}

// Null both for a door that is not in the grid and for one that is not an elevator door.
QComboBox* frmTimeGroup::floorGroupBox(const QString& doorNo) const {
    for (int r = 0; r < grdRights->rowCount(); ++r)
        if (grdRights->item(r, 0)->text() == doorNo)
            return qobject_cast<QComboBox*>(grdRights->cellWidget(r, kColFloorGroup));
    return nullptr;
}

// The column has to be one with check boxes: kColLegal, kColLimits or a zone slot. A real change
// raises itemChanged and so marks the group as edited, just as a click does. An unknown door
// number is ignored.
void frmTimeGroup::setRight(const QString& doorNo, int column, bool on) {
    for (int r = 0; r < grdRights->rowCount(); ++r)
        if (grdRights->item(r, 0)->text() == doorNo) grdRights->item(r, column)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool frmTimeGroup::needGroup() {
    if (!group_.isEmpty()) return true;
    kva::MsgBox(rightsWord(kWordNoGroup), kva::vbExclamation, windowTitle(), this);
    return false;
}

// True only once storeGroup has succeeded; selectGroup and the OK button rely on this before they
// leave the group. On failure dirty_ stays set, so the question about saving comes up again.
bool frmTimeGroup::mnuSave_Click() {
    if (!needGroup()) return false;
    QString err;
    const Group g{group_, txtDescription->text().trimmed()};
    cardrights::Change change;
    if (!storeGroup(kva::db::connection(), g, rights(), &err, &change)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeGroup.Save"));
        kva::MsgBox(windowWord(kWordNotSaved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return false;
    }
    dirty_ = false;
    // Brings the new description into the tree, where showGroup reads it the next time.
    fillGroups();
    settleRightsChange(ctx_, change, this, groupUpload());
    return true;
}

void frmTimeGroup::mnuDelete_Click() {
    if (!needGroup()) return;
    if (kva::MsgBox(GetWord(1576), kva::vbYesNo | kva::vbQuestion, windowTitle(), this) != kva::vbYes) return;
    QStringList members;
    QString err;
    cardrights::Change change;
    if (!deleteGroup(kva::db::connection(), group_, &members, &err, &change)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeGroup.Delete"));
        kva::MsgBox(windowWord(kWordNotRemoved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return;
    }
    // The group must be forgotten before the first remaining node is chosen below: with group_
    // empty and dirty_ false, selectGroup does not ask whether to save a group that no longer
    // exists.
    group_.clear();
    Module1::setSelGroup(QString());
    dirty_ = false;
    fillGroups();
    grdRights->setRowCount(0);
    lsvEmployee->clear();
    txtDescription->clear();
    if (lsvTgGroup->topLevelItemCount() > 0) lsvTgGroup->setCurrentItem(lsvTgGroup->topLevelItem(0));
    settleRightsChange(ctx_, change, this);
}

// The picker has already stored the changes when exec returns Accepted, so only the member list is
// read again and unsaved door rights in the grid stay untouched. The upload offered covers the
// changed cards alone, not the whole group.
void frmTimeGroup::mnuPickMembers_Click() {
    if (!needGroup()) return;
    frmTGProperty picker(group_, this);
    if (picker.exec() != QDialog::Accepted) return;
    fillMembers();
    settleRightsChange(ctx_, picker.rightsChange(), this, tickedUpload(picker.rightsChange().changedCards()));
}

QList<Module1::PickedCard> frmTimeGroup::tickedMembers() const {
    QList<Module1::PickedCard> out;
    for (int i = 0; i < lsvEmployee->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = lsvEmployee->topLevelItem(i);
        if (it->checkState(MId) == Qt::Checked)
            out << Module1::PickedCard{it->text(MId), it->data(MPassword, kPasswordRole).toString()};
    }
    return out;
}

void frmTimeGroup::mnuRemoveMembers_Click() {
    if (!needGroup()) return;
    QStringList cards;
    for (const Module1::PickedCard& c : tickedMembers()) cards << c.id;
    if (cards.isEmpty()) {
        kva::MsgBox(GetWord(461), kva::vbExclamation, windowTitle(), this);
        return;
    }
    if (kva::MsgBox(rightsWord(kWordRemoveMembers) + QStringLiteral(" (%1)?").arg(cards.size()),
                    kva::vbYesNo | kva::vbQuestion, windowTitle(), this) != kva::vbYes)
        return;
    QString err;
    cardrights::Change change;
    if (!changeMembers(kva::db::connection(), group_, {}, cards, &err, &change)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeGroup.RemoveMembers"));
        kva::MsgBox(windowWord(kWordNotRemoved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return;
    }
    fillMembers();
    settleRightsChange(ctx_, change, this);
}

void frmTimeGroup::mnuEncodeSelect_Click() {
    const QList<Module1::PickedCard> ticked = tickedMembers();
    if (ticked.isEmpty()) {
        kva::MsgBox(GetWord(461), kva::vbExclamation, windowTitle(), this);
        return;
    }
    Module1::setPickedCards(ticked);
    // The group shown is the one the job sends (an "Encode" in between cleared it).
    Module1::setSelGroup(group_);
    askControllersFor(ctx_, QStringLiteral("EncodeSelect"), item(QStringLiteral("mnuEncodeSelect"))->text(), this);
}

void frmTimeGroup::mnuEncode_Click() {
    const QTreeWidgetItem* it = lsvEmployee->currentItem();
    if (!it) {
        kva::MsgBox(GetWord(461), kva::vbExclamation, windowTitle(), this);
        return;
    }
    const QString id = it->text(MId);
    // The job reads the employee at rsEmployee's cursor.
    DataKVA& dk = DataKVA::instance();
    // A recordset that is already open is used as it is; Employee() is called only when it is
    // closed. If that call fails the cursor is not moved, and the id is still set below.
    if (dk.rsEmployee.isOpen() || dk.Employee()) {
        dk.rsEmployee.MoveFirst();
        dk.rsEmployee.Find(QStringLiteral("ID"), id);
    }
    Module1::setEncodeID(id);
    askControllersFor(ctx_, QStringLiteral("Encode"), item(QStringLiteral("mnuEncode"))->text(), this);
}

// The preparation is handed over as a function, so nothing is selected until it is called. It
// captures a copy of group_ and not the dialog, so showing another group in the meantime does not
// alter what is prepared.
UploadOffer frmTimeGroup::groupUpload() const {
    const QString group = group_;
    return {QStringLiteral("EncodeTG"), item(QStringLiteral("mnuEncodeAll"))->text(), [group] {
                DataKVA& dk = DataKVA::instance();
                // Closed first so that the rows come from a new SelectEncode for this group and
                // not from an earlier one.
                dk.rsSelectEncode.Close();
                if (!dk.SelectEncode(group))
                    Module1::ReportError(QStringLiteral("0"), dk.lastError(),
                                         QStringLiteral("frmTimeGroup.mnuEncodeAll_Click"));
                Module1::setSelGroup(group);
            }};
}

// Built for single cards instead of the whole group. The passwords are looked up when the
// preparation runs, not when the offer is made, so they are the ones valid at that moment.
UploadOffer frmTimeGroup::tickedUpload(const QStringList& cards) const {
    const QString group = group_;
    return {QStringLiteral("EncodeSelect"), item(QStringLiteral("mnuEncodeSelect"))->text(), [group, cards] {
                QList<Module1::PickedCard> picked;
                for (const QString& id : cards) picked << Module1::PickedCard{id, Module1::GetEmpPassword(id)};
                Module1::setPickedCards(picked);
                Module1::setSelGroup(group);
            }};
}

// Uses the same offer that mnuSave_Click passes on after a save, but prepares it at once because
// the operator asked for the upload directly.
void frmTimeGroup::mnuEncodeAll_Click() {
    if (!needGroup()) return;
    const UploadOffer upload = groupUpload();
    upload.prepare();
    askControllersFor(ctx_, upload.word, upload.caption, this);
}

void frmTimeGroup::mnuUploadElevator_Click() {
    askControllersFor(ctx_, QStringLiteral("UploadElevator"), item(QStringLiteral("mnuUploadElevator"))->text(),
                        this);
}

void frmTimeGroup::mnuBlockID_Click() {
    // The range first: the job has nothing to send without one.
    if (!askBlockCardRange(this)) return;
    askControllersFor(ctx_, QStringLiteral("BlockID"), item(QStringLiteral("mnuBlockID"))->text(), this);
}

void frmTimeGroup::mnuReEncode_Click() { frmEncode::showModal(ctx_, this); }

void frmTimeGroup::mnuPrint_Click() {
    QString err;
    const std::optional<ReportQuery> query = encodeReportQuery(kva::db::connection(), group_, &err);
    DataKVA& dk = DataKVA::instance();
    dk.rsEncodeReport.Close();
    DataKVA::Command* cmd = dk.Commands(QStringLiteral("EncodeReport"));
    if (query) {
        cmd->setCommandText(query->sql);
        cmd->setParameters(query->values);
    }
    // The order of the test matters: without a query the command still has its earlier text and
    // must not be executed. Both failures leave their reason in err and end in the same message.
    if (!query || !cmd->Execute(&err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeGroup.Print"));
        kva::MsgBox(GetWord(314) + QStringLiteral("\r") + err, kva::vbExclamation, windowTitle(), this);
        return;
    }
    if (!openReport(QStringLiteral("DataReport3"), this)) ctx_.notYet(item(QStringLiteral("mnuPrint"))->text());
}

} // namespace gm::rights
