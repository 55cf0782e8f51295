/*
 * Shows the options packed into a controller's advanced text as radio buttons, ticks and lists,
 * and packs them again on OK. LoadValue decodes the text into state_, where the choices live; a
 * control's handler changes state_, through a rule where the option has one, and showState then
 * copies the whole state back into the controls. LoadValue has to run before the dialog opens,
 * because it sets the model used for decoding and encoding and fills the card format list. The
 * caller reads AdvancedText afterwards.
 */
#include "gatemind/site/frmadvanced.h"

#include "gatemind/core/words.h"
#include "gatemind/site/doorrecord.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace gm::site {

using Module1::GetWord;
using kit::named;

frmAdvanced::frmAdvanced(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmAdvanced");
    setModal(true);
    // Each call appends one group to groups_, and showState finds the groups by that position: 0
    // message, 1 keypad lock, 2 reset, 3 floors. A group added between the calls below shifts the
    // later ones, and the indices there must follow.
    auto group = [this](std::initializer_list<QRadioButton*> buttons) {
        auto* g = new QButtonGroup(this);
        for (QRadioButton* b : buttons) g->addButton(b);
        groups_ << g;
        return g;
    };

    Frame1 = named<QGroupBox>(this, "Frame1");
    opOriginalMSG = named<QRadioButton>(Frame1, "opOriginalMSG");
    opCustomMsg = named<QRadioButton>(Frame1, "opCustomMsg");
    group({opOriginalMSG, opCustomMsg});
    auto* v1 = new QVBoxLayout(Frame1);
    v1->addWidget(opOriginalMSG);
    v1->addWidget(opCustomMsg);

    Frame2 = named<QGroupBox>(this, "Frame2");
    opLockOn = named<QRadioButton>(Frame2, "opLockOn");
    opLockOff = named<QRadioButton>(Frame2, "opLockOff");
    group({opLockOn, opLockOff});
    auto* v2 = new QVBoxLayout(Frame2);
    v2->addWidget(opLockOff);
    v2->addWidget(opLockOn);

    // Never shown: the anti-passback reset comes only from a stored text.
    Frame4 = named<QGroupBox>(this, "Frame4");
    opNotClear = named<QRadioButton>(Frame4, "opNotClear");
    opSettingClear = named<QRadioButton>(Frame4, "opSettingClear");
    group({opNotClear, opSettingClear});
    Combo1 = named<QComboBox>(Frame4, "Combo1");
    // The position goes into state_.hours, not the number shown: picking 36 stores 1.
    Combo1->addItems({"24", "36", "48"});
    Label1 = named<QLabel>(Frame4, "Label1");
    Label2 = named<QLabel>(Frame4, "Label2");
    auto* g4 = new QGridLayout(Frame4);
    g4->addWidget(opNotClear, 0, 0, 1, 3);
    g4->addWidget(opSettingClear, 1, 0, 1, 3);
    g4->addWidget(Label1, 2, 0);
    g4->addWidget(Combo1, 2, 1);
    g4->addWidget(Label2, 2, 2);
    Frame4->hide();

    Frame7 = named<QGroupBox>(this, "Frame7");
    CmbCardFormat = named<QComboBox>(Frame7, "CmbCardFormat");
    (new QVBoxLayout(Frame7))->addWidget(CmbCardFormat);

    Frame5 = named<QGroupBox>(this, "Frame5");
    chkValityDate = named<QCheckBox>(Frame5, "chkValityDate");
    chkShowEmpID = named<QCheckBox>(Frame5, "chkShowEmpID");
    chkauto = named<QCheckBox>(Frame5, "chkauto");
    Combo2 = named<QComboBox>(Frame5, "Combo2");
    auto* v5 = new QVBoxLayout(Frame5);
    for (QWidget* w : std::initializer_list<QWidget*>{chkValityDate, chkShowEmpID, chkauto, Combo2}) v5->addWidget(w);

    Frame6 = named<QGroupBox>(this, "Frame6");
    auto* h6 = new QHBoxLayout(Frame6);
    // The position in this list is the value kept in state_.floors, so choosing 63F stores 2.
    // Reordering the labels changes what a stored value shows.
    const char* floors[4] = {"8F", "24F", "63F", "96F"};
    for (int i = 0; i < 4; ++i) {
        opFloor[i] = named<QRadioButton>(Frame6, QString("opFloor%1").arg(i).toLatin1().constData());
        opFloor[i]->setText(QString::fromLatin1(floors[i]));
        h6->addWidget(opFloor[i]);
    }
    group({opFloor[0], opFloor[1], opFloor[2], opFloor[3]});

    const kit::OkCancelRow buttons = kit::okCancelRow(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Frame1);
    top->addWidget(Frame2);
    lay->addLayout(top);
    lay->addWidget(Frame4);
    lay->addWidget(Frame7);
    lay->addWidget(Frame5);
    lay->addWidget(Frame6);
    lay->addLayout(buttons.layout);
    lay->setSizeConstraint(QLayout::SetFixedSize);

    // Each change goes through the rules, which may change other options;
    // the controls then show the state again.
    auto asker = [this](int w) { return ask(w); };
    // showState runs even when a rule has refused the change. Qt has already toggled the clicked
    // button by then, and only copying state_ back puts it right.
    auto onClick = [this](QAbstractButton* b, std::function<void(bool)> change) {
        connect(b, &QAbstractButton::clicked, this, [this, change](bool c) {
            change(c);
            showState();
        });
    };
    auto onPick = [this](QComboBox* box, std::function<void(int)> change) {
        connect(box, &QComboBox::activated, this, [this, change](int i) {
            change(i);
            showState();
        });
    };
    onClick(chkValityDate, [this](bool c) { tickExpiry(state_, c); });
    onClick(chkShowEmpID, [this](bool c) { tickStaffNumber(state_, c); });
    onClick(opNotClear, [this](bool) { chooseNoReset(state_); });
    onClick(opSettingClear, [this](bool) { chooseReset(state_); });
    onPick(Combo1, [this](int i) { state_.hours = i; });
    // The question comes when the operator ticks the box.
    onClick(chkauto, [this, asker](bool c) {
        // The tick is stored before the question, so confirmAnnounce works on the new state.
        // Unticking stops at c and asks nothing, and the callback runs only for a confirmed tick
        // and only if one was set.
        state_.announce = c;
        if (c && confirmAnnounce(state_, asker) && onAnnounce_) onAnnounce_();
    });
    onPick(Combo2, [this, asker](int i) { chooseSegments(state_, i, asker); });
    onClick(opOriginalMSG, [this](bool) { state_.customMessage = false; });
    onClick(opCustomMsg, [this](bool) { state_.customMessage = true; });
    onClick(opLockOn, [this](bool) { state_.keypadLocked = true; });
    onClick(opLockOff, [this](bool) { state_.keypadLocked = false; });
    onPick(CmbCardFormat, [this](int i) { state_.cardFormat = i; });
    for (int i = 0; i < 4; ++i) onClick(opFloor[i], [this, i](bool) { state_.floors = i; });
    connect(cmdOK, &QPushButton::clicked, this, &frmAdvanced::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAdvanced::cmdCancel_Click);

    // SetCaptions comes before showState because it fills Combo2, and an index set on an empty
    // list is lost. CmbCardFormat has no entries yet and stays blank until LoadValue fills it.
    SetCaptions();
    Module1::InitForm(this);
    showState();
}

