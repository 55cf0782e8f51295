/*
 * Builds a fixed-size modal box, then fills it in Form_Load from the word table, the version text
 * and the site's about files. Built-in lines stand in when about.txt is absent or cannot be
 * opened. The system-information button runs the installed launcher if there is one, else
 * kva::startSysInfo, and the key handler sends Enter and Esc to that same button.
 */
#include "tallyclock/windows/frmabout.h"

#include "common/sysinfo.h"
#include "common/version.h"
#include "platform/sitefolder.h"
#include "tallyclock/shell/words.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

namespace tc {

namespace {

// Returned by reference so that setSysInfoLauncher can assign to it; the static inside is built on
// first use, whichever caller comes first.
SysInfoLauncher& launcher() {
    static SysInfoLauncher f;
    return f;
}

// The lines the box shows when the site has no about.txt.
const char* const kBuiltIn[] = {"KVA time attendance", "", "", "", "", "KVA project"};
const char* const kNotice = "KVA door access control and time attendance suite";

} // namespace

void setSysInfoLauncher(SysInfoLauncher l) { launcher() = std::move(l); }

QString aboutVersionLine() {
    const QStringList parts = QString::fromLatin1(KVA_VERSION_TEXT).split(QLatin1Char('.'));
    int v[3] = {0, 0, 0};
    // Parts that are missing or not numeric count as 0 and parts after the third are dropped:
    // "7.2" gives 7.2.0.
    for (int i = 0; i < 3 && i < parts.size(); ++i) v[i] = parts[i].toInt();
    return QStringLiteral("Version %1.%2.%3").arg(v[0]).arg(v[1]).arg(v[2]);
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblSoftware = label("lblSoftware");
    lblVersion = label("lblVersion");
    lblcompany = label("lblcompany");
    lblphone = label("lblphone");
    lblmail = label("lblmail");
    lblAddress = label("lblAddress");
    lblwebsite = label("lblwebsite");
    lblwarning = label("lblwarning");
    lblwarning->setWordWrap(true);
    lblwarning->setText(QString::fromLatin1(kNotice));
    lblphone->hide();
    lblAddress->hide();
    QFont big = font();
    big.setPointSizeF(14);
    big.setBold(true);
    lblSoftware->setFont(big);

    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // An auto-default button would become the default on taking the focus, and Enter would then
    // press OK.
    cmdOK->setAutoDefault(false);
    cmdSysInfo = new QPushButton(this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Both the default and the cancel button, as the box always had it.
    cmdSysInfo->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] {
        if (launcher()) launcher()(this);
        else kva::startSysInfo(this);
    });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 20, 24, 16);
    // lblphone and lblAddress stay out of the layout; they are hidden and just hold their text.
    for (QLabel* l : {lblSoftware, lblVersion, lblcompany, lblmail, lblwebsite, lblwarning}) lay->addWidget(l);
    lay->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSysInfo);
    buttons->addWidget(cmdOK);
    lay->addLayout(buttons);
    setFixedSize(460, 300);
    // Comes last because it writes to the labels and buttons created above.
    Form_Load();
}

void frmAbout::Form_Load() {
    setWindowTitle(GetWord(1500) + QStringLiteral(" Time Attendance"));
    lblSoftware->setText(QStringLiteral("Time Attendance"));
    lblVersion->setText(aboutVersionLine());
    const QString picture = kva::findSiteFile(QStringLiteral("about.jpg"));
    if (QFileInfo(picture).isFile()) Image1_.load(picture);

    // The position is the line number less one. The null entry makes the fifth line be read and
    // dropped, so that the sixth still reaches lblwebsite.
    QLabel* byLine[6] = {lblcompany, lblphone, lblmail, lblAddress, nullptr, lblwebsite};
    QFile text(kva::findSiteFile(QStringLiteral("about.txt")));
    if (QFileInfo(text.fileName()).isFile() && text.open(QIODevice::ReadOnly)) {
        // At most six lines of at most a screen's width are read, whatever the file holds.
        QTextStream in(&text);
        // A short file leaves the remaining labels empty, not built-in. A line over 1024
        // characters is split, so one of 1500 fills two positions.
        for (int i = 0; i < 6; ++i) {
            const QString line = in.atEnd() ? QString() : in.readLine(1024);
            if (byLine[i]) byLine[i]->setText(line);
        }
    } else {
        for (int i = 0; i < 6; ++i)
            if (byLine[i]) byLine[i]->setText(QString::fromUtf8(kBuiltIn[i]));
    }
    cmdOK->setText(GetWord(1505));
    cmdSysInfo->setText(GetWord(1504));
}

void frmAbout::keyPressEvent(QKeyEvent* e) {
    // Caught before QDialog sees it, whose own handling of Esc would close the box.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        cmdSysInfo->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmAbout::paintEvent(QPaintEvent* e) {
    if (!Image1_.isNull()) {
        QPainter p(this);
        // The picture is stretched to the whole box whatever its proportions; the labels are child
        // widgets and paint over it.
        p.drawPixmap(rect(), Image1_);
    }
    QDialog::paintEvent(e);
}

} // namespace tc
