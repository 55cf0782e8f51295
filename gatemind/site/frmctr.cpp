/*
 * Runs the window that lists the site's controllers and readers as a tree and starts commands on
 * them from menus, pop-ups and a toolbar. A click on a controller stores its number in treeTag_
 * and sets the menus for its model; a click on a reader stores that reader apart, and
 * g_readerNodeLast tells which pop-up to open. Many menu items hand a word and a number to the
 * command window, while the toolbar uses the controller picker or the clock dialog. After such a
 * window closes, fillTree rebuilds the tree from the database and finds the pick again.
 */
#include "gatemind/site/frmctr.h"

#include "gatemind/core/cardrights.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/treejobs.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linksession.h"
#include "gatemind/site/doorrecord.h"
#include "gatemind/site/frmctrproperty.h"
#include "gatemind/site/frmreader.h"
#include "gatemind/site/frmtime.h"
#include "gatemind/site/siterules.h"
#include "gatemind/site/sitewords.h"
#include "gatemind/windows/commandregistry.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/controllerpicker.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/rightsapply.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPainter>
#include <QSqlQuery>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>
#include <tuple>

namespace gm::site {

namespace {

// The tree as its reader commands see it.
ReaderTree readerTreeOf(frmCtr& tree) {
    // The selected door is read at the moment of this call, so the menu handlers build a new one
    // for each command instead of keeping it. The refill callback holds the window by reference
    // and must not be called once the window is gone.
    return ReaderTree{&tree, tree.selectedDoor(), [&tree] { tree.fillTree(); }};
}

} // namespace

namespace {

using Module1::GetWord;

bool g_readerNodeLast = false;  // blnReaderNode: outlives the window

// The tree's pictures, drawn once: a controller as a small unit in the
// colour of its family, a reader as a round head.
QIcon picture(const QString& key) {
    // Each picture is drawn on first use and kept for the life of the program. A key without a
    // colour of its own still gets the plain ctr colour and the controller shape, so a new model
    // needs no entry to be shown.
    static QHash<QString, QIcon> cache;
    if (cache.contains(key)) return cache.value(key);
    static const QHash<QString, QColor> colours = {
        {"ctr", QColor(70, 110, 160)},     {"ctrR510", QColor(120, 90, 160)}, {"ctrR520", QColor(40, 140, 110)},
        {"ctrR610", QColor(170, 110, 40)}, {"ctrR710", QColor(30, 120, 170)}, {"ctrR910", QColor(150, 60, 60)},
        {"ctrR440", QColor(90, 130, 60)},  {"Reader", QColor(90, 90, 90)},
    };
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(colours.value(key, QColor(70, 110, 160)));
    if (key == QLatin1String("Reader")) {
        p.drawEllipse(QRectF(3.5, 2.5, 9, 11));
    } else {
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.setBrush(QColor(230, 240, 200));
        p.drawRect(QRectF(4.5, 5.5, 7, 3));
    }
    // The painter has to let go of the pixmap before the icon takes it over.
    p.end();
    const QIcon icon(pm);
    cache.insert(key, icon);
    return icon;
}

// The commands that hand a word to the command window for the selected
// controller, with the question asked first (0: none; -1: the item's own
// caption and "?").
struct JobItem {
    const char* item;
    const char* word;
    int question;
};
// The first column must match the object name given in buildMenus; the second is passed on
// unchanged. With -1 the question is built from word 1727, the caption of mnuDelRecord, so another
// row with -1 would ask with that same word.
const JobItem kJobItems[] = {
    {"mnuSetupCtr", "Setup", 0},        {"mnuSearchCtr", "Search", 0},
    {"mnuTime", "Time", 0},             {"mnuSetHoliday", "SetHoliday", 0},
    {"mnuAutoClass", "AutoClass", 0},   {"mnuTZsetting", "tz", 0},
    {"mnuUploadCardTZsetting", "cardtz", 0}, {"mnuFreeAccessTZ", "FreeAccesstz", 0},
    {"mnuOpenDoor", "opendoor", 0},     {"mnuDelRecord", "DelRecord", -1},
    {"mnuDelPAM", "DelPAM", 543},       {"mnuEarseZM", "ZM", 1680},
    {"mnuEarseVM", "VM", 1681},         {"mnuEarseHM", "HM", 1679},
};

// The toolbar: key, tooltip word and the word it hands over for the
// controllers the operator picks (nullptr: none), whether it does nothing
// while the site has no controller, and whether the clock dialog comes first.
struct ToolKey {
    const char* key;
    int word;
    QStyle::StandardPixmap icon;
    const char* handsOver;
    bool needsDoors;
    bool clockDialog;
};
// The key with tb_ before it becomes the action's object name, so keys have to be unique. Only
// time goes through the clock dialog; refresh, time and gettime skip the count of controllers.
const ToolKey kToolKeys[] = {
    {"refresh", 284, QStyle::SP_BrowserReload, nullptr, false, false},
    {"setup", 285, QStyle::SP_FileDialogDetailedView, "SetupAll", true, false},
    {"search", 286, QStyle::SP_FileDialogContentsView, "SearchAll", true, false},
    {"tz", 307, QStyle::SP_FileDialogInfoView, "tzAll", true, false},
    {"time", 331, QStyle::SP_BrowserStop, "TimeAll", false, true},
    {"gettime", 1704, QStyle::SP_MessageBoxQuestion, "GetTime", false, false},
    {"holy", 419, QStyle::SP_DialogYesButton, "SetHolidayAll", true, false},
    {"opendoor", 306, QStyle::SP_DialogOpenButton, "OpenDoorAll", true, false},
};

const ToolKey* toolKey(const QString& key) {
    for (const ToolKey& k : kToolKeys)
        if (key == QLatin1String(k.key)) return &k;
    return nullptr;
}

} // namespace

frmCtr::frmCtr(const SiteContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
    setObjectName("frmCtr");
    setModal(true);
    // QMenu::exec returns only when the pop-up has closed, and popupMenu depends on that. Another
    // function put here has to block in the same way.
    menuExec_ = [](QMenu* m, const QPoint& at) { return m->exec(at); };

    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName("MenuBar1");
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName("Toolbar1");
    Toolbar1->setIconSize(QSize(20, 20));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->header()->hide();
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->setMenuBar(MenuBar1);
    lay->addWidget(Toolbar1);
    lay->addWidget(TreeView1);
    // The menus and buttons must exist before Form_Load runs at the end, because it looks them up
    // by name and uses them without a null test.
    buildMenus();
    buildToolbar();

    // A press with any button is a click on that node (so a right-click
    // selects before its pop-up opens); keyboard moves select as well.
    connect(TreeView1, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* n) { TreeView1_NodeClick(n); });
    // A press on a new node can raise this signal as well as itemPressed; TreeView1_NodeClick then
    // runs twice for the same node and ends in the same state. The node is null when the current
    // item becomes none.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) {
        if (n) TreeView1_NodeClick(n);
    });
    // For a scroll area this signal gives a point in the viewport, so the viewport does the
    // mapping; the tree itself would be off by its frame.
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popupMenu(TreeView1->viewport()->mapToGlobal(at)); });
    // The signal names an item and no point, so the pop-up opens at the mouse. The presses before
    // it have already selected the node.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { popupMenu(QCursor::pos()); });

    resize(400, 460);  // 6000 twips wide
    Form_Load();
}

