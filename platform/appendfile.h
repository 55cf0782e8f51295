#pragma once
// A file one run appends lines to: the text exports of both programs.
//
// Every write(2) is checked to its last byte, so a write that stops short
// (a full disk, a file size limit) is seen at once and named by its cause
// from errno ("No space left on device", "File too large"). QFile takes a
// short write for a whole one and then names no cause ("Unknown error"),
// and a file that ends on a whole line reads back as if it were complete.
//
// The run can take back what it appended: cutBack() returns the file to its
// size when it was opened; a file the run made is left empty, never removed,
// since another program may have it open and would write on into a file
// without a name. It does so only while the file holds exactly what the run
// added after that size: a file another program appended to meanwhile is
// left as it is.
//
// A named pipe or a socket is refused, and nothing waits to open a target:
// see openOrMake.
#include <QByteArray>
#include <QString>
#include <vector>

namespace kva {

// The system's text of an error number ("No space left on device").
QString errorText(int errorNumber);

// Writes size bytes to fd, going on after a short or interrupted write.
// Returns the bytes written; when fewer than size, *failed holds the cause
// (errno; ENOSPC for a write that took nothing without saying why).
qsizetype writeAll(int fd, const char* data, qsizetype size, int* failed);

class AppendFile {
public:
    enum class Kind {
        Plain,          // a file the operator chose, made with the umask's mode in a folder that exists
        PlainInFolders, // the same, making the folders above it that are missing
        Site,           // a file holding secrets or records: its owner's only (openSiteFile)
    };

    explicit AppendFile(const QString& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file for appending, making it when missing. Refuses the
    // database's own files, named pipes and sockets, and never waits. False
    // with the reason (without the path).
    bool open(Kind kind, QString* error);
    bool isOpen() const { return fd_ >= 0; }

    // Appends one line (or any piece the caller counts as one). Pieces are
    // gathered and written a buffer at a time; false with the cause once a
    // write failed, and nothing more is written after that.
    bool write(const QByteArray& piece, QString* error);
    // Writes what is gathered. False with the cause.
    bool flush(QString* error);
    // Flushes and closes. False with the cause; the file then stays open,
    // so that cutBack() can still take back what was written.
    bool close(QString* error);

    // Whole pieces this run has put into the file, and the bytes (a piece
    // cut by a failed write counts among the bytes only).
    qint64 piecesWritten() const { return piecesWritten_; }
    qint64 bytesWritten() const { return bytesWritten_; }
    // Whether the file ends inside a piece (a write stopped short in it).
    bool endsInsidePiece() const { return bytesWritten_ > wholeBytes_; }
    // Whether this run made the file.
    bool made() const { return made_; }

    // Takes back what this run appended (what is gathered is dropped): the
    // file is cut to its size at open, which leaves a file this run made
    // empty. Closes it. False with the reason when the file is left as it is
    // (then it still holds what was written).
    bool cutBack(QString* error);

private:
    bool writeOut(QString* error);

    QString path_;
    int fd_ = -1;
    bool made_ = false;
    bool regular_ = true;
    int failed_ = 0;         // errno of the write that failed
    qint64 startSize_ = 0;
    qint64 bytesWritten_ = 0;
    qint64 piecesWritten_ = 0;
    qint64 wholeBytes_ = 0;  // the bytes of the whole pieces
    QByteArray buffer_;
    std::vector<qsizetype> pieceEnds_;  // where each gathered piece ends in buffer_
};

} // namespace kva
