#include "probes/lib/frmmain.h"

#include "platform/msgbox.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QValidator>
#include <functional>
#include <utility>

namespace probes {

namespace {
QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// An edit of the command box that would make its text longer than a command
// holds is undone whole by the box (a paste, a drop, a middle-click or a key
// goes in whole or not at all), and `refused` is told.
class CommandLength : public QValidator {
public:
    CommandLength(QObject* parent, std::function<void()> refused) : QValidator(parent), refused_(std::move(refused)) {}
    State validate(QString& input, int&) const override {
        if (input.size() <= kMaxCommandChars) return Acceptable;
        refused_();
        return Invalid;
    }

private:
    std::function<void()> refused_;
};
} // namespace

frmMain::frmMain(ProbeKind kind, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      terminal_(kind) {
    const bool serial = kind == ProbeKind::Serialprobe;
    setObjectName("frmMain");
    setWindowTitle(serial ? QStringLiteral("Serialprobe") : QStringLiteral("Netprobe"));
    terminal_.setDialogParent(this);

    // The log.
    LB = new QListWidget(this);
    LB->setObjectName("LB");
    QFont logFont;
    logFont.setFamilies({QStringLiteral("新細明體"), QStringLiteral("PMingLiU"),
                         QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    logFont.setPointSize(9);
    logFont.setBold(true);
    LB->setFont(logFont);
    LB->setStyleSheet(QStringLiteral("QListWidget { background: black; color: cyan; }"));
    LB->setSelectionMode(QAbstractItemView::SingleSelection);
    LB->setMinimumSize(600, 260);

    // The command line.
    txtChar = new QLineEdit(this);
    txtChar->setObjectName("txtChar");
    // The box's own limit (32767 characters unless set) would cut a longer
    // paste without a word. One past a command's length it only bounds what
    // a paste brings in: the check undoes any edit that goes past the length,
    // and the refusal is said once the edit is over.
    txtChar->setMaxLength(int(kMaxCommandChars) + 1);
    txtChar->setValidator(new CommandLength(txtChar, [this] {
        if (std::exchange(refusalPending_, true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                refusalPending_ = false;
                kva::MsgBox(commandTooLongText(), kva::vbOKOnly, QString(), this);
            },
            Qt::QueuedConnection);
    }));
    Command3 = button(this, "Command3", QStringLiteral("Output Command"));
    cmdClear = button(this, "cmdClear", QStringLiteral("Clear Screen"));
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(txtChar, 1);
    commandRow->addWidget(Command3);
    commandRow->addWidget(cmdClear);

    // The hex pad.
    auto* hexFrame = new QGroupBox(QStringLiteral("Hex Code"), this);
    auto* hexGrid = new QGridLayout(hexFrame);
    hexGrid->setSpacing(2);
    for (int i = 0; i < 16; ++i) {
        auto* b = button(hexFrame, QStringLiteral("cmdNumber_%1").arg(i), HexPad::digit(i));
        b->setProperty("Index", i);
        b->setFixedWidth(34);
        hexGrid->addWidget(b, 0, i);
        cmdNumber[size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { cmdNumber_Click(i); });
    }

    // The TCP target.
    auto* ipFrame = new QGroupBox(QStringLiteral("IP Address"), this);
    auto* ipGrid = new QGridLayout(ipFrame);
    txtIP = new QLineEdit(ipFrame);
    txtIP->setObjectName("txtIP");
    txtPortNo = new QLineEdit(ipFrame);
    txtPortNo->setObjectName("txtPortNo");
    txtPortNo->setMaximumWidth(80);
    CmdConnect = button(ipFrame, "CmdConnect", QStringLiteral("Connect"));
    Command2 = button(ipFrame, "Command2", QStringLiteral("Close"));
    ipGrid->addWidget(new QLabel(QStringLiteral("IP Address"), ipFrame), 0, 0);
    ipGrid->addWidget(txtIP, 0, 1);
    ipGrid->addWidget(CmdConnect, 0, 2);
    ipGrid->addWidget(new QLabel(QStringLiteral("Port No."), ipFrame), 1, 0);
    ipGrid->addWidget(txtPortNo, 1, 1, Qt::AlignLeft);
    ipGrid->addWidget(Command2, 1, 2);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(ipFrame, 1);

    if (serial) {
        auto* modeBox = new QWidget(this);
        auto* modeColumn = new QVBoxLayout(modeBox);
        Option1 = new QRadioButton(QStringLiteral("TCP/IP"), modeBox);
        Option1->setObjectName("Option1");
        Option2 = new QRadioButton(QStringLiteral("Comport"), modeBox);
        Option2->setObjectName("Option2");
        Option1->setChecked(true);
        modeColumn->addStretch();
        modeColumn->addWidget(Option1);
        modeColumn->addWidget(Option2);
        modeColumn->addStretch();
        bottomRow->addWidget(modeBox);

        auto* comFrame = new QGroupBox(QStringLiteral("Open Comport"), this);
        auto* comGrid = new QGridLayout(comFrame);
        CmbComPort = new QComboBox(comFrame);
        CmbComPort->setObjectName("CmbComPort");
        CmbComPort->setEditable(true);
        CmbComPort->setInsertPolicy(QComboBox::NoInsert);
        for (const PortEntry& p : terminal_.ports()) {
            CmbComPort->addItem(p.text);
            CmbComPort->setItemData(CmbComPort->count() - 1, p.device, Qt::ToolTipRole);
        }
        CmbComPort->setCurrentIndex(-1);
        CmbComPort->setMinimumWidth(90);
        Combo2 = new QComboBox(comFrame);
        Combo2->setObjectName("Combo2");
        Combo2->setEditable(true);
        Combo2->setInsertPolicy(QComboBox::NoInsert);
        Combo2->addItems({"2400", "4800", "9600", "19200", "56000", "115200"});
        Combo2->setCurrentIndex(-1);
        Combo2->setEditText(QStringLiteral("4800"));
        Combo2->setMinimumWidth(90);
        comGrid->addWidget(new QLabel(QStringLiteral("Com"), comFrame), 0, 0);
        comGrid->addWidget(CmbComPort, 0, 1);
        comGrid->addWidget(new QLabel(QStringLiteral("Baud Rate"), comFrame), 1, 0);
        comGrid->addWidget(Combo2, 1, 1);
        bottomRow->addWidget(comFrame);

        connect(Option1, &QRadioButton::clicked, this, [this] { terminal_.chooseTcp(); });
        connect(Option2, &QRadioButton::clicked, this, [this] { terminal_.chooseComport(portListIndex_); });
        connect(CmbComPort, &QComboBox::activated, this, &frmMain::CmbComPort_Click);
        connect(CmbComPort->lineEdit(), &QLineEdit::textEdited, this, [this] { CmbComPort_Change(); });
        connect(Combo2, &QComboBox::activated, this, [this](int i) { Combo2_Change(Combo2->itemText(i)); });
        connect(Combo2->lineEdit(), &QLineEdit::textEdited, this, &frmMain::Combo2_Change);
    }

    auto* top = new QVBoxLayout(this);
    top->addWidget(LB, 1);
    top->addLayout(commandRow);
    top->addWidget(hexFrame);
    top->addLayout(bottomRow);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(cmdClear, &QPushButton::clicked, this, [this] { terminal_.clearLog(); });
    connect(CmdConnect, &QPushButton::clicked, this,
            [this] { terminal_.connectSocket(txtIP->text(), txtPortNo->text()); });
    connect(Command2, &QPushButton::clicked, this, [this] { terminal_.closeSocket(); });

    connect(&terminal_, &ProbeTerminal::lineAdded, this, [this](const QString& line) {
        auto* item = new QListWidgetItem(line);
        LB->addItem(item);
        // The list lays out every line again whenever one comes or goes, and
        // asks each for its size: measured once here, a long line is not
        // measured again for every reply after it.
        item->setSizeHint(LB->sizeHintForIndex(LB->model()->index(LB->count() - 1, 0)));
        while (LB->count() > kLogLines) delete LB->takeItem(0);
        LB->scrollToBottom();
    });
    connect(&terminal_, &ProbeTerminal::logCleared, LB, &QListWidget::clear);
}

void frmMain::cmdNumber_Click(int index) { txtChar->setText(terminal_.hexKey(index, txtChar->text())); }

void frmMain::Command3_Click() { terminal_.outputCommand(txtChar->text()); }

void frmMain::CmbComPort_Change() {
    portListIndex_ = -1;
    terminal_.choosePort(-1);
}

void frmMain::CmbComPort_Click(int index) {
    portListIndex_ = index;
    terminal_.choosePort(index);
}

void frmMain::Combo2_Change(const QString& text) {
    if (!terminal_.chooseBaud(text)) Combo2->setFocus();
}

} // namespace probes