void frmCtr::showModal(const SiteContext& ctx, QWidget* parent) {
    frmCtr tree(ctx, parent);
    tree.exec();
}

bool frmCtr::readerNodeLast() { return g_readerNodeLast; }

// Finds an action at any depth below the window and gives nullptr for an unknown name. The menus
// carry the suffix _popup and their menuAction the plain name, so mnuSetCtr is the action that can
// be captioned or hidden.
QAction* frmCtr::item(const QString& name) const { return findChild<QAction*>(name); }

QAction* frmCtr::toolButton(const QString& key) const { return findChild<QAction*>("tb_" + key); }

// Compares the whole text, so 7 does not find 007; mnuDelete_Click pads its number for that
// reason. Only controllers are searched, as readers are children of these nodes.
QTreeWidgetItem* frmCtr::doorNode(const QString& doorNo) const {
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* n = TreeView1->topLevelItem(i);
        if (n->data(0, DoorRole).toString() == doorNo) return n;
    }
    return nullptr;
}

// --- building -------------------------------------------------------------------

void frmCtr::buildMenus() {
    auto add = [this](QMenu* menu, const char* name, std::function<void()> run) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    mnuSetCtr = MenuBar1->addMenu(QString());
    mnuSetCtr->setObjectName("mnuSetCtr_popup");
    mnuSetCtr->menuAction()->setObjectName("mnuSetCtr");
    // The row is copied into the handler, and the question is looked up when the item is
    // triggered, not when the menu is built. For mnuDelPAM that is word 543; mnuSetupCtr has 0 and
    // passes an empty question, which controllerJob takes as none.
    auto job = [this](const JobItem& j) -> std::function<void()> {
        return [this, j] {
            const QString question = j.question == -1  ? GetWord(1727) + "?"
                                     : j.question > 0 ? GetWord(j.question)
                                                      : QString();
            controllerJob(QString::fromLatin1(j.word), question);
        };
    };
    auto jobOf = [&](const char* name) {
        for (const JobItem& j : kJobItems)
            if (QLatin1String(j.item) == QLatin1String(name)) return job(j);
        // An empty function connects without complaint but throws std::bad_function_call when the
        // item is triggered. Each name given to jobOf therefore needs its row in kJobItems.
        return std::function<void()>();
    };

    add(mnuSetCtr, "mnuAdd", [this] { mnuAdd_Click(); });
    add(mnuSetCtr, "mnuDelete", [this] { mnuDelete_Click(); });
    mnuSetCtr->addSeparator();
    add(mnuSetCtr, "mnuResetRealtime", [this] { resetJob("ReSetRealTime", true); });
    add(mnuSetCtr, "mnuResetBatch", [this] { resetJob("ReSetBatch", false); });
    mnuClear = mnuSetCtr->addMenu(QString());
    mnuClear->setObjectName("mnuClear_popup");
    mnuClear->menuAction()->setObjectName("mnuClear");
    for (const char* n : {"mnuDelRecord", "mnuDelPAM", "mnuEarseZM", "mnuEarseVM", "mnuEarseHM"})
        add(mnuClear, n, jobOf(n));
    add(mnuSetCtr, "mnuReceive", [this] { mnuReceive_Click(); });
    for (const char* n : {"mnuSetupCtr", "mnuSearchCtr", "mnuTime", "mnuSetHoliday", "mnuAutoClass", "mnuTZsetting",
                          "mnuUploadCardTZsetting", "mnuFreeAccessTZ"})
        add(mnuSetCtr, n, jobOf(n));
    add(mnuSetCtr, "mnuSetBlockCardNo", [this] { mnuSetBlockCardNo_Click(); });
    add(mnuSetCtr, "mnuOpenDoor", jobOf("mnuOpenDoor"));
    mnuSetCtr->addSeparator();
    add(mnuSetCtr, "mnuProperty", [this] { mnuProperty_Click(); });
    add(mnuSetCtr, "munAddRds", [this] { addReaderCommand(readerTreeOf(*this), ctx_); });

    // The reader pop-up, never on the menu bar.
    mnuReader = new QMenu(this);
    mnuReader->setObjectName("mnuReader_popup");
    mnuReader->menuAction()->setObjectName("mnuReader");
    mnuReader->menuAction()->setVisible(false);
    add(mnuReader, "mnuDelRds", [this] { deleteReaderCommand(readerTreeOf(*this), ctx_); });
    mnuReader->addSeparator();
    add(mnuReader, "mnuUploadReaderParameter", [this] { readerJob("UploadReaderParameter"); });
    add(mnuReader, "mnuFreeAccessTZbyReader", [this] { readerJob("FreeAccessTZbyReader"); });
    add(mnuReader, "mnuOpenReader", [this] { readerJob("OpenReader"); });
    mnuReader->addSeparator();
    add(mnuReader, "mnuRdsPty", [this] { readerPropertiesCommand(readerTreeOf(*this), ctx_); });

    // The state at opening.
    for (const QString& n : controllerCommands()) item(n)->setEnabled(false);
    // Hidden here does not mean hidden for good: Form_Load decides on mnuAutoClass by CpuType, and
    // a click on a controller shows one of the two resets.
    for (const char* n : {"mnuResetRealtime", "mnuResetBatch", "mnuAutoClass", "mnuSetBlockCardNo"})
        item(n)->setVisible(false);
}

