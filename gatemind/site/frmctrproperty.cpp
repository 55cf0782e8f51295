/*
 * Builds and runs the modal property sheet on which an operator adds or edits one controller. The
 * widgets hold the state: LoadValue turns the Door row into a SheetValues and setValues spreads it
 * over the tabs, while values() gathers it again for cmdOK_Click, which has composeRow check it
 * before storeDoor writes it. The constructor builds the tabs before Form_Load fills their
 * captions and lists, and the time-zone lists wait for the first display. Choosing a model
 * reshapes the sheet through ChangeReaderType. Queries to the controller itself run as jobs on the
 * link, reading the stored row rather than the sheet.
 */
#include "gatemind/site/frmctrproperty.h"

#include "gatemind/collection/capacity.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/site/frmadvanced.h"
#include "gatemind/site/frmdoorpin.h"
#include "gatemind/site/siterules.h"
#include "gatemind/site/sitewords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/rightsapply.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

namespace gm::site {

namespace {

using Module1::GetWord;
using kit::named;

// The model query over the door's own socket, after the hub channel select
// where the link needs one, as a job on the link thread: with showVersion
// the version button's answer, otherwise the record capacity of a
// controller just added.
void submitModelQuery(Link* link, const QString& doorNo, bool showVersion) {
    // Without a link the request is dropped silently, so saving a controller works the same with
    // no link present.
    if (!link) return;
    // The job captures copies of the door number and the flag, and nothing of the sheet, because
    // it may run after the sheet has closed. It reads the door's fields when it runs, so a new
    // controller must be stored before its query is submitted.
    link->submit(showVersion ? "version" : "capacity", [doorNo, showVersion](JobContext& ctx) {
        const int socketIndex = Module1::GetSocketIndex(ctx, linkdb::doorText(doorNo, "IPphone"));
        QString address = linkdb::doorText(doorNo, "Address");
        if (address.trimmed().isEmpty()) {
            // The query tells the operator why nothing can be asked.
            if (showVersion) Module1::ReadModel(ctx, doorNo, address, socketIndex, true);
            return;
        }
        // This test has to precede the channel select and the query, since both are handed the
        // socket index. A version request came from a button, so its answer is a message box; the
        // capacity query runs unasked and leaves a status line.
        if (socketIndex == Module1::kRefusedSocket) {
            // On TCP/IP while the console is on the serial line: asked nothing.
            const QString why = linkdb::doorText(doorNo, "Description") + ": " + Module1::RefusedDoorText();
            if (showVersion) ctx.observer.message(why, kva::vbOKOnly, GetWord(1626));
            else ctx.observer.status(1, why);
            return;
        }
        // On a link that needs a channel, the query may go out after a successful select and not
        // before. A failed select ends the job with a status line for both kinds of query.
        if (Module1::NeedsChannel(ctx, doorNo)) {
            QString channel;
            if (!Module1::SelectChannel(ctx, address, channel, doorNo, socketIndex)) {
                ctx.observer.status(1, GetWord(1200));
                return;
            }
        }
        if (showVersion) Module1::ReadModel(ctx, doorNo, address, socketIndex, true);
        else Module1::LoadRevNum(ctx, doorNo, false);
    });
}

// The lower bound of zero lets the field be empty, so callers must expect an empty string as well
// as a number. With most = 2 the box takes "", "7" and "59" but refuses "123" and "-1". The
// validator belongs to the parent passed in.
QValidator* digits(QObject* parent, int most) {
    return new QRegularExpressionValidator(QRegularExpression(QString("\\d{0,%1}").arg(most)), parent);
}

QGroupBox* group(QWidget* parent, const char* name) { return named<QGroupBox>(parent, name); }

// The site's controllers as their lines see them; none when the table
// cannot be read (the error goes to the log).
QList<LineDoor> lineDoors() {
    // An empty result means either no controllers or a failed read. After a failure the
    // shared-address check finds nothing to compare with, so it neither warns nor holds up a save;
    // clear() drops rows read before the error.
    QList<LineDoor> doors;
    QString err;
    if (!readLineDoors(kva::db::connection(), &doors, &err)) {
        Module1::ReportError("0", err, "frmCtrProperty.lineDoors");
        doors.clear();
    }
    return doors;
}

// "Door 002 (Lift A)"; the number alone when the description says no more.
QString doorName(const LineDoor& d) {
    // The word and the number are joined without a space, so the word must bring its own. The
    // comparison ignores outer blanks but not case: if the name is "Door 002", a description of "
    // Door 002 " gives the name alone, while "door 002" gives both.
    const QString name = GetWord(356) + d.doorNo;
    const QString description = d.description.trimmed();
    if (description.isEmpty() || description == name.trimmed()) return name;
    return siteWord(kWordDoorNamed).arg(name, description);
}

} // namespace

// The tag is a pair: the action first, the door number second. No row is loaded here; until
// LoadValue is called the sheet shows the defaults set while building.
frmCtrProperty::frmCtrProperty(const SiteContext& ctx, const QString& tag, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
    setObjectName("frmCtrProperty");
    setModal(true);
    action_ = Module1::GetPairItem(tag, 1);
    doorNo_ = Module1::GetPairItem(tag, 2);

    SSTab1 = named<QTabWidget>(this, "SSTab1");
    for (int i = 0; i < 3; ++i) SSTab1->addTab(new QWidget, QString());
    // The tabs must exist before Form_Load, which reaches into the controls of all three without
    // testing the pointers.
    buildTab0(SSTab1->widget(0));
    buildTab1(SSTab1->widget(1));
    buildTab2(SSTab1->widget(2));
    const kit::OkCancelRow buttons = kit::okCancelRow(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(SSTab1);
    lay->addLayout(buttons.layout);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
    // This snapshot serves the live warning, so typing does not query the table at each change. It
    // is taken before the signals below are connected, and they are connected after Form_Load so
    // that filling the lists does not trigger the check.
    lineDoors_ = lineDoors();
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { ShowSharedAddress(); });
    connect(Combo2, &QComboBox::currentIndexChanged, this, [this] { ShowSharedAddress(); });
    connect(CmbIPPhone, &QComboBox::editTextChanged, this, [this] { ShowSharedAddress(); });
    connect(chkRS422, &QCheckBox::toggled, this, [this] { ShowSharedAddress(); });
    // What the console set on the sheet before it showed: the edition's
    // controls and the time-zone tab of the site's model.
    applyEdition(ctx_.values().CpuType);
    Module1::SetReaderMenus(ctx_.values().ReaderType, nullptr, this);
}

// --- building -------------------------------------------------------------------------

void frmCtrProperty::buildTab0(QWidget* tab) {
    // The names given to the controls are more than labels: ChangeReaderType and cmdOK_Click find
    // widgets by them, so renaming one here means renaming it in the sheet rules too.
    Frame8 = group(tab, "Frame8");
    chkReceiver = named<QCheckBox>(Frame8, "chkReceiver");
    chkReceiver->setChecked(true);
    Label5 = named<QLabel>(Frame8, "Label5");
    cboReaderID = named<QComboBox>(Frame8, "cboReaderID");
    Label6 = named<QLabel>(Frame8, "Label6");
    cboReaderType = named<QComboBox>(Frame8, "cboReaderType");
    CmdVersion = named<QPushButton>(Frame8, "CmdVersion");
    auto* g8 = new QGridLayout(Frame8);
    g8->addWidget(Label6, 0, 0);
    g8->addWidget(cboReaderType, 0, 1);
    g8->addWidget(CmdVersion, 0, 2);
    g8->addWidget(Label5, 1, 0);
    g8->addWidget(cboReaderID, 1, 1);
    g8->addWidget(chkReceiver, 1, 2);

    Frame1 = group(tab, "Frame1");
    lblChannel = named<QLabel>(Frame1, "lblChannel");
    Combo1 = named<QComboBox>(Frame1, "Combo1");
    lblAddress = named<QLabel>(Frame1, "lblAddress");
    Combo2 = named<QComboBox>(Frame1, "Combo2");
    lblDesc = named<QLabel>(Frame1, "lblDesc");
    txtDsc = named<QLineEdit>(Frame1, "txtDsc");
    lblTimeOut = named<QLabel>(Frame1, "lblTimeOut");
    txtTimeOut = named<QLineEdit>(Frame1, "txtTimeOut");
    // These timeouts stand for a new controller until a model with its own timeouts is chosen;
    // loading a stored controller may replace them. The validators admit up to five digits, so
    // 99999 is the largest entry.
    txtTimeOut->setText("400");
    txtTimeOut->setValidator(digits(txtTimeOut, 5));
    lbltimeoutsec0 = named<QLabel>(Frame1, "lbltimeoutsec0");
    lblTimeoutRev = named<QLabel>(Frame1, "lblTimeoutRev");
    txtRevTimeOut = named<QLineEdit>(Frame1, "txtRevTimeOut");
    txtRevTimeOut->setText("200");
    txtRevTimeOut->setValidator(digits(txtRevTimeOut, 5));
    lbltimeoutsec1 = named<QLabel>(Frame1, "lbltimeoutsec1");
    opTimeAtt = named<QRadioButton>(Frame1, "opTimeAtt");
    opAccess = named<QRadioButton>(Frame1, "opAccess");
    opElevator = named<QRadioButton>(Frame1, "opElevator");
    // The group keeps one use checked at a time. values() relies on that: it tests the elevator,
    // then access, and takes attendance for what is left.
    auto* use = new QButtonGroup(this);
    for (QRadioButton* b : {opTimeAtt, opAccess, opElevator}) use->addButton(b);
    opTimeAtt->setChecked(true);
    lblSharedAddress = named<QLabel>(Frame1, "lblSharedAddress");
    lblSharedAddress->setWordWrap(true);
    lblSharedAddress->setStyleSheet(QStringLiteral("color: #a00000;"));
    lblSharedAddress->hide();
    auto* place = new QHBoxLayout;
    place->addWidget(lblChannel);
    place->addWidget(Combo1);
    place->addWidget(lblAddress);
    place->addWidget(Combo2);
    place->addStretch();
    auto* addressRows = new QVBoxLayout;
    addressRows->addLayout(place);
    addressRows->addWidget(lblSharedAddress);
    auto* g1 = new QGridLayout(Frame1);
    g1->addLayout(addressRows, 0, 0, 1, 3);
    g1->addWidget(lblDesc, 1, 0);
    g1->addWidget(txtDsc, 1, 1, 1, 2);
    g1->addWidget(lblTimeOut, 2, 0);
    g1->addWidget(txtTimeOut, 2, 1);
    g1->addWidget(lbltimeoutsec0, 2, 2);
    g1->addWidget(lblTimeoutRev, 3, 0);
    g1->addWidget(txtRevTimeOut, 3, 1);
    g1->addWidget(lbltimeoutsec1, 3, 2);
    auto* uses = new QHBoxLayout;
    uses->addWidget(opTimeAtt);
    uses->addWidget(opAccess);
    uses->addWidget(opElevator);
    uses->addStretch();
    g1->addLayout(uses, 4, 0, 1, 3);

    Frame5 = group(tab, "Frame5");
    lblipphone = named<QLabel>(Frame5, "lblipphone");
    CmbIPPhone = named<QComboBox>(Frame5, "CmbIPPhone");
    CmbIPPhone->setEditable(true);
    // Pressing Enter on a typed address must not add it to the list, which mirrors the address
    // book; the typed text still counts as the value.
    CmbIPPhone->setInsertPolicy(QComboBox::NoInsert);
    lblarea = named<QLabel>(Frame5, "lblarea");
    chkRS422 = named<QCheckBox>(Frame5, "chkRS422");
    auto* g5 = new QGridLayout(Frame5);
    g5->addWidget(lblipphone, 0, 0);
    g5->addWidget(CmbIPPhone, 0, 1);
    g5->addWidget(lblarea, 0, 2);
    g5->addWidget(chkRS422, 1, 0, 1, 3);

    lblAddressHint = named<QLabel>(tab, "lblAddressHint");
    lblAddressHint->setWordWrap(true);
    lblAddressHint->hide();

    auto* v = new QVBoxLayout(tab);
    v->addWidget(Frame8);
    v->addWidget(Frame1);
    v->addWidget(Frame5);
    v->addWidget(lblAddressHint);
    v->addStretch();

    // The activated signal comes from a choice by the operator, not from setCurrentIndex. So
    // setValues can select the stored model without cboReaderType_Click running, and the same
    // holds for the address list below.
    connect(cboReaderType, &QComboBox::activated, this, [this] { cboReaderType_Click(); });
    connect(CmdVersion, &QPushButton::clicked, this, [this] { CmdVersion_Click(); });
    connect(CmbIPPhone, &QComboBox::activated, this, [this] { CmbIPPhone_Click(); });
    // The toggled signal also fires when setValues changes the box, so the channel field follows a
    // loaded controller. On a 422 interface the field stays visible whatever the box says.
    connect(chkRS422, &QCheckBox::toggled, this,
            [this](bool on) { placeChannel(on || ctx_.values().ComInterface == QLatin1String("422")); });
}

void frmCtrProperty::buildTab1(QWidget* tab) {
    Frame2 = group(tab, "Frame2");
    opoffline = named<QRadioButton>(Frame2, "opoffline");
    opOnLine = named<QRadioButton>(Frame2, "opOnLine");
    opoffline->setChecked(true);
    auto* h2 = new QHBoxLayout(Frame2);
    h2->addWidget(opoffline);
    h2->addWidget(opOnLine);
    h2->addStretch();

    Frame6 = group(tab, "Frame6");
    auto* cards = new QButtonGroup(this);
    // The third option gets a button and a caption but is hidden below. values() knows just the
    // second option as 1 and reads anything else as 0.
    for (int i = 0; i < 3; ++i) {
        OpCard[i] = named<QRadioButton>(Frame6, QString("OpCard%1").arg(i).toLatin1().constData());
        cards->addButton(OpCard[i], i);
    }
    OpCard[0]->setChecked(true);
    OpCard[2]->hide();
    Combo3 = named<QComboBox>(Frame6, "Combo3");
    cmdSettingDoorPin = named<QPushButton>(Frame6, "cmdSettingDoorPin");
    auto* g6 = new QGridLayout(Frame6);
    g6->addWidget(OpCard[0], 0, 0);
    g6->addWidget(OpCard[1], 0, 1);
    g6->addWidget(Combo3, 1, 0);
    g6->addWidget(cmdSettingDoorPin, 1, 1);

    Frame4 = group(tab, "Frame4");
    chkWatch = named<QCheckBox>(Frame4, "chkWatch");
    chkID = named<QCheckBox>(Frame4, "chkID");
    chkTG = named<QCheckBox>(Frame4, "chkTG");
    chkantipass = named<QCheckBox>(Frame4, "chkantipass");
    chkperson = named<QCheckBox>(Frame4, "chkperson");
    chkShowName = named<QCheckBox>(Frame4, "chkShowName");
    chkErrCode = named<QCheckBox>(Frame4, "chkErrCode");
    chkSavePushButton = named<QCheckBox>(Frame4, "chkSavePushButton");
    chkSafety = named<QCheckBox>(Frame4, "chkSafety");
    // Never shown; their values still travel through the load and the save.
    chkautomode = named<QCheckBox>(Frame4, "chkautomode");
    chkautoanstime = named<QCheckBox>(Frame4, "chkautoanstime");
    chk8700 = named<QCheckBox>(Frame4, "chk8700");
    for (QCheckBox* hidden : {chkautomode, chkautoanstime, chk8700}) hidden->hide();
    Label3 = named<QLabel>(Frame4, "Label3");
    chkrepeat = named<QComboBox>(Frame4, "chkrepeat");
    // Item position and number are the same from 0 to 9. values() and setValues work with the
    // position, so the list has to start at 0 without gaps.
    for (int i = 0; i <= 9; ++i) chkrepeat->addItem(QString::number(i));
    Label2 = named<QLabel>(Frame4, "Label2");
    txtwatchsec = named<QLineEdit>(Frame4, "txtwatchsec");
    txtwatchsec->setValidator(digits(txtwatchsec, 2));
    lblSec = named<QLabel>(Frame4, "lblSec");
    lblSec->setWordWrap(true);
    txtSec = named<QLineEdit>(Frame4, "txtSec");
    txtSec->setValidator(digits(txtSec, 2));
    lblTrialError = named<QLabel>(Frame4, "lblTrialError");
    txtTrialError = named<QLineEdit>(Frame4, "txtTrialError");
    txtTrialError->setValidator(digits(txtTrialError, 2));
    cmdAdvanced = named<QPushButton>(Frame4, "cmdAdvanced");
    cmdAdvanced->hide();
    for (QLineEdit* e : {txtwatchsec, txtSec, txtTrialError}) e->setMaximumWidth(48);
    auto* g4 = new QGridLayout(Frame4);
    // The row counter moves on after the last control of a line: chkWatch uses r as it is and
    // chkID uses r++, which puts both on row 0 and starts chkTG on row 1.
    int r = 0;
    g4->addWidget(chkWatch, r, 0);
    g4->addWidget(chkID, r++, 1);
    g4->addWidget(chkTG, r, 0);
    g4->addWidget(chkantipass, r++, 1);
    g4->addWidget(chkperson, r, 0);
    g4->addWidget(chkShowName, r++, 1);
    g4->addWidget(chkErrCode, r, 0);
    g4->addWidget(chkSavePushButton, r++, 1);
    g4->addWidget(chkSafety, r++, 0);
    // Captures the row counter by reference, so the lines it adds continue below the check boxes.
    // The label takes the spare width, which lines the entry boxes up at the right edge.
    auto row = [&](QLabel* label, QWidget* box) {
        auto* h = new QHBoxLayout;
        h->addWidget(label, 1);
        h->addWidget(box);
        g4->addLayout(h, r++, 0, 1, 2);
    };
    row(Label3, chkrepeat);
    row(Label2, txtwatchsec);
    row(lblSec, txtSec);
    row(lblTrialError, txtTrialError);
    g4->addWidget(cmdAdvanced, r++, 0);

    auto* v = new QVBoxLayout(tab);
    v->addWidget(Frame2);
    v->addWidget(Frame6);
    v->addWidget(Frame4);
    v->addStretch();

    // The automatic open-door-mode change and the personal mixed mode
    // exclude each other.
    connect(chkautomode, &QCheckBox::toggled, this, [this](bool on) {
        if (on) chkperson->setChecked(false);
    });
    // Unticking one box does not tick the other, so both may be off. The handlers act on a tick
    // alone, so the setChecked(false) they cause in the partner ends there and cannot bounce back.
    connect(chkperson, &QCheckBox::toggled, this, [this](bool on) {
        if (on) chkautomode->setChecked(false);
    });
    connect(cmdAdvanced, &QPushButton::clicked, this, [this] { cmdAdvanced_Click(); });
    connect(cmdSettingDoorPin, &QPushButton::clicked, this, [this] { cmdSettingDoorPin_Click(); });
}

void frmCtrProperty::buildTab2(QWidget* tab) {
    auto* v = new QVBoxLayout(tab);
    // Creates one zone row and stores its controls in the members passed by reference, so a name
    // and its member must stand side by side in the calls below. The boxes are editable, and a
    // zone number missing from the list can still be held as text.
    auto zone = [&](const char* frame, QGroupBox*& g, const char* label, QLabel*& l, const char* box, QComboBox*& b,
                    const char* button, QPushButton*& p) {
        g = group(tab, frame);
        l = named<QLabel>(g, label);
        b = named<QComboBox>(g, box);
        b->setEditable(true);
        b->setInsertPolicy(QComboBox::NoInsert);
        b->setMinimumWidth(120);
        p = named<QPushButton>(g, button);
        auto* h = new QHBoxLayout(g);
        h->addWidget(l);
        h->addWidget(b);
        h->addStretch();
        h->addWidget(p);
        v->addWidget(g);
    };
    zone("Frame3", Frame3, "Label1", Label1, "CmbTZ", CmbTZ, "cmdView", cmdView);
    zone("Frame7", Frame7, "Label4", Label4, "cmbTZ2", cmbTZ2, "CmdView2", CmdView2);
    zone("Frame9", Frame9, "Label7", Label7, "cmbTZ3", cmbTZ3, "CmdView3", CmdView3);
    zone("Frame10", Frame10, "Label8", Label8, "cmbTZ4", cmbTZ4, "CmdView4", CmdView4);
    v->addStretch();
    // The argument is the mode that viewTimeZone turns back into a box, and it does not follow the
    // button numbers: CmdView4 is mode 2. CmdView3 has a handler of its own because its box lists
    // alarm zones, which open in another editor.
    connect(cmdView, &QPushButton::clicked, this, [this] { viewTimeZone(0); });
    connect(CmdView2, &QPushButton::clicked, this, [this] { viewTimeZone(1); });
    connect(CmdView4, &QPushButton::clicked, this, [this] { viewTimeZone(2); });
    connect(CmdView3, &QPushButton::clicked, this, [this] { CmdView3_Click(); });
}

void frmCtrProperty::SetCaptions() {
    setWindowTitle(GetWord(125));
    SSTab1->setTabText(0, GetWord(343));
    SSTab1->setTabText(1, GetWord(126));
    SSTab1->setTabText(2, GetWord(444));
    CmdVersion->setText(GetWord(1626));
    Frame1->setTitle(GetWord(454));
    lblChannel->setText(GetWord(127) + ":");
    lblAddress->setText(GetWord(128) + ":");
    lblDesc->setText(GetWord(129) + ":");
    lblTrialError->setText(GetWord(1024));
    chkWatch->setText(GetWord(131));
    // This is the starting caption for the site's reader type; ChangeReaderType replaces it when
    // the layout of the chosen model names another word.
    chkID->setText(GetWord(ctx_.values().ReaderType == 3 ? 1228 : 133));
    chkTG->setText(GetWord(134));
    chkErrCode->setText(GetWord(530));
    chkantipass->setText(GetWord(539));
    Frame6->setTitle(GetWord(572));
    OpCard[0]->setText(GetWord(534));
    OpCard[1]->setText(GetWord(1691));
    OpCard[2]->setText(GetWord(1692));
    chkperson->setText(GetWord(565));
    chkautoanstime->setText(GetWord(566));
    chkautomode->setText(GetWord(567));
    chkReceiver->setText(GetWord(1230));
    Label3->setText(GetWord(568));
    Frame4->setTitle(GetWord(573));
    lblSec->setText(GetWord(1567) + " " + GetWord(1566));
    Label2->setText(GetWord(540));
    Frame2->setTitle(GetWord(571));
    opoffline->setText(GetWord(1559));
    opOnLine->setText(GetWord(1560));
    Frame3->setTitle(GetWord(457));
    Label1->setText(GetWord(456));
    cmdView->setText(GetWord(455));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    opAccess->setText(GetWord(1341));
    opTimeAtt->setText(GetWord(1342));
    opElevator->setText(GetWord(1596));
    chkRS422->setText(GetWord(1351));
    chkShowName->setText(GetWord(1387));
    chkSafety->setText(GetWord(1717));
    cmdSettingDoorPin->setText(GetWord(1647));
    Frame7->setTitle(GetWord(1360));
    Label4->setText(GetWord(456));
    CmdView2->setText(GetWord(455));
    lblTimeOut->setText(GetWord(1373));
    lblTimeoutRev->setText(GetWord(1376));
    lbltimeoutsec0->setText(GetWord(1375));
    lbltimeoutsec1->setText(GetWord(1375));
    const int commMode = ctx_.values().CommMode;
    // Mode 1 has no address field. Mode 2 titles the frame for phone numbers and mode 3 for IP
    // addresses, and the list is filled from the matching table.
    if (commMode == 1) {
        Frame5->hide();
    } else if (commMode == 2 || commMode == 3) {
        Frame5->show();
        Frame5->setTitle(GetWord(commMode == 2 ? 321 : 320));
        lblipphone->setText(GetWord(commMode == 2 ? 323 : 322));
        FillIPPhoneList();
    }
    // Without the field (serial line) or with nothing to choose in it (an
    // empty address book), one line says where the address comes from.
    lblAddressHint->setText(
        siteWord(kWordAddressHint).arg(Module1::MenuPath({161, 162}), Module1::MenuPath({324})));
    // The count is meaningful because FillIPPhoneList has already run above. In mode 3 a single
    // listed address is enough to hide the hint.
    lblAddressHint->setVisible(commMode == 1 || (commMode == 3 && CmbIPPhone->count() == 0));
    Label6->setText(GetWord(474));
    Label5->setText(GetWord(472));
    cmdAdvanced->setText(GetWord(1386));
    Frame9->setTitle(GetWord(1533));
    Label7->setText(GetWord(456));
    CmdView3->setText(GetWord(455));
    Frame10->setTitle(GetWord(1534));
    Label8->setText(GetWord(456));
    CmdView4->setText(GetWord(455));
    chk8700->setText(GetWord(1570));
    // Cleared first so that a second call would not double the items. The position in this list is
    // the keypad value that values() hands to the save, so the order of the words matters.
    Combo3->clear();
    Combo3->addItems({GetWord(1644), GetWord(1645), GetWord(1646)});
    Combo3->setCurrentIndex(0);
    chkSavePushButton->setText(GetWord(1698));
}

void frmCtrProperty::FillIPPhoneList() {
    // Clearing an editable box wipes its text, and the first item added to an empty box becomes
    // current. The typed text is therefore remembered here and put back after the list is filled,
    // instead of turning into the first entry of the book.
    const QString typed = CmbIPPhone->currentText();
    CmbIPPhone->clear();
    const bool modem = ctx_.values().CommMode == 2;
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, modem ? "SELECT PhoneNo FROM Phone" : "SELECT IPAddress FROM IPAddress", {}, &err)) {
        Module1::ReportError("0", err, "frmCtrProperty.FillIPPhoneList");
        return;
    }
    while (q.next()) CmbIPPhone->addItem(q.value(0).toString());
    CmbIPPhone->setEditText(typed);
}

