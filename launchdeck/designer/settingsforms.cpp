#include "launchdeck/designer/settingsforms.h"

#include "launchdeck/designer/browse.h"
#include "launchdeck/model/disctext.h"
#include "launchdeck/player/objectcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kva::launchdeck {

namespace {

const QString kIconFilter = QStringLiteral("Icons (*.ico)|*.ico");
const QString kPictureFilter = QStringLiteral(
    "All (*.dib;*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.dib;*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
    "Device Independent Bitmap (*.dib)|*.dib|GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|"
    "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|"
    "Metafiles (*.wmf)|*.wmf");
const QString kTextFilter =
    QStringLiteral("All (*.txt;*.rtf)|*.txt;*.rtf|Text files (*.txt)|*.txt|RTF files (*.rtf)|*.rtf");
const QString kImageFilter = QStringLiteral(
    "All (*.gif,*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|JPEG Image File (*.jpg)|*.jpg|"
    "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|"
    "Metafiles (*.wmf)|*.wmf|GIF Files(*.gif)|*.gif");
const QString kButtonPictureFilter = QStringLiteral("Bitmaps (*.bmp)|*.bmp");
const QString kLinkFilter = QStringLiteral("All Files(*.*)|*.*");

QString u(const char* s) { return QString::fromUtf8(s); }

QLineEdit* edit(QWidget* parent, const char* name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* combo(QWidget* parent, const char* name, std::initializer_list<const char*> items, int index) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (const char* i : items) c->addItem(u(i));
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    return c;
}

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption, bool on) {
    auto* c = new QCheckBox(u(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    return c;
}

QPushButton* choose(QWidget* parent, const char* name) {
    auto* b = new QPushButton(u("選取..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QWidget* pair(QWidget* a, QWidget* b) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(a, 1);
    row->addWidget(b);
    return w;
}

// A browse button that fills its field with a path inside the disc folder.
void browseInto(QPushButton* b, QLineEdit* field, const QString& disc, const QString& filter) {
    QObject::connect(b, &QPushButton::clicked, field, [field, disc, filter] {
        QString t = field->text();
        if (BrowseInDiscFolder(disc, t, filter)) field->setText(t);
    });
}

void paintSwatch(QFrame* f, qint32 colour) {
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colorFromValue(colour));
    f->setPalette(p);
}

QFrame* swatch(QWidget* parent, const char* name, qint32 colour) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    f->setMinimumSize(40, 20);
    paintSwatch(f, colour);
    return f;
}

// Clicks on a swatch panel act like its button.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress) return false;
        run_();
        return true;
    }

private:
    std::function<void()> run_;
};

} // namespace

// ---- The shared pattern ---------------------------------------------------------------

