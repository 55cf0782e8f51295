/*
 * Edits one time zone at a time. showZone reads a row with loadZone, setValues puts it into the
 * controls, values reads them back, and cmdSave_Click checks and stores the result; OK and the
 * question about unsaved changes both go through that same save. Four fields steer this: shown_ is
 * the code the controls were filled for, adding_ forces an insert, dirty_ records an edit, and
 * loading_ mutes the change signals while the code itself fills the controls. The mode has to be
 * set before a zone is shown, because showZone looks at it.
 */
#include "gatemind/rights/frmtimezone.h"

#include "common/ui/dateedit.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/rights/rightswords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace gm::rights {

namespace {

using Module1::GetWord;
using kit::named;

constexpr int kTwips = 15;  // per pixel

// Turns stored "HHmm" text into a time for the boxes. "0830" gives 08:30; empty or malformed text
// gives 00:00, so the time boxes are always handed a valid time.
QTime timeOf(const QString& hhmm) {
    const QTime t = QTime::fromString(hhmm, QStringLiteral("HHmm"));
    return t.isValid() ? t : QTime(0, 0);
}

} // namespace

frmTimeZone::frmTimeZone(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmTimeZone"));
    setModal(true);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The action is named "tb_" plus its key, and toolButton finds it again by that name.
    for (const char* key : {"add", "del"}) {
        QAction* a = Toolbar1->addAction(QString());
        a->setObjectName(QStringLiteral("tb_") + QLatin1String(key));
        const QString k = QString::fromLatin1(key);
        connect(a, &QAction::triggered, this, [this, k] { Toolbar1_ButtonClick(k); });
    }

    Label1 = named<QLabel>(this, "Label1");
    Combo1 = named<QComboBox>(this, "Combo1");
    Combo1->setEditable(true);
    // Text typed into the box must not become a list entry. The editing handler and the delete
    // button both take a code's presence in the list as the sign that it is stored.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setMinimumWidth(120);
    Label1->setBuddy(Combo1);

    auto* grid = new QGridLayout;
    lblStart = named<QLabel>(this, "lblStart");
    lblEnd = named<QLabel>(this, "lblEnd");
    lblMode = named<QLabel>(this, "lblMode");
    grid->addWidget(lblStart, 0, 1);
    grid->addWidget(lblEnd, 0, 2);
    // Grid columns: 0 the period number, 1 start, 2 end, 3 to 9 the seven days, 10 the mode. The
    // period rows below use the same columns.
    for (int d = 0; d < 7; ++d) {
        lblDay[d] = named<QLabel>(this, QStringLiteral("lblDay%1").arg(d).toLatin1().constData());
        lblDay[d]->setAlignment(Qt::AlignCenter);
        grid->addWidget(lblDay[d], 0, 3 + d);
    }
    grid->addWidget(lblMode, 0, 10);
    for (int i = 0; i < kZoneSlots; ++i) {
        const auto name = [i](const char* base) { return QStringLiteral("%1%2").arg(QLatin1String(base)).arg(i); };
        lblSlot[i] = new QLabel(QString::number(i + 1), this);
        lblSlot[i]->setObjectName(name("lblSlot"));
        dtpStart[i] = new kva::TimeEdit(this);
        dtpStart[i]->setObjectName(name("dtpStart"));
        dtpEnd[i] = new kva::TimeEdit(this);
        dtpEnd[i]->setObjectName(name("dtpEnd"));
        for (kva::TimeEdit* t : {dtpStart[i], dtpEnd[i]}) {
            t->setDisplayFormat(QStringLiteral("HH:mm"));
            connect(t, &kva::TimeEdit::timeChanged, this, [this] { markDirty(); });
        }
        grid->addWidget(lblSlot[i], i + 1, 0);
        grid->addWidget(dtpStart[i], i + 1, 1);
        grid->addWidget(dtpEnd[i], i + 1, 2);
        for (int d = 0; d < 7; ++d) {
            auto* c = new QCheckBox(this);
            c->setObjectName(QStringLiteral("chkWeek%1_%2").arg(i).arg(d));
            connect(c, &QCheckBox::toggled, this, [this] { markDirty(); });
            chkWeek[i][d] = c;
            grid->addWidget(c, i + 1, 3 + d, Qt::AlignCenter);
        }
        cmbMode[i] = new QComboBox(this);
        cmbMode[i]->setObjectName(name("cmbMode"));
        // Two blank entries whose texts SetCaptions fills in later; the position in the list is
        // the mode itself, 0 or 1, and -1 means none. The index is reset before the signal is
        // connected, so this does not count as an edit.
        cmbMode[i]->addItems({QString(), QString()});
        cmbMode[i]->setCurrentIndex(-1);
        connect(cmbMode[i], &QComboBox::currentIndexChanged, this, [this] { markDirty(); });
        grid->addWidget(cmbMode[i], i + 1, 10);
    }

    cmdSave = named<QPushButton>(this, "cmdSave");
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    row.layout->insertWidget(1, cmdSave);

    auto* head = new QHBoxLayout;
    head->addWidget(Label1);
    head->addWidget(Combo1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->setMenuBar(Toolbar1);
    lay->addLayout(head);
    lay->addLayout(grid);
    lay->addStretch(1);
    lay->addLayout(row.layout);

    // activated comes from the operator's choice and not from setCurrentIndex or setEditText, so
    // filling the list does not load a zone.
    connect(Combo1, &QComboBox::activated, this, [this](int i) { codeChosen(Combo1->itemText(i)); });
    // A typed code opens its zone when the list has it, whatever its case. An unknown code leaves
    // the controls alone, so the periods on screen can be stored under it as a new zone.
    connect(Combo1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString typed = Combo1->currentText().trimmed();
        if (Combo1->findText(typed, Qt::MatchFixedString) >= 0) codeChosen(typed);
    });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // ShowTZ takes a non-const reference, hence the named variable. The editor starts in mode 0
    // until showModal or another caller sets a different one.
    qint16 accessMode = 0;
    ShowTZ(accessMode);
    Form_Load();
}