void frmCtr::buildToolbar() {
    for (const ToolKey& k : kToolKeys) {
        const QString key = QString::fromLatin1(k.key);
        QAction* a = Toolbar1->addAction(style()->standardIcon(k.icon), QString());
        // toolButton looks the action up under this name, prefix included.
        a->setObjectName("tb_" + key);
        connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
}

void frmCtr::SetCaptions() {
    setWindowTitle(GetWord(114));
    const struct {
        const char* name;
        int word;
    } captions[] = {
        {"mnuSetCtr", 1317},         {"mnuAdd", 122},           {"mnuDelete", 123},       {"mnuResetRealtime", 538},
        {"mnuResetBatch", 537},      {"mnuClear", 211},         {"mnuDelRecord", 1727},   {"mnuDelPAM", 542},
        {"mnuEarseZM", 1683},        {"mnuEarseVM", 1684},      {"mnuEarseHM", 1682},     {"mnuReceive", 450},
        {"mnuSetupCtr", 285},        {"mnuSearchCtr", 286},     {"mnuTime", 331},         {"mnuSetHoliday", 419},
        {"mnuAutoClass", 562},       {"mnuTZsetting", 307},     {"mnuUploadCardTZsetting", 1364},
        {"mnuFreeAccessTZ", 1523},   {"mnuOpenDoor", 306},      {"mnuProperty", 125},     {"munAddRds", 1631},
        {"mnuDelRds", 123},          {"mnuUploadReaderParameter", 1633},                  {"mnuFreeAccessTZbyReader", 1523},
        {"mnuOpenReader", 1634},     {"mnuRdsPty", 125},
    };
    // The names must be spelled as in buildMenus, odd ones such as munAddRds and mnuEarseZM
    // included: item gives nullptr for a name it does not know, and setText is called on the
    // result directly.
    for (const auto& c : captions) item(QString::fromLatin1(c.name))->setText(GetWord(c.word));
    // Not a word of the table: the same text in every language.
    item("mnuSetBlockCardNo")->setText(QString::fromUtf8("設定連續卡號"));
    for (const ToolKey& k : kToolKeys) toolButton(QString::fromLatin1(k.key))->setToolTip(GetWord(k.word));
}

void frmCtr::Form_Load() {
    Module1::InitForm(this);
    toolButton("refresh")->setEnabled(false);
    SetCaptions();
    if (ctx_.link) ctx_.link->stop().StopFlag.store(false);
    ctx_.showStatus(GetWord(372));
    fillTree();
    ctx_.showStatus(QString());
    toolButton("refresh")->setEnabled(true);
    // A CpuType of -1 shows the holiday and time zone items and hides mnuAutoClass; other values
    // do the reverse. This runs after buildMenus, so it replaces the hidden state mnuAutoClass was
    // given there.
    const bool timeZoneEdition = ctx_.values().CpuType == -1;
    item("mnuSetHoliday")->setVisible(timeZoneEdition);
    item("mnuTZsetting")->setVisible(timeZoneEdition);
    item("mnuAutoClass")->setVisible(!timeZoneEdition);
    Module1::SetReaderMenus(ctx_.values().ReaderType, this, nullptr);
}

// --- the tree ---------------------------------------------------------------------

void frmCtr::LoadCtr(const QString& doorNo, const QString& description, int model) {
    const QString key = pictureKey(model);
    auto* node = new QTreeWidgetItem(TreeView1, {description});
    node->setIcon(0, picture(key));
    node->setData(0, KindRole, QStringLiteral("controller"));
    node->setData(0, DoorRole, doorNo);
    node->setData(0, PictureRole, key);
    node->setData(0, ModelRole, model);
    // Only the multi-reader model has its readers listed. For other models the node stays a leaf,
    // even if the Reader table holds rows for that door.
    if (model != kMultiReaderModel) return;
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT RdsNo, Description FROM Reader WHERE DoorNo = ?", {doorNo}, &err)) {
        // A failed read leaves this controller in the tree without readers, and fillTree goes on
        // with the next one.
        Module1::ReportError("0", err, "frmCtr.LoadReaders");
        return;
    }
    while (q.next()) {
        auto* reader = new QTreeWidgetItem(node, {q.value(1).toString()});
        reader->setIcon(0, picture("Reader"));
        reader->setData(0, KindRole, QStringLiteral("reader"));
        reader->setData(0, DoorRole, doorNo);
        reader->setData(0, ReaderRole, q.value(0).toString());
        reader->setData(0, PictureRole, QStringLiteral("Reader"));
    }
}