EditDialog::EditDialog(const QString& name, const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    OkButton = new QPushButton(u("確定"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(u("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (!acceptable()) return;
        Confirmed = true;
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* EditDialog::buttonRow() {
    auto* w = new QWidget(this);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(OkButton);
    row->addWidget(CancelButton);
    return w;
}

void EditDialog::watch(QWidget* c) {
    const auto set = [this] { Changed = true; };
    if (auto* e = qobject_cast<QLineEdit*>(c)) connect(e, &QLineEdit::textChanged, this, set);
    else if (auto* b = qobject_cast<QComboBox*>(c)) connect(b, &QComboBox::currentIndexChanged, this, set);
    else if (auto* s = qobject_cast<QSpinBox*>(c)) connect(s, &QSpinBox::valueChanged, this, set);
    else if (auto* k = qobject_cast<QCheckBox*>(c)) connect(k, &QCheckBox::clicked, this, set);
}

bool EditDialog::run() {
    Confirmed = false;
    Changed = false;
    exec();
    return DialogWrites(Confirmed, Changed);
}

void FontPanel::show() {
    panel->setText(u("字體"));
    panel->setFont(fontFromValue(font));
    QPalette p = panel->palette();
    p.setColor(QPalette::WindowText, colorFromValue(font.color));
    panel->setPalette(p);
}

namespace {

void makeFontPanel(EditDialog* d, FontPanel& fp, const char* panelName, const char* buttonName, const FontValue& font,
                   bool* changed) {
    fp.panel = new QLabel(d);
    fp.panel->setObjectName(QString::fromLatin1(panelName));
    fp.panel->setFrameShape(QFrame::Box);
    fp.panel->setMinimumHeight(28);
    fp.button = choose(d, buttonName);
    fp.font = font;
    fp.show();
    FontPanel* self = &fp;
    const auto pick = [self, changed] {
        if (!designerDialogs().chooseFont(self->font)) return;
        self->show();
        *changed = true;
    };
    QObject::connect(fp.button, &QPushButton::clicked, d, pick);
    fp.panel->installEventFilter(new ClickFilter(fp.panel, pick));
}

} // namespace

// ---- General settings -------------------------------------------------------------------

TFormPropertyForm::TFormPropertyForm(const MenuModel& model, QWidget* parent)
    : EditDialog(QStringLiteral("TFormPropertyForm"), u("一般設定"), parent), disc_(model.DiscFolder) {
    const GeneralFields f = LoadGeneralFields(model);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    const auto page = [this](const char* caption) {
        auto* w = new QWidget;
        auto* form = new QFormLayout(w);
        PageControl1->addTab(w, u(caption));
        return std::make_pair(w, form);
    };
    static const std::initializer_list<const char*> gradients = {"由上至下", "由下至上", "由左至右", "由右至左", "由邊界至中心",
                                                                 "由上至左", "由下至左", "放射狀 (不啟用)", "無"};
    static const std::initializer_list<const char*> bevels = {"無", "內凹", "外凸", "寬闊"};
    const auto colourRow = [this](QWidget* p, const char* panelName, const char* buttonName, qint32 colour, QFrame*& panel,
                                  QPushButton*& button) {
        panel = swatch(p, panelName, colour);
        button = choose(p, buttonName);
        colours_[panel] = colour;
        QFrame* target = panel;
        const auto pick = [this, target] {
            qint32 c = colours_[target];
            if (!designerDialogs().chooseColour(c)) return;
            colours_[target] = c;
            paintSwatch(target, c);
            Changed = true; // also when the same colour is chosen
        };
        connect(button, &QPushButton::clicked, this, pick);
        panel->installEventFilter(new ClickFilter(panel, pick));
        return pair(panel, button);
    };

    // Page 1: the menu window.
    auto [p1, f1] = page("表單屬性");
    Edit4 = edit(p1, "Edit4", f.caption);
    f1->addRow(u("表單標題："), Edit4);
    Edit1 = edit(p1, "Edit1", f.icon);
    Button6 = choose(p1, "Button6");
    browseInto(Button6, Edit1, disc_, kIconFilter);
    f1->addRow(u("表單圖示："), pair(Edit1, Button6));
    Edit2 = edit(p1, "Edit2", f.music);
    Button7 = choose(p1, "Button7");
    browseInto(Button7, Edit2, disc_, QString());
    f1->addRow(u("開始音樂："), pair(Edit2, Button7));
    f1->addRow(u("背景色彩："), colourRow(p1, "Panel2", "Button1", f.backColor, Panel2, Button1));
    ComboBox1 = combo(p1, "ComboBox1", gradients, f.gradientStyle);
    f1->addRow(u("漸層類型："), ComboBox1);
    f1->addRow(u("漸層色彩："), colourRow(p1, "Panel1", "Button2", f.gradientColor, Panel1, Button2));
    ComboBox2 = combo(p1, "ComboBox2", {"無", "較細", "適中", "對話方塊", "工具視窗", "縮放工具視窗"}, f.borderStyle);
    f1->addRow(u("表框類型："), ComboBox2);
    ComboBox11 = combo(p1, "ComboBox11", {"置中", "左中", "上中", "右中", "下中", "左上", "上右", "右下", "下左"}, f.location.Location);
    f1->addRow(u("表單位置："), ComboBox11);
    SpinEdit5 = spin(p1, "SpinEdit5", 0, 50, f.location.HMargin);
    f1->addRow(u("畫面水平邊界 (%)："), SpinEdit5);
    SpinEdit6 = spin(p1, "SpinEdit6", 0, 50, f.location.VMargin);
    f1->addRow(u("畫面垂直邊界 (%)："), SpinEdit6);
    CheckBox1 = check(p1, "CheckBox1", "表單透明", f.transparent);
    f1->addRow(CheckBox1);
    f1->addRow(u("透明色彩："), colourRow(p1, "Panel3", "Button3", f.transparentColor, Panel3, Button3));
    auto* edge = new QGroupBox(u("版面邊緣"), p1);
    auto* fe = new QFormLayout(edge);
    ComboBox4 = combo(edge, "ComboBox4", {"無", "有"}, f.panel.BorderStyle);
    fe->addRow(u("邊緣樣式："), ComboBox4);
    SpinEdit1 = spin(edge, "SpinEdit1", -32000, 32000, f.panel.BorderWidth);
    fe->addRow(u("邊緣寬度："), SpinEdit1);
    ComboBox5 = combo(edge, "ComboBox5", bevels, f.panel.BevelInner);
    fe->addRow(u("內斜角："), ComboBox5);
    ComboBox6 = combo(edge, "ComboBox6", bevels, f.panel.BevelOuter);
    fe->addRow(u("外斜角："), ComboBox6);
    SpinEdit2 = spin(edge, "SpinEdit2", -32000, 32000, f.panel.BevelWidth);
    fe->addRow(u("斜角寬度："), SpinEdit2);
    f1->addRow(edge);
    ComboBox3 = combo(p1, "ComboBox3", {"螢幕置中", "預設"}, f.placement);
    ComboBox3->hide();

    // Page 2: the splash screen.
    auto [p2, f2] = page("啟動畫面");
    Edit3 = edit(p2, "Edit3", f.splashImage);
    Button8 = choose(p2, "Button8");
    browseInto(Button8, Edit3, disc_, kPictureFilter);
    f2->addRow(u("圖片："), pair(Edit3, Button8));
    ComboBox7 = combo(p2, "ComboBox7", {"畫面置中", "全螢幕"}, f.splashStyle);
    f2->addRow(u("圖片類型："), ComboBox7);
    SpinEdit3 = spin(p2, "SpinEdit3", 1, 99, f.splashTime);
    f2->addRow(u("停留時間(秒)："), SpinEdit3);
    Edit5 = edit(p2, "Edit5", f.splashSound);
    Button9 = choose(p2, "Button9");
    browseInto(Button9, Edit5, disc_, QString());
    f2->addRow(u("聲音："), pair(Edit5, Button9));
    ComboBox8 = combo(p2, "ComboBox8", {"正常", "重複", "當畫面關閉時停止", "重複直到畫面關閉時停止"}, f.splashSoundStyle);
    f2->addRow(u("聲音類型："), ComboBox8);
    SpinEdit4 = spin(p2, "SpinEdit4", 0, 99, f.splashSoundDelay);
    f2->addRow(u("延遲(秒)："), SpinEdit4);
    CheckBox3 = check(p2, "CheckBox3", "按下任何鍵繼續", f.splashClickStop);
    f2->addRow(CheckBox3);

    // Page 3: the full-screen background.
    auto [p3, f3] = page("全螢幕背景");
    CheckBox2 = check(p3, "CheckBox2", "顯示全螢幕背景", f.fullScreen.FullScreen);
    f3->addRow(CheckBox2);
    f3->addRow(u("背景色彩："), colourRow(p3, "Panel4", "Button10", f.fullScreen.BackColor, Panel4, Button10));
    ComboBox9 = combo(p3, "ComboBox9", gradients, f.fullScreen.GradientStyle);
    f3->addRow(u("漸層類型："), ComboBox9);
    f3->addRow(u("漸層色彩："), colourRow(p3, "Panel5", "Button11", f.fullScreen.GradientColor, Panel5, Button11));
    Edit6 = edit(p3, "Edit6", f.fullScreen.LogoImage);
    Button12 = choose(p3, "Button12");
    browseInto(Button12, Edit6, disc_, kPictureFilter);
    f3->addRow(u("標識圖片："), pair(Edit6, Button12));
    ComboBox10 = combo(p3, "ComboBox10", {"置中", "延展", "瓷磚狀", "由左至中", "由上至中", "由右至中", "由下至中", "由左至上",
                                          "由上至右", "由右至下", "由下至左"},
                       f.fullScreen.LogoImageStyle);
    f3->addRow(u("標識圖片類型："), ComboBox10);
    SpinEdit8 = spin(p3, "SpinEdit8", 0, 50, f.fullScreen.HMargin);
    f3->addRow(u("畫面水平邊界 (%)："), SpinEdit8);
    SpinEdit7 = spin(p3, "SpinEdit7", 0, 50, f.fullScreen.VMargin);
    f3->addRow(u("畫面垂直邊界 (%)："), SpinEdit7);

    // Page 4: the agreement page.
    auto [p4, f4] = page("授權");
    Edit7 = edit(p4, "Edit7", f.agreement.FileName);
    Button14 = choose(p4, "Button14");
    browseInto(Button14, Edit7, disc_, kTextFilter);
    f4->addRow(u("授權檔案："), pair(Edit7, Button14));
    Edit8 = edit(p4, "Edit8", f.agreement.FormCaption);
    f4->addRow(u("表單標題："), Edit8);
    ComboBox12 = combo(p4, "ComboBox12", {"選項與確定按鈕", "同意與不同意按鈕", "確定按鈕"}, f.agreement.ViewStyle);
    f4->addRow(u("檢視類型："), ComboBox12);
    Edit9 = edit(p4, "Edit9", f.agreement.AgreeText);
    f4->addRow(u("同意文字："), Edit9);
    Edit10 = edit(p4, "Edit10", f.agreement.NotAgreeText);
    f4->addRow(u("不同意文字："), Edit10);
    Edit11 = edit(p4, "Edit11", f.agreement.OkButtonText);
    f4->addRow(u("確定按鈕文字："), Edit11);
    ComboBox13 = combo(p4, "ComboBox13", {"做不同意選項", "同意選項"}, f.agreement.DefaultOption);
    f4->addRow(u("預設選項："), ComboBox13);
    SpinEdit11 = spin(p4, "SpinEdit11", 0, 1280, f.agreement.FormWidth);
    f4->addRow(u("表單寬度："), SpinEdit11);
    SpinEdit10 = spin(p4, "SpinEdit10", 0, 1024, f.agreement.FormHeight);
    f4->addRow(u("表單高度："), SpinEdit10);
    ComboBox14 = combo(p4, "ComboBox14", {"每一次", "第一次"}, f.agreement.When);
    ComboBox14->hide();

    // Page 5: the menu's login.
    auto [p5, f5] = page("安全");
    ComboBox15 = combo(p5, "ComboBox15", {"不安全", "帳號/密碼安全", "識別碼安全"}, f.security.LoginType);
    f5->addRow(u("安全類型："), ComboBox15);
    const auto text = [&](const char* label, const char* name, const QString& value) {
        QLineEdit* e = edit(p5, name, value);
        f5->addRow(u(label), e);
        return e;
    };
    Edit24 = text("表單標題：", "Edit24", f.security.FormCaption);
    Edit12 = text("用戶名稱：", "Edit12", f.security.UserName);
    Edit13 = text("用戶名稱標籤 1：", "Edit13", f.security.UserNameText);
    Edit14 = text("密碼：", "Edit14", f.security.Password);
    Edit15 = text("密碼標籤 1：", "Edit15", f.security.PasswordText);
    Edit16 = text("識別碼：", "Edit16", f.security.AuthenticationCode);
    Edit17 = text("識別標籤 1：", "Edit17", f.security.AuthenticationText);
    // The password and the access code are not shown over the author's shoulder.
    Edit14->setEchoMode(QLineEdit::Password);
    Edit16->setEchoMode(QLineEdit::Password);
    Edit18 = text("確定按鈕標題：", "Edit18", f.security.OkButtonText);
    Edit19 = text("取消按鈕標題：", "Edit19", f.security.CancelButtonText);
    SpinEdit9 = spin(p5, "SpinEdit9", -1, 50, f.security.AllowRetry);
    f5->addRow(u("允許再試："), pair(SpinEdit9, new QLabel(u("(允許再試 -1)"))));
    Edit20 = text("錯誤訊息資訊：", "Edit20", f.security.ErrMessageInfo);
    Edit21 = text("錯誤訊息標題：", "Edit21", f.security.ErrMessageCaption);
    Edit22 = text("不能再試訊息資訊：", "Edit22", f.security.CannotRetryMessageInfo);
    Edit23 = text("不能再試訊息標題：", "Edit23", f.security.CannotRetryMessageCaption);
    ComboBox16 = combo(p5, "ComboBox16", {"每一次", "第一次"}, f.security.When);
    ComboBox16->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addWidget(buttonRow());
    for (QWidget* c : findChildren<QWidget*>()) watch(c);
    PageControl1->setCurrentIndex(0);
    Edit4->setFocus();
}

GeneralFields TFormPropertyForm::fields() const {
    GeneralFields f;
    f.caption = Edit4->text();
    f.icon = Edit1->text();
    f.music = Edit2->text();
    f.backColor = colours_.at(Panel2);
    f.gradientStyle = ComboBox1->currentIndex();
    f.gradientColor = colours_.at(Panel1);
    f.borderStyle = ComboBox2->currentIndex();
    f.location = {ComboBox11->currentIndex(), SpinEdit5->value(), SpinEdit6->value()};
    f.transparent = CheckBox1->isChecked();
    f.transparentColor = colours_.at(Panel3);
    f.panel.BorderStyle = quint8(ComboBox4->currentIndex());
    f.panel.BorderWidth = SpinEdit1->value();
    f.panel.BevelInner = quint8(ComboBox5->currentIndex());
    f.panel.BevelOuter = quint8(ComboBox6->currentIndex());
    f.panel.BevelWidth = SpinEdit2->value();
    f.placement = ComboBox3->currentIndex();
    f.splashImage = Edit3->text();
    f.splashStyle = ComboBox7->currentIndex();
    f.splashTime = SpinEdit3->value();
    f.splashSound = Edit5->text();
    f.splashSoundStyle = ComboBox8->currentIndex();
    f.splashSoundDelay = SpinEdit4->value();
    f.splashClickStop = CheckBox3->isChecked();
    FullScreenType& s = f.fullScreen;
    s.FullScreen = CheckBox2->isChecked();
    s.BackColor = colours_.at(Panel4);
    s.GradientStyle = quint8(ComboBox9->currentIndex());
    s.GradientColor = colours_.at(Panel5);
    s.LogoImage = Edit6->text();
    s.LogoImageStyle = ComboBox10->currentIndex();
    s.HMargin = SpinEdit8->value();
    s.VMargin = SpinEdit7->value();
    AgreementType& a = f.agreement;
    a.FileName = Edit7->text();
    a.FormCaption = Edit8->text();
    a.ViewStyle = ComboBox12->currentIndex();
    a.AgreeText = Edit9->text();
    a.NotAgreeText = Edit10->text();
    a.OkButtonText = Edit11->text();
    a.DefaultOption = ComboBox13->currentIndex();
    a.FormWidth = SpinEdit11->value();
    a.FormHeight = SpinEdit10->value();
    a.When = ComboBox14->currentIndex();
    SecurityType& c = f.security;
    c.LoginType = ComboBox15->currentIndex();
    c.FormCaption = Edit24->text();
    c.UserName = Edit12->text();
    c.UserNameText = Edit13->text();
    c.Password = Edit14->text();
    c.PasswordText = Edit15->text();
    c.AuthenticationCode = Edit16->text();
    c.AuthenticationText = Edit17->text();
    c.OkButtonText = Edit18->text();
    c.CancelButtonText = Edit19->text();
    c.AllowRetry = SpinEdit9->value();
    c.ErrMessageInfo = Edit20->text();
    c.ErrMessageCaption = Edit21->text();
    c.CannotRetryMessageInfo = Edit22->text();
    c.CannotRetryMessageCaption = Edit23->text();
    c.When = ComboBox16->currentIndex();
    return f;
}

bool TFormPropertyForm::acceptable() {
    // The file names and the one-line texts of the settings and splash
    // files; the agreement's choices and the login messages may span lines,
    // and the login values are stored scrambled.
    for (QLineEdit* e : {Edit3, Edit5, Edit6, Edit7, Edit8, Edit11, Edit24, Edit13, Edit15, Edit17, Edit18, Edit19,
                         Edit21, Edit23}) {
        if (!holdsLineBreak(e->text())) continue;
        QString name = e->objectName();
        for (QWidget* w = e; w && w->parentWidget(); w = w->parentWidget()) {
            if (PageControl1->indexOf(w) >= 0) PageControl1->setCurrentWidget(w);
            for (QFormLayout* form : w->parentWidget()->findChildren<QFormLayout*>())
                if (auto* label = qobject_cast<QLabel*>(form->labelForField(w)); label && name == e->objectName()) {
                    name = label->text();
                    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':'))) name.chop(1);
                }
        }
        ShowErrorBox(QStringLiteral("The box \"%1\" holds a line break, which this one-line setting cannot keep. "
                                    "Remove the line break.")
                         .arg(name));
        e->setFocus();
        return false;
    }
    return true;
}

bool EditGeneralSettings(MenuModel* model, QWidget* parent) {
    if (!model) return false;
    TFormPropertyForm form(*model, parent);
    if (!form.run()) return false;
    StoreGeneralFields(form.fields(), *model);
    return true;
}

// ---- Link editor ----------------------------------------------------------------------------

TLinkForm::TLinkForm(const TCommand& link, const QString& discFolder, QWidget* parent)
    : EditDialog(QStringLiteral("TLinkForm"), u("編輯連結"), parent), disc_(discFolder) {
    const LinkFields f = LoadLinkFields(link);
    auto* form = new QFormLayout;
    ComboBox1 = combo(this, "ComboBox1", {"無", "開啟與執行檔案", "連接網址(或下載檔案)", "傳送電子郵件", "撥放聲音檔案", "列印檔案",
                                          "瀏覽光碟", "結束 AutoRun"},
                      f.action);
    form->addRow(u("啟動："), ComboBox1);
    Edit1 = edit(this, "Edit1", f.target);
    Button3 = choose(this, "Button3");
    form->addRow(u("檔案,網址,郵件："), pair(Edit1, Button3));
    Edit2 = edit(this, "Edit2", f.parameters);
    form->addRow(u("參數(s)："), Edit2);
    Edit3 = edit(this, "Edit3", f.startFolder);
    form->addRow(u("開始路徑："), Edit3);
    CheckBox1 = check(this, "CheckBox1", "關閉 AutoRun 表單", false);
    form->addRow(CheckBox1);
    UpdateLinkFields();
    // After the fields' update, so the stored close setting survives it.
    CheckBox1->setChecked(f.close);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { UpdateLinkFields(); });
    connect(Button3, &QPushButton::clicked, this, [this] {
        QString t = Edit1->text();
        if (!BrowseInDiscFolder(disc_, t, kLinkFilter, BrowseMessage::Information)) return;
        Edit1->setText(t);
        Edit3->setText(FolderPartOfTarget(t).isEmpty() ? QStringLiteral("\\") : FolderPartOfTarget(t));
    });
    for (QWidget* c : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(Edit3), static_cast<QWidget*>(CheckBox1)})
        watch(c);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonRow());
    ComboBox1->setFocus();
}

