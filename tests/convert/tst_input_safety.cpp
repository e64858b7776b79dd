// What is opened as an input, and how: only regular files, the kind told
// from the first bytes by this program, and a plain reason for everything
// else, returned at once (a FIFO never blocks, a device is never read).

#include "TestPictures.h"

#include "convert/BatchRunner.h"
#include "convert/ImagingSession.h"
#include "convert/InputFile.h"
#include "convert/OutputNaming.h"
#include "convert/PictureConversion.h"
#include "convert/PictureKind.h"
#include "convert/PictureMeasure.h"
#include "convert/PictureSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// A run that blocks on an input would hang the test; the alarm ends it
// with a failure instead.
constexpr unsigned kSecondsBeforeHang = 60;

// Four gibibytes, 4 × 2^30 = 4294967296 bytes, which is past the 32-bit range, so the shift is
// done on a qint64.
constexpr qint64 kFourGigabytes = qint64(4) << 30;

// Bytes the process has read so far (the kernel's count of read calls).
qint64 BytesReadByThisProcess() {
    // rchar counts every byte passed through read-like calls, whether or not it came from disk. A
    // file made sparse is read from the page cache, so only this count shows what was read.
    QFile io(QStringLiteral("/proc/self/io"));
    // Returns -1 when the file cannot be opened, as on systems without /proc.
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The line looks like "rchar: 12345"; mid(6) drops the six characters of the label and
        // trimmed() drops the spaces before the number.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    // -1 also when no rchar line is present.
    return -1;
}

// The reason ReadPictureHeader gives for `path` when run as `user`, from a
// child process (root reads everything, whatever the permission bits say).
QString HeaderMessageAs(const passwd* user, const QString& path) {
    // The child writes the message into pipeEnds[1] and the parent reads it from pipeEnds[0].
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    // The child runs ReadPictureHeader under the other user's ids, so the kernel's permission
    // check is made for that user and not for the test process.
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The group is dropped before the user: once the uid is unprivileged, setgid would no
        // longer be allowed. A null user means the child keeps the caller's ids. A failed drop
        // exits with 2 and no message, so the caller sees an empty string.
        if (user && (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0))
            ::_exit(2);
        // Only the message is sent back; the rest of the header result stays in the child.
        const QByteArray message = ReadPictureHeader(path).message.toUtf8();
        // _exit ends the child without atexit handlers or the test framework's destructors, which
        // belong to the parent. The exit code tells a short write (3) from success (0).
        const bool written =
            ::write(pipeEnds[1], message.constData(), size_t(message.size())) == message.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    QByteArray message;
    char chunk[256];
    ssize_t got = 0;
    // The loop ends at end of file, which comes only once every write end is closed. The parent
    // has closed its own above and the child's closes when it exits, so this also waits for the
    // child to finish writing.
    while ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        message.append(chunk, got);
    ::close(pipeEnds[0]);
    // The exit status is collected but not checked. Waiting reaps the child so no zombie is left.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Empty when the child wrote nothing, for example when it could not drop its ids.
    return QString::fromUtf8(message);
}

} // namespace

