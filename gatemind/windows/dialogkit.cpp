#include "gatemind/windows/dialogkit.h"

#include "gatemind/windows/windowcontext.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

namespace gm::kit {

OkCancelRow okCancelRow(QWidget* parent, const char* okName, const char* cancelName) {
    OkCancelRow row;
    row.ok = named<QPushButton>(parent, okName);
    row.ok->setDefault(true);
    row.cancel = named<QPushButton>(parent, cancelName);
    row.layout = new QHBoxLayout;
    row.layout->addStretch();
    row.layout->addWidget(row.ok);
    row.layout->addWidget(row.cancel);
    return row;
}

QCheckBox* maskPins(QWidget* parent, const QList<QLineEdit*>& boxes) {
    auto* show = named<QCheckBox>(parent, "chkShowPin");
    show->setText(windowWord(kWordShowPin));
    for (QLineEdit* box : boxes) box->setEchoMode(QLineEdit::Password);
    QObject::connect(show, &QCheckBox::toggled, parent, [boxes](bool on) {
        for (QLineEdit* box : boxes) box->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });
    return show;
}

void capSearchText(QLineEdit* box, QLabel* hint) {
    box->setMaxLength(kMaxSearchText);
    hint->setText(windowWord(kWordSearchCapped).arg(kMaxSearchText));
    hint->setWordWrap(true);
    hint->hide();
    QObject::connect(box, &QLineEdit::textChanged, hint,
                     [box, hint](const QString& t) { hint->setVisible(t.size() >= box->maxLength()); });
    QObject::connect(box, &QLineEdit::inputRejected, hint, [hint] { hint->show(); });
}

EditToolbar editToolbar(QWidget* parent, const char* addName, const char* editName, const char* removeName) {
    EditToolbar t;
    t.bar = new QToolBar(parent);
    t.bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [&](const char* name) {
        QAction* a = t.bar->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    t.add = action(addName);
    t.edit = action(editName);
    t.remove = action(removeName);
    return t;
}

} // namespace gm::kit