void TLinkForm::UpdateLinkFields() {
    const auto on = LinkFieldsEnabled(ComboBox1->currentIndex());
    QLineEdit* fields[] = {Edit1, Edit2, Edit3};
    for (int i = 0; i < 3; ++i) {
        fields[i]->setEnabled(on[size_t(i)]);
        QPalette p = fields[i]->palette();
        p.setColor(QPalette::Base, on[size_t(i)] ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
        fields[i]->setPalette(p);
    }
    Button3->setEnabled(on[3]);
    CheckBox1->setEnabled(on[4]);
    CheckBox1->setChecked(false);
}

LinkFields TLinkForm::fields() const {
    LinkFields f;
    f.action = ComboBox1->currentIndex();
    f.target = Edit1->text();
    f.parameters = Edit2->text();
    f.startFolder = Edit3->text();
    f.close = CheckBox1->isChecked();
    return f;
}

bool EditLink(TCommand* command, const QString& discFolder, QWidget* parent) {
    if (!command) return false;
    TLinkForm form(*command, discFolder, parent);
    if (!form.run()) return false;
    const LinkFields f = form.fields();
    // No item chosen: nothing to store.
    if (f.action < 0) return false;
    StoreLinkFields(f, *command);
    return true;
}

// ---- Object property dialogs ---------------------------------------------------------------------

TLabelPropertyForm::TLabelPropertyForm(const AutoObjectType& o, QWidget* parent)
    : EditDialog(QStringLiteral("TLabelPropertyForm"), u("標籤屬性"), parent), Colour(o.Color) {
    auto* form = new QFormLayout;
    Edit1 = edit(this, "Edit1", UnescapeAmpersands(o.Caption));
    form->addRow(u("標題："), Edit1);
    ComboBox1 = combo(this, "ComboBox1", {"左", "右", "置中"}, o.Alignment);
    form->addRow(u("排列："), ComboBox1);
    ComboBox2 = combo(this, "ComboBox2", {"上", "置中", "下"}, o.Layout);
    form->addRow(u("布局："), ComboBox2);
    Panel1 = swatch(this, "Panel1", o.Color);
    Button1 = choose(this, "Button1");
    const auto pick = [this] {
        qint32 c = Colour;
        if (!designerDialogs().chooseColour(c)) return;
        Colour = c;
        paintSwatch(Panel1, c);
        Changed = true;
    };
    connect(Button1, &QPushButton::clicked, this, pick);
    Panel1->installEventFilter(new ClickFilter(Panel1, pick));
    form->addRow(u("色彩："), pair(Panel1, Button1));
    makeFontPanel(this, Font, "Panel2", "Button2", o.ControlFont, &Changed);
    form->addRow(u("字體："), pair(Font.panel, Font.button));
    makeFontPanel(this, HoverFont, "Panel3", "Button3", o.HoverFont, &Changed);
    form->addRow(u("變換字體："), pair(HoverFont.panel, HoverFont.button));
    CheckBox1 = check(this, "CheckBox1", "透明", o.Transparent);
    form->addRow(CheckBox1);
    for (QWidget* c : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox2),
                       static_cast<QWidget*>(CheckBox1)})
        watch(c);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonRow());
    Edit1->setFocus();
}

