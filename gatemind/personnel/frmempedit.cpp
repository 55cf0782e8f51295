/*
 * Builds the editor for one employee, fills it from the stored row or from the defaults of a new
 * one, and stores the fields when OK is pressed. The constructor creates the controls, fills the
 * department and group lists and then calls setValues, which needs both. OK runs the other way:
 * values() reads the controls, checkEmployee judges the result, storeEmployee writes it, and only
 * then does the dialog accept. originalId_ is fixed at opening and tells the check and the store
 * which row is meant. Stored dates that name no day pass from setValues to values() through two
 * members, since a date box cannot hold them.
 */
#include "gatemind/personnel/frmempedit.h"
#include "common/ui/dateedit.h"

#include "common/departmentfilter.h"
#include "gatemind/collection/enrolment.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/personnel/personnelwords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/sitefile.h"
#include "platform/ui/filedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace gm::personnel {

namespace {

using Module1::GetWord;
using kit::named;

// A date box's lowest date stands for "no date" and shows empty.
const QDate kNoDate(1900, 1, 1);

// Qt shows the special text whenever the box stands at its minimum date, so the minimum and the
// text work as a pair. The text is one space because an empty special text switches the feature
// off, and the box would then show 1900/01/01.
kva::DateEdit* dateBox(QWidget* parent, const char* name) {
    auto* d = named<kva::DateEdit>(parent, name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

// An invalid date goes in as kNoDate, and dateOf turns kNoDate back into an invalid one.
// 1900/01/01 itself can therefore not be entered as a real date.
void setDate(kva::DateEdit* box, const QDate& d) { box->setDate(d.isValid() ? d : kNoDate); }
// The box's date, invalid for "no date"; none while the box holds a refused
// entry (it has said so).
std::optional<QDate> dateOf(kva::DateEdit* box) {
    // Three results must be kept apart: nullopt is a refused entry and stops the save, an invalid
    // QDate is a box left empty, and a valid QDate is a chosen day.
    const std::optional<QDate> d = box->value();
    if (d && *d == kNoDate) return QDate();
    return d;
}

} // namespace

// An empty id opens the editor for adding, any other id for editing that card. The lists must be
// filled before setValues runs, because it looks up the employee's group among the items of
// cboGroup.
frmEmpEdit::frmEmpEdit(const QString& id, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      originalId_(id) {
    setObjectName(QStringLiteral("frmEmpEdit"));
    setModal(true);
    txtID = named<QLineEdit>(this, "txtID");
    // The pattern admits zero digits so that the field can be cleared while typing. Whether a
    // missing card number may be stored is decided by checkEmployee at OK.
    txtID->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(kMaxCardDigits)), txtID));
    txtEmpID = named<QLineEdit>(this, "txtEmpID");
    txtName = named<QLineEdit>(this, "txtName");
    cboDepartment = named<QComboBox>(this, "cboDepartment");
    // The box is editable so that a department not yet in the list can be typed. NoInsert keeps
    // Enter from adding the typed text to the list; the table gets it from storeEmployee.
    cboDepartment->setEditable(true);
    cboDepartment->setInsertPolicy(QComboBox::NoInsert);
    txtPassword = named<QLineEdit>(this, "txtPassword");
    txtPassword->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), txtPassword));
    cboGroup = named<QComboBox>(this, "cboGroup");
    dtpStart = dateBox(this, "dtpStart");
    dtpEnable = dateBox(this, "dtpEnable");
    dtpDisable = dateBox(this, "dtpDisable");
    txtPhoto = named<QLineEdit>(this, "txtPhoto");
    cmdPhoto = named<QPushButton>(this, "cmdPhoto");
    cmdPhoto->setText(QStringLiteral("..."));
    imgPhoto = named<QLabel>(this, "imgPhoto");
    imgPhoto->setFixedSize(120, 150);
    imgPhoto->setFrameShape(QFrame::Box);
    imgPhoto->setAlignment(Qt::AlignCenter);
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;

    auto* form = new QFormLayout;
    form->addRow(GetWord(144), txtID);
    form->addRow(GetWord(142), txtEmpID);
    form->addRow(GetWord(141), txtName);
    form->addRow(GetWord(143), cboDepartment);
    auto* pin = new QHBoxLayout;
    pin->addWidget(txtPassword, 1);
    pin->addWidget(kit::maskPins(this, {txtPassword}));
    form->addRow(GetWord(145), pin);
    form->addRow(GetWord(1401).trimmed(), cboGroup);
    // A card another program left in more than one group: said under the
    // group, which is the only one that counts (and the only one a save keeps).
    lblGroups = named<QLabel>(this, "lblGroups");
    lblGroups->setWordWrap(true);
    lblGroups->setStyleSheet(QStringLiteral("color: #b00000"));
    lblGroups->hide();
    form->addRow(QString(), lblGroups);
    form->addRow(GetWord(146), dtpStart);
    form->addRow(GetWord(147), dtpEnable);
    form->addRow(GetWord(148), dtpDisable);
    // A date another program stored that names no day: the card is barred
    // at every door until a day is chosen (an empty box keeps the text).
    lblDates = named<QLabel>(this, "lblDates");
    lblDates->setWordWrap(true);
    lblDates->setStyleSheet(QStringLiteral("color: #b00000"));
    lblDates->hide();
    form->addRow(QString(), lblDates);
    auto* photo = new QHBoxLayout;
    photo->addWidget(txtPhoto, 1);
    photo->addWidget(cmdPhoto);
    form->addRow(GetWord(429).trimmed(), photo);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(imgPhoto, 0, Qt::AlignTop);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(row.layout);

    // Words 122 and 124 also caption the add and edit commands of the employee window, so the
    // title matches the command that opened the editor.
    setWindowTitle(GetWord(164).trimmed() + QStringLiteral(" - ") + GetWord(id.isEmpty() ? 122 : 124));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdPhoto, &QPushButton::clicked, this, [this] { cmdPhoto_Click(); });
    // editingFinished comes on Enter or when the field loses focus, so the preview does not try to
    // load each half-typed path.
    connect(txtPhoto, &QLineEdit::editingFinished, this, [this] { showPhoto(); });

    const QSqlDatabase db = kva::db::connection();
    QString err;
    cboDepartment->addItems(kva::departmentNames(db, &err));
    // This item carries an empty group number, so an employee without a group finds it in
    // setValues and values() gives "" back for it.
    cboGroup->addItem(personnelWord(kWordNoGroupItem), QString());
    QSqlQuery q(db);
    if (kva::db::exec(q, QStringLiteral("SELECT TGNo, Description FROM TimeGroup"), {}, &err)) {
        QList<QPair<QString, QString>> groups;
        while (q.next()) groups << qMakePair(q.value(0).toString(), q.value(1).toString());
        // Two numbers that both read as integers are compared by value, which puts "2" before
        // "10"; compared as text, "10" would come first.
        std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
            bool na = false, nb = false;
            const int ia = a.first.toInt(&na), ib = b.first.toInt(&nb);
            return na && nb ? ia < ib : a.first < b.first;
        });
        // The text shows number and description, but the item data holds the number alone, and
        // that is what values() stores.
        for (const auto& g : groups) cboGroup->addItem(g.first + QStringLiteral("  ") + g.second, g.first);
    }
    // A list that could not be read is reported, yet the editor still opens with what it has.
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmEmpEdit.Load"));

    EmployeeValues v;
    if (id.isEmpty()) {
        // A new employee starts as an enrolled card does.
        const QDate today = kva::appClock().now().date();
        v.password = Module1::DefaultEnrolPin();
        v.startDate = today;
        v.enableDate = today;
        v.disableDate = QDate(2199, 12, 31);
        // Group 1 is preset only if TimeGroup has it. Otherwise setValues would add an item for a
        // group that does not exist; with v.group left empty, the item for no group is selected.
        if (cboGroup->findData(QStringLiteral("1")) >= 0) v.group = QStringLiteral("1");
    } else if (!loadEmployee(db, id, &v, &err) && !err.isEmpty()) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmEmpEdit.Load"));
    }
    setValues(v);
    Module1::InitForm(this);
}

