/*
 * Shows a file as read-only, unwrapped, fixed-width text in a window that deletes itself when
 * closed, so it must live on the heap. openFile replaces the text, path and title only after the
 * read succeeded; a failure leaves the earlier content standing.
 */
#include "gatemind/windows/textviewer.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace gm {

TextViewer::TextViewer(QWidget* parent) : QDialog(parent), edit_(new QPlainTextEdit(this)) {
    setObjectName("TextViewer");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window);
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(edit_);
    resize(760, 520);
}

bool TextViewer::openFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    QByteArray bytes;
    QString note;
    // A file of exactly kMaxBytes is read whole; a larger one from kMaxBytes before its end, so
    // the first line shown may be cut.
    if (f.size() > kMaxBytes) {
        f.seek(f.size() - kMaxBytes);
        note = tr("(only the last %1 MB of the file are shown)").arg(kMaxBytes / (1024 * 1024)) + "\n";
    }
    bytes = f.readAll();
    // readAll has no failure result of its own, so an error partway shows only here.
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return false;
    }
    // Our files are UTF-8; raw controller records may hold other bytes, which
    // show as replacement characters rather than stopping the viewer.
    QStringDecoder utf8(QStringDecoder::Utf8);
    edit_->setPlainText(note + QString(utf8(bytes)));
    path_ = path;
    setWindowTitle(QFileInfo(path).fileName() + " - " + QFileInfo(path).absolutePath());
    return true;
}

QString TextViewer::text() const { return edit_->toPlainText(); }

} // namespace gm