void frmCtrProperty::Form_Load() {
    SetCaptions();
    Module1::InitForm(this);
    // A position in this list is the model number minus one, so the order must match the
    // numbering. Position 10, model 11, keeps its bare name; the others get the word appended.
    QStringList models = modelNames();
    for (int i = 0; i < models.size(); ++i)
        if (i != 10) models[i] += " " + GetWord(484);
    cboReaderType->addItems(models);
    // Filling an empty box selects its first item, so the choice is taken back. With nothing
    // chosen values() reports model 0, and for the boxes below an empty channel or address, which
    // differs from a real first entry.
    cboReaderType->setCurrentIndex(-1);
    const QString d = GetWord(473);
    // The position in this list is what travels as cardDigitsPos: "8" is 1 and "PID" is 3. New
    // entries belong at the end, or stored positions would point at other texts.
    cboReaderID->addItems({"6" + d, "8" + d, "10" + d, "PID", "4" + d});
    cboReaderID->setCurrentIndex(-1);
    Combo1->addItems(channelList());
    Combo1->setCurrentIndex(-1);
    Combo2->addItems(addressList());
    Combo2->setCurrentIndex(-1);
    placeChannel(ctx_.values().ComInterface == QLatin1String("422"));
    chkautomode->hide();
    SSTab1->setCurrentIndex(0);
    // A controller that is not stored yet has no door PINs.
    if (adding()) cmdSettingDoorPin->setEnabled(false);
}