bool EditLabel(AutoObjectType* o, QWidget* parent) {
    if (!o) return false;
    TLabelPropertyForm form(*o, parent);
    if (!form.run()) return false;
    // An "&" always shows as itself: the caption never marks an access key.
    o->Caption = EscapeAmpersands(form.Edit1->text());
    if (form.ComboBox1->currentIndex() >= 0) o->Alignment = quint8(form.ComboBox1->currentIndex());
    if (form.ComboBox2->currentIndex() >= 0) o->Layout = quint8(form.ComboBox2->currentIndex());
    o->Color = form.Colour;
    o->ControlFont = form.Font.font;
    o->HoverFont = form.HoverFont.font;
    o->Transparent = form.CheckBox1->isChecked();
    return true;
}

TButtonPropertyForm::TButtonPropertyForm(const AutoObjectType& o, const QString& disc, QWidget* parent)
    : EditDialog(QStringLiteral("TButtonPropertyForm"), u("按鈕屬性"), parent) {
    auto* form = new QFormLayout;
    Edit1 = edit(this, "Edit1", o.Caption);
    form->addRow(u("標題："), Edit1);
    ComboBox1 = combo(this, "ComboBox1", {"影像左", "影像右", "影像上", "影像下"}, o.Layout);
    form->addRow(u("布局："), ComboBox1);
    makeFontPanel(this, Font, "Panel2", "Button2", o.ControlFont, &Changed);
    form->addRow(u("字體："), pair(Font.panel, Font.button));
    makeFontPanel(this, HoverFont, "Panel1", "Button6", o.HoverFont, &Changed);
    form->addRow(u("變換字體："), pair(HoverFont.panel, HoverFont.button));
    Edit2 = edit(this, "Edit2", o.GlyphFile);
    Button1 = choose(this, "Button1");
    browseInto(Button1, Edit2, disc, kButtonPictureFilter);
    form->addRow(u("點陣圖："), pair(Edit2, Button1));
    Edit3 = edit(this, "Edit3", o.HoverGlyphFile);
    Button3 = choose(this, "Button3");
    browseInto(Button3, Edit3, disc, kButtonPictureFilter);
    form->addRow(u("變換點陣圖："), pair(Edit3, Button3));
    SpinEdit1 = spin(this, "SpinEdit1", -32000, 32000, o.Margin);
    form->addRow(u("邊界："), SpinEdit1);
    SpinEdit2 = spin(this, "SpinEdit2", -32000, 32000, o.Spacing);
    form->addRow(u("間距："), SpinEdit2);
    CheckBox1 = check(this, "CheckBox1", "平面", o.Flat);
    CheckBox2 = check(this, "CheckBox2", "透明", o.Transparent);
    form->addRow(pair(CheckBox1, CheckBox2));
    for (QWidget* c : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(Edit3), static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(SpinEdit2),
                       static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2)})
        watch(c);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonRow());
    Edit1->setFocus();
}

