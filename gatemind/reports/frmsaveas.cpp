/*
 * Edits one stored path, for the access-record file, the attendance-record file or the background
 * picture, in a dialog whose mode picks the captions, the settings read and the settings written.
 * Construction fixes the mode, then builds and fills the widgets. Browsing changes only the path
 * label, which holds the pending path until OK reads it back. OK refuses a path that clashes with
 * the open database and, for record files, probes the folder as well. Settings are assigned only
 * after these checks, so a refusal leaves them as they were and the dialog open.
 */
#include "gatemind/reports/frmsaveas.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/reports/recordfilewords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/msgbox.h"
#include "platform/sitefolder.h"
#include "platform/ui/filedialog.h"
#include "platform/sitefile.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace gm::reports {

using Module1::GetWord;
using kit::named;

// Resolves the stored text with the same RecordFilePath call as cmdOK_Click, so both checks judge
// the same file. A missing folder is reported first; an existing file is judged by its own write
// permission, and the fault is then the file's path, not its folder.
QString recordFolderFault(const QString& stored) {
    const QString path = Module1::RecordFilePath(stored, QStringLiteral("savefile.txt"));
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir()) return folder;
    if (file.exists()) return file.isWritable() ? QString() : path;
    // A new file must be possible there.
    QTemporaryFile probe(folder + QStringLiteral("/.kvaprobe-XXXXXX"));
    // Opening creates a real file under a unique name, which tests the folder itself and not just
    // its permission flags. QTemporaryFile deletes it when probe goes out of scope, so nothing
    // stays behind.
    return probe.open() ? QString() : folder;
}

// Only the exact tag "save" gives Mode::Save. SaveTA cannot be reached by tag, which is why
// frmSaveTA uses the protected constructor.
frmSaveAs::frmSaveAs(ConsoleSettings& settings, const QString& tag, QWidget* parent)
    : frmSaveAs(settings, tag == QLatin1String("save") ? Mode::Save : Mode::Picture, parent) {}