void frmCtr::fillTree() {
    // Rebuilding clicks nothing: the pick and the menus stay as they were.
    const QSignalBlocker block(TreeView1);
    // Taken before clear removes the current item. It tells the refill of a tree in use from the
    // first fill of a new window, where g_readerNodeLast may still be true from an earlier window
    // although nothing has been picked in this one.
    const bool hadPick = TreeView1->currentItem() != nullptr;
    TreeView1->clear();
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT DoorNo, Description, ReaderType FROM Door ORDER BY DoorNo", {}, &err)) {
        Module1::ReportError("0", err, "frmCtr.Form_Activate");
        return;
    }
    // The rows are read to the end and the query is finished before nodes are built, because
    // LoadCtr runs a query of its own on the same connection for a multi-reader controller.
    QList<std::tuple<QString, QString, int>> rows;
    while (q.next()) rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()});
    q.finish();
    for (const auto& [doorNo, description, model] : rows) LoadCtr(doorNo, description, model);
    TreeView1->expandAll();
    // The highlight stays on the node the commands act on: the controller
    // picked, or the reader when a reader was picked last. A node gone
    // meanwhile is picked no more; a controller gone turns its commands off.
    QTreeWidgetItem* picked = treeTag_.isEmpty() ? nullptr : doorNode(treeTag_);
    if (!picked && !treeTag_.isEmpty()) {
        treeTag_.clear();
        EnableMenus(false, 0);
    }
    // Say treeTag_ holds 002 and the last click was on a reader of 005. The search finds that
    // reader's new node and the highlight lands there, while treeTag_ keeps 002. If the reader is
    // gone, the flag falls back to false and the highlight goes to 002, so the next pop-up is the
    // controller's.
    if (g_readerNodeLast && (hadPick || picked)) {
        QTreeWidgetItem* reader = nullptr;
        for (int i = 0; i < TreeView1->topLevelItemCount() && !reader; ++i)
            for (int c = 0; c < TreeView1->topLevelItem(i)->childCount(); ++c)
                if (TreeView1->topLevelItem(i)->child(c)->data(0, ReaderRole).toString() == SelReader())
                    reader = TreeView1->topLevelItem(i)->child(c);
        if (reader) picked = reader;
        else g_readerNodeLast = false;
    }
    // A null pick leaves no current item. The signal blocker still holds, so TreeView1_NodeClick
    // does not run and no menu changes.
    TreeView1->setCurrentItem(picked);
}

