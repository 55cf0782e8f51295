/*
 * Lets the user pick controllers for a command word in a coloured grid, then opens the command
 * window for that word. The state of each cell lives in cells_; the grid is only a painting of it,
 * rebuilt after each change. The first show reads the controllers, fills cells_ and refills the
 * shared PickedControllers() collection, and OK marks the picks there. openControllerPicker runs
 * the whole sequence and has to set Tag before the window shows, because the fill depends on it.
 */
#include "gatemind/windows/frmselectadr.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gm {

using Module1::GetWord;

namespace {

constexpr int kWordNoCommandWindow = 1910;

const OwnWord kWords[] = {
    {kWordNoCommandWindow, "無法開啟指令視窗，未執行任何指令。", "无法打开指令窗口，未执行任何指令。",
     "The command window could not be opened; no command was run."},
};

// The reader type of a controller whose row has none: the console's own.
int defaultReaderType() {
    // The command window's settings win when its context carries some; a null pointer there falls
    // back to the console's.
    const CommandContext c = commandWindowContext();
    return c.settings ? c.settings->ReaderType : consoleSettings().ReaderType;
}

// A disabled line edit serves as a plain colour box. Its colour comes from colourOf, the same
// source paintCells uses, so legend and grid cannot drift apart.
QLineEdit* swatch(QWidget* parent, const char* name, const QColor& colour) {
    auto* t = kit::named<QLineEdit>(parent, name);
    t->setEnabled(false);
    t->setFixedSize(24, 18);
    t->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(colour.name()));
    return t;
}

} // namespace

frmSelectAdr::frmSelectAdr(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmSelectAdr");
    setModal(true);
    MSHFlexGrid1 = kit::named<QTableWidget>(this, "MSHFlexGrid1");
    MSHFlexGrid1->horizontalHeader()->hide();
    MSHFlexGrid1->verticalHeader()->hide();
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The pick is the cell's colour on screen: no selection paints over it.
    MSHFlexGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    MSHFlexGrid1->setFocusPolicy(Qt::NoFocus);
    // Only a starting size: paintCells sets the real row and column counts once the controllers
    // are read.
    MSHFlexGrid1->setRowCount(picker::Cells::kDesignRows);
    MSHFlexGrid1->setColumnCount(picker::Cells::kDesignCols);
    CmdSelectAll = kit::named<QPushButton>(this, "CmdSelectAll");
    cmdOK = kit::named<QPushButton>(this, "cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = kit::named<QPushButton>(this, "cmdCancel");
    Text1 = swatch(this, "Text1", colourOf(picker::Cell::Chosen));
    lblalready = kit::named<QLabel>(this, "lblalready");
    Text2 = swatch(this, "Text2", colourOf(picker::Cell::NotChosen));
    lblnotyet = kit::named<QLabel>(this, "lblnotyet");

    auto* row = new QHBoxLayout;
    row->addWidget(Text1);
    row->addWidget(lblalready);
    row->addSpacing(12);
    row->addWidget(Text2);
    row->addWidget(lblnotyet);
    row->addStretch();
    row->addWidget(CmdSelectAll);
    row->addWidget(cmdOK);
    row->addWidget(cmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 4, 4);
    lay->addWidget(MSHFlexGrid1, 1);
    lay->addLayout(row);

    connect(MSHFlexGrid1, &QTableWidget::cellClicked, this, &frmSelectAdr::MSHFlexGrid1_Click);
    connect(CmdSelectAll, &QPushButton::clicked, this, &frmSelectAdr::CmdSelectAll_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmSelectAdr::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelectAdr::cmdCancel_Click);

    // At 96 dpi a pixel is 15 twips: 7110 / 15 = 474 and 5160 / 15 = 344.
    resize(474, 344);  // 7110 x 5160 twips
    SetCaptions();
    Module1::InitForm(this);
}

QColor frmSelectAdr::colourOf(picker::Cell state) {
    switch (state) {
    case picker::Cell::Chosen: return QColor(0x00, 0xC0, 0x00);
    case picker::Cell::NotChosen: return QColor(0xFF, 0x00, 0x00);
    case picker::Cell::Unavailable: return QColor(0xC0, 0xC0, 0xC0);
    // An empty cell has no colour and ends in the invalid QColor below; paintCells tests for Empty
    // first and leaves such cells unpainted.
    case picker::Cell::Empty: break;
    }
    return QColor();
}

void frmSelectAdr::SetCaptions() {
    setWindowTitle(GetWord(186));
    lblalready->setText(GetWord(300));
    lblnotyet->setText(GetWord(301));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    CmdSelectAll->setText(GetWord(1231));
}

void frmSelectAdr::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The fill runs on the first show only; a later show event would otherwise clear the
    // collection and throw away the picks made so far.
    if (activated_) return;
    activated_ = true;
    FillGrid();
}

