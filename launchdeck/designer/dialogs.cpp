/*
 * Builds three small fixed-size modal dialogs in code: grid steps, release notes and an About box.
 * AskGridSize runs the grid form and copies the steps its OK handler read into the caller's
 * variables. The two functions for the notes compare the stored version with the running one, and
 * the notes form itself writes the running version back on OK. The About form opens nothing
 * itself: mouse releases on its link labels are turned into calls to functions supplied by the
 * caller.
 */
#include "launchdeck/designer/dialogs.h"

#include "launchdeck/designer/maker.h"
#include "launchdeck/designer/publish.h"
#include "launchdeck/model/rtf.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolTip>

namespace kva::launchdeck {

namespace {

void fixedDialog(QDialog* d, const QString& name, const QString& caption, QSize client) {
    d->setObjectName(name);
    d->setWindowTitle(caption);
    // CustomizeWindowHint drops the default title bar buttons, so only the title and the close
    // button named here remain. Closing that way runs no OK handler.
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    d->setFixedSize(client);
    d->setModal(true);
}

// Makes a box for one grid step. A value outside the range is pulled in before it is shown, so 0
// appears as 2 and 150 as 99.
QSpinBox* gridBox(QWidget* parent, const QString& name, qint32 value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(2, 99);
    box->setValue(std::clamp(value, 2, 99));
    // The editor is a child that QSpinBox makes itself, so it is found by type. Two characters are
    // enough for the largest step, 99.
    if (auto* edit = box->findChild<QLineEdit*>()) edit->setMaxLength(2);
    return box;
}

} // namespace

// Surrounding spaces are ignored, so " 7 " gives 7, while "1" is raised to 2. Empty text, and
// digits too large for an int, fail to convert and give 2 rather than 99.
qint32 ReadGridValue(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) return 2;
    return std::clamp(v, 2, 99);
}