// Hides the field without clearing it: a channel chosen earlier is still reported by values()
// while the box is out of sight.
void frmCtrProperty::placeChannel(bool shown) {
    lblChannel->setVisible(shown);
    Combo1->setVisible(shown);
}

void frmCtrProperty::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!activated_) Form_Activate();
}

void frmCtrProperty::Form_Activate() {
    // A sheet opened without an action is left alone: it gets no zone lists and is not marked as
    // activated.
    if (action_.isEmpty()) return;
    // A new controller starts in batch mode with no repeat block; only at
    // the first display, so coming back from an editor keeps the choices.
    if (adding() && !activated_) {
        // The first display comes after a LoadValue made before showing, so for a new controller
        // these two settings win over what was loaded.
        opoffline->setChecked(true);
        chkrepeat->setCurrentIndex(0);
    }
    activated_ = true;
    // The lists are read again at each activation, because an editor opened from the sheet may
    // have changed the zones.
    LoadTz();
    placeChannel(ctx_.values().ComInterface == QLatin1String("422") || chkRS422->isChecked());
}

void frmCtrProperty::reactivate() { Form_Activate(); }

void frmCtrProperty::LoadTz() {
    // Replaces the list but keeps the text. If the box says "3" and the new list is 1, 2, 4, it
    // still says "3" afterwards, with no item selected. The index is reset before the text goes
    // back because adding items selects the first.
    auto refill = [](QComboBox* box, const QStringList& items) {
        const QString typed = box->currentText();
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    };
    // A failed read is reported and gives an empty list. The box then has nothing to drop down,
    // but refill still keeps its text.
    auto read = [](const QString& sql, const char* place) {
        QStringList out;
        QSqlQuery q(kva::db::connection());
        QString err;
        if (!kva::db::exec(q, sql, {}, &err)) {
            Module1::ReportError("0", err, place);
            return out;
        }
        while (q.next()) out << q.value(0).toString();
        return out;
    };
    const QStringList zones = read("SELECT TimeZone FROM TimeZone", "frmCtrProperty.LoadTz");
    for (QComboBox* b : {CmbTZ, cmbTZ2, cmbTZ4}) refill(b, zones);
    refill(cmbTZ3, read("SELECT TZno FROM AlarmTZ ORDER BY TZno", "frmCtrProperty.LoadTz"));
}