void frmAdvanced::SetCaptions() {
    setWindowTitle(GetWord(1512));
    opOriginalMSG->setText(GetWord(1505));
    opCustomMsg->setText(GetWord(1506));
    opLockOff->setText(GetWord(1507));
    opLockOn->setText(GetWord(1508));
    chkValityDate->setText(GetWord(1509));
    chkShowEmpID->setText(GetWord(1510));
    chkauto->setText(GetWord(1511));
    opNotClear->setText(GetWord(1513));
    opSettingClear->setText(GetWord(1514));
    Label1->setText(GetWord(1515));
    Label2->setText(GetWord(1516));
    Frame7->setTitle(GetWord(1736));
    Combo2->addItems({GetWord(1548), GetWord(1521), GetWord(556), GetWord(567)});
    // A QComboBox selects its first entry when items go into an empty box; -1 takes that back.
    Combo2->setCurrentIndex(-1);
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
}

bool frmAdvanced::ask(int word) { return kva::MsgBox(GetWord(word), kva::vbYesNo, QString(), this) == kva::vbYes; }

void frmAdvanced::showState() {
    // Only the operator's clicks run the rules: setting a control from here
    // raises no clicked or activated signal. An exclusive group shows "nothing chosen" only while it is not exclusive.
    auto choose = [](QButtonGroup* g, QAbstractButton* on) {
        g->setExclusive(false);
        for (QAbstractButton* b : g->buttons()) b->setChecked(b == on);
        g->setExclusive(true);
    };
    choose(groups_[0], state_.customMessage ? opCustomMsg : opOriginalMSG);
    choose(groups_[1], state_.keypadLocked ? opLockOn : opLockOff);
    // A reset value other than 0 and 1 leaves both buttons clear. The floors work alike: 2 checks
    // opFloor[2], while -1 or 4 checks none, which also keeps the array index in range.
    choose(groups_[2], state_.reset == 0 ? opNotClear : state_.reset == 1 ? opSettingClear : nullptr);
    choose(groups_[3], state_.floors >= 0 && state_.floors <= 3 ? opFloor[state_.floors] : nullptr);
    Combo1->setCurrentIndex(state_.hours);
    chkValityDate->setChecked(state_.expiry);
    chkShowEmpID->setChecked(state_.staffNumber);
    chkauto->setChecked(state_.announce);
    Combo2->setCurrentIndex(state_.segments);
    CmbCardFormat->setCurrentIndex(state_.cardFormat);
}

