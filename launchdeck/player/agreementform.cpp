/*
 * Shows the two dialogs that can stand before a menu: the agreement page and the login. Each form
 * builds all its controls in the constructor, and its Execute then hides the panel that the
 * settings do not call for, fills in the texts and runs the dialog modally. The decisions lie in
 * the rules objects: button clicks pass the user's input to them, and the forms act on the answer.
 * RunAgreement and RunLogin create a form for one call and return whether the caller may go on.
 */
#include "launchdeck/player/agreementform.h"

#include "launchdeck/model/rtf.h"
#include "platform/msgbox.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kva::launchdeck {

// Builds the controls for all layouts: Panel3 holds the radio buttons with one button, Panel2 the
// pair of buttons. Texts, the default button and the final size are set in Execute.
TAgreementForm::TAgreementForm(MenuModel& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      model_(model) {
    setObjectName(QStringLiteral("TAgreementForm"));
    resize(600, 440);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* panel1 = new QWidget(this);
    auto* l1 = new QVBoxLayout(panel1);
    l1->setContentsMargins(8, 8, 8, 8);
    RichEdit1 = new QTextEdit(panel1);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    l1->addWidget(RichEdit1);
    outer->addWidget(panel1, 1);

    Panel3 = new QWidget(this);
    Panel3->setFixedHeight(36);
    auto* l3 = new QHBoxLayout(Panel3);
    RadioButton1 = new QRadioButton(Panel3);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(Panel3);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Button1 = new QPushButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    l3->addWidget(RadioButton1);
    l3->addWidget(RadioButton2);
    l3->addStretch(1);
    l3->addWidget(Button1);
    outer->addWidget(Panel3);

    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(35);
    auto* l2 = new QHBoxLayout(Panel2);
    l2->addStretch(1);
    Button2 = new QPushButton(Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(Panel2);
    Button3->setObjectName(QStringLiteral("Button3"));
    for (QPushButton* b : {Button2, Button3}) {
        b->setFixedSize(107, 25);
        l2->addWidget(b);
    }
    outer->addWidget(Panel2);
    // Without this, an auto-default button that has the focus would take the Enter key from the
    // default button chosen in Execute.
    for (QPushButton* b : {Button1, Button2, Button3}) b->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, [this] {
        // The radio choice has to be in the rules before finish passes them the press, since the
        // rules judge the press by their own state. rules_ is empty until Execute fills it.
        if (rules_) rules_->agreeChecked = RadioButton1->isChecked();
        finish(AgreementRules::Ok);
    });
    connect(Button2, &QPushButton::clicked, this, [this] { finish(AgreementRules::Agree); });
    connect(Button3, &QPushButton::clicked, this, [this] { finish(AgreementRules::NotAgree); });
}

// Closes with accept() for a refusal too; the dialog's result code is not used, and Execute reads
// the answer from the rules.
void TAgreementForm::finish(AgreementRules::Press press) {
    if (rules_) rules_->press(press);
    accept();
}

// True means the menu may go on. That is also the result when no file is named, when the file
// cannot be shown, and when the rules see no need to ask.
bool TAgreementForm::Execute() {
    AgreementType& a = model_.MenuSettings.Agreement;
    if (a.FileName.isEmpty()) return true;
    // Changes the model itself, because a is a reference: "agree.rtf" becomes "\agree.rtf" and
    // stays so. The leading backslash separates the name from DiscFolder when the two are joined.
    if (!a.FileName.startsWith(QLatin1Char('\\'))) a.FileName.prepend(QLatin1Char('\\'));
    const QString path = resolvePath(model_.DiscFolder + a.FileName);
    // A file that is there but cannot be read counts as missing.
    if (!QFileInfo(path).isFile() || !loadRtfFile(path, RichEdit1->document())) {
        // The user is told, but a missing agreement does not block the menu.
        ShowErrorBox(QStringLiteral("File not found \"%1\".").arg(path));
        return true;
    }
    // Starts from fresh rules each time, so no answer from an earlier run is carried over.
    rules_.emplace(a);
    if (!rules_->show()) return true;
    if (rules_->radiosShown()) {
        Panel2->hide();
        RadioButton1->setText(a.AgreeText);
        RadioButton2->setText(a.NotAgreeText);
        RadioButton1->setChecked(rules_->agreeChecked);
        RadioButton2->setChecked(rules_->notAgreeChecked);
        Button1->setText(a.OkButtonText);
        Button1->setDefault(true);
    } else if (rules_->twoButtons()) {
        // Here the choice is made by the button itself, so each carries one of the two agreement
        // texts and the rules pick which one Enter presses.
        Panel3->hide();
        Button2->setText(a.AgreeText);
        Button3->setText(a.NotAgreeText);
        (rules_->agreeIsDefault() ? Button2 : Button3)->setDefault(true);
    } else {
        Panel2->hide();
        RadioButton1->hide();
        RadioButton2->hide();
        Button1->setText(a.OkButtonText);
        Button1->setDefault(true);
    }
    // The settings file's size, within what the menu window may take.
    setMaximumSize(model_.WindowLimit);
    resize(BoundedControlSize(a.FormWidth, a.FormHeight, model_.WindowLimit));
    setWindowTitle(a.FormCaption);
    exec(); // the close box leaves the answer as it is
    return rules_->Accepted;
}

TSecurityForm::TSecurityForm(const SecurityType& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      s_(settings), rules_(settings) {
    setObjectName(QStringLiteral("TSecurityForm"));
    auto* outer = new QVBoxLayout(this);
    // Keeps the dialog at its layout's size hint, so it shrinks to the one panel left visible
    // after Execute hides the other.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // label and edit are references to the form's member pointers, so the call fills the members
    // in. Column 0 is left to the picture; the label goes in column 1 and the edit in column 2.
    auto field = [this](QWidget* panel, QGridLayout* grid, int row, QLabel*& label, QLineEdit*& edit,
                        const char* labelName, const char* editName) {
        label = new QLabel(panel);
        label->setObjectName(QString::fromLatin1(labelName));
        edit = new QLineEdit(panel);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setMinimumWidth(180);
        grid->addWidget(label, row, 1);
        grid->addWidget(edit, row, 2);
    };
    auto picture = [this](QWidget* panel, QGridLayout* grid, int rows) {
        auto* icon = new QLabel(panel);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
        grid->addWidget(icon, 0, 0, rows, 1, Qt::AlignTop);
    };
    auto buttons = [](QWidget* panel, QGridLayout* grid, int row, QPushButton*& ok, QPushButton*& cancel,
                      const char* okName, const char* cancelName) {
        auto* box = new QHBoxLayout;
        box->addStretch(1);
        ok = new QPushButton(panel);
        ok->setObjectName(QString::fromLatin1(okName));
        cancel = new QPushButton(panel);
        cancel->setObjectName(QString::fromLatin1(cancelName));
        box->addWidget(ok);
        box->addWidget(cancel);
        // Spans all three columns, so the buttons line up with the panel's right edge and not with
        // the edit column.
        grid->addLayout(box, row, 0, 1, 3);
    };
    Panel1 = new QWidget(this);
    auto* g1 = new QGridLayout(Panel1);
    picture(Panel1, g1, 2);
    field(Panel1, g1, 0, Label1, Edit1, "Label1", "Edit1");
    field(Panel1, g1, 1, Label2, Edit2, "Label2", "Edit2");
    buttons(Panel1, g1, 2, Button1, Button2, "Button1", "Button2");
    Edit2->setEchoMode(QLineEdit::Password);
    outer->addWidget(Panel1);
    Panel2 = new QWidget(this);
    auto* g2 = new QGridLayout(Panel2);
    picture(Panel2, g2, 1);
    field(Panel2, g2, 0, Label3, Edit3, "Label3", "Edit3");
    buttons(Panel2, g2, 1, Button3, Button4, "Button3", "Button4");
    // The access code unlocks the menu as a password does: it is masked too.
    Edit3->setEchoMode(QLineEdit::Password);
    outer->addWidget(Panel2);
    for (QPushButton* b : {Button1, Button2, Button3, Button4}) b->setAutoDefault(false);

    // The form does no comparing: it passes the typed texts to the rules and lets answer() carry
    // out what they return.
    connect(Button1, &QPushButton::clicked, this, [this] { answer(rules_.checkUser(Edit1->text(), Edit2->text())); });
    connect(Button3, &QPushButton::clicked, this, [this] { answer(rules_.checkCode(Edit3->text())); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

// A pass closes the dialog at once. Otherwise the box, if there is one, is shown before a possible
// close, so the user reads the reason first; without close the dialog stays open for another try.
void TSecurityForm::answer(const LoginRules::Answer& a) {
    if (a.passed) {
        Passed = true;
        accept();
        return;
    }
    if (a.box) MsgBox(a.box->text, vbOKOnly | (a.box->error ? vbCritical : vbInformation), a.box->caption, this);
    if (a.close) reject();
}

// Type 1 asks for a user name and password, type 2 for a code, and any other type needs no login
// and returns true without showing the dialog.
bool TSecurityForm::Execute() {
    if (s_.LoginType == 1) {
        Panel2->hide();
        Label1->setText(s_.UserNameText);
        Edit1->clear();
        Label2->setText(s_.PasswordText);
        Edit2->clear();
        Button1->setText(s_.OkButtonText);
        Button2->setText(s_.CancelButtonText);
        Button1->setDefault(true);
    } else if (s_.LoginType == 2) {
        Panel1->hide();
        Label3->setText(s_.AuthenticationText);
        Edit3->clear();
        Button3->setText(s_.OkButtonText);
        Button4->setText(s_.CancelButtonText);
        Button3->setDefault(true);
    } else {
        return true;
    }
    setWindowTitle(s_.FormCaption);
    // Each run starts with its own count of failed tries and an unset result. Cancel and the close
    // box never set Passed, so both make Execute return false.
    rules_.FailedTries = 0;
    Passed = false;
    exec();
    return Passed;
}

// The model is not const because Execute may add the leading backslash to the agreement's file
// name.
bool RunAgreement(MenuModel& model, QWidget* parent) {
    TAgreementForm form(model, parent);
    return form.Execute();
}

bool RunLogin(MenuModel& model, QWidget* parent) {
    TSecurityForm form(model.MenuSettings.Security, parent);
    return form.Execute();
}

} // namespace kva::launchdeck