void frmCtrProperty::applyEdition(int cpuType) {
    // Changes what can be operated, not what is ticked: a disabled box keeps its value and is
    // still saved. The announcement box is the counterpart of the others, enabled for the editions
    // where they are not.
    const bool timeGroups = cpuType == -1;
    for (QWidget* w : {static_cast<QWidget*>(txtwatchsec), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(chkperson), static_cast<QWidget*>(chkautomode)})
        w->setEnabled(timeGroups);
    chkautoanstime->setEnabled(!timeGroups);
}

void frmCtrProperty::applyEditionToOpenSheets(int cpuType) {
    // Dialogs are top-level windows even when they have a parent, so this walk reaches sheets
    // opened from another window. Other kinds of window are skipped by the cast.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<frmCtrProperty*>(w)) sheet->applyEdition(cpuType);
}

// --- values ---------------------------------------------------------------------------

SheetValues frmCtrProperty::values() const {
    // Disabled and hidden controls are read like visible ones, so settings the current model does
    // not show pass unchanged from load to save.
    SheetValues v;
    v.channel = Combo1->currentIndex() >= 0 ? Combo1->currentText() : QString();
    v.address = Combo2->currentIndex() >= 0 ? Combo2->currentText() : QString();
    v.ipPhone = CmbIPPhone->currentText();
    v.description = txtDsc->text();
    v.watch = {chkWatch->isChecked(), chkautoanstime->isChecked(), chkautomode->isChecked(), chkperson->isChecked()};
    v.safety = chkSafety->isChecked();
    v.compareId = chkID->isChecked();
    v.compareTg = chkTG->isChecked();
    v.doorOpenSec = txtSec->text();
    v.antiPassback = chkantipass->isChecked();
    // A stored number outside the list, say 12, leaves no item selected; the index is then -1 and
    // is read back as 0.
    v.repeatMinutes = qMax(0, chkrepeat->currentIndex());
    v.cardOption = OpCard[1]->isChecked() ? 1 : 0;
    v.keypad = Combo3->currentIndex();
    v.online = opOnLine->isChecked();
    v.timeZone = CmbTZ->currentText();
    v.cardTz = cmbTZ2->currentText();
    v.alarmTz = cmbTZ3->currentText();
    v.freeAccessTz = cmbTZ4->currentText();
    v.events = {chkErrCode->isChecked(), chkSavePushButton->isChecked()};
    v.watchSec = txtwatchsec->text();
    v.receive = chkReceiver->isChecked();
    v.use = opElevator->isChecked() ? DoorUse::Elevator : opAccess->isChecked() ? DoorUse::Access : DoorUse::Attendance;
    v.uploadTimeOut = txtTimeOut->text();
    v.revTimeOut = txtRevTimeOut->text();
    v.trialError = txtTrialError->text();
    v.showName = chkShowName->isChecked();
    v.no8700 = chk8700->isChecked();
    v.multiController = chkRS422->isChecked();
    // The inverse of the "- 1" in setValues: position 7 is model 8, and no selection (-1) is model
    // 0.
    v.model = cboReaderType->currentIndex() + 1;
    v.cardDigitsPos = cboReaderID->currentIndex();
    // The advanced text has no control on the sheet. It lives in this member between setValues,
    // the advanced dialog and the save.
    v.ruzividu = ruzividu_;
    return v;
}