// The date boxes come first, and one refused entry ends the reading with nullopt, so a caller gets
// all the fields or nothing. otherGroups stays empty because a save keeps only the chosen group.
std::optional<EmployeeValues> frmEmpEdit::values() {
    const std::optional<QDate> start = dateOf(dtpStart);
    if (!start) return std::nullopt;
    const std::optional<QDate> enable = dateOf(dtpEnable);
    if (!enable) return std::nullopt;
    const std::optional<QDate> disable = dateOf(dtpDisable);
    if (!disable) return std::nullopt;
    EmployeeValues v;
    v.startDate = *start;
    v.enableDate = *enable;
    v.disableDate = *disable;
    // The unread texts go along even when a day has been chosen; they count only for a box left
    // empty.
    v.enableUnread = enableUnread_;
    v.disableUnread = disableUnread_;
    v.id = txtID->text().trimmed();
    v.empId = txtEmpID->text().trimmed();
    v.name = txtName->text().trimmed();
    v.department = cboDepartment->currentText().trimmed();
    v.password = txtPassword->text();
    v.photoPath = txtPhoto->text().trimmed();
    v.group = cboGroup->currentData().toString();
    return v;
}

void frmEmpEdit::setValues(const EmployeeValues& v) {
    txtID->setText(v.id);
    txtEmpID->setText(v.empId);
    txtName->setText(v.name);
    // setEditText shows the department even if the list does not have it.
    cboDepartment->setEditText(v.department);
    txtPassword->setText(v.password);
    txtPhoto->setText(v.photoPath);
    setDate(dtpStart, v.startDate);
    setDate(dtpEnable, v.enableDate);
    setDate(dtpDisable, v.disableDate);
    enableUnread_ = v.enableUnread;
    disableUnread_ = v.disableUnread;
    // A box without an unread text gives a default CardDate, so an empty string is not read as if
    // it were a stored date.
    auto unread = [](const QString& t) {
        return t.isEmpty() ? Module1::CardDate() : Module1::CardDate::read(QVariant(t));
    };
    const QString dates = cardrights::unreadableDatesText(v.id, unread(v.enableUnread), unread(v.disableUnread));
    lblDates->setVisible(!dates.isEmpty());
    lblDates->setText(dates);
    // An empty group matches the first item. Only a number missing from TimeGroup gives -1: for
    // "7" an item "7" is added and selected, and a save writes 7 again instead of clearing the
    // group.
    int at = cboGroup->findData(v.group);
    if (at < 0) {
        // A group number that has no TimeGroup row is kept as it is.
        cboGroup->addItem(v.group, v.group);
        at = cboGroup->count() - 1;
    }
    cboGroup->setCurrentIndex(at);
    lblGroups->setVisible(!v.otherGroups.isEmpty());
    lblGroups->setText(v.otherGroups.isEmpty()
                           ? QString()
                           : cardrights::twoGroupsText(v.id, cardrights::CardGroup{v.group, v.otherGroups}));
    showPhoto();
}

