/*
 * Shows start-up settings of a ConsoleSettings object for editing and, on OK, writes them back key
 * by key. Form_Load fills the controls and notes in loaded_ what several of them showed and
 * whether the stored value was one they can express. cmdOK_Click compares against these notes, so
 * a value the form cannot show survives unless the operator changes its control. Several controls
 * are hidden yet still carry settings from load to save. The caller learns the outcome from
 * result_, which is filled in only on OK.
 */
#include "gatemind/mainwindow/frmstartsetup.h"

#include "common/ui/dateedit.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace gm {
namespace {

using Module1::GetWord;

// Adding the content to the layout makes the group box its parent, so hiding the frame hides the
// control inside it as well.
QGroupBox* framed(QWidget* parent, QWidget* content) {
    auto* g = new QGroupBox(parent);
    auto* l = new QVBoxLayout(g);
    l->addWidget(content);
    return g;
}

// "HHmm" as a time; invalid for anything else.
QTime timeOfHHmm(const QString& text) {
    // "0830" gives 08:30. "2460" passes the length and digit checks, but QTime is invalid for hour
    // 24, so the caller must still test isValid.
    if (text.size() != 4) return QTime();
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QTime();
    return QTime(text.left(2).toInt(), text.mid(2).toInt());
}

} // namespace