// All inputs are made in one temporary folder's "in" subfolder, and outputs go to "out". Each test
// function adds its own files there.
class InputSafetyTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_inputFolder;
    QString m_outputFolder;

    // Builds a path inside the input folder; the named file need not exist yet.
    QString input(const QString& name) const { return m_inputFolder + QLatin1Char('/') + name; }

    // The same input always gives the same job. onlyRegularFiles calls this a second time just to
    // learn the output path it checks for.
    ConversionJob jobFor(const QString& inputPath) const {
        return JobFor(inputPath, JobSettings{m_outputFolder, 40, 30, {}});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_inputFolder = m_dir.filePath(QStringLiteral("in"));
        m_outputFolder = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(m_inputFolder));
        QVERIFY(QDir().mkpath(m_outputFolder));
        // The imaging library is started once, before any test function, with this executable's
        // path.
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    // init and cleanup run around every test function and every data row, so each run gets its own
    // 60 seconds. Without a handler, SIGALRM ends the process, so a blocked open fails the run
    // instead of hanging.
    void init() { ::alarm(kSecondsBeforeHang); }
    // Cancels the pending alarm so it cannot fire during a later row.
    void cleanup() { ::alarm(0); }

    // Anything but a regular file is refused before it is opened for
    // reading, by the conversion and by measuring alike.
    void onlyRegularFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reasonContains");
        // Opening a FIFO for reading blocks until a writer appears, so it must be refused before
        // any open.
        QTest::newRow("FIFO named x.png") << "fifo"
                                          << "a named pipe (FIFO), not a picture file";
        // The link itself is not a device; the check applies to what it points at. Reading
        // /dev/zero would never reach the end.
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "a device, not a picture file";
        QTest::newRow("folder named x.jpg") << "folder"
                                            << "a folder, not a picture file";
        QTest::newRow("socket named x.gif") << "socket"
                                            << "a socket, not a picture file";
        // A link whose target is itself, so resolving it fails with a loop error.
        QTest::newRow("link loop") << "loop"
                                   << "symbolic links go round in a loop";
        // The target does not exist, so the link is reported as a missing file, not as a link.
        QTest::newRow("dangling link") << "dangling"
                                       << "file not found";
        // A regular file, but with no bytes to tell a kind from.
        QTest::newRow("empty file") << "empty"
                                    << "the file is empty";
    }
    void onlyRegularFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, reasonContains);
        // Each entry gets a picture extension (.jpg for the folder, .gif for the socket, .png
        // otherwise), so only the kind of the entry, not its name, can lead to the refusal.
        const QString path = input(kind + (kind == QLatin1String("folder")   ? ".jpg"
                                           : kind == QLatin1String("socket") ? ".gif"
                                                                             : ".png"));
        const QByteArray name = QFile::encodeName(path);
        // Stays -1 except in the socket row, where it is closed at the end.
        int socketDescriptor = -1;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == QLatin1String("zero")) {
            QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("socket")) {
            socketDescriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The memcpy below copies no terminating zero. The strict < leaves at least one byte
            // of the zero-initialised sun_path after the name, so the path still ends in a zero.
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            // bind is what creates the socket's entry in the folder.
            QCOMPARE(
                ::bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else if (kind == QLatin1String("loop")) {
            // Target and link name are the same path.
            QCOMPARE(::symlink(name.constData(), name.constData()), 0);
        } else if (kind == QLatin1String("dangling")) {
            QCOMPARE(::symlink("/nonexistent/kelvara/picture.png", name.constData()), 0);
        } else {
            // Creates a regular file of zero bytes.
            WriteAll(path, QByteArray());
        }

        const ConversionResult result = ConvertPicture(jobFor(path));
        QVERIFY(!result.written);
        // Every refusal is reported as a load failure, before any later stage starts.
        QCOMPARE(result.failedAt, ConversionStage::Load);
        QVERIFY2(result.message.contains(reasonContains), qPrintable(result.message));
        // The reason must not repeat the path, which the caller already shows with each row.
        QVERIFY2(!result.message.contains(path), qPrintable(result.message));
        // Nothing may be written under the output name; the folder row is exempt from this check.
        QVERIFY(!QFileInfo::exists(jobFor(path).outputPath) || kind == QLatin1String("folder"));
        // Measuring gives the same reason as the conversion.
        const MeasuredSize measured = MeasurePicture(path);
        QVERIFY(!measured.ok);
        QVERIFY2(measured.message.contains(reasonContains), qPrintable(measured.message));
        // A batch (the window's and the command line's) estimates each job's
        // memory before it starts: that must not open the file either.
        ConversionResult batched;
        // A one-job batch; the callback gets each row's index and result, and only the one row is
        // kept here.
        RunBatch(std::vector<ConversionJob>{jobFor(path)}, 1,
                 [&batched](size_t, const ConversionResult& row) { batched = row; });
        QVERIFY2(batched.message.contains(reasonContains), qPrintable(batched.message));
        // Only the descriptor is closed; the socket's entry goes when the temporary folder is
        // removed.
        if (socketDescriptor >= 0)
            ::close(socketDescriptor);
    }

    // A link to a picture is followed: the picture it names is read.
    void linkToPictureIsRead() {
        // 20 × 10 pattern picture written as real.png.
        const QString picture = MakePatternPicture(input(QStringLiteral("real.png")), 20, 10);
        const QString link = input(QStringLiteral("link.png"));
        // The link holds the picture's full path, so it resolves from any working folder.
        QCOMPARE(::symlink(QFile::encodeName(picture).constData(), QFile::encodeName(link)), 0);
        const ConversionResult result = ConvertPicture(jobFor(link));
        QVERIFY2(result.written, qPrintable(result.message));
        // The measured width comes from the picture behind the link: 20.
        QCOMPARE(MeasurePicture(link).width, 20);
    }

    // A 4 GB file of zeros is refused from its first bytes, not read whole.
    void largeFileOfZerosIsNotRead() {
        const QString path = input(QStringLiteral("zeros.png"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The block around it closes the file before it is converted.
            QVERIFY(file.resize(kFourGigabytes)); // sparse: no disk space taken
        }
        // The count taken around both the conversion and the measuring must stay under 1 MiB, a
        // quarter of a thousandth of the 4 GiB file.
        const qint64 before = BytesReadByThisProcess();
        const ConversionResult result = ConvertPicture(jobFor(path));
        const MeasuredSize measured = MeasurePicture(path);
        const qint64 read = BytesReadByThisProcess() - before;
        // Removed before the checks, because a failed QVERIFY returns at once and would leave the
        // file behind.
        QFile::remove(path);
        QVERIFY(!result.written);
        QVERIFY2(result.message.contains(QStringLiteral("not a picture this program reads")),
                 qPrintable(result.message));
        QVERIFY(!measured.ok);
        // 1024 × 1024 = 1 MiB, with the measured count shown when the check fails.
        QVERIFY2(read < 1024 * 1024, qPrintable(QString::number(read)));
    }

    // A picture the user may not read says so, whatever its kind.
    void unreadableFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("jpeg") << "locked.jpg";
        QTest::newRow("png") << "locked.png";
    }
    void unreadableFile() {
        QFETCH(QString, name);
        const QString path = MakePatternPicture(input(name), 20, 10);
        // No permission bits at all: neither owner nor others may read the file.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        // The input folder becomes rwx for its owner and r-x for others, so another user can look
        // up the file in it.
        QVERIFY(QFile::setPermissions(m_inputFolder,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther));
        // The temporary folder itself becomes rwx for its owner and --x for others: others can
        // pass through it but not list it. The only thing left that another user may not do is
        // read the file itself.
        QVERIFY(
            QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ExeOther));
        // Root ignores permission bits, so as root the header is read as "nobody". As any other
        // user the child keeps the caller's ids, and the owner bits already forbid reading.
        const passwd* user = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        if (::geteuid() == 0 && !user)
            QSKIP("running as root with no unprivileged user to read as");
        const QString message = HeaderMessageAs(user, path);
        // The exact same message is expected for JPEG and PNG, since it is given before the kind
        // matters.
        QCOMPARE(message, QStringLiteral("permission denied: this user may not read the file"));
    }

    // The kind comes from the first bytes, whatever the name says; kinds
    // this program does not read are named.
    void kindFromContent_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        // 64 zero bytes, which match no signature.
        const QByteArray zeros(64, '\0');
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0", 4) << int(PictureKind::Jpeg) << "";
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n", 8) << int(PictureKind::Png) << "";
        QTest::newRow("gif87a") << QByteArray("GIF87a") << int(PictureKind::Gif) << "";
        // Both TIFF byte orders and BigTIFF map to the one Tiff kind.
        QTest::newRow("tiff II") << QByteArray("II*\0", 4) << int(PictureKind::Tiff) << "";
        QTest::newRow("tiff MM") << QByteArray("MM\0*", 4) << int(PictureKind::Tiff) << "";
        QTest::newRow("bigtiff") << QByteArray("II+\0", 4) << int(PictureKind::Tiff) << "";
        // A RIFF container counts as WebP only when its form type says so.
        QTest::newRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << int(PictureKind::Webp)
                              << "";
        // The same first eight bytes as the WebP row with a different form type: RIFF alone is not
        // enough.
        QTest::newRow("riff, not webp")
            << QByteArray("RIFF\x10\0\0\0AVI LIST", 16) << int(PictureKind::Unknown) << "";
        QTest::newRow("bmp") << QByteArray("BM\x36\0\0\0", 6) << int(PictureKind::Bmp) << "";
        // Kinds the program recognises but does not read come back as OtherKnown, with a short
        // name for the message.
        QTest::newRow("svg") << QByteArray("<?xml version=\"1.0\"?>\n<svg width=\"9\"/>")
                             << int(PictureKind::OtherKnown) << "SVG";
        QTest::newRow("pdf") << QByteArray("%PDF-1.7\n") << int(PictureKind::OtherKnown) << "PDF";
        QTest::newRow("ppm") << QByteArray("P6\n2 2\n255\n") << int(PictureKind::OtherKnown)
                             << "PPM";
        QTest::newRow("heic") << QByteArray("\0\0\0\x18"
                                            "ftypheic\0\0\0\0",
                                            16)
                              << int(PictureKind::OtherKnown) << "HEIF";
        QTest::newRow("avif") << QByteArray("\0\0\0\x18"
                                            "ftypavif\0\0\0\0",
                                            16)
                              << int(PictureKind::OtherKnown) << "AVIF";
        QTest::newRow("radiance") << QByteArray("#?RADIANCE\n") << int(PictureKind::OtherKnown)
                                  << "RAD";
        // Unknown kinds carry no name.
        QTest::newRow("zeros") << zeros << int(PictureKind::Unknown) << "";
        QTest::newRow("text") << QByteArray("just some words") << int(PictureKind::Unknown) << "";
        // A single byte, too short for any signature, even one that starts with it.
        QTest::newRow("one byte") << QByteArray("\xFF", 1) << int(PictureKind::Unknown) << "";
    }
    void kindFromContent() {
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        QFETCH(QString, name);
        // Sniffs the bytes directly; no file is involved.
        const SniffedKind sniffed = SniffPictureKind(content);
        QCOMPARE(int(sniffed.kind), kind);
        QCOMPARE(sniffed.otherName, name);
        // Only named kinds are converted too. The file is always called other.png, so the refusal
        // follows the bytes and not the extension.
        if (!name.isEmpty()) {
            const QString path = input(QStringLiteral("other.png"));
            WriteAll(path, content);
            const ConversionResult result = ConvertPicture(jobFor(path));
            QVERIFY(!result.written);
            // The message names the kind found and lists the kinds that are read.
            QCOMPARE(result.message,
                     QStringLiteral("%1 files are not read; pictures must be JPEG, PNG, GIF, "
                                    "TIFF, WebP or BMP")
                         .arg(name));
        }
    }
};

// A QCoreApplication without a GUI, which QCoreApplication::applicationFilePath in initTestCase
// needs.
QTEST_GUILESS_MAIN(InputSafetyTest)
#include "tst_input_safety.moc"