void frmEmpEdit::showPhoto() {
    // Typed by hand, the path may name the database, which only its engine opens.
    const QString path = txtPhoto->text().trimmed();
    // An empty path or a file Qt cannot read as a picture gives a null pixmap, and the preview is
    // cleared so that no earlier photo stays. Otherwise the picture is fitted into 120 by 150 with
    // its proportions kept: 1200 by 900 becomes 120 by 90.
    const QPixmap pm = kva::isDatabaseFile(path) ? QPixmap() : QPixmap(path);
    if (pm.isNull()) imgPhoto->clear();
    else imgPhoto->setPixmap(pm.scaled(imgPhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void frmEmpEdit::cmdPhoto_Click() {
    kva::ui::FileRequest request;
    request.kind = QStringLiteral("picture");
    request.title = GetWord(429);
    request.start = txtPhoto->text().trimmed();
    request.filter = GetWord(430) + QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.gif)");
    const QString path = kva::ui::chooseFile(this, request);
    if (path.isEmpty()) return;
    // Text set by the program does not raise editingFinished, so the preview has to be refreshed
    // by hand.
    txtPhoto->setText(path);
    showPhoto();
}

// Each return of false leaves the editor open with its entries. The steps run from the date boxes
// through the fields and the check to the store, so nothing is written until all of them pass.
bool frmEmpEdit::cmdOK_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    const std::optional<EmployeeValues> read = values();
    if (!read) return false;
    const EmployeeValues& v = *read;
    const QSqlDatabase db = kva::db::connection();
    const EmployeeCheck c = checkEmployee(db, v, originalId_);
    QString message;
    switch (c.problem) {
    case EmployeeCheck::None: break;
    case EmployeeCheck::NoCard:
    case EmployeeCheck::CardNotDigits: message = personnelWord(kWordCardDigits).arg(kMaxCardDigits); break;
    case EmployeeCheck::CardTaken: message = personnelWord(kWordCardTaken).arg(v.id, c.holder); break;
    case EmployeeCheck::BadPin: message = GetWord(575); break;
    case EmployeeCheck::DatesReversed: message = personnelWord(kWordDatesReversed); break;
    }
    if (!message.isEmpty()) {
        kva::MsgBox(message, kva::vbExclamation, windowTitle(), this);
        // The check names the control by its object name, which is why the names given in the
        // constructor must match the ones checkEmployee uses.
        if (auto* w = findChild<QWidget*>(c.focus)) w->setFocus();
        return false;
    }
    QString err;
    // change_ outlives the dialog's run: the employee window reads it through rightsChange() after
    // the editor closes, to settle the doors.
    if (!storeEmployee(db, v, originalId_, &err, &change_)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmEmpEdit.cmdOK_Click"));
        kva::MsgBox(windowWord(kWordNotSaved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return false;
    }
    // Accepting only after a successful store lets the caller take Accepted to mean that the row
    // is written.
    accept();
    return true;
}

} // namespace gm::personnel