void frmCtrProperty::setValues(const SheetValues& v) {
    // A channel or address that is not in its list is not found, and the index -1 leaves the box
    // without a choice. The save then sees an empty field rather than the unlisted text.
    Combo1->setCurrentIndex(Combo1->findText(v.channel));
    Combo2->setCurrentIndex(Combo2->findText(v.address));
    CmbIPPhone->setEditText(v.ipPhone);
    txtDsc->setText(v.description);
    chkWatch->setChecked(v.watch.monitor);
    chkautoanstime->setChecked(v.watch.announce);
    // In this order: a personal mode clears the automatic mode.
    chkautomode->setChecked(v.watch.autoMode);
    chkperson->setChecked(v.watch.personal);
    chkSafety->setChecked(v.safety);
    chkID->setChecked(v.compareId);
    chkTG->setChecked(v.compareTg);
    txtSec->setText(v.doorOpenSec);
    chkantipass->setChecked(v.antiPassback);
    chkrepeat->setCurrentIndex(v.repeatMinutes);
    // Checking one radio button clears its partners, so setting the wanted one is enough;
    // unchecking the current one would have no effect in an exclusive group.
    OpCard[v.cardOption == 1 ? 1 : 0]->setChecked(true);
    Combo3->setCurrentIndex(v.keypad);
    (v.online ? opOnLine : opoffline)->setChecked(true);
    CmbTZ->setEditText(v.timeZone);
    cmbTZ2->setEditText(v.cardTz);
    cmbTZ3->setEditText(v.alarmTz);
    cmbTZ4->setEditText(v.freeAccessTz);
    chkErrCode->setChecked(v.events.errorCode);
    chkSavePushButton->setChecked(v.events.pushButton);
    txtwatchsec->setText(v.watchSec);
    chkReceiver->setChecked(v.receive);
    (v.use == DoorUse::Elevator ? opElevator : v.use == DoorUse::Access ? opAccess : opTimeAtt)->setChecked(true);
    txtTimeOut->setText(v.uploadTimeOut);
    txtRevTimeOut->setText(v.revTimeOut);
    txtTrialError->setText(v.trialError);
    chkShowName->setChecked(v.showName);
    chk8700->setChecked(v.no8700);
    // The last of the fields that place the controller on its line. The shared-address warning was
    // worked out on half-set values while the earlier ones changed, and a change here brings it up
    // to date.
    chkRS422->setChecked(v.multiController);
    cboReaderType->setCurrentIndex(v.model - 1);
    cboReaderID->setCurrentIndex(v.cardDigitsPos);
    ruzividu_ = v.ruzividu;
}