// The order matters: setTag leads to showZone, which reads the mode to build the blank periods of
// a code without a row. exec blocks until the window closes, so the editor can live on the stack.
void frmTimeZone::showModal(int mode, const QString& code, QWidget* parent, std::function<void()> zonesChanged) {
    frmTimeZone editor(parent);
    qint16 m = qint16(mode);
    editor.ShowTZ(m);
    editor.setTag(code);
    editor.setZonesChanged(std::move(zonesChanged));
    editor.exec();
}

// Gives nullptr for a key that has no button.
QAction* frmTimeZone::toolButton(const QString& key) const {
    return Toolbar1->findChild<QAction*>(QStringLiteral("tb_") + key);
}

void frmTimeZone::Form_Load() {
    Module1::InitForm(this);
    SetCaptions();
    fillCodes();
}

void frmTimeZone::SetCaptions() {
    toolButton(QStringLiteral("add"))->setText(GetWord(122));
    toolButton(QStringLiteral("del"))->setText(GetWord(123));
    Label1->setText(GetWord(456));
    lblStart->setText(GetWord(253));
    lblEnd->setText(GetWord(254));
    // Words 255 to 261 head the seven day columns, in the order of the second index of chkWeek.
    for (int d = 0; d < 7; ++d) lblDay[d]->setText(GetWord(255 + d));
    lblMode->setText(GetWord(572));
    for (QComboBox* c : cmbMode) {
        c->setItemText(0, GetWord(1020));
        c->setItemText(1, GetWord(1021));
    }
    cmdSave->setText(GetWord(210));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
}

// A mode outside 0 to 2 is taken as 0. The mode lists are hidden, not emptied, in modes 0 and 2.
// The width becomes 9100 / 15 = 606 pixels with the mode column and 7000 / 15 = 466 without it;
// the height stays.
void frmTimeZone::ShowTZ(qint16& Mode) {
    mode_ = Mode >= 0 && Mode <= 2 ? Mode : 0;
    const bool cardMode = mode_ == 1;
    lblMode->setVisible(cardMode);
    for (QComboBox* c : cmbMode) c->setVisible(cardMode);
    setWindowTitle(mode_ == 1 ? GetWord(1360) : mode_ == 2 ? rightsWord(kWordFreeAccess) : GetWord(252));
    resize((cardMode ? 9100 : 7000) / kTwips, height());
}

// A blank code is kept as the tag but loads nothing, which leaves the controls as they are.
void frmTimeZone::setTag(const QString& code) {
    tag_ = code.trimmed();
    if (!tag_.isEmpty()) showZone(tag_);
}