TGridSizeForm::TGridSizeForm(qint32 x, qint32 y, QWidget* parent) : QDialog(parent) {
    fixedDialog(this, QStringLiteral("TGridSizeForm"), QStringLiteral("格線大小"), {348, 122});
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(8, 8, 240, 106);
    auto* l1 = new QLabel(QStringLiteral("寬度 X："), this);
    l1->setObjectName(QStringLiteral("Label1"));
    l1->setGeometry(24, 28, 90, 22);
    auto* l2 = new QLabel(QStringLiteral("高度 Y："), this);
    l2->setObjectName(QStringLiteral("Label2"));
    l2->setGeometry(24, 68, 90, 22);
    SpinEdit1 = gridBox(this, QStringLiteral("SpinEdit1"), x);
    SpinEdit1->setGeometry(120, 26, 80, 24);
    SpinEdit2 = gridBox(this, QStringLiteral("SpinEdit2"), y);
    SpinEdit2->setGeometry(120, 66, 80, 24);
    Button1 = new QPushButton(QStringLiteral("確定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(260, 12, 80, 28);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(260, 48, 80, 28);
    connect(Button1, &QPushButton::clicked, this, [this] {
        // Read before the boxes lose the focus, which puts their last valid value back.
        X = valueOf(SpinEdit1);
        Y = valueOf(SpinEdit2);
        // AskGridSize tests this flag and not the result of exec, so it has to be set before the
        // dialog is accepted. Cancel and the close button leave it false.
        Ok = true;
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the raw text and not value(), which keeps the last valid number while the text is
// incomplete. With 8 in the box and "1" typed over it, value() would still be 8, but this returns
// 2.
qint32 TGridSizeForm::valueOf(QSpinBox* box) {
    const auto* edit = box->findChild<QLineEdit*>();
    return ReadGridValue(edit ? edit->text() : box->text());
}

// Compares with the caller's own values, not with what the boxes first showed. A step of 0 passed
// in is shown as 2, so pressing OK at once returns true and stores 2. Both steps are written even
// if only one differs.
bool AskGridSize(qint32& x, qint32& y, QWidget* parent) {
    TGridSizeForm form(x, y, parent);
    form.Ok = false;
    form.exec();
    if (!form.Ok) return false;
    const qint32 nx = form.X, ny = form.Y;
    if (nx == x && ny == y) return false;
    x = nx;
    y = ny;
    return true;
}

TTipsForm::TTipsForm(QString ownVersion, QString iniPath, QString tipsPath, QWidget* parent)
    : QDialog(parent), ownVersion_(std::move(ownVersion)), iniPath_(std::move(iniPath)), tipsPath_(std::move(tipsPath)) {
    fixedDialog(this, QStringLiteral("TTipsForm"), QStringLiteral("更新記錄！"), {458, 313});
    // The tooltip background colour is used for the panel and the text area alike, so the two look
    // like one sheet.
    const QColor tip = QToolTip::palette().color(QPalette::ToolTipBase);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this the panel would not paint the Window colour set just below.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, tip);
    panel->setPalette(p);
    panel->setGeometry(8, 8, 442, 258);
    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    image->setGeometry(12, 10, 32, 32);
    auto* title = new QLabel(QStringLiteral("更新記錄！"), panel);
    title->setObjectName(QStringLiteral("Label1"));
    QFont f = title->font();
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    title->setGeometry(56, 10, 370, 32);
    auto* line = new QFrame(panel);
    line->setObjectName(QStringLiteral("Bevel1"));
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(12, 48, 418, 2);
    RichEdit1 = new QTextEdit(panel);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setFrameStyle(QFrame::NoFrame);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->viewport()->setAutoFillBackground(true);
    QPalette rp = RichEdit1->palette();
    rp.setColor(QPalette::Base, tip);
    RichEdit1->setPalette(rp);
    RichEdit1->setGeometry(12, 56, 418, 194);
    CheckBox1 = new QCheckBox(QStringLiteral("啟動時顯示"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->setGeometry(12, 276, 200, 24);
    Button1 = new QPushButton(QStringLiteral("確定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(370, 274, 80, 28);
    // clicked is sent for the user's clicks and not for setChecked, so ticking the box in code
    // leaves TipsChanged false.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { TipsChanged = true; });
    connect(Button1, &QPushButton::clicked, this, [this] {
        // Once the stored version equals the running one, ShowTipsOnStart returns early and
        // ShowWhatsNew hides the check box. Closing the window without OK writes nothing.
        if (TipsChanged) WriteStoredVersion(iniPath_, ownVersion_);
        accept();
    });
}

void TTipsForm::ShowTips() {
    // The text is loaded before the dialog opens, so a missing or unreadable file means no dialog
    // at all instead of an empty one.
    if (!QFileInfo(tipsPath_).isFile() || !loadRtfFile(tipsPath_, RichEdit1->document())) return;
    TipsChanged = false;
    exec();
}

void ShowTipsOnStart(const QString& ownVersion, const QString& iniPath, const QString& tipsPath, QWidget* parent) {
    // The test is for equality, not for order: any other stored version, older or newer, brings
    // the notes up. The form is only built after this test.
    if (ReadStoredVersion(iniPath) == ownVersion) return;
    TTipsForm form(ownVersion, iniPath, tipsPath, parent);
    form.ShowTips();
}

void ShowWhatsNew(const QString& ownVersion, const QString& iniPath, const QString& tipsPath, QWidget* parent) {
    const QString stored = ReadStoredVersion(iniPath);
    TTipsForm form(ownVersion, iniPath, tipsPath, parent);
    // A hidden box cannot be clicked, so TipsChanged stays false and OK leaves the stored version
    // as it is.
    form.CheckBox1->setVisible(stored != ownVersion);
    form.ShowTips();
}

TAboutForm::TAboutForm(const QString& ownVersion, const QPixmap& logo, Links links, QWidget* parent)
    : QDialog(parent), links_(std::move(links)) {
    fixedDialog(this, QStringLiteral("TAboutForm"), QStringLiteral("關於 Launchdeck"), {457, 313});
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(8, 8, 441, 258);
    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("Image2"));
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    icon->setGeometry(16, 16, 32, 32);
    auto* logoLabel = new QLabel(panel);
    logoLabel->setObjectName(QStringLiteral("Image1"));
    // The logo is stretched to the label's 266 by 76 pixels whatever its own size, so a picture of
    // other proportions is distorted.
    logoLabel->setScaledContents(true);
    logoLabel->setPixmap(logo);
    logoLabel->setGeometry(64, 12, 266, 76);
    Label6 = new QLabel(QStringLiteral("Version: ") + ownVersion, panel);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setGeometry(64, 96, 360, 20);
    auto* name = new QLabel(QString::fromUtf8(maker::kName), panel);
    QFont big = name->font();
    big.setPointSize(14);
    name->setFont(big);
    name->setGeometry(16, 124, 410, 28);
    auto* rights = new QLabel(QString::fromUtf8(maker::kRights), panel);
    rights->setGeometry(16, 156, 410, 20);
    // QLabel has no clicked signal, so a link is a blue underlined label whose events pass through
    // this dialog's eventFilter. The labels belong to the panel, but the filter is the dialog.
    const auto link = [&](const QString& objName, const QString& text, int top) {
        auto* l = new QLabel(text, panel);
        l->setObjectName(objName);
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(p);
        l->setCursor(Qt::PointingHandCursor);
        l->setGeometry(16, top, 410, 20);
        l->installEventFilter(this);
        return l;
    };
    // eventFilter tells the links apart by comparing with these pointers, so each label must be
    // kept in its own member.
    Label8 = link(QStringLiteral("Label8"), QString::fromUtf8(maker::kHomePage), 184);
    Label9 = link(QStringLiteral("Label9"), QString::fromUtf8(maker::kSupportMail), 206);
    Label11 = link(QStringLiteral("Label11"), QString::fromUtf8(maker::kSalesMail), 228);
    Button1 = new QPushButton(QStringLiteral("確定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(369, 276, 80, 28);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

// Each function is tested first, because calling an empty std::function throws. The event then
// goes on to the base class, so the label still gets it.
bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Label8 && links_.homePage) links_.homePage();
        if (watched == Label9 && links_.supportMail) links_.supportMail();
        if (watched == Label11 && links_.salesMail) links_.salesMail();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kva::launchdeck