// --- loading ------------------------------------------------------------------------------

void frmCtrProperty::LoadValue(const QString& doorNo) {
    bool found = false;
    QString err;
    const QSqlRecord row = doorRow(kva::db::connection(), doorNo, &found, &err);
    if (!err.isEmpty()) Module1::ReportError("0", err, "frmCtrProperty.LoadValue");
    // Starting from what the sheet shows lets anything loadRow does not set keep its default.
    // Without a row the sheet stays as it is, apart from the event boxes, which are cleared.
    SheetValues v = values();
    if (found) loadRow(v, row, ctx_.values().CommMode);
    else v.events = {};
    setValues(v);
    // The edition comes first and the model second, so where both govern the same control the
    // layout of the model has the last word.
    applyEdition(ctx_.values().CpuType);
    if (found) ChangeReaderType(row.value("ReaderType").toInt());
}

void frmCtrProperty::ChangeReaderType(int model) {
    // The layout maps control names to states. A name without a control is skipped, and a control
    // the layout does not mention keeps the state the previous model left it in.
    const SheetLayout l = sheetLayout(model, adding());
    for (auto it = l.enabled.begin(); it != l.enabled.end(); ++it)
        if (auto* w = findChild<QWidget*>(it.key())) w->setEnabled(it.value());
    for (auto it = l.shown.begin(); it != l.shown.end(); ++it)
        if (auto* w = findChild<QWidget*>(it.key())) w->setVisible(it.value());
    // The tab setting has three values: above zero shows the tab, below zero hides it, and zero
    // leaves it as it is.
    if (l.timeZoneTab != 0) SSTab1->setTabVisible(2, l.timeZoneTab > 0);
    if (l.chkIdCaption) chkID->setText(GetWord(l.chkIdCaption));
    // Works one way: choosing another model later does not tick the box again.
    if (l.clearReceiver) chkReceiver->setChecked(false);
}

