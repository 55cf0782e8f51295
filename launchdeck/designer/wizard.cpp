/*
 * Builds a five-tab modal dialog that steers the author through the designer's own commands and
 * can create a set of standard objects. Most buttons simply call the host, which works on the same
 * menu model, so their effect does not wait for the dialog to close. The object tab has seven rows
 * of tick, caption and target, filled from the default rows and read back when the objects are
 * created. The page texts are loaded after construction and before the dialog is shown.
 */
#include "launchdeck/designer/wizard.h"

#include "launchdeck/designer/browse.h"
#include "launchdeck/designer/editform.h"
#include "launchdeck/designer/designerhost.h"
#include "launchdeck/designer/publish.h"
#include "launchdeck/model/rtf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kva::launchdeck {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

} // namespace

// The order of the pages matters: page n shows RichEdit[n - 1], which LoadPages fills from Wizard
// n. The widgets made here without a parent get one when a layout or tab takes them in, and are
// then deleted with the dialog.
TWizardForm::TWizardForm(DesignerHost& main, MenuModel& model, QWidget* parent)
    : QDialog(parent), main_(main), model_(model) {
    setObjectName(QStringLiteral("TWizardForm"));
    setWindowTitle(u("導引式精靈"));
    resize(560, 440);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (QTextEdit*& r : RichEdit) {
        r = new QTextEdit;
        r->setReadOnly(true);
        r->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    const auto page = [this](const char* tab) {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        PageControl1->addTab(w, u(tab));
        return v;
    };
    const auto command = [this](const char* caption, std::function<void()> run) {
        auto* b = new QPushButton(u(caption));
        connect(b, &QPushButton::clicked, this, [run] { run(); });
        return b;
    };
    // The first widget takes the spare width. The second may be null, as it is for object rows
    // that have no browse button.
    const auto line = [](QWidget* a, QWidget* b) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a, 1);
        if (b) h->addWidget(b);
        return w;
    };

    QVBoxLayout* p1 = page("光碟機資料夾");
    DiscFolderPanel = new QLabel(model_.DiscFolder);
    DiscFolderPanel->setFrameShape(QFrame::Panel);
    p1->addWidget(new QLabel(u("光碟機資料夾：")));
    p1->addWidget(line(DiscFolderPanel, command("選取...", [this] {
                           // The label holds a copy of the folder's text, so it is read again from
                           // the model once the command returns.
                           main_.Open1Click();
                           DiscFolderPanel->setText(model_.DiscFolder);
                       })));
    p1->addWidget(RichEdit[0], 1);

    QVBoxLayout* p2 = page("一般設定");
    p2->addWidget(line(new QLabel(u("設定 AutoRun 表單、啟動畫面、全螢幕背景、協議與安全")),
                       command("設定...", [this] { main_.Configuration1Click(); })));
    p2->addWidget(RichEdit[1], 1);

    QVBoxLayout* p3 = page("開始連結");
    p3->addWidget(line(new QLabel(u("設定開始連結")), command("設定...", [this] { main_.SetStartLink1Click(); })));
    p3->addWidget(RichEdit[2], 1);

    QVBoxLayout* p4 = page("物件與光碟圖示");
    KindBox = new QComboBox;
    KindBox->setObjectName(QStringLiteral("KindBox"));
    // CreateObjects takes index 1 to mean buttons, so the order of these two entries must stay.
    KindBox->addItems({u("標籤"), u("按鈕")});
    p4->addWidget(line(new QLabel(u("類型：")), KindBox));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(u("物件")), 0, 0);
    grid->addWidget(new QLabel(u("標題")), 0, 1);
    grid->addWidget(new QLabel(u("檔案或命令(連結)")), 0, 2);
    // These labels pair with DefaultWizardRows by position; reordering one without the other would
    // put a label beside another row's caption and target.
    static const char* const ticks[] = {"優先閱讀", "授權文件", "傳送郵件", "網頁", "安裝", "瀏覽光碟", "結束"};
    const auto rows = DefaultWizardRows();
    for (int i = 0; i < 7; ++i) {
        Ticks[i] = new QCheckBox(u(ticks[i]));
        Ticks[i]->setChecked(rows[size_t(i)].ticked);
        Captions[i] = new QLineEdit(rows[size_t(i)].caption);
        Targets[i] = new QLineEdit(rows[size_t(i)].target);
        Targets[i]->setEnabled(rows[size_t(i)].hasTarget);
        grid->addWidget(Ticks[i], i + 1, 0);
        grid->addWidget(Captions[i], i + 1, 1);
        if (rows[size_t(i)].browse) {
            Browse[i] = new QPushButton(QStringLiteral("..."));
            // The click comes long after the loop has ended, so the lambda captures this row's
            // field by value rather than the loop index by reference.
            QLineEdit* field = Targets[i];
            connect(Browse[i], &QPushButton::clicked, this, [this, field] {
                QString t = field->text();
                // The field changes only when the browse reports success; otherwise the typed
                // target stays.
                if (BrowseInDiscFolder(model_.DiscFolder, t, QString())) field->setText(t);
            });
        }
        grid->addWidget(line(Targets[i], Browse[i]), i + 1, 2);
    }
    p4->addLayout(grid);
    Button7 = command("建立物件", [this] { CreateObjects(); });
    Button7->setObjectName(QStringLiteral("Button7"));
    p4->addWidget(line(Button7, command("選取光碟圖示...", [this] { main_.SelectCDIcon1Click(); })));
    p4->addWidget(RichEdit[3], 1);

    QVBoxLayout* p5 = page("儲存與測試");
    p5->addWidget(line(new QLabel(u("儲存檔案與測試")), command("儲存與測試...", [this] { main_.est1Click(); })));
    p5->addWidget(RichEdit[4], 1);

    BackButton = new QPushButton(u("< 上一步(&B)"));
    NextButton = new QPushButton(u("下一步(&N) >"));
    FinishButton = new QPushButton(u("完成(&F)"));
    connect(BackButton, &QPushButton::clicked, this, [this] {
        if (PageControl1->currentIndex() > 0) PageControl1->setCurrentIndex(PageControl1->currentIndex() - 1);
    });
    connect(NextButton, &QPushButton::clicked, this, [this] {
        if (PageControl1->currentIndex() < PageControl1->count() - 1)
            PageControl1->setCurrentIndex(PageControl1->currentIndex() + 1);
    });
    // Closing through reject loses nothing, because RunMenuWizard ignores the dialog's result and
    // this button has no pending edits to apply.
    connect(FinishButton, &QPushButton::clicked, this, &QDialog::reject);
    // This also covers a click on a tab itself, not just Back and Next. It is connected after the
    // pages are added and the buttons exist, since the first added tab already changes the current
    // index.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BackButton);
    buttons->addWidget(NextButton);
    buttons->addWidget(FinishButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    PageControl1->setCurrentIndex(0);
    // The first tab is already current, so setting index 0 emits no signal and the buttons need
    // this direct call.
    UpdateButtons();
}