// Reloads the code list without disturbing the text in the box: clear() would wipe it, so it is
// saved and put back. The earlier value of loading_ is restored instead of plain false, so a call
// made during another load does not end that load's muting.
void frmTimeZone::fillCodes() {
    QString err;
    const QStringList codes = zoneCodes(kva::db::connection(), &err);
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeZone.fillCodes"));
    const QString typed = Combo1->currentText();
    const bool was = loading_;
    loading_ = true;
    Combo1->clear();
    Combo1->addItems(codes);
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(typed);
    loading_ = was;
}

// The signals of the time boxes, day boxes and mode lists end here. A changed code does not;
// cmdSave_Click and cmdOK_Click find that by comparing the box with shown_.
void frmTimeZone::markDirty() {
    if (!loading_) dirty_ = true;
}

// Gives nothing as soon as one time box has no value, so a half-read zone cannot reach the store.
// The mode is read even while its list is hidden, and is -1 when nothing is chosen.
std::optional<TimeZoneRow> frmTimeZone::values() {
    TimeZoneRow z;
    z.code = Combo1->currentText().trimmed();
    for (int i = 0; i < kZoneSlots; ++i) {
        ZoneSlot& s = z.periods[i];
        const std::optional<QTime> start = dtpStart[i]->value();
        if (!start) return std::nullopt;
        const std::optional<QTime> end = dtpEnd[i]->value();
        if (!end) return std::nullopt;
        s.start = start->toString(QStringLiteral("HHmm"));
        s.end = end->toString(QStringLiteral("HHmm"));
        for (int d = 0; d < 7; ++d) s.days[d] = chkWeek[i][d]->isChecked();
        s.mode = cmbMode[i]->currentIndex();
    }
    return z;
}

// Fills the controls without marking them as edited. It leaves shown_, adding_ and dirty_ alone;
// the callers set them afterwards to fit what they loaded.
void frmTimeZone::setValues(const TimeZoneRow& zone) {
    const bool was = loading_;
    loading_ = true;
    Combo1->setEditText(zone.code);
    for (int i = 0; i < kZoneSlots; ++i) {
        const ZoneSlot& s = zone.periods[i];
        dtpStart[i]->setTime(timeOf(s.start));
        dtpEnd[i]->setTime(timeOf(s.end));
        for (int d = 0; d < 7; ++d) chkWeek[i][d]->setChecked(s.days[d]);
        // Hidden outside the card-mode zones, the list still keeps a stored
        // mode, so the zone is stored back with it.
        cmbMode[i]->setCurrentIndex(s.mode);
    }
    loading_ = was;
}

void frmTimeZone::showZone(const QString& code) {
    TimeZoneRow zone;
    QString err;
    // loadZone returns false both for a failed read and for a code without a row; only the first
    // leaves an error text, and only that is reported.
    if (!loadZone(kva::db::connection(), code, &zone, &err)) {
        if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeZone.showZone"));
        zone = TimeZoneRow{};
        zone.code = code;
        // In the card mode the periods of a zone without a row begin at mode 0 instead of an empty
        // choice, so slotWeekText writes their eighth character.
        if (mode_ == 1)
            for (ZoneSlot& s : zone.periods) s.mode = 0;
    }
    setValues(zone);
    shown_ = code;
    adding_ = false;
    dirty_ = false;
}

// One choice can arrive twice, from activated and again from editingFinished; the second time
// shown_ already equals the code and nothing is reloaded. While a zone is being added this
// shortcut is off.
void frmTimeZone::codeChosen(const QString& code) {
    if (loading_ || (code.compare(shown_, Qt::CaseInsensitive) == 0 && !adding_)) return;
    if (dirty_) {
        // The changes belong to the zone shown, whatever the box says now.
        const bool was = loading_;
        // values() takes the code from the box, so the old code has to stand there before a Yes
        // saves; otherwise the edits would go to the newly chosen code.
        loading_ = true;
        Combo1->setEditText(shown_);
        loading_ = was;
        const QString name = shown_.isEmpty() ? GetWord(456) : shown_;
        const int answer = kva::MsgBox(windowWord(kWordSaveChanges).arg(name), kva::vbYesNoCancel | kva::vbQuestion,
                                       windowTitle(), this);
        // Cancel, or a Yes whose save was stopped, stays on the old zone. No drops the edits and
        // goes on to the chosen code.
        const bool keep = answer == kva::vbCancel || (answer == kva::vbYes && !cmdSave_Click());
        if (keep) {
            const bool was = loading_;
            loading_ = true;
            Combo1->setEditText(shown_);
            loading_ = was;
            return;
        }
    }
    showZone(code);
}