void frmAdvanced::LoadValue(const QString& doorNo, const QString& text, bool /*fromCtr*/, int model) {
    model_ = model;
    // Storing the given text first means that Cancel, or the early return after a failed read,
    // leaves the caller with what it passed in.
    AdvancedText = text;
    // The entries depend on the model, so the list is rebuilt at each load. state_.cardFormat is a
    // position in it and has a meaning only together with that model.
    CmbCardFormat->clear();
    for (const CardFormat& f : cardFormats(model)) CmbCardFormat->addItem(GetWord(f.word));
    CmbCardFormat->setCurrentIndex(-1);

    QString shown = text;
    if (shown.isEmpty()) {
        bool found = false;
        QString err;
        const QSqlRecord row = doorRow(kva::db::connection(), doorNo, &found, &err);
        if (!err.isEmpty()) {
            // Without the stored text OK could only replace it with a guess.
            kva::logError("frmAdvanced.LoadValue", doorNo + ": " + err);
            kva::MsgBox(GetWord(299) + err, kva::vbOKOnly | kva::vbCritical, GetWord(1512), this);
            cmdOK->setEnabled(false);
            showState();
            return;
        }
        if (found) {
            // A row whose text is NULL or empty leaves state_ as it is and skips the decoding. A
            // door without a row falls through instead and has the empty text decoded.
            shown = row.value("Ruzividu").isNull() ? QString() : row.value("Ruzividu").toString();
            if (shown.isEmpty()) {
                showState();
                return;
            }
        }
    }
    // The decoding starts from the present state_ and gets the asker too, so a question can come
    // up while the text is still loading, before the controls change.
    state_ = decodeRuzividu(shown, model, state_, [this](int w) { return ask(w); });
    showState();
}

void frmAdvanced::cmdOK_Click() {
    // The text is composed before accept, so it is ready when exec returns to the caller.
    AdvancedText = encodeRuzividu(state_, model_);
    accept();
}

void frmAdvanced::cmdCancel_Click() { reject(); }

} // namespace gm::site
