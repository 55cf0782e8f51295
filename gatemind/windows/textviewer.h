#pragma once
// A separate read-only window that shows one text file (the event-record and
// error-data viewers of the main menu).
#include <QDialog>

class QPlainTextEdit;

namespace gm {

class TextViewer : public QDialog {
    Q_OBJECT
public:
    explicit TextViewer(QWidget* parent = nullptr);
    // Loads the file; false (with the reason in *error) when it cannot be read.
    bool openFile(const QString& path, QString* error = nullptr);
    QString path() const { return path_; }
    QString text() const;
    QPlainTextEdit* editor() const { return edit_; }

    // Files larger than this are shown from their end, with a note.
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

private:
    QPlainTextEdit* edit_;
    QString path_;
};

} // namespace gm
