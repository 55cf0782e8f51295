#pragma once
// A file an import reads from its start to its end: a regular file, or a
// named pipe that another program writes into (read until that program
// closes it). Opening never waits: a pipe's writer may come later, and read()
// waits for it, hearing the stop. While it waits, the import is told once
// (`idle`), so that it commits what it holds and keeps no lock over the
// wait. What has no end as a file has is refused at open: a device (a disk,
// /dev/zero, a terminal), a socket, a folder; so are the database's own files.
//
// A file can be read twice (rewind()): a regular file from its start again;
// what a pipe sent is kept, as it is read, in a temporary file of its own
// (removed when it is closed), which the second reading reads. The second
// reading gives the bytes the first one read, no more: what another program
// appends meanwhile was never looked at, and is not read; a file that no
// longer holds them all fails the read, and so does one whose bytes are no
// more the ones read first (another program rewrote it in place): the
// first reading keeps a digest of each block of the file, and the second
// hands out a block only once its bytes have been found to match it. What
// a reader was given is so always what the first reading read; memory
// stays one block and a digest for each.
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace kva {

class ImportFile {
public:
    ImportFile() = default;
    ~ImportFile();
    ImportFile(const ImportFile&) = delete;
    ImportFile& operator=(const ImportFile&) = delete;

    // False with the reason (without the path) in *error.
    bool open(const QString& path, QString* error);
    void close();

    struct Wait {
        std::function<bool()> stop;  // asked while the writer of a pipe keeps it waiting
        std::function<void()> idle;  // called once before each such wait begins
    };
    enum class Read { Data, End, Stopped, Failed };
    // Reads up to size bytes into buf (*got of them): Data, End when nothing
    // is left, Stopped when the stop said so while waiting, Failed with the
    // reason in *error.
    Read read(char* buf, qint64 size, qint64* got, const Wait& wait, QString* error);

    // From the start again, up to where the reading so far stopped. A pipe
    // read to its end gives what it sent again.
    bool rewind(QString* error);

    bool isPipe() const { return pipe_; }
    // The file's size when it was opened; 0 for a pipe, whose size no one knows.
    qint64 size() const { return size_; }
    // The bytes read so far.
    qint64 pos() const { return pos_; }

private:
    int fd_ = -1;
    int spool_ = -1;  // a pipe's bytes as read, for a second reading
    bool pipe_ = false;
    qint64 size_ = 0, pos_ = 0;
    qint64 limit_ = -1;  // after a rewind: the bytes the first reading read
    // The first reading's digest of each block, the last one's bytes so far.
    std::vector<QByteArray> digests_;
    QByteArray blockBytes_;
    // The second reading: the block checked last and what of it is handed out.
    QByteArray checked_;
    qsizetype checkedAt_ = 0;
    Read readChecked(char* buf, qint64 size, qint64* got, QString* error);
    void keepDigest(const char* buf, qint64 n);
};

} // namespace kva