bool EditButton(AutoObjectType* o, const QString& disc, QWidget* parent) {
    if (!o) return false;
    TButtonPropertyForm form(*o, disc, parent);
    if (!form.run()) return false;
    o->Caption = form.Edit1->text();
    if (form.ComboBox1->currentIndex() >= 0) o->Layout = quint8(form.ComboBox1->currentIndex());
    o->ControlFont = form.Font.font;
    o->HoverFont = form.HoverFont.font;
    o->GlyphFile = WithLeadingBackslash(form.Edit2->text());
    o->HoverGlyphFile = WithLeadingBackslash(form.Edit3->text());
    o->Margin = form.SpinEdit1->value();
    o->Spacing = form.SpinEdit2->value();
    o->Flat = form.CheckBox1->isChecked();
    o->Transparent = form.CheckBox2->isChecked();
    return true;
}

TImagePropertyForm::TImagePropertyForm(const AutoObjectType& o, const QString& disc, QWidget* parent)
    : EditDialog(QStringLiteral("TImagePropertyForm"), u("圖片屬性"), parent) {
    auto* form = new QFormLayout;
    ComboBox1 = combo(this, "ComboBox1", {"正常", "置中", "拉伸", "自動縮放"}, ImageDisplayIndex(o));
    form->addRow(u("顯示類型："), ComboBox1);
    Edit1 = edit(this, "Edit1", o.FileName);
    Button3 = choose(this, "Button3");
    browseInto(Button3, Edit1, disc, kImageFilter);
    form->addRow(u("圖片檔案："), pair(Edit1, Button3));
    Edit2 = edit(this, "Edit2", o.HoverFileName);
    Button4 = choose(this, "Button4");
    browseInto(Button4, Edit2, disc, kImageFilter);
    form->addRow(u("變換圖片檔案："), pair(Edit2, Button4));
    CheckBox1 = check(this, "CheckBox1", "透明", o.Transparent);
    form->addRow(CheckBox1);
    for (QWidget* c : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(CheckBox1)})
        watch(c);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonRow());
    ComboBox1->setFocus();
}

