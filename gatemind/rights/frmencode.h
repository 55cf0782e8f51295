#pragma once
// frmEncode: uploads every card's rights again. Its OK hands "EncodeAll" to
// the command window directly, without the controller picker: the
// controllers picked last are the ones that get them.
#include "gatemind/windows/windowcontext.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace gm::rights {

class frmEncode : public QDialog {
    Q_OBJECT
public:
    explicit frmEncode(const WindowContext& ctx, QWidget* parent = nullptr);
    static void showModal(const WindowContext& ctx, QWidget* parent);

    QLabel* Label1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();

private:
    WindowContext ctx_;
};

} // namespace gm::rights