bool frmSelectAdr::FillGrid() {
    // Emptied before the read, so entries of an earlier pick do not survive, even when the read
    // fails.
    PickedControllers().Clear();
    QList<picker::Row> rows;
    QString err;
    const bool read = picker::readRows(kva::db::connection(), defaultReaderType(), &rows, &err);
    // Runs after a failed read too: cells and collection then reflect whatever rows came back, and
    // the message appears over an up-to-date grid.
    cells_.fill(rows, Tag);
    cells_.fillCollection(PickedControllers());
    paintCells();
    if (!read) {
        kva::logError("frmSelectAdr.FillGrid", err);
        kva::MsgBox(GetWord(299) + err, kva::vbOKOnly | kva::vbCritical, QString(), this);
    }
    return read;
}

void frmSelectAdr::paintCells() {
    MSHFlexGrid1->clear();
    MSHFlexGrid1->setRowCount(cells_.rowCount());
    MSHFlexGrid1->setColumnCount(cells_.colCount());
    for (int r = 0; r < cells_.rowCount(); ++r) {
        for (int c = 0; c < cells_.colCount(); ++c) {
            auto* item = new QTableWidgetItem(cells_.text(r, c));
            // Enabled and nothing else: the cell can be neither selected nor edited, yet its text
            // is not greyed.
            item->setFlags(Qt::ItemIsEnabled);
            const picker::Cell state = cells_.state(r, c);
            if (state != picker::Cell::Empty) {
                item->setBackground(colourOf(state));
                item->setForeground(Qt::black);
            }
            MSHFlexGrid1->setItem(r, c, item);
        }
    }
    setColumnWidths();
}

void frmSelectAdr::setColumnWidths() {
    // Five columns share the grid's width, less 200 twips.
    const int width = qMax(20, (MSHFlexGrid1->width() - qRound(200 * logicalDpiX() / 1440.0)) / 5);
    for (int c = 0; c < MSHFlexGrid1->columnCount(); ++c) MSHFlexGrid1->setColumnWidth(c, width);
}

void frmSelectAdr::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    setColumnWidths();
}

void frmSelectAdr::MSHFlexGrid1_Click(int row, int col) {
    // cells_ decides what a click does; repainting the whole grid afterwards spares this window
    // from knowing which cells changed.
    cells_.click(row, col);
    paintCells();
}

void frmSelectAdr::CmdSelectAll_Click() {
    cells_.selectAll();
    paintCells();
}

void frmSelectAdr::cmdOK_Click() {
    // The marks must be in place before accept() ends exec(), since openControllerPicker goes
    // straight on to the command window.
    cells_.markUse(PickedControllers());
    accept();
}

void frmSelectAdr::cmdCancel_Click() { reject(); }

// The result says whether the user confirmed the pick, not whether the command window opened: that
// failure is logged and shown, and true is still returned.
bool openControllerPicker(const QString& word, QWidget* parent) {
    bool chosen = false;
    {
        // The inner block destroys the picker before the command window opens; only the flag
        // outlives it.
        frmSelectAdr picker(parent);
        picker.Tag = word;
        chosen = picker.exec() == QDialog::Accepted;
    }
    if (!chosen) return false;
    // The picker is gone; the command window takes the word over.
    if (!openCommandWindow(word, QString(), parent)) {
        const QString text = wordOrOwn(kWordNoCommandWindow, kWords);
        kva::logError("openControllerPicker", text + " " + word);
        kva::MsgBox(text, kva::vbOKOnly | kva::vbExclamation, GetWord(186), parent);
    }
    return true;
}

} // namespace gm