bool EditImage(AutoObjectType* o, const QString& disc, QWidget* parent) {
    if (!o) return false;
    TImagePropertyForm form(*o, disc, parent);
    if (!form.run()) return false;
    SetImageDisplayIndex(*o, std::max(0, form.ComboBox1->currentIndex()));
    o->FileName = WithLeadingBackslash(form.Edit1->text());
    o->HoverFileName = WithLeadingBackslash(form.Edit2->text());
    o->Transparent = form.CheckBox1->isChecked();
    return true;
}

TGetFileForm::TGetFileForm(const QString& fileName, bool orAddress, const QString& filter, const QString& disc,
                           QWidget* parent)
    : EditDialog(QStringLiteral("TGetFileForm"), orAddress ? QStringLiteral("File or URL") : QStringLiteral("File"), parent) {
    Label1 = new QLabel(orAddress ? QStringLiteral("Input file name or URL, or select file")
                                  : QStringLiteral("Input file name or select file"),
                        this);
    Edit1 = edit(this, "Edit1", fileName);
    Button1 = choose(this, "Button1");
    browseInto(Button1, Edit1, disc, filter);
    watch(Edit1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(pair(Edit1, Button1));
    layout->addWidget(buttonRow());
}

bool EditObjectFile(QString& fileName, bool orAddress, const QString& filter, const QString& disc, QWidget* parent) {
    TGetFileForm form(fileName, orAddress, filter, disc, parent);
    if (!form.run()) return false;
    fileName = form.Edit1->text().trimmed();
    return true;
}

TMediaPropertyForm::TMediaPropertyForm(const AutoObjectType& o, const QString& disc, QWidget* parent)
    : EditDialog(QStringLiteral("TMediaPropertyForm"), u("媒體撥放屬性"), parent) {
    auto* form = new QFormLayout;
    Edit1 = edit(this, "Edit1", o.FileName);
    Button1 = choose(this, "Button1");
    browseInto(Button1, Edit1, disc, QString());
    form->addRow(u("檔案名稱："), pair(Edit1, Button1));
    CheckBox2 = check(this, "CheckBox2", "撥放", o.AutoPlay);
    CheckBox1 = check(this, "CheckBox1", "重複", o.Repeat);
    CheckBox3 = check(this, "CheckBox3", "控制列", o.ControlBar);
    form->addRow(CheckBox2);
    form->addRow(CheckBox1);
    form->addRow(CheckBox3);
    for (QWidget* c : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2),
                       static_cast<QWidget*>(CheckBox3)})
        watch(c);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonRow());
}