void frmCtr::EnableMenus(bool enabled, int model) {
    const QHash<QString, bool> states = menuStates(enabled, model);
    // menuStates may name an item this window does not have; item gives nullptr for it and it is
    // passed over.
    for (auto it = states.begin(); it != states.end(); ++it)
        if (QAction* a = item(it.key())) a->setEnabled(it.value());
    item("mnuOpenDoor")->setText(model == kMultiReaderModel ? GetWord(306) + GetWord(1640) : GetWord(306));
}

void frmCtr::TreeView1_NodeClick(QTreeWidgetItem* node) {
    if (!node) return;
    if (node->data(0, KindRole).toString() == QLatin1String("reader")) {
        // treeTag_ and the controller menu stay untouched, so controller commands still act on the
        // controller picked before, even when this reader belongs to another one.
        setSelReader(node->data(0, ReaderRole).toString());
        g_readerNodeLast = true;
        return;
    }
    g_readerNodeLast = false;
    const QString doorNo = node->data(0, DoorRole).toString();
    bool found = false;
    QString err;
    const QSqlRecord row = doorRow(kva::db::connection(), doorNo, &found, &err);
    if (!found) {
        // A failed read is reported as an error, while a door whose row has gone meanwhile only
        // gets a line in the status bar.
        if (!err.isEmpty()) Module1::ReportError("0", err, "frmCtr.TreeView1_NodeClick");
        else ctx_.showStatus(siteWord(kWordNoRow).arg(doorNo));
        return;
    }
    treeTag_ = doorNo;
    const QString elevator = row.value("IsElevator").toString().trimmed();
    // The column may arrive as a word or as a number. True in any case, 1 and -1 count as an
    // elevator; 0, an empty text and False come out as 0 and do not. The result picks the caption
    // of mnuEarseVM.
    const bool isElevator = elevator.compare("true", Qt::CaseInsensitive) == 0 || elevator.toDouble() != 0;
    item("mnuEarseVM")->setText(GetWord(isElevator ? 1690 : 1684));
    EnableMenus(true, row.value("ReaderType").toInt());
    const bool online = ctx_.values().Online;
    // Exactly one of the two resets is visible after a click on a controller: realtime when Online
    // is set, batch otherwise.
    item("mnuResetRealtime")->setVisible(online);
    item("mnuResetBatch")->setVisible(!online);
}