void frmTimeZone::Toolbar1_ButtonClick(const QString& key) {
    if (key == QLatin1String("add")) {
        TimeZoneRow empty;
        if (mode_ == 1)
            for (ZoneSlot& s : empty.periods) s.mode = 0;
        setValues(empty);
        // With no shown code and adding_ set, the next save is an insert, and a code that already
        // exists is refused.
        shown_.clear();
        adding_ = true;
        dirty_ = false;
        Combo1->setFocus();
        return;
    }
    if (key != QLatin1String("del")) return;
    const QString code = Combo1->currentText().trimmed();
    // Deleting works on the code in the box, which may differ from the zone whose periods are
    // shown. A code that is not in the list is refused before the question is asked.
    if (code.isEmpty() || Combo1->findText(code, Qt::MatchFixedString) < 0) {
        kva::MsgBox(GetWord(521), kva::vbExclamation, windowTitle(), this);
        return;
    }
    if (kva::MsgBox(GetWord(522), kva::vbYesNo | kva::vbQuestion, windowTitle(), this) != kva::vbYes) return;
    QString err;
    if (!deleteZone(kva::db::connection(), code, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeZone.Delete"));
        kva::MsgBox(windowWord(kWordNotRemoved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return;
    }
    // The controls are emptied before fillCodes, which keeps the text of the box; the other way
    // round the deleted code would be put back.
    setValues(TimeZoneRow{});
    shown_.clear();
    adding_ = false;
    dirty_ = false;
    fillCodes();
    if (zonesChanged_) zonesChanged_();
}

// The one way into the table for this editor. Each step that stops returns false before shown_,
// adding_ and dirty_ change, so the edits stay on screen and still count as unsaved.
bool frmTimeZone::cmdSave_Click() {
    if (kva::refuseUnsettledDates(this)) return false;
    const std::optional<TimeZoneRow> read = values();
    if (!read) return false;
    const TimeZoneRow& zone = *read;
    const Check check = checkZone(zone);
    switch (check.problem) {
    case Check::None: break;
    case Check::NoCode:
        kva::MsgBox(GetWord(279), kva::vbExclamation, windowTitle(), this);
        Combo1->setFocus();
        return false;
    case Check::BadTime:
        // check.row counts from 0 and the labels beside the periods from 1, so row 2 is reported
        // as period 3.
        kva::MsgBox(rightsWord(kWordBadTime).arg(check.row + 1), kva::vbExclamation, windowTitle(), this);
        dtpStart[check.row]->setFocus();
        return false;
    case Check::StartNotBeforeEnd:
        kva::MsgBox(GetWord(1562), kva::vbExclamation, windowTitle(), this);
        dtpEnd[check.row]->setFocus();
        return false;
    }
    // Stored under a code other than the one shown, it is a new zone: an
    // existing zone is never overwritten by another's periods.
    const bool asNew = adding_ || zone.code.compare(shown_, Qt::CaseInsensitive) != 0;
    QString err;
    // With zone 5 shown and 7 typed in the box, asNew is true: a free 7 is inserted with the
    // periods on screen, a taken 7 comes back as Exists and stays untouched.
    switch (storeZone(kva::db::connection(), zone, asNew, &err)) {
    case Store::Stored: break;
    case Store::Exists:
        kva::MsgBox(rightsWord(kWordZoneExists).arg(zone.code), kva::vbExclamation, windowTitle(), this);
        Combo1->setFocus();
        return false;
    case Store::Failed:
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTimeZone.Save"));
        kva::MsgBox(windowWord(kWordNotSaved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return false;
    }
    shown_ = zone.code;
    adding_ = false;
    dirty_ = false;
    fillCodes();
    // The callback is optional, and calling an empty std::function throws, hence the test.
    if (zonesChanged_) zonesChanged_();
    return true;
}

// A code that differs from the shown one is pending work even without edits: zone 5 shown and 7
// typed saves the periods as 7. An emptied box with no edits and no add under way is exempt and
// just closes. When the save stops, the window stays open.
bool frmTimeZone::cmdOK_Click() {
    const QString code = Combo1->currentText().trimmed();
    const bool pending = dirty_ || adding_ || code.compare(shown_, Qt::CaseInsensitive) != 0;
    if (pending && !(code.isEmpty() && !dirty_ && !adding_) && !cmdSave_Click()) return false;
    accept();
    return true;
}

void frmTimeZone::cmdCancel_Click() { reject(); }

} // namespace gm::rights