frmSaveAs::frmSaveAs(ConsoleSettings& settings, Mode mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      settings_(settings), mode_(mode) {
    // build reads mode_ and settings_, so it must run after the initialisers. settings_ is a
    // reference, so its owner has to outlive the dialog.
    build();
}

frmSaveTA::frmSaveTA(ConsoleSettings& settings, QWidget* parent) : frmSaveAs(settings, Mode::SaveTA, parent) {}

void frmSaveAs::build() {
    setObjectName(mode_ == Mode::SaveTA ? QStringLiteral("frmSaveTA") : QStringLiteral("frmSaveAs"));
    setModal(true);
    lblway = named<QLabel>(this, "lblway");
    lblFileName = named<QLabel>(this, "lblFileName");
    lblFileName->setFrameShape(QFrame::Box);
    lblFileName->setMinimumWidth(320);
    cmdBrower = named<QPushButton>(this, "cmdBrower");
    cmdBrower->setText(GetWord(185));
    ChkUseFormat = named<QCheckBox>(this, "ChkUseFormat");
    ChkUseFormat->setText(GetWord(1338));
    chkDateFile = named<QCheckBox>(this, "chkDateFile");
    chkDateFile->setText(GetWord(1345));
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    auto* grid = new QGridLayout;
    grid->addWidget(lblway, 0, 0, 1, 2);
    grid->addWidget(lblFileName, 1, 0);
    grid->addWidget(cmdBrower, 1, 1);
    grid->addWidget(ChkUseFormat, 2, 0, 1, 2);
    grid->addWidget(chkDateFile, 3, 0, 1, 2);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(row.layout);
    // The window follows its layout's size hint: a longer path widens it, and the boxes hidden in
    // picture mode take no room.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    switch (mode_) {
    case Mode::Save:
        setWindowTitle(GetWord(157));
        lblway->setText(GetWord(184));
        lblFileName->setText(settings_.SaveFile);
        ChkUseFormat->setChecked(settings_.UseFormat);
        chkDateFile->setChecked(settings_.UseDateFile);
        break;
    case Mode::SaveTA:
        setWindowTitle(GetWord(1397));
        lblway->setText(GetWord(184));
        lblFileName->setText(settings_.SaveFileTA);
        ChkUseFormat->setChecked(settings_.UseFormatTA);
        chkDateFile->setChecked(settings_.UseDateFileTA);
        break;
    case Mode::Picture:
        setWindowTitle(GetWord(445));
        lblway->setText(GetWord(429));
        lblFileName->setText(settings_.PicturePath);
        ChkUseFormat->hide();
        chkDateFile->hide();
        break;
    }
    // This is a replaceable member, so a caller can put another chooser in its place without
    // touching cmdBrower_Click. The default starts at the path now shown, not at the stored one.
    chooseFile = [this](const QString& title, const QString& filter) {
        kva::ui::FileRequest request;
        request.action = kva::ui::FileAction::Save;
        request.kind = mode_ == Mode::Picture ? QStringLiteral("picture") : QStringLiteral("records");
        request.title = title;
        request.start = lblFileName->text();
        request.filter = filter;
        // Record files are appended to, never replaced.
        request.confirmOverwrite = false;
        return kva::ui::chooseFile(this, request);
    };
    connect(cmdBrower, &QPushButton::clicked, this, [this] { cmdBrower_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    Module1::InitForm(this);
}

void frmSaveAs::cmdBrower_Click() {
    const QString filter = mode_ == Mode::Picture
                               ? GetWord(430) + "(*.bmp *.jpg *.png *.gif);;" + GetWord(232) + "(*)"
                               : GetWord(241) + "(*.txt);;" + GetWord(232) + "(*)";
    // An unset chooseFile acts like a cancelled dialog, since both give an empty path.
    const QString path = chooseFile ? chooseFile(GetWord(242), filter) : QString();
    // A cancelled file dialog keeps the path shown.
    if (!path.isEmpty()) lblFileName->setText(path);
}

void frmSaveAs::cmdOK_Click() {
    const QString path = lblFileName->text();
    // A record file or picture there would be written into, or read from,
    // the open database.
    const QString refusal =
        kva::databaseFileRefusal(mode_ == Mode::Picture ? path : Module1::RecordFilePath(path, QStringLiteral("savefile.txt")));
    if (!refusal.isEmpty()) {
        kva::MsgBox(refusal, kva::vbExclamation, windowTitle(), this);
        return;
    }
    // A picture is only read, so it skips the folder probe and returns before the record settings
    // below.
    if (mode_ == Mode::Picture) {
        settings_.LoadPic = path;
        settings_.PicturePath = path;
        settings_.saveKey(QStringLiteral("LoadPic"));
        if (showPicture) showPicture(path);
        accept();
        return;
    }
    // This must come before the assignments below, because the settings object is shared and has
    // no undo here.
    const QString fault = recordFolderFault(path);
    if (!fault.isEmpty()) {
        kva::MsgBox(recordWord(kWordFolderUnusable).arg(fault), kva::vbOKOnly);
        return;
    }
    // saveKey is given only a key's name, so the fields must hold their new values before the loop
    // runs. Picture mode has already returned, which leaves SaveTA as the only mode for the else
    // branch.
    if (mode_ == Mode::Save) {
        settings_.SaveFile = path;
        settings_.UseFormat = ChkUseFormat->isChecked();
        settings_.UseDateFile = chkDateFile->isChecked();
        for (const char* k : {"SaveFile", "UseFormat", "UseDateFile"}) settings_.saveKey(QString::fromLatin1(k));
    } else {
        settings_.SaveFileTA = path;
        settings_.UseFormatTA = ChkUseFormat->isChecked();
        settings_.UseDateFileTA = chkDateFile->isChecked();
        for (const char* k : {"SaveFileTA", "UseFormatTA", "UseDateFileTA"}) settings_.saveKey(QString::fromLatin1(k));
    }
    accept();
}

} // namespace gm::reports
