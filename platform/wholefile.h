#pragma once
// A file written whole or not at all: the exports of both programs. What is
// written goes to a new file in the target's folder, which has no name while
// it is written (open(2)'s O_TMPFILE); commit() puts it on disk and then in
// the target's place with one rename. A reader, and a process killed at any
// instruction, finds the target as it was (or no file, when there was none)
// or the whole new file: never a part, never a file added to, and never a
// file that nothing names. Where the folder's file system makes no unnamed
// files, the new file has a name of its own beside the target
// ("<name>.kva-<random>.new", locked while it is written), which the next write
// of that target removes when its writer is gone (removeCutReplacements).
//
// The target is where a symbolic link of that name leads. It is a regular
// file its user may write, or nothing yet: a file the user may not write is
// refused (though its folder would let another take its name), as are a
// folder, a named pipe, a socket or a device (what went into one cannot be
// taken back) and the site database's own files. The new file takes the
// mode of the file it replaces, or 0666 less the umask for a new one; a
// file for its owner only is 0600 from its first byte.
//
// Every write is checked to its last byte, and a write that fails is named
// by its cause ("No space left on device", "File too large"): QFile takes a
// short write for a whole one and names no cause. After a failure nothing
// more is written and commit() refuses.
#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

namespace kva {

class WholeFile : public QIODevice {
public:
    explicit WholeFile(const QString& path);
    ~WholeFile() override;  // what was not committed is dropped
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Before start(): a symbolic link of the name is itself replaced, never
    // followed, so nothing outside the name's folder is written, and so is
    // a file of the name whatever its own mode; and the new file's mode bits
    // (chmod's), whatever it replaces.
    void replaceLinkItself() { followLinks_ = false; }
    void setMode(unsigned mode) { wantedMode_ = mode; }
    // Makes the new file, open for writing. False with the reason (the path
    // named) in *error.
    bool start(bool ownerOnly = false, QString* error = nullptr);
    // The file commit() replaces (links followed), once started.
    QString target() const { return target_; }
    // A name through which a library that opens files itself writes the
    // content (it then writes nothing through this device).
    QString contentPath() const;
    // Puts what was written on disk and in the target's place. False with
    // the reason in *error; the target is then as it was.
    bool commit(QString* error = nullptr);
    // Drops what was written; the target stays as it was.
    void discard();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool flushOut();
    bool fail(QString* error, const QString& why);

    QString path_, target_;
    QByteArray named_;  // the new file's name while it has one
    int fd_ = -1;
    bool unnamed_ = false;
    bool followLinks_ = true;
    unsigned wantedMode_ = 0;  // setMode()'s; 0: none
    unsigned mode_ = 0;        // what the commit gives; 0: as made
    int failed_ = 0;     // errno of a write that failed
    QByteArray buffer_;
};

// Writes the file at path by replacing its name (a WholeFile): `fill` writes
// the content into a new file in the same folder, which is put on disk and
// renamed over path only when fill returned true; otherwise it is dropped
// and path stays as it was. A name that is a symbolic link is itself
// replaced, never written through, and a hard link's other names keep the
// old file, so nothing outside the folder is written or has its mode
// changed; a folder, a named pipe, a socket or a device of that name is
// refused. The new file gets `mode` when given, else the mode of the regular
// file it replaces, else 0666 less the umask. False with the reason (path
// included) in *error.
bool replaceFile(const QString& path, const std::function<bool(QIODevice& out)>& fill,
                 std::optional<QFileDevice::Permissions> mode = std::nullopt, QString* error = nullptr);
// The same for bytes at hand.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The new files a WholeFile (replaceFile(), an export) left beside path when
// its process died before the rename ("<name>.kva-<random>.new", the name in
// any letter case; only where the file system makes no unnamed files, or in
// the moment before the rename): removed, each only while no process is
// writing it (its writer holds a lock on it). Files of any other name stay,
// a user's "<name>.old.new" among them. `earlier`: those of the writer of
// earlier releases too ("<name>.<random>.new"), for a folder whose files of
// such names are all the program's own (the disc's). Returns how many went.
int removeCutReplacements(const QString& path, bool earlier = false);

} // namespace kva
