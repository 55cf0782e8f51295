/*
 * Lets the operator release one elevator floor through the link and shows how it went.
 * CmdFloor_Click turns the combo's text into a door number, sets sending_ and submits a job. The
 * job runs ReleaseFloor with a ReleaseObserver that collects the log rows, then posts them to the
 * application's thread, where releaseEnded shows the last one and clears sending_. applyEnabling
 * works out the state of the buttons from the combo's text and sending_, so it has to run after
 * either of them changes.
 */
#include "gatemind/site/frmelevatorcrrl.h"

#include "gatemind/commands/elevatorupload.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/site/floorgroups.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/errorlog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace gm::site {

using Module1::GetWord;
using kit::named;

namespace {

constexpr int kShownFloors = 64;

// Keeps the rows of one release for the panel's label; they also go, with
// everything else, to the link's own observer, which puts them into the
// command window's log.
class ReleaseObserver : public LinkObserver {
public:
    explicit ReleaseObserver(LinkObserver& link) : link_(link) {}
    void status(int panel, const QString& text, const QString& note) override { link_.status(panel, text, note); }
    void logRow(const LogRow& row) override {
        rows.append(row);
        link_.logRow(row);
    }
    void linkState(const DoorLinkState& state) override { link_.linkState(state); }
    void tcpLog(const QString& line) override { link_.tcpLog(line); }
    void message(const QString& text, int style, const QString& title) override { link_.message(text, style, title); }
    void settingChanged(const QString& key, const QString& value) override { link_.settingChanged(key, value); }
    QList<LogRow> rows;

private:
    // Held by reference, so a ReleaseObserver must not outlive the observer it wraps; in
    // CmdFloor_Click it lives on the stack of the job.
    LinkObserver& link_;
};

} // namespace

frmElevatorCrrl::frmElevatorCrrl(Link* link, ConsoleSettings* settings, QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings) {
    setObjectName("frmElevatorCrrl");
    setModal(true);
    setWindowTitle(GetWord(1627));
    Combo1 = named<QComboBox>(this, "Combo1");
    Combo1->setEditable(true);
    // Typed text stays in the edit field. Added to the list on Enter, it would become an item
    // without a door number.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Label1 = named<QLabel>(this, "Label1");
    Frame1 = named<QGroupBox>(this, "Frame1");
    lblResult = named<QLabel>(this, "lblResult");
    auto* grid = new QGridLayout(Frame1);
    grid->setSpacing(2);
    const QStringList names = floorCaptions(kva::db::connection());
    for (int floor = 1; floor <= ViewJobs::kFloorCount; ++floor) {
        // A floor beyond the end of the captions gets an empty one, because value() does not fail
        // on a missing index.
        auto* b = new QPushButton(names.value(floor - 1), Frame1);
        b->setObjectName(QStringLiteral("CmdFloor%1").arg(floor));
        // Push buttons in a dialog are auto-default, so Enter in the combo could otherwise press a
        // floor.
        b->setAutoDefault(false);
        b->setMinimumWidth(48);
        // Floor 10 goes to row 9 / 8 = 1, column 9 % 8 = 1, and floor 64 to row 7, column 7. The
        // hidden floors are appended to CmdFloor as well, so floor n is at index n - 1 throughout.
        if (floor <= kShownFloors) grid->addWidget(b, (floor - 1) / 8, (floor - 1) % 8);
        else b->hide();
        connect(b, &QPushButton::clicked, this, [this, floor] { CmdFloor_Click(floor); });
        CmdFloor << b;
    }
    QString err;
    for (const ReleaseDoor& d : releaseDoors(kva::db::connection(), &err)) Combo1->addItem(d.description, d.doorNo);
    if (!err.isEmpty()) kva::logError("frmElevatorCrrl.Form_Load", err);
    // An empty combo selects the first item added to it. Clearing the index and the text makes the
    // operator choose a controller before a floor can be pressed.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    Label1->setText(GetWord(186));
    connect(Combo1, &QComboBox::editTextChanged, this, [this] { applyEnabling(); });
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { applyEnabling(); });

    auto* head = new QHBoxLayout;
    head->addWidget(Label1);
    head->addWidget(Combo1, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addWidget(Frame1, 1);
    top->addWidget(lblResult);
    Module1::InitForm(this);
    // The combo was cleared before its signals were connected, so the starting state has to be set
    // by this call.
    applyEnabling();
}

void frmElevatorCrrl::showModal(Link* link, ConsoleSettings* settings, QWidget* parent) {
    frmElevatorCrrl w(link, settings, parent);
    w.exec();
}

void frmElevatorCrrl::applyEnabling() {
    const bool on = !Combo1->currentText().isEmpty() && !sending_;
    Frame1->setEnabled(on);
    for (QPushButton* b : CmdFloor) b->setEnabled(on);
}

void frmElevatorCrrl::CmdFloor_Click(int floor) {
    if (sending_ || !link_) return;
    // The door of the item whose text the combo shows (the first of several alike).
    const int index = Combo1->findText(Combo1->currentText(), Qt::MatchExactly);
    const QString doorNo = index >= 0 ? Combo1->itemData(index).toString() : QString();
    if (doorNo.isEmpty()) {
        lblResult->setText(floorWord(kWordNoController));
        return;
    }
    // The line settings go to the serial port only when the link is serial.
    if (settings_ && link_->commMode() != 3) link_->setSerialSettings(settings_->MSC);
    sending_ = true;
    applyEnabling();
    lblResult->clear();
    // The panel can be closed and destroyed while the job waits or runs. The job therefore touches
    // no member of it and passes self on, to be tested in the posted call.
    QPointer<frmElevatorCrrl> self(this);
    link_->submit(QStringLiteral("floor-release"), [self, doorNo, floor](JobContext& ctx) {
        ReleaseObserver observer(ctx.observer);
        // The job's own context with only the observer exchanged, so a stop and the other settings
        // still reach ReleaseFloor.
        JobContext job{ctx.link, observer, ctx.stop, ctx.readerType, ctx.cardLen, ctx.doorNo, ctx.turn};
        ViewJobs::ReleaseFloor(job, doorNo, floor);
        const QList<LogRow> rows = observer.rows;
        // The receiver is qApp because the panel may be gone by now. The queued call runs in the
        // application's thread, where widgets may be used, and takes a copy of the rows, since
        // observer ends with the job.
        QMetaObject::invokeMethod(
            qApp, [self, rows] { if (self) self->releaseEnded(rows); }, Qt::QueuedConnection);
    });
}

void frmElevatorCrrl::releaseEnded(const QList<LogRow>& rows) {
    sending_ = false;
    // Without a row the label stays blank, as CmdFloor_Click cleared it. With several rows the
    // last one counts as the outcome.
    if (!rows.isEmpty()) {
        const LogRow& r = rows.last();
        lblResult->setText(r.event + "  " + r.result);
        lblResult->setStyleSheet(r.failed ? QStringLiteral("color: rgb(128,0,0)") : QStringLiteral("color: rgb(0,0,128)"));
    }
    applyEnabling();
}

} // namespace gm::site