void frmCtr::popupMenu(const QPoint& globalPos) {
    if (g_readerNodeLast) {
        menuExec_(mnuReader, globalPos);
        return;
    }
    // The command chosen has run to its end when the pop-up returns.
    menuExec_(mnuSetCtr, globalPos);
    // The menu is switched off when the pop-up closes, whether or not a command was chosen; this
    // does not touch treeTag_. The next press on the same node raises itemPressed although the
    // current item stays the same, and that switches the menu on again.
    EnableMenus(false, 0);
}

QStringList frmCtr::doorNumbers() const {
    QSqlQuery q(kva::db::connection());
    QStringList out;
    if (kva::db::exec(q, "SELECT DoorNo FROM Door")) {
        while (q.next()) out << q.value(0).toString();
    }
    return out;
}

void frmCtr::afterModal() { fillTree(); }

// --- commands -----------------------------------------------------------------------

void frmCtr::mnuAdd_Click() {
    const QString doorNo = lowestFreeDoorNo(doorNumbers());
    if (doorNo.isEmpty()) {
        kva::MsgBox(siteWord(kWordNoFreeNumber), kva::vbOKOnly | kva::vbExclamation, GetWord(122), this);
        return;
    }
    // Nothing is stored unless the sheet saves: its OK writes the row and
    // the new controller's rights rows together.
    frmCtrProperty sheet(ctx_, "add," + doorNo, this);
    // The sheet learns its task and the number from one text, for example add,005 here and pro,005
    // in mnuProperty_Click. The result of exec is not looked at, so the tree is filled again after
    // Cancel too.
    sheet.exec();
    afterModal();
}

void frmCtr::mnuProperty_Click() {
    // With nothing selected treeTag_ is empty and so are its last three characters; the commands
    // below use the same test.
    const QString doorNo = treeTag_.right(3);
    if (doorNo.isEmpty()) return;
    frmCtrProperty sheet(ctx_, "pro," + doorNo, this);
    sheet.LoadValue(doorNo);
    sheet.exec();
    afterModal();
}