bool EditMediaPanel(AutoObjectType* o, const QString& disc, QWidget* parent) {
    if (!o || o->Kind != kMediaPlayer) return false;
    TMediaPropertyForm form(*o, disc, parent);
    if (!form.run()) return false;
    o->FileName = WithLeadingBackslash(form.Edit1->text());
    o->AutoPlay = form.CheckBox2->isChecked();
    o->Repeat = form.CheckBox1->isChecked();
    o->ControlBar = form.CheckBox3->isChecked();
    return true;
}

TSlideShowPropertyForm::TSlideShowPropertyForm(const AutoObjectType& o, const QString& disc, QWidget* parent)
    : EditDialog(QStringLiteral("TSlideShowPropertyForm"), u("幻燈片撥放屬性"), parent) {
    auto* form = new QFormLayout;
    Edit1 = edit(this, "Edit1", o.FileName);
    Button1 = choose(this, "Button1");
    connect(Button1, &QPushButton::clicked, this, [this, disc] {
        QString t = Edit1->text();
        if (BrowseSlideFolder(disc, t)) Edit1->setText(t);
    });
    form->addRow(u("資料夾："), pair(Edit1, Button1));
    ComboBox1 = combo(this, "ComboBox1", {"一般", "置中", "延展"}, o.DisplayStyle);
    form->addRow(u("顯示類型："), ComboBox1);
    SpinEdit1 = spin(this, "SpinEdit1", 1, 999, o.Interval / 1000);
    form->addRow(u("間隔 (秒)："), SpinEdit1);
    CheckBox2 = check(this, "CheckBox2", "幻燈片撥放", o.AutoStart);
    CheckBox1 = check(this, "CheckBox1", "重複", o.Repeat);
    CheckBox3 = check(this, "CheckBox3", "控制列", o.ControlBar);
    form->addRow(CheckBox2);
    form->addRow(CheckBox1);
    form->addRow(CheckBox3);
    for (QWidget* c : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(SpinEdit1),
                       static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2), static_cast<QWidget*>(CheckBox3)})
        watch(c);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonRow());
}

bool EditSlideShow(AutoObjectType* o, const QString& disc, QWidget* parent) {
    if (!o || o->Kind != kSlideShow) return false;
    TSlideShowPropertyForm form(*o, disc, parent);
    if (!form.run()) return false;
    o->FileName = WithLeadingBackslash(form.Edit1->text());
    if (form.ComboBox1->currentIndex() >= 0) o->DisplayStyle = quint8(form.ComboBox1->currentIndex());
    o->Interval = form.SpinEdit1->value() * 1000;
    o->AutoStart = form.CheckBox2->isChecked();
    o->Repeat = form.CheckBox1->isChecked();
    o->ControlBar = form.CheckBox3->isChecked();
    return true;
}

} // namespace kva::launchdeck