void frmCtrProperty::cboReaderType_Click() {
    // Timeouts are filled in for a new controller alone; changing the model of a stored one keeps
    // the values it has. A model without timeouts of its own leaves the fields untouched too.
    const int model = cboReaderType->currentIndex() + 1;
    QString upload, receive;
    if (adding() && modelTimeouts(model, &upload, &receive)) {
        txtTimeOut->setText(upload);
        txtRevTimeOut->setText(receive);
    }
    ChangeReaderType(model);
}

// --- saving -------------------------------------------------------------------------------

bool frmCtrProperty::cmdOK_Click() {
    // The message boxes below keep events running, so OK is switched off to stop a second save
    // from starting inside the first.
    cmdOK->setEnabled(false);
    // Whatever stops the save, OK is usable again.
    struct Enable {
        QPushButton* b;
        bool keep = true;
        ~Enable() {
            if (keep) b->setEnabled(true);
        }
    } enable{cmdOK};

    const SheetValues v = values();
    // Nothing has been written at this point. composeRow either gives the columns to store or a
    // reason to stop, with the name of the control to return to.
    const SheetSave save = composeRow(v, doorNo_, ctx_.values().ComInterface);
    if (save.stop != SheetSave::None) {
        if (save.stop == SheetSave::Message) kva::MsgBox(save.message, kva::vbOKOnly, QString(), this);
        if (auto* w = findChild<QWidget*>(save.focus)) {
            // The page holding the control is brought to the front before the focus is set,
            // otherwise the operator would not see where it went.
            if (auto* tabPage = SSTab1->widget(0); tabPage && tabPage->isAncestorOf(w)) SSTab1->setCurrentIndex(0);
            else if (SSTab1->widget(1)->isAncestorOf(w)) SSTab1->setCurrentIndex(1);
            w->setFocus();
        }
        return false;
    }
    // Stored if the operator wants it (a site may have such controllers, or
    // be moving them one by one), but not without saying so.
    if (const QString shared = sharedAddressText(lineDoors()); !shared.isEmpty()) {
        // The comparison above used a fresh read of the table, not the snapshot behind the live
        // warning, so controllers changed since the sheet opened count. No is the default button:
        // pressing Enter goes back to the address instead of storing.
        const int answer = kva::MsgBox(shared + "\n\n" + siteWord(kWordSaveSharedAddress),
                                       kva::vbYesNo | kva::vbExclamation | kva::vbDefaultButton2, GetWord(125), this);
        if (answer != kva::vbYes) {
            SSTab1->setCurrentIndex(0);
            Combo2->setFocus();
            return false;
        }
    }
    const QSqlDatabase db = kva::db::connection();
    QString err;
    cardrights::Change change;
    // On success change describes what the save did to card rights, for settleRightsChange below.
    // On failure the sheet stays open with the entries intact, so the operator can try again.
    if (!storeDoor(db, doorNo_, adding(), save.columns, &err, &change)) {
        Module1::ReportError("0", err, "frmCtrProperty.cmdOK_Click");
        kva::MsgBox(siteWord(kWordNotStored) + err, kva::vbOKOnly | kva::vbCritical, GetWord(125), this);
        return false;
    }
    // Stored as typed; two controllers may share a name, but the operator
    // should know.
    const QString description = save.column("Description").toString();
    // Passing the sheet's own number keeps the controller apart from those it is compared with.
    // The result is a notice; the row is already stored and stays stored.
    const QStringList alike = doorsWithDescription(db, description, doorNo_);
    if (!alike.isEmpty())
        kva::MsgBox(siteWord(kWordSameDescription).arg(alike.join(", ")), kva::vbOKOnly | kva::vbExclamation,
                    GetWord(125), this);
    // Submitted after storeDoor because the job reads address and socket from the stored row. The
    // numbers are model numbers, so model 8 is the eighth entry of the list. A stored controller
    // that is merely edited is not asked again.
    if (adding() && (v.model == 8 || v.model == 9 || v.model == 12)) submitModelQuery(ctx_.link, doorNo_, false);
    // What the controller may hold changed with it: cards it may no longer
    // hold are owed and offered, cards it holds on other terms offered the upload.
    WindowContext w;
    w.owner = parentWidget();
    w.link = ctx_.link;
    w.settings = ctx_.settings;
    w.status = ctx_.status;
    // Runs before accept(), while this sheet is still open to act as the parent it is passed as.
    settleRightsChange(w, change, this, UploadOffer{QStringLiteral("EncodeAll"), GetWord(1208), {}});
    // From here the sheet closes, so OK stays disabled; the early returns above leave keep set and
    // get the button back.
    enable.keep = false;
    accept();
    return true;
}