void frmCtr::mnuDelete_Click() {
    const QString doorNo = Module1::ZeroPad(treeTag_.right(3), 3);
    // The test is on treeTag_ and not on doorNo, since a padded number need not be empty when the
    // tag is.
    if (treeTag_.isEmpty()) return;
    QString description;
    if (QTreeWidgetItem* n = doorNode(doorNo)) description = n->text(0);
    if (kva::MsgBox(siteWord(kWordDeleteController).arg(doorNo, description), kva::vbYesNo | kva::vbQuestion,
                    GetWord(123), this) != kva::vbYes)
        return;
    // The controller still holds the cards whose deletion it never
    // confirmed: they are sent first when the operator wants, and named
    // plainly when the controller goes without them.
    QString err;
    // Reads the list anew at each call, so it can serve before and after the retry. No value means
    // the read failed and the operator has been told; an empty list means nothing is owed. Both
    // callers return on the first, so a controller is not deleted while its debts are unknown.
    auto owedHere = [&]() -> std::optional<QList<cardrights::Owed>> {
        const auto owed = cardrights::owed(kva::db::connection(), &err, {}, doorNo);
        if (!owed) {
            Module1::ReportError("0", err, "frmCtr.mnuDelete_Click");
            kva::MsgBox(siteWord(kWordNotDeleted) + err, kva::vbOKOnly | kva::vbCritical, GetWord(123), this);
        }
        return owed;
    };
    std::optional<QList<cardrights::Owed>> owed = owedHere();
    if (!owed) return;
    if (!owed->isEmpty()) {
        const int answer = kva::MsgBox(siteWord(kWordDoorOwes).arg(doorNo, description, cardrights::stillOpensText(*owed)),
                                       kva::vbYesNoCancel | kva::vbQuestion, GetWord(123), this);
        // Cancel ends the deletion. No goes straight on with the list still filled, so the notice
        // at the end names these cards. Yes runs the retry first and then reads the list again.
        if (answer == kva::vbCancel) return;
        if (answer == kva::vbYes) {
            // openJob fills the tree again and may clear treeTag_ on the way; doorNo and
            // description are copies and stay valid.
            openJob(QStringLiteral("DelRetryDoor"), doorNo);
            owed = owedHere();
            if (!owed) return;
            // Asked only if cards are still owed after the retry. With an empty list the deletion
            // goes on, and the notice at the end is skipped as well.
            if (!owed->isEmpty() &&
                kva::MsgBox(siteWord(kWordDoorStillOwes).arg(doorNo, description, cardrights::stillOpensText(*owed)),
                            kva::vbYesNo | kva::vbQuestion, GetWord(123), this) != kva::vbYes)
                return;
        }
    }
    if (!deleteDoorRows(kva::db::connection(), doorNo, &err)) {
        Module1::ReportError("0", err, "frmCtr.mnuDelete_Click");
        kva::MsgBox(siteWord(kWordNotDeleted) + err, kva::vbOKOnly | kva::vbCritical, GetWord(123), this);
        return;
    }
    // The door's rows are gone, so its number is free and lowestFreeDoorNo may give it to the next
    // controller added. What was remembered under that number has to go, or the new controller
    // would inherit it.
    forgetDoorState(doorNo);
    // The link keeps the record capacity it learned of each door.
    if (ctx_.link)
        ctx_.link->submit("forgetDoor", [doorNo](JobContext& job) { job.link.setDoorRevNum(doorNo, 0); });
    // The selection named the controller that is gone.
    treeTag_.clear();
    EnableMenus(false, 0);
    fillTree();
    // The list was read before the rows were deleted and is used as it stood then.
    if (!owed->isEmpty())
        kva::MsgBox(siteWord(kWordDoorKeepsCards).arg(doorNo, description, cardrights::stillOpensText(*owed, 50)),
                    kva::vbOKOnly | kva::vbExclamation, GetWord(123), this);
}

void frmCtr::openJob(const QString& word, const QString& doorNo) {
    // When the command window returns false, the tree is not read again.
    if (!openCommandWindow(word, doorNo, this)) return;
    afterModal();
}

void frmCtr::controllerJob(const QString& word, const QString& question) {
    const QString doorNo = treeTag_.right(3);
    if (doorNo.isEmpty()) return;
    if (!question.isEmpty() && kva::MsgBox(question, kva::vbYesNo, QString(), this) != kva::vbYes) return;
    // The return below matters: frmTime gets the word and the door itself, and going on to openJob
    // would hand the same word over a second time.
    if (word == QLatin1String("Time")) {
        // The clock dialog chooses the time first and hands the word on.
        frmTime::showModal(ctx_, word, doorNo, this);
        afterModal();
        return;
    }
    openJob(word, doorNo);
}

void frmCtr::resetJob(const QString& word, bool realTime) {
    const QString doorNo = treeTag_.right(3);
    if (doorNo.isEmpty()) return;
    const int model = Module1::GetDoorField(doorNo, "ReaderType").trimmed().toInt();
    // Models 8, 9 and 12 get question 1642 for both resets, model 10 only for the batch one. So
    // model 10 asks 1642 for ReSetBatch but 541 for ReSetRealTime. A ReaderType that is empty or
    // no number becomes 0 and gets 541.
    const bool clearsRecords = model == 8 || model == 9 || model == 12 || (!realTime && model == 10);
    if (kva::MsgBox(GetWord(clearsRecords ? 1642 : 541), kva::vbYesNo, QString(), this) != kva::vbYes) return;
    openJob(word, doorNo);
}

