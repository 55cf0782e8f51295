/*
 * Shows the About box and composes its version line. The constructor creates and places the
 * widgets, then Form_Load fills them through the member pointers, which is why it runs last.
 * Form_Load looks for the companion files, turns what it finds into an edition code and joins that
 * with the program's version. If a picture is found it goes into face_, which paintEvent draws
 * behind the remaining widgets.
 */
#include "gatemind/mainwindow/frmabout.h"

#include "common/sysinfo.h"
#include "common/version.h"
#include "gatemind/core/words.h"
#include "gatemind/mainwindow/mainlayout.h"
#include "gatemind/windows/formsetup.h"
#include "platform/sitefolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace gm {
namespace {
using Module1::GetWord;

// Publisher lines whose content is ours to give.
const char* const kPhoneFax = "-";
const char* const kWebAddress = "KVA project";
const char* const kNotice = "KVA door access control and time attendance suite";

// Returns the label it was given, so that creating, placing and assigning fit in one expression.
QLabel* place(QLabel* l, const TwRect& r) {
    l->setGeometry(r.toPx());
    return l;
}
} // namespace

// The language file decides first: with it present the attendance program makes no difference.
// Without it, the attendance program chooses between RMW and RMK.
QString editionCode(bool attendanceProgramPresent, bool languageIniPresent) {
    if (languageIniPresent) return QStringLiteral("RMW-ADV-E-ORB ");
    return attendanceProgramPresent ? QStringLiteral("RMW-ADV-T-ORB ") : QStringLiteral("RMK-ADV-T-ORB ");
}

// The edition's trailing blank and the one before the v both stay: "RMW-ADV-T-ORB " with 2, 5, 1
// gives "RMW-ADV-T-ORB", two blanks, then "v2.5.1-59".
QString versionLine(const QString& edition, int major, int minor, int revision) {
    return edition + " v" + QString::number(major) + "." + QString::number(minor) + "." +
           QString::number(revision) + "-59";
}

// A version text of "3.7" gives 3, 7, 0. A part that is not a number also counts as 0, and parts
// after the third are ignored. The three pointers are written without a check, so none may be
// null.
void programVersion(int* major, int* minor, int* revision) {
    const QStringList parts = QString::fromLatin1(KVA_VERSION_TEXT).split('.');
    int v[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) v[i] = parts[i].toInt();
    *major = v[0];
    *minor = v[1];
    *revision = v[2];
}

frmAbout::frmAbout(QWidget* parent, const QString& programFolder) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(TwRect{0, 0, 6690, 4680}.toPx().size());
    // Makes Qt fill the dialog with the palette's Window colour set below; without a picture that
    // is the whole background.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 255, 255));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    lblSoftware = place(new QLabel("Ruzividu", this), {4440, 120, 2055, 495});
    lblSoftware->setObjectName("lblSoftware");
    lblSoftware->setAlignment(Qt::AlignCenter);
    QFont big = font();
    big.setPointSizeF(13.5);
    big.setBold(true);
    lblSoftware->setFont(big);
    lblSoftware->setStyleSheet("color: rgb(0,0,128);");

    lblVersion = place(new QLabel(this), {480, 1920, 3135, 210});
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAlignment(Qt::AlignCenter);
    lblcompany = place(new QLabel(this), {120, 2640, 4815, 210});
    lblAddress = place(new QLabel(this), {240, 2400, 5895, 210});
    lblphone = place(new QLabel(this), {120, 2400, 5895, 210});
    lblwebsite = place(new QLabel(this), {120, 3240, 4815, 210});
    lblmail = place(new QLabel(this), {120, 3000, 4815, 210});
    Label1 = place(new QLabel(QString::fromLatin1(kNotice), this), {240, 3000, 5655, 210});
    lblwarning = place(new QLabel(this), {240, 3600, 4575, 735});
    lblwarning->setWordWrap(true);
    lblcompany->setObjectName("lblcompany");
    lblAddress->setObjectName("lblAddress");
    lblphone->setObjectName("lblphone");
    lblwebsite->setObjectName("lblwebsite");
    lblmail->setObjectName("lblmail");
    Label1->setObjectName("Label1");
    lblwarning->setObjectName("lblwarning");
    // Form_Load still fills these. They share rows with each other or with Label1 (lblmail and
    // Label1 both start at 3000), so showing one again needs a new position for it.
    for (QLabel* l : {lblcompany, lblAddress, lblphone, lblwebsite, lblmail}) l->hide();

    cmdOK = new QPushButton(this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(TwRect{5040, 3600, 1500, 465}.toPx());
    cmdSysInfo = new QPushButton(this);
    cmdSysInfo->setObjectName("cmdSysInfo");
    cmdSysInfo->setGeometry(TwRect{5040, 2280, 1500, 465}.toPx());
    cmdSysInfo->setText(tr("System Info..."));
    // Offered only where a system-information tool is installed.
    cmdSysInfo->setVisible(!kva::findSysInfoTool().isEmpty());

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { kva::startSysInfo(this); });

    Form_Load(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
}

void frmAbout::Form_Load(const QString& programFolder) {
    Module1::InitForm(this);
    setWindowTitle(GetWord(178) + "DADeduvu");

    const QFileInfo attendance(programFolder + "/Tallyclock");
    // A folder of that name does not count as the attendance program.
    const bool hasAttendance = attendance.exists() && attendance.isFile();
    const bool hasLanguageIni = QFileInfo::exists(kva::findSiteFile("Language.ini"));
    int major, minor, revision;
    programVersion(&major, &minor, &revision);
    lblVersion->setText(versionLine(editionCode(hasAttendance, hasLanguageIni), major, minor, revision));

    lblcompany->setText(GetWord(405));
    lblAddress->setText(GetWord(410) + GetWord(406));
    lblphone->setText(GetWord(411) + QString::fromLatin1(kPhoneFax));
    lblwebsite->setText(GetWord(412) + QString::fromLatin1(kWebAddress));
    lblmail->setText("E-mail :" + GetWord(1221));
    lblwarning->setText(GetWord(407));
    cmdOK->setText(GetWord(222));

    const QString facePath = kva::findSiteFile("about.jpg");
    if (QFileInfo::exists(facePath)) {
        face_.load(facePath); // a picture that does not load keeps the plain face
        // lblVersion and lblSoftware are not in this list, so they still show on top of the
        // picture.
        for (QLabel* l : {lblcompany, lblAddress, lblphone, lblwebsite, lblmail, lblwarning, Label1}) l->clear();
    }
}

void frmAbout::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (face_.isNull()) return;
    QPainter p(this);
    // Drawn unscaled from the top left corner; whatever exceeds the dialog's fixed size is cut
    // off.
    p.drawPixmap(0, 0, face_);
}

} // namespace gm