// Back is off on the first page and Next on the last: with five pages, index 0 allows only Next
// and index 4 only Back.
void TWizardForm::UpdateButtons() {
    BackButton->setEnabled(PageControl1->currentIndex() > 0);
    NextButton->setEnabled(PageControl1->currentIndex() < PageControl1->count() - 1);
}

// Stops at the first file that cannot be opened, so a single message appears; pages read before it
// keep their text.
bool TWizardForm::LoadPages(const QString& folder) {
    for (int n = 1; n <= 5; ++n) {
        const QString path = resolvePath(folder + QStringLiteral("/Wizard%1.rtf").arg(n));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            ShowErrorBox(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
            return false;
        }
        // The page texts are small; a huge file is not one of them.
        readRtf(f.read(4 * 1024 * 1024), RichEdit[n - 1]->document());
    }
    return true;
}

// Starts from fresh default rows so that the properties the dialog does not edit keep their
// defaults, then overwrites tick, caption and target from the widgets. The edit form must exist,
// as its pointer is used unchecked.
void TWizardForm::CreateObjects() {
    auto rows = DefaultWizardRows();
    for (int i = 0; i < 7; ++i) {
        rows[size_t(i)].ticked = Ticks[i]->isChecked();
        rows[size_t(i)].caption = Captions[i]->text();
        rows[size_t(i)].target = Targets[i]->text();
    }
    CreateWizardObjects(model_, rows, KindBox->currentIndex() == 1, main_.grid());
    // The call may have changed targets in the rows, so those are shown again. Fields that did not
    // change are skipped, because setText would drop their undo history and selection.
    for (int i = 0; i < 7; ++i)
        if (Targets[i]->text() != rows[size_t(i)].target) Targets[i]->setText(rows[size_t(i)].target);
    main_.editForm()->RebuildControls();
    main_.editForm()->RedrawSurface();
    main_.ReloadObjectManager();
}

void RunMenuWizard(DesignerHost& main, MenuModel& model, QWidget* parent) {
    TWizardForm form(main, model, parent);
    // The texts are loaded before exec, so a failure returns after its error message without the
    // dialog having appeared.
    if (!form.LoadPages(ProgramFolder(model))) return;
    form.exec();
}

} // namespace kva::launchdeck