void frmCtr::mnuReceive_Click() {
    const QString doorNo = treeTag_.right(3);
    if (doorNo.isEmpty() || !ctx_.link) return;
    // The settings and the number are copied into the job, so it needs nothing from this window,
    // which may be closed before the job runs.
    const SwipeSettings swipe = SwipeSettings::fromSettings(ctx_.values());
    // One at a time: a second click while the door is still being read adds nothing.
    ctx_.link->submitUnique("receiveDoor",
                            [swipe, doorNo](JobContext& ctx) { ViewJobs::ReceiveNow(ctx, swipe, doorNo); });
}

void frmCtr::mnuSetBlockCardNo_Click() {
    const QString doorNo = treeTag_.right(3);
    if (doorNo.isEmpty()) return;
    // openJob carries only the word and the door, so the card range travels through ViewJobs and
    // must be set before it. Clearing the range first keeps one from an earlier run out of this
    // one. The start is stored before the end is asked for; a cancel at that point leaves a start
    // without an end and opens nothing.
    ViewJobs::setBlockCardRange(QString(), QString());
    const QString start = kva::InputBox(GetWord(1347), GetWord(1346), QStringLiteral("66660000"), this);
    if (start.isEmpty()) return;
    ViewJobs::setBlockCardRange(start, QString());
    const QString end = kva::InputBox(GetWord(1348), GetWord(1346), ViewJobs::DefaultBlockEnd(start), this);
    if (end.isEmpty()) return;
    ViewJobs::setBlockCardRange(start, end);
    openJob(QStringLiteral("SetBlockCardNo"), doorNo);
}

void frmCtr::readerJob(const QString& word) {
    // The door is looked up from the reader and not taken from treeTag_, which a click on a reader
    // does not change. With controller 002 picked first and then a reader of 005, the target is
    // door 005 with that reader.
    const QString rdsNo = SelReader();
    if (rdsNo.isEmpty()) return;
    // The reader words carry the reader beside its door.
    if (!openCommandWindow(word, CommandTarget{Module1::GetReaderField(rdsNo, "DoorNo"), rdsNo}, this)) return;
    afterModal();
}

void frmCtr::Toolbar1_ButtonClick(const QString& key) {
    if (key == QLatin1String("refresh")) {
        toolButton("refresh")->setEnabled(false);
        fillTree();
        toolButton("refresh")->setEnabled(true);
        return;
    }
    const ToolKey* tool = toolKey(key);
    // Unknown keys end here. The refresh row has no word either, but its key has already returned
    // above.
    if (!tool || !tool->handsOver) return;
    if (tool->needsDoors) {
        QSqlQuery q(kva::db::connection());
        QString err;
        if (!kva::db::exec(q, "SELECT COUNT(*) FROM Door", {}, &err) || !q.next()) {
            Module1::ReportError("0", err, "frmCtr.Toolbar1_ButtonClick");
            return;
        }
        // Without a controller there is nothing to pick, so the button does nothing and gives no
        // message.
        if (q.value(0).toInt() < 1) return;
    }
    // The words for several controllers go through the controller picker
    // (the clock through the clock dialog first).
    const QString word = QString::fromLatin1(tool->handsOver);
    // The door number is left empty here, unlike for the menu's Time item, and the word is
    // TimeAll.
    if (tool->clockDialog) frmTime::showModal(ctx_, word, QString(), this);
    else openControllerPicker(word, this);
    afterModal();
}

} // namespace gm::site

namespace gm {

void registerSiteCommands() {
    using site::frmCtr;
    using site::SiteContext;
    const CommandHandler tree = [](CommandContext& c) {
        // The context is filled anew each time the command runs, so the window works with the
        // settings and link of that call. The handler returns when the window closes.
        SiteContext ctx;
        ctx.settings = c.settings;
        ctx.link = c.link;
        // The main window's status bar (panel 1), reached by its slot.
        QPointer<QWidget> window(c.window);
        // The QPointer turns null when the main window is destroyed, so a late text is dropped.
        // The slot is found by name at run time: renaming setStatusText would still compile, but
        // the texts would no longer appear.
        ctx.status = [window](const QString& text) {
            if (window) QMetaObject::invokeMethod(window, "setStatusText", Q_ARG(QString, text));
        };
        frmCtr::showModal(ctx, c.window);
    };
    registerCommand("mnuCtr", tree);
    registerCommand("tb_ctr", tree);
}

} // namespace gm