// Without a settings argument the form works on consoleSettings(). The controls are created first,
// then laid out, and Form_Load comes last because it needs them all.
frmStartSetup::frmStartSetup(QWidget* parent, ConsoleSettings* settings)
    : QDialog(parent), s_(settings ? *settings : consoleSettings()) {
    setObjectName(QStringLiteral("frmStartSetup"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    cboComInterface = kit::named<QComboBox>(this, "cboComInterface");
    Frame4 = framed(this, cboComInterface);
    cboUseType = kit::named<QComboBox>(this, "cboUseType");
    Frame7 = framed(this, cboUseType);
    cboConnectMode = kit::named<QComboBox>(this, "cboConnectMode");
    Frame2 = framed(this, cboConnectMode);
    Combo1 = kit::named<QComboBox>(this, "Combo1");
    Frame9 = framed(this, Combo1);
    chkauto = kit::named<QCheckBox>(this, "chkauto");
    chkAutoAdjustTime = kit::named<QCheckBox>(this, "chkAutoAdjustTime");

    cboRecType = kit::named<QComboBox>(this, "cboRecType");
    Frame3 = framed(this, cboRecType);
    chkRecall = kit::named<QCheckBox>(this, "chkRecall");
    chkAutoUpload = kit::named<QCheckBox>(this, "chkAutoUpload");
    ChkAutoSwitch = kit::named<QCheckBox>(this, "ChkAutoSwitch");
    Label1 = new QLabel(this);
    DTPicker1 = kit::named<kva::TimeEdit>(this, "DTPicker1");
    DTPicker1->setDisplayFormat(QStringLiteral("HH:mm"));
    Label2 = new QLabel(this);
    cmbR520duty = kit::named<QComboBox>(this, "cmbR520duty");
    cboReaderType = kit::named<QComboBox>(this, "cboReaderType");
    Frame5 = framed(this, cboReaderType);
    cboReaderID = kit::named<QComboBox>(this, "cboReaderID");
    Frame1 = framed(this, cboReaderID);
    const kit::OkCancelRow buttons = kit::okCancelRow(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;

    auto* grid = new QGridLayout;
    grid->addWidget(Frame4, 0, 0);
    grid->addWidget(Frame7, 0, 1);
    grid->addWidget(Frame2, 1, 0);
    grid->addWidget(Frame9, 1, 1);
    grid->addWidget(chkauto, 2, 0);
    grid->addWidget(chkAutoAdjustTime, 2, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons.layout);
    // These controls are in no visible layout but must exist: Form_Load and cmdOK_Click use most
    // of them to carry settings such as AutoUpload and EnableRecall through unchanged.
    for (QWidget* hidden : std::initializer_list<QWidget*>{Frame3, chkRecall, chkAutoUpload, ChkAutoSwitch, Label1,
                                                          DTPicker1, Label2, cmbR520duty, Frame5, Frame1})
        hidden->hide();
    resize(328, 242);  // 4920 x 3630 twips

    // Only the operator's choice runs the rule, never the load.
    connect(cboReaderType, &QComboBox::activated, this, [this] { cboReaderType_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

// After Cancel the returned result is the untouched default, so the caller need not look at the
// dialog's own code.
frmStartSetup::Result frmStartSetup::showModal(QWidget* parent, ConsoleSettings* settings) {
    frmStartSetup dlg(parent, settings);
    dlg.exec();
    return dlg.result();
}

// Clears each box before filling it, so a second run would not double the entries. Clearing also
// drops the selection, so this has to run before Form_Load selects anything. The order of the
// entries matters, because load and save translate between index and stored value.
void frmStartSetup::LoadCaptions() {
    setWindowTitle(GetWord(360));
    Frame4->setTitle(GetWord(437));
    cboComInterface->clear();
    cboComInterface->addItems({QStringLiteral("RS-232"), QStringLiteral("RS-422"), QStringLiteral("RS-485")});
    Frame7->setTitle(GetWord(570));
    cboUseType->clear();
    // Entry 0 stands for CpuType -1 and entry 1 for CpuType 0.
    cboUseType->addItems({GetWord(1641), GetWord(1557)});
    Frame2->setTitle(GetWord(571));
    cboConnectMode->clear();
    cboConnectMode->addItems({GetWord(1559), GetWord(1560)});
    Frame9->setTitle(GetWord(1703));
    Combo1->clear();
    Combo1->addItems({GetWord(1701), GetWord(1702)});
    chkauto->setText(GetWord(364));
    chkAutoAdjustTime->setText(GetWord(1700));
    Frame3->setTitle(GetWord(368));
    cboRecType->clear();
    cboRecType->addItems({GetWord(366), GetWord(367)});
    chkRecall->setText(GetWord(1374));
    chkAutoUpload->setText(GetWord(1208));
    ChkAutoSwitch->setText(GetWord(1314));
    Label1->setText(GetWord(1358));
    cmbR520duty->clear();
    cmbR520duty->addItems({GetWord(1536), GetWord(1535)});
    Label2->setText(GetWord(1538));
    Frame5->setTitle(GetWord(474));
    cboReaderType->clear();
    for (const char* model : {"R410 ", "R420 ", "R510 ", "R520 ", "R610 ", "R630 "})
        cboReaderType->addItem(QString::fromLatin1(model) + GetWord(484));
    Frame1->setTitle(GetWord(472));
    cboReaderID->clear();
    // cboReaderType_Click selects from this list by index: entry 0 is the "6" one and entry 1 the
    // "8" one.
    cboReaderID->addItems({QStringLiteral("6") + GetWord(473), QStringLiteral("8") + GetWord(473),
                           QStringLiteral("10") + GetWord(473), QStringLiteral("PID"),
                           QStringLiteral("4") + GetWord(473)});
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
}

// Only reads the settings. Each "Ok" flag records whether the stored value is one its control can
// express; the indexes noted at the end record what was actually shown.
void frmStartSetup::Form_Load() {
    LoadCaptions();
    Module1::InitForm(this);
    Loaded& l = loaded_;

    cboConnectMode->setCurrentIndex(s_.Online ? 1 : 0);
    cboRecType->setCurrentIndex(s_.AlowRevCard ? 1 : 0);
    const QString line = s_.ComInterface;
    if (s_.CommMode == 3) {
        // A site on TCP/IP has no serial line kind to choose: the box shows
        // the site's mode (Connect Setting changes it) and OK keeps the
        // stored line kind for a return to the serial line.
        cboComInterface->addItem(QStringLiteral("TCP/IP"));
        cboComInterface->setCurrentIndex(3);
        cboComInterface->setEnabled(false);
        // With the flag off and the box disabled, cmdOK_Click sees neither a valid nor a changed
        // choice and skips the line kind. Otherwise index 3 would be stored as "485".
        l.comInterfaceOk = false;
    } else {
        // An unknown line kind is shown as RS-485, but its flag stays off, so OK does not
        // overwrite it unless another entry is chosen.
        cboComInterface->setCurrentIndex(line == QLatin1String("232") ? 0 : line == QLatin1String("422") ? 1 : 2);
        l.comInterfaceOk = line == QLatin1String("232") || line == QLatin1String("422") || line == QLatin1String("485");
    }
    // Types 1 to 6 select entries 0 to 5, so type 4 shows R520; any other type leaves the box
    // blank.
    cboReaderType->setCurrentIndex(s_.ReaderType >= 1 && s_.ReaderType <= 6 ? s_.ReaderType - 1 : -1);
    chkauto->setChecked(s_.AutoRev);
    cboUseType->setCurrentIndex(s_.CpuType == -1 ? 0 : 1);
    l.useTypeOk = s_.CpuType == -1 || s_.CpuType == 0;
    chkAutoUpload->setChecked(s_.AutoUpload);
    ChkAutoSwitch->setChecked(s_.AutoSwitchCard);
    const QTime upload = timeOfHHmm(s_.UploadStartEnable);
    // An unreadable time is shown as 00:00, and that shown time is kept so that cmdOK_Click can
    // tell whether the operator moved it.
    l.uploadTimeOk = upload.isValid();
    l.uploadTime = upload.isValid() ? upload : QTime(0, 0);
    DTPicker1->setTime(l.uploadTime);
    chkRecall->setChecked(s_.EnableRecall);
    cmbR520duty->setCurrentIndex(s_.DutyR520Fmt == 1 ? 1 : 0);
    l.r520Ok = s_.DutyR520Fmt == 0 || s_.DutyR520Fmt == 1;
    chkAutoAdjustTime->setChecked(s_.AutoAdjustTime == 1);
    l.autoAdjustOk = s_.AutoAdjustTime == 0 || s_.AutoAdjustTime == 1;
    Combo1->setCurrentIndex(s_.InoutSetting == 0 ? 0 : 1);
    l.inoutOk = s_.InoutSetting == 0 || s_.InoutSetting == 1;

    // Taken after the boxes are set, so these are the indexes shown, not the stored values: a
    // CpuType of 5 is noted as index 1.
    l.comInterface = cboComInterface->currentIndex();
    l.useType = cboUseType->currentIndex();
    l.connectMode = cboConnectMode->currentIndex();
    l.inout = Combo1->currentIndex();
    l.recType = cboRecType->currentIndex();
    l.r520 = cmbR520duty->currentIndex();
    l.autoAdjust = chkAutoAdjustTime->isChecked();
}

// R520 (index 3) fixes the reader entry at "8" and R510 (index 2) at "6", both locked. R420 (index
// 1) resets cboRecType to its first entry, which OK stores as AlowRevCard false, and leaves the
// reader entry free like the remaining models.
void frmStartSetup::cboReaderType_Click() {
    switch (cboReaderType->currentIndex()) {
    case 3:
        cboReaderID->setCurrentIndex(1);
        cboReaderID->setEnabled(false);
        break;
    case 2:
        cboReaderID->setCurrentIndex(0);
        cboReaderID->setEnabled(false);
        break;
    case 1:
        cboRecType->setCurrentIndex(0);
        cboReaderID->setEnabled(true);
        break;
    default:
        cboReaderID->setEnabled(true);
        break;
    }
}

void frmStartSetup::cmdOK_Click() {
    // Both checks come before the first assignment, so a refused OK leaves the settings as they
    // were.
    if (kva::refuseUnsettledDates(this)) return;
    const std::optional<QTime> upload = DTPicker1->value();
    if (!upload) return;
    const Loaded& l = loaded_;
    s_.Online = cboConnectMode->currentIndex() > 0;
    s_.AlowRevCard = cboRecType->currentIndex() > 0;
    s_.AutoRev = chkauto->isChecked();
    const bool comChanged = cboComInterface->currentIndex() != l.comInterface;
    // Written when the stored kind was valid or the operator chose another entry; the saveKey
    // further down repeats this condition so that value and key go together.
    if (l.comInterfaceOk || comChanged) {
        const int i = cboComInterface->currentIndex();
        s_.ComInterface = i == 0 ? QStringLiteral("232") : i == 1 ? QStringLiteral("422") : QStringLiteral("485");
    }
    s_.EnableRecall = chkRecall->isChecked();
    // saveKey receives only the key's name, so the field must already hold its new value.
    s_.saveKey(QStringLiteral("EnableRecall"));
    const bool cpuChanged = cboUseType->currentIndex() != l.useType;
    // A stored CpuType of 5 shows entry 1: left there it stays 5, while choosing entry 0 makes it
    // -1.
    if (l.useTypeOk || cpuChanged) s_.CpuType = cboUseType->currentIndex() == 0 ? -1 : 0;
    s_.AutoUpload = chkAutoUpload->isChecked();

    s_.saveKey(QStringLiteral("Online"));
    s_.saveKey(QStringLiteral("AutoRev"));
    s_.saveKey(QStringLiteral("AlowRevCard"));
    if (l.comInterfaceOk || comChanged) s_.saveKey(QStringLiteral("ComInteface"));
    // The site's default type; a value outside the models is left as stored.
    if (s_.ReaderType >= 1 && s_.ReaderType <= 13) s_.saveKey(QStringLiteral("ReaderType"));
    if (l.useTypeOk || cpuChanged) s_.saveKey(QStringLiteral("Get_CPU_Type"));
    s_.saveKey(QStringLiteral("AutoUpload"));

    s_.AutoSwitchCard = ChkAutoSwitch->isChecked();
    s_.saveKey(QStringLiteral("AutoSwitchCard"));
    // A stored "2460" shows as 00:00 and stays "2460" if left alone; moving the picker to 01:30
    // stores "0130".
    if (l.uploadTimeOk || *upload != l.uploadTime) {
        s_.UploadStartEnable = upload->toString(QStringLiteral("HHmm"));
        s_.saveKey(QStringLiteral("UploadStartEnable"));
    }
    if (l.inoutOk || Combo1->currentIndex() != l.inout) {
        // A box without a selection has index -1, which is stored as 0.
        s_.InoutSetting = qint16(qMax(0, Combo1->currentIndex()));
        s_.saveKey(QStringLiteral("InoutSetting"));
    }
    // A stored 5 shows as unchecked and is kept; ticking the box replaces it with 1.
    if (l.autoAdjustOk || chkAutoAdjustTime->isChecked() != l.autoAdjust) {
        s_.AutoAdjustTime = chkAutoAdjustTime->isChecked() ? 1 : 0;
        s_.saveKey(QStringLiteral("AutoAdjustTime"));
    }
    if (l.r520Ok || cmbR520duty->currentIndex() != l.r520) {
        s_.DutyR520Fmt = qint16(qMax(0, cmbR520duty->currentIndex()));
        s_.saveKey(QStringLiteral("DutyR520"));
    }
    // Set before accept() closes the dialog, since showModal reads the result as soon as exec
    // returns. startPolling repeats the choice just stored in AutoRev.
    result_.accepted = true;
    result_.startPolling = s_.AutoRev;
    accept();
}

// Nothing needs undoing, because the settings are not changed before OK.
void frmStartSetup::cmdCancel_Click() { reject(); }

} // namespace gm