void frmCtrProperty::cmdCancel_Click() { reject(); }

// --- buttons --------------------------------------------------------------------------------

void frmCtrProperty::CmdVersion_Click() { submitModelQuery(ctx_.link, doorNo_, true); }

void frmCtrProperty::cmdAdvanced_Click() {
    frmAdvanced dialog(this);
    // The callback works directly on the sheet's boxes. If it has run, cancelling the advanced
    // dialog does not tick them again.
    dialog.setOnAnnounce([this] {
        chkWatch->setChecked(false);
        chkautomode->setChecked(false);
    });
    // The dialog starts from the text held by the sheet and the model now selected, not from the
    // stored row, so changes from an earlier visit that are not saved yet show up again.
    dialog.LoadValue(doorNo_, ruzividu_.isNull() ? QString() : ruzividu_.toString(), false, values().model);
    // Cancel keeps the text the sheet has; OK's text is stored with the sheet.
    if (dialog.exec() == QDialog::Accepted) ruzividu_ = dialog.AdvancedText;
    // Refreshes the zone lists. The sheet is already activated by now, so the online mode and
    // repeat time of a new controller are not reset.
    reactivate();
}

void frmCtrProperty::cmdSettingDoorPin_Click() {
    // Only a stored controller has PINs; they go to this sheet's controller.
    if (adding()) return;
    // Works on the stored controller through its number; entries on the sheet that are not saved
    // yet are not passed along.
    frmDoorPin dialog(ctx_, doorNo_, this);
    dialog.LoadValue(doorNo_);
    dialog.exec();
}

void frmCtrProperty::viewTimeZone(int mode) {
    // Must agree with the numbers connected in buildTab2: 0 is CmbTZ, 1 is cmbTZ2 and anything
    // else is cmbTZ4.
    QComboBox* box = mode == 0 ? CmbTZ : mode == 1 ? cmbTZ2 : cmbTZ4;
    const QString kept = box->currentText().trimmed();
    // A false result leaves the sheet untouched. Otherwise the lists are read again and the box
    // gets its earlier text back without outer blanks, so " 5 " returns as "5".
    if (!openTimeZoneEditor(mode, kept, this)) return;
    reactivate();
    box->setEditText(kept);
}

void frmCtrProperty::CmdView3_Click() {
    const QString kept = cmbTZ3->currentText().trimmed();
    // An alarm zone needs a number before its editor opens, whereas viewTimeZone passes even an
    // empty text on.
    if (kept.isEmpty()) return;
    if (!openAlarmEditor(kept, this)) return;
    reactivate();
    cmbTZ3->setEditText(kept);
}

// The caller supplies the list: the live warning passes the snapshot, the save a fresh read. The
// controller is taken from the controls as they stand, so unsaved edits count. An empty result
// means no clash, and both callers test for that.
QString frmCtrProperty::sharedAddressText(const QList<LineDoor>& site) const {
    const SheetValues v = values();
    const LineDoor door{doorNo_, v.description, v.address, v.ipPhone, v.channel, v.multiController};
    const QList<LineDoor> alike =
        doorsSharingAddress(site, door, LineKind{ctx_.values().CommMode, ctx_.values().ComInterface});
    if (alike.isEmpty()) return QString();
    QStringList names;
    for (const LineDoor& d : alike) names << doorName(d);
    // One clash and several use different wordings. With two matches the first place holds, for
    // example, "Door 002, Door 005". Both places are filled in one call, so a "%2" inside a
    // description is not taken for a place to fill.
    return siteWord(alike.size() == 1 ? kWordSharedAddress : kWordSharedAddressMany)
        .arg(names.join(", "), wireAddress(v.address));
}

// Runs while the operator edits and blocks nothing; the question that can stop a save is asked in
// cmdOK_Click.
void frmCtrProperty::ShowSharedAddress() {
    const QString text = sharedAddressText(lineDoors_);
    lblSharedAddress->setText(text);
    lblSharedAddress->setVisible(!text.isEmpty());
}

void frmCtrProperty::CmbIPPhone_Click() {
    // The description belongs to the IP address table, which fills the list in mode 3. In the
    // other modes there is nothing to look up.
    if (ctx_.values().CommMode != 3) return;
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT Description FROM IPAddress WHERE IPAddress = ?", {CmbIPPhone->currentText().trimmed()},
                       &err)) {
        Module1::ReportError("0", err, "frmCtrProperty.CmbIPPhone_Click");
        return;
    }
    // An address without an entry in the table leaves the text of the previous choice in place.
    if (q.next()) lblarea->setText(q.value(0).toString());
}

} // namespace gm::site
